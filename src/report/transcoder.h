// Turns the working report (CP866) into the final report (CP1251): Russian letters and the sign
// No. are converted, every other byte above 0x7F is left out, ASCII passes unchanged. Then the
// working report is deleted.
#pragma once

#include <array>
#include <string>

#include "common/status.h"
#include "platform/platform.h"

namespace balance {

// For each CP866 byte, the CP1251 byte written for it, or -1 when it is left out.
extern const std::array<short, 256> CP866_TO_CP1251;

// Copies the working report into the final report at final_report_path (created or truncated),
// converting each byte, and deletes the working report once the final report is complete and
// closed. A failed deletion is ignored. Fails with cannot_open or cannot_read (working report),
// cannot_create, cannot_write or cannot_close (final report); the working report is then kept.
status transcode_report(platform& sys, const std::string& final_report_path);

}  // namespace balance
