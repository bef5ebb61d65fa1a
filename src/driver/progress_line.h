// The progress line of a long run: once the search's count, writing the working report, or
// converting it into the final report has taken PROGRESS_DELAY_MS and at least PROGRESS_WORTH_MS
// more is expected, a line on standard error (when that is a terminal) shows how far the stage is,
// the time it has taken and the time left, rewritten every PROGRESS_INTERVAL_MS, and erased when
// the stage ends. Once the report's size is known, the time left is the whole rest of the run's,
// reckoned by bytes: the writing's line counts the converting too. Captured output never holds it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace balance {

inline constexpr std::int64_t PROGRESS_DELAY_MS = 2000;
inline constexpr std::int64_t PROGRESS_WORTH_MS = 1000;
inline constexpr std::int64_t PROGRESS_INTERVAL_MS = 250;

// The stage a progress line follows, and what it counts.
enum class progress_stage {
  searching,   // thousandths of the search's count done
  writing,     // solution blocks written to the working report
  converting,  // bytes of the final report written
};

struct progress_figures {
  progress_stage stage = progress_stage::writing;
  std::int64_t done = 0;  // thousandths, blocks or bytes, by stage
  std::int64_t total = 0;
  std::uint64_t bytes = 0;
  std::int64_t elapsed_ms = 0;
  std::int64_t left_ms = 0;
};

// The line's own text (CP866): the search's share in whole percent, sizes in whole megabytes
// (MiB), times as minutes:seconds.
std::string progress_text(const progress_figures& figures);

// Follows a stage of total thousandths, blocks or bytes that starts when it is made. With
// run_bytes, the bytes that the rest of the run writes from the stage's start (its own and those
// of the stages after it), the time left is reckoned by bytes: the stage's pace so far per byte
// written, over the bytes still to come. Without them, by the stage's own done and total.
class progress_meter {
 public:
  progress_meter(platform& sys, progress_stage stage, std::int64_t total,
                 std::uint64_t run_bytes = 0);
  progress_meter(const progress_meter&) = delete;
  progress_meter& operator=(const progress_meter&) = delete;
  ~progress_meter() { finish(); }

  // Thousandths, blocks or bytes done and bytes written so far; shows or rewrites the line when it
  // is due.
  void update(std::int64_t done, std::uint64_t bytes);
  // Erases the line, if it is shown.
  void finish();

 private:
  platform& sys_;
  progress_stage stage_;
  std::int64_t total_;
  std::uint64_t run_bytes_;
  bool active_;  // standard error shows a progress line at all
  std::int64_t started_ms_ = 0;
  std::int64_t shown_ms_ = -1;  // when the line was last written; -1 before the first time
};

// A file written through to another, whose writes a progress meter follows.
class metered_file final : public raw_file {
 public:
  metered_file(raw_file& file, progress_meter& meter) : file_(file), meter_(meter) {}

  io_result read(char* buffer, std::size_t size, std::size_t& got) override {
    return file_.read(buffer, size, got);
  }
  io_result write(const char* bytes, std::size_t size) override {
    io_result written = file_.write(bytes, size);
    bytes_ += size;
    meter_.update(static_cast<std::int64_t>(bytes_), bytes_);
    return written;
  }
  io_result rewind() override { return file_.rewind(); }
  io_result close() override { return file_.close(); }

 private:
  raw_file& file_;
  progress_meter& meter_;
  std::uint64_t bytes_ = 0;
};

}  // namespace balance
