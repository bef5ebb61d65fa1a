#include "search/large_engine.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/parallel_chunks.h"
#include "search/exact_totals.h"
#include "search/nearest_total.h"
#include "search/total_counts.h"

namespace balance {

namespace {

static_assert(subset_batch::SECOND_TOTAL == TARGET_BIT);

// Found subsets are sorted on several threads from this many on; fewer take longer to share out
// than to sort.
constexpr std::size_t PARALLEL_SORT_SIZE = std::size_t{1} << 16;

// A found subset without the index of its total: what puts it in counter order.
std::uint64_t counter_of(std::uint64_t entry) { return entry & ~TARGET_BIT; }

bool by_counter(std::uint64_t a, std::uint64_t b) { return counter_of(a) < counter_of(b); }

// Bounds of `buckets` ranges of consecutive counters that hold about as many of found each, from
// an evenly spaced sample of them: bucket b holds the counters up to and including bounds[b].
std::vector<std::uint64_t> bucket_bounds(const std::vector<std::uint64_t>& found,
                                         std::size_t buckets) {
  constexpr std::size_t SAMPLES_EACH = 64;
  const std::size_t spacing = found.size() / (buckets * SAMPLES_EACH);
  std::vector<std::uint64_t> sample;
  for (std::size_t i = 0; i < buckets * SAMPLES_EACH; ++i) {
    sample.push_back(counter_of(found[i * spacing]));
  }
  std::sort(sample.begin(), sample.end());
  std::vector<std::uint64_t> bounds;
  for (std::size_t b = 1; b < buckets; ++b) bounds.push_back(sample[b * SAMPLES_EACH]);
  bounds.push_back(~TARGET_BIT);
  return bounds;
}

// found copied bucket after bucket, each bucket in no particular order: bucket b at
// [begin[b], begin[b + 1]).
struct by_buckets {
  std::vector<std::size_t> begin;
  std::unique_ptr<std::uint64_t[]> entries;
};

// Each of `parts` threads counts the entries of each bucket in its share of found, and then puts
// them where the counts of all say.
by_buckets spread_over_buckets(const std::vector<std::uint64_t>& found,
                               const std::vector<std::uint64_t>& bounds, std::size_t parts) {
  const std::size_t size = found.size();
  const std::size_t buckets = bounds.size();
  const auto bucket_of = [&](std::uint64_t entry) {
    return static_cast<std::size_t>(
        std::lower_bound(bounds.begin(), bounds.end(), counter_of(entry)) - bounds.begin());
  };
  const auto each_in_share = [&](std::size_t p, const auto& visit) {
    for (std::size_t i = p * size / parts; i < (p + 1) * size / parts; ++i) visit(found[i]);
  };
  // where[p][b]: how many entries of bucket b share p has, then where the next of them goes.
  std::vector<std::vector<std::size_t>> where(parts, std::vector<std::size_t>(buckets, 0));
  run_chunks(
      static_cast<int>(parts), parts,
      [&](int, std::size_t p) {
        each_in_share(p, [&](std::uint64_t entry) { ++where[p][bucket_of(entry)]; });
      },
      [](std::size_t) {});
  by_buckets spread{std::vector<std::size_t>(buckets + 1, size),
                    std::unique_ptr<std::uint64_t[]>(new std::uint64_t[size])};
  std::size_t at = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    spread.begin[b] = at;
    for (std::size_t p = 0; p < parts; ++p) at += std::exchange(where[p][b], at);
  }
  run_chunks(
      static_cast<int>(parts), parts,
      [&](int, std::size_t p) {
        each_in_share(
            p, [&](std::uint64_t entry) { spread.entries[where[p][bucket_of(entry)]++] = entry; });
      },
      [](std::size_t) {});
  return spread;
}

// Puts found subsets in counter order. On several threads they are spread over buckets of
// consecutive counters, several for each thread so that an uneven one weighs little, and the
// buckets are sorted each on its own and copied back.
void sort_found(std::vector<std::uint64_t>& found, int threads) {
  const std::size_t parts =
      std::min<std::size_t>(std::max(threads, 1), found.size() / PARALLEL_SORT_SIZE);
  if (parts <= 1) {
    std::sort(found.begin(), found.end(), by_counter);
    return;
  }
  const by_buckets spread = spread_over_buckets(found, bucket_bounds(found, 4 * parts), parts);
  run_chunks(
      static_cast<int>(parts), spread.begin.size() - 1,
      [&](int, std::size_t b) {
        std::uint64_t* const first = spread.entries.get() + spread.begin[b];
        std::uint64_t* const last = spread.entries.get() + spread.begin[b + 1];
        std::sort(first, last, by_counter);
        std::copy(first, last, found.begin() + static_cast<std::ptrdiff_t>(spread.begin[b]));
      },
      [](std::size_t) {});
}

// The items in units of their greatest common divisor.
struct scaled_items {
  fixed_mass divisor = 1;  // 1 when every mass is 0
  std::vector<scaled_mass> items;
  std::vector<fixed_mass> masses;  // the same in fixed units
};

scaled_items scale(const fixed_masses& masses, int n) {
  scaled_items scaled;
  scaled.masses.assign(masses.begin() + 1, masses.begin() + n + 1);
  const fixed_mass divisor = mass_divisor(masses, n);
  scaled.divisor = divisor == 0 ? 1 : divisor;
  for (const fixed_mass mass : scaled.masses) scaled.items.push_back(mass / scaled.divisor);
  return scaled;
}

// The totals at distance d from the half-sum that a subset can have (multiples of the divisor),
// in scaled units: the lower one first.
struct target_totals {
  std::array<scaled_mass, 2> scaled{};
  std::array<fixed_mass, 2> fixed{};
  int count = 0;

