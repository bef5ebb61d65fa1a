#include "report/transcoder.h"

namespace balance {

const std::array<short, 256> CP866_TO_CP1251{};
status transcode_report(platform&, const std::string&) { return status::success(); }

}  // namespace balance
