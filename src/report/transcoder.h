// Turns the working report (CP866) into the final report (CP1251): Russian letters and the sign
// No. are converted, every other byte above 0x7F is left out, ASCII passes unchanged.
#pragma once

#include <array>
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

}  // namespace balance
