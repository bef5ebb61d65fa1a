// The search against the straightforward enumeration on thousands of seeded random instances:
// the whole working report, the console summary (with the tally) and the result must be equal
// byte for byte, and the size each asks to write must be the size written (with the longest
// running time in place of the one printed). The masses are drawn so that ties are common: small
// masses, few distinct values, zeros, negatives, all zero, negative sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

#include "oracle/straightforward_search.h"
#include "search/partition_search.h"
#include "support/memory_platform.h"
#include "support/random_masses.h"

namespace balance {
namespace {

using testing::draw;
using testing::mass_kind;
using testing::memory_platform;

constexpr int INSTANCES = 2500;
constexpr std::uint64_t FIRST_SEED = 20240601;

// The number of items for a kind. Where ties are common the number of solution blocks grows like
// the number of subsets, so those kinds stay small enough for the enumeration to write them. Wide
// masses have few ties but cost the enumeration 2^n visits: they take up to 22 items, and more
// than 18 only now and then.
std::int64_t draw_item_count(std::mt19937_64& random, mass_kind kind) {
  switch (kind) {
    case mass_kind::all_zero:
      return draw(random, 0, 10);  // every subset is a solution: at most 1023 blocks
    case mass_kind::wide:
    case mass_kind::wide_signed:
      return draw(random, 0, 31) == 0 ? draw(random, 19, 22) : draw(random, 0, 18);
    default:
      return draw(random, 0, 13);
  }
}

struct instance {
  std::uint64_t seed = 0;
  fixed_masses masses{0};  // slot 0 unused

  int n() const { return static_cast<int>(masses.size()) - 1; }
};

instance draw_instance(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  instance drawn;
  drawn.seed = seed;
  const auto kind = static_cast<mass_kind>(draw(random, 0, testing::FIRST_KINDS - 1));
  const std::int64_t n = draw_item_count(random, kind);
  drawn.masses = testing::draw_masses(random, kind, n);
  return drawn;
}

std::string describe(const instance& drawn) {
  std::string text = "seed ";
  text.append(std::to_string(drawn.seed)).append(", n ").append(std::to_string(drawn.n()));
  text.append(", masses:");
  for (std::size_t k = 1; k < drawn.masses.size(); ++k) {
    text.append(" ").append(std::to_string(drawn.masses[k]));
  }
  return text;
}

// What a search leaves behind on a fresh memory platform with equal clock readings.
struct outcome {
  status result;
  std::string console;
  report_size approved;
  memory_platform sys;
};

void run(search_function search, const instance& drawn, outcome& out) {
  const std::unique_ptr<raw_file> file = std::move(out.sys.create_file("outdos").file);
  text_writer writer(*file);
  const std::string path = "outdos";
  search_output output{writer,
                       path,
                       [&](const report_size& size) {
                         out.approved = size;
                         return status::success();
                       },
                       {}};
  out.result = search(out.sys, drawn.masses, drawn.n(), output);
  out.console = output.console;
}

// The running time printed with equal clock readings, and the longest one the size allows for.
const std::size_t ELAPSED_SLACK = std::string("1000000000000000.000").size() - 5;

TEST(PartitionSearchDifferential, MatchesTheStraightforwardEnumeration) {
  int mismatches = 0;
  for (int i = 0; i < INSTANCES && mismatches < 5; ++i) {
    const instance drawn = draw_instance(FIRST_SEED + static_cast<std::uint64_t>(i));
    outcome engine;
    outcome oracle;
    run(search_partitions, drawn, engine);
    run(straightforward_search_partitions, drawn, oracle);

    const bool same =
        engine.result.kind == oracle.result.kind && engine.console == oracle.console &&
        engine.sys.files == oracle.sys.files &&
        engine.approved.solutions == oracle.approved.solutions &&
        engine.approved.working_bytes == oracle.approved.working_bytes &&
        engine.approved.working_bytes == engine.sys.files["outdos"].size() + ELAPSED_SLACK;
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << describe(drawn) << "\nengine console:\n"
                    << engine.console << "oracle console:\n"
                    << oracle.console;
    }
  }
}

}  // namespace
}  // namespace balance
