/*
 * Turns a stage's figures into one line of text and decides when the platform gets it. Each update
 * estimates the time left, and once the line is due its figures go through progress_text to
 * write_progress. shown_ms_ ties updating to finishing: while it is negative no line is up, so the
 * start thresholds apply and there is nothing to erase.
 */
#include "driver/progress_line.h"

#include <algorithm>

#include "common/format.h"
#include "common/texts.h"

namespace balance {

namespace {

constexpr std::uint64_t MEGABYTE = std::uint64_t{1} << 20;

// Appends milliseconds as minutes:seconds, the seconds in two digits.
void append_duration(std::string& out, std::int64_t ms) {
  const std::int64_t seconds = ms / 1000;
  append_integer(out, seconds / 60);
  out.push_back(':');
  // Pads by hand: 125000 ms is 125 s, which gives 2:05 rather than 2:5.
  if (seconds % 60 < 10) out.push_back('0');
  append_integer(out, seconds % 60);
}

}  // namespace

std::string progress_text(const progress_figures& figures) {
  std::string text;
  if (figures.stage == progress_stage::searching) {
    text.append(texts::PROGRESS_SEARCHED);
    // Thousandths to whole percent, rounded down: 379 shows as 37.
    append_integer(text, figures.done / 10);
    text.append(texts::PROGRESS_PERCENT_OF_SUBSETS);
    append_duration(text, figures.elapsed_ms);
    text.append(texts::PROGRESS_LEFT);
    append_duration(text, figures.left_ms);
    return text;
  }
  if (figures.stage == progress_stage::writing) {
    text.append(texts::PROGRESS_WRITTEN);
    append_integer(text, figures.done);
    text.append(texts::PROGRESS_OF);
    append_integer(text, figures.total);
    text.append(texts::PROGRESS_SOLUTIONS);
    append_integer(text, static_cast<std::int64_t>(figures.bytes / MEGABYTE));
  } else {
    text.append(texts::PROGRESS_CONVERTED);
    append_integer(text, static_cast<std::int64_t>(figures.bytes / MEGABYTE));
    text.append(texts::PROGRESS_OF);
    append_integer(text, figures.total / static_cast<std::int64_t>(MEGABYTE));
  }
  text.append(texts::PROGRESS_MEGABYTES);
  append_duration(text, figures.elapsed_ms);
  text.append(texts::PROGRESS_LEFT);
  append_duration(text, figures.left_ms);
  return text;
}

progress_meter::progress_meter(platform& sys, progress_stage stage, std::int64_t total,
                               std::uint64_t run_bytes)
    : sys_(sys),
      stage_(stage),
      total_(total),
      run_bytes_(run_bytes),
      active_(sys.shows_progress()) {
  // An inactive meter never reads the clock, here or in update.
  if (active_) started_ms_ = sys_.clock_ms();
}

void progress_meter::update(std::int64_t done, std::uint64_t bytes) {
  const bool by_bytes = run_bytes_ > 0;
  // The measured amount divides below, so zero progress must leave here.
  if (!active_ || done <= 0 || (by_bytes && bytes == 0)) return;
  const std::int64_t now = sys_.clock_ms();
  const std::int64_t elapsed = now - started_ms_;
  // The rest is expected to go at the average pace so far.
  const double measured = by_bytes ? static_cast<double>(bytes) : static_cast<double>(done);
  // The cap keeps the unsigned subtraction from wrapping when more bytes than run_bytes_ were
  // written; the rest is then 0.
  const double rest = by_bytes ? static_cast<double>(run_bytes_ - std::min(bytes, run_bytes_))
                               : static_cast<double>(total_ - done);
  // With 1 of 20 MiB written in 2000 ms, 19 MiB remain and left is 38000.
  const auto left = static_cast<std::int64_t>(static_cast<double>(elapsed) / measured * rest);
  // Both thresholds guard only the first showing; afterwards the interval alone decides, even when
  // little time is left.
  const bool due = shown_ms_ < 0 ? elapsed >= PROGRESS_DELAY_MS && left >= PROGRESS_WORTH_MS
                                 : now - shown_ms_ >= PROGRESS_INTERVAL_MS;
  if (!due) return;
  sys_.write_progress(progress_text({stage_, done, total_, bytes, elapsed, left}));
  shown_ms_ = now;
}

void progress_meter::finish() {
  if (shown_ms_ >= 0) sys_.write_progress({});
  // Makes a second call, such as the destructor's after an explicit finish, write nothing.
  shown_ms_ = -1;
  active_ = false;
}

}  // namespace balance