  target_totals(fixed_mass half, fixed_mass d, fixed_mass divisor) {
    for (const fixed_mass total : {half - d, half + d}) {
      if (total % divisor != 0 || (count == 1 && fixed[0] == total)) continue;
      fixed[count] = total;
      scaled[count] = total / divisor;
      ++count;
    }
  }
};

// The smallest distance from the half-sum that a multiple of the divisor has.
fixed_mass smallest_possible_distance(fixed_mass half, fixed_mass divisor) {
  const fixed_mass below = half - floor_div(half, divisor) * divisor;
  return std::min(below, below == 0 ? 0 : divisor - below);
}

// What the search finds before it hands over anything.
struct best_subsets {
  fixed_mass difference = 0;
  std::uint64_t count = 0;
  bool collected_all = false;  // collected holds every optimal subset
  std::vector<std::uint64_t> collected = {};
};

exact_totals_request request_for(const scaled_items& scaled, const target_totals& targets,
                                 const search_options& options) {
  exact_totals_request request;
  request.items = scaled.items;
  request.targets = targets.scaled;
  request.target_count = targets.count;
  request.exclude_empty = true;
  request.collect_limit = options.collect_limit;
  request.threads = options.threads;
  request.progress = options.progress;
  return request;
}

best_subsets at_difference(const scaled_items& scaled, fixed_mass half, fixed_mass d,
                           const search_options& options) {
  const target_totals targets(half, d, scaled.divisor);
  best_subsets best{d};
  if (targets.count == 0) return best;
  fixed_mass sum = 0;
  for (const fixed_mass mass : scaled.masses) sum += mass;
  if (targets.count == 1 || sum != 2 * half) {
    exact_totals_result found = find_exact_totals(request_for(scaled, targets, options));
    best.count = found.count;
    best.collected_all = !found.overflowed;
    best.collected = std::move(found.collected);
    return best;
  }
  // Two totals that add up to the sum: the subsets of the higher one are the complements of those
  // of the lower one (the whole set, of the empty subset), so only the lower one is looked for.
  // The empty subset, left out, is the complement of the whole set: at the higher total when the
  // lower one is 0, and at the lower total when the higher one is 0 (a negative sum).
  exact_totals_request lower = request_for(scaled, targets, options);
  lower.target_count = 1;
  lower.collect_limit = options.collect_limit / 2;
  const bool empty_at_lower = targets.scaled[0] == 0;
  const bool empty_at_higher = targets.scaled[1] == 0;
  exact_totals_result found = find_exact_totals(lower);
  best.count = 2 * found.count + (empty_at_lower ? 1 : 0) - (empty_at_higher ? 1 : 0);
  best.collected_all = !found.overflowed && best.count <= options.collect_limit;
  if (!best.collected_all) return best;
  const std::uint64_t all = ~std::uint64_t{0} >> (64 - scaled.items.size());
  best.collected = std::move(found.collected);
  const std::size_t lower_count = best.collected.size();
  best.collected.reserve(2 * lower_count + 1);
  for (std::size_t i = 0; i < lower_count; ++i) {
    const std::uint64_t complement = all & ~best.collected[i];
    if (complement != 0) best.collected.push_back(complement | TARGET_BIT);
  }
  if (empty_at_lower) best.collected.push_back(all | TARGET_BIT);
  return best;
}

// Counts by the table of totals: the nearest total a non-empty subset has on either side of the
// half-sum.
best_subsets by_total_counts(const scaled_items& scaled, fixed_mass half,
                             const search_options& options) {
  const int n = static_cast<int>(scaled.items.size());
  const total_counts counts(scaled.items, [&](int done) {
    if (options.progress) options.progress(static_cast<double>(done) / n);
  });
  const fixed_mass g = scaled.divisor;
  const std::optional<scaled_mass> below = counts.nonempty_at_most(floor_div(half, g));
  const std::optional<scaled_mass> above = counts.nonempty_at_least(-floor_div(-half, g));
  fixed_mass d = std::numeric_limits<fixed_mass>::max();
  if (below) d = std::min(d, half - *below * g);
  if (above) d = std::min(d, *above * g - half);
  best_subsets best{d};
  const target_totals targets(half, d, g);
  for (int t = 0; t < targets.count; ++t) {
    best.count += counts.at(targets.scaled[t]) - (targets.scaled[t] == 0 ? 1 : 0);
  }
  return best;
}

// The table of totals is worth it when it is small and cheaper than a pass over the pairs: a
// pass takes some 2^(n/2) steps of about a hundred times the cost of adding one counter.
bool counts_by_table(const scaled_items& scaled) {
  const std::uint64_t size = total_counts_size(scaled.items);
  if (size > TOTAL_COUNTS_LIMIT) return false;
  const auto n = static_cast<unsigned>(scaled.items.size());
  const double pass_steps = static_cast<double>(std::uint64_t{1} << (n / 2));
  return static_cast<double>(size) * n <= 100.0 * pass_steps;
}

best_subsets find_best_subsets(const scaled_items& scaled, fixed_mass half,
                               const search_options& options) {
  best_subsets best;
  if (counts_by_table(scaled)) {
    best = by_total_counts(scaled, half, options);
  } else {
    best = at_difference(scaled, half, smallest_possible_distance(half, scaled.divisor), options);
    if (best.count == 0) {
      const fixed_mass d =
          nearest_total_distance(scaled.masses, half, options.threads, options.progress);
      best = at_difference(scaled, half, d, options);
    }
  }
  return best;
}

// Hands subsets over in counter order; false once the sink has had enough.
class hand_over {
 public:
  hand_over(const scaled_items& scaled, const target_totals& targets, const search_options& options,
            const std::function<bool(const subset_batch&)>& sink)
      : scaled_(scaled), targets_(targets), options_(options), sink_(sink) {}

