#include "search/run_summary.h"

namespace balance {

status write_run_summary(platform&, const fixed_masses&, int, const search_tally&,
                         const search_timing&, std::string&) {
  return status::success();
}
double elapsed_seconds(const search_timing&) { return 0.0; }

}  // namespace balance
