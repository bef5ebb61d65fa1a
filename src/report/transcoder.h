// Turns the working report (CP866) into the final report (CP1251): Russian letters and the sign
// No. are converted, every other byte above 0x7F is left out, ASCII passes unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/status.h"
#include "common/text_file.h"
#include "platform/platform.h"

namespace balance {

// For each CP866 byte, the CP1251 byte written for it, or -1 when it is left out.
extern const std::array<short, 256> CP866_TO_CP1251;

// Copies the text of the working report, from its current position, into the final report,
// converting each byte. Stops at the first failed write, which final_report then keeps to report
// when flushed; writing out the rest and closing the file are the caller's. Fails with
// cannot_read naming working_path.
status transcode_report(raw_file& working, const std::string& working_path,
                        text_writer& final_report);

// The working report's file, written through, that once started also converts every write into
// the final report, by the rules of transcode_report, on two threads of its own (one copies and
// converts, one writes): the two files are written at the same time rather than one after the
// other, and the caller's thread does nothing but write the working report. A failed write of
// the final report is kept for finish() and ends the conversion; the working report's writes go
// on regardless.
// Reads, rewinds and closes are the working report's.
class converting_file final : public raw_file {
 public:
  explicit converting_file(raw_file& working);
  converting_file(const converting_file&) = delete;
  converting_file& operator=(const converting_file&) = delete;
  ~converting_file() override;  // waits for the threads; what they have not written is dropped

  // From now on converts what is written into final_report, which the caller closes. Only before
  // the first write: false, converting nothing, when something was written already or no threads
  // or buffer could be had; the conversion is then the caller's, afterwards.
  bool start(raw_file& final_report);
  bool started() const;
  // Waits until everything written is in the final report, and ends the threads. Returns the first
  // failed write of the final report; throws what the conversion threw (std::bad_alloc).
  // REQUIRES: started().
  io_result finish();

  io_result read(char* buffer, std::size_t size, std::size_t& got) override;
  io_result write(const char* bytes, std::size_t size) override;
  io_result rewind() override;
  io_result close() override;

 private:
  struct conversion;  // the thread and what it shares with the writer

  raw_file& working_;
  std::uint64_t written_ = 0;
  std::unique_ptr<conversion> conversion_;
};

}  // namespace balance