  // Subsets found by a pass, each with the bits above it fixed to prefix.
  bool found(std::vector<std::uint64_t>& subsets, std::uint64_t prefix) {
    sort_found(subsets, options_.threads);
    return sink_(subset_batch{subsets, prefix, targets_.fixed});
  }

  // The subsets whose items above the lowest `free` are fixed to prefix, of which there are
  // count.
  bool search(int free, std::uint64_t prefix, std::uint64_t count) {
    if (count == 0) return true;
    exact_totals_request request = node_request(free, prefix);
    if (free <= DIRECT_ITEM_LIMIT || count <= options_.collect_limit) {
      request.collect_limit = std::max<std::size_t>(options_.collect_limit, count);
      exact_totals_result result = find_exact_totals(request);
      return found(result.collected, prefix);
    }
    request.collect_limit = 0;
    request.histogram_bits = histogram_bits_available(free);
    request.top_first = 0;
    request.top_last = (std::uint32_t{1} << request.histogram_bits) - 1;
    const std::vector<std::uint64_t> histogram = find_exact_totals(request).histogram;
    return by_top_items(free, prefix, request, histogram);
  }

 private:
  exact_totals_request node_request(int free, std::uint64_t prefix) const {
    scaled_mass fixed_total = 0;
    for (std::size_t k = static_cast<std::size_t>(free); k < scaled_.items.size(); ++k) {
      if ((prefix >> k) & 1U) fixed_total += scaled_.items[k];
    }
    exact_totals_request request = request_for(scaled_, targets_, options_);
    request.items =
        std::span<const scaled_mass>(scaled_.items).first(static_cast<std::size_t>(free));
    for (int t = 0; t < targets_.count; ++t) request.targets[t] -= fixed_total;
    request.exclude_empty = prefix == 0;
    request.progress = {};
    return request;
  }

