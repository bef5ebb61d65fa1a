/*
 * Claims a uniquely named directory for the lifetime of an object, and lists directories in a
 * stable order.
 */
#include "support/temporary_directory.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <system_error>

namespace balance::testing {

temporary_directory::temporary_directory() {
  // A random name, retried on a clash: the standard library's way, the same on every system.
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate = base / ("balance-" + std::to_string(random()));
    std::error_code error;
    // False when the name already exists, so a directory made by someone else is not adopted, nor
    // later removed by the destructor; an error also leads to another attempt.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

temporary_directory::~temporary_directory() {
  // Failures are dropped because a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> directory_listing(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives the entries in no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace balance::testing
