// The processors a process may run on, which a search shares its work among.
#pragma once

namespace balance {

// How many processors this process may run on (its affinity, where the system has one); at
// least 1.
int processors_available();

}  // namespace balance