  // Hands over by ranges of the top items of the free ones, each range holding at most the
  // collect limit; a value of the top items that alone holds more is searched with them fixed.
  bool by_top_items(int free, std::uint64_t prefix, exact_totals_request request,
                    const std::vector<std::uint64_t>& histogram) {
    const int bits = request.histogram_bits;
    const int shift = free - bits;
    std::uint64_t pending = 0;
    std::uint32_t first = 0;
    const auto flush = [&](std::uint32_t end) {
      if (pending == 0) return true;
      request.top_first = first;
      request.top_last = end - 1;
      request.collect_limit = pending;
      exact_totals_result result = find_exact_totals(request);
      pending = 0;
      return found(result.collected, prefix);
    };
    for (std::uint32_t top = 0; top < histogram.size(); ++top) {
      if (histogram[top] > options_.collect_limit) {
        if (!flush(top)) return false;
        if (!search(shift, prefix | (std::uint64_t{top} << shift), histogram[top])) return false;
        first = top + 1;
        continue;
      }
      if (pending + histogram[top] > options_.collect_limit) {
        if (!flush(top)) return false;
        first = top;
      }
      if (pending == 0) first = top;
      pending += histogram[top];
    }
    return flush(static_cast<std::uint32_t>(histogram.size()));
  }

  const scaled_items& scaled_;
  const target_totals& targets_;
  const search_options& options_;
  const std::function<bool(const subset_batch&)>& sink_;
};

}  // namespace

status find_optimal_subsets_large(const fixed_masses& masses, int n, const search_options& options,
                                  const std::function<status(const optimal_count&)>& approve,
                                  const std::function<bool(const subset_batch&)>& sink) {
  assert(n >= 0 && n <= SEARCH_ITEM_LIMIT && masses.size() > static_cast<std::size_t>(n));
  const fixed_mass half = half_sum_of(masses, n);
  if (n == 0) return approve(optimal_count{0, {half, half}});
  const scaled_items scaled = scale(masses, n);
  best_subsets best = find_best_subsets(scaled, half, options);
  const fixed_mass d = best.difference;
  if (status approved = approve({static_cast<std::int64_t>(best.count), {half - d, half + d}});
      !approved.ok()) {
    return approved;
  }
  if (best.count == 0) return status::success();
  const target_totals targets(half, d, scaled.divisor);
  hand_over handing(scaled, targets, options, sink);
  if (best.collected_all) {
    handing.found(best.collected, 0);
  } else {
    best.collected = {};
    handing.search(n, 0, best.count);
  }
  return status::success();
}

status find_optimal_subsets_large(const fixed_masses& masses, int n, const search_options& options,
                                  const std::function<status(const optimal_count&)>& approve,
                                  const std::function<bool(std::uint64_t, fixed_mass)>& sink) {
  return find_optimal_subsets_large(masses, n, options, approve, [&](const subset_batch& batch) {
    for (std::size_t i = 0; i < batch.size(); ++i) {
      if (!sink(batch.subset(i), batch.total(i))) return false;
    }
    return true;
  });
}

}  // namespace balance
