// A fresh empty directory under the system's temporary directory, removed with its content when
// the object goes away: where end-to-end tests and benchmarks run the program.
#pragma once

#include <string>
#include <vector>

namespace balance::testing {

class temporary_directory {
 public:
  temporary_directory();
  temporary_directory(const temporary_directory&) = delete;
  temporary_directory& operator=(const temporary_directory&) = delete;
  ~temporary_directory();

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The names of the entries of directory, sorted: what a run has left there.
std::vector<std::string> directory_listing(const std::string& directory);

}  // namespace balance::testing
