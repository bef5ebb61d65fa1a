#include "search/partition_search.h"

namespace balance {

status search_partitions(platform&, const fixed_masses&, int, std::string&) { return status::success(); }

}  // namespace balance
