// Files through the C library in binary mode, which behaves alike on POSIX systems and Windows:
// the bytes written are the bytes on disk.
#pragma once

#include <string>

#include "platform/platform.h"

namespace balance {

open_result open_stdio_file(const std::string& path, open_mode mode);
io_result remove_stdio_file(const std::string& path);

}  // namespace balance
