// Turns the working report (CP866) into the final report (CP1251): Russian letters and the sign
// No. are converted, every other byte above 0x7F is left out, ASCII passes unchanged.
#pragma once

#include <array>
#include <string>

#include "common/status.h"
#include "platform/platform.h"

namespace balance {

// For each CP866 byte, the CP1251 byte written for it, or -1 when it is left out.
extern const std::array<short, 256> CP866_TO_CP1251;

// Copies the text of the working report, from its current position, into the final report,
// converting each byte, and writes out all of it. Closes neither file. Fails with cannot_read
// naming working_path or cannot_write naming final_path.
status transcode_report(raw_file& working, const std::string& working_path, raw_file& final_report,
                        const std::string& final_path);

}  // namespace balance
