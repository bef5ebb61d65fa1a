// A file of the run's own: created new under a fresh name that nothing else uses, and removed
// again on every way out of the run unless the run keeps it, under its own name or moved to the
// name it is meant to have. Fresh names are a fixed prefix and a fixed number of random letters
// and digits (lower case only, so that they differ on file systems that ignore case too).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "common/status.h"
#include "common/text_file.h"
#include "platform/platform.h"

namespace balance {

// The directory part of path, its last separator included ('/' or '\'), the drive of a
// drive-relative name without a separator ("Y:" of "Y:data"), or "" for a bare name: a file named
// directory_part(path) + name lies beside path.
std::string directory_part(const std::string& path);

class run_file {
 public:
  run_file() = default;
  run_file(const run_file&) = delete;
  run_file& operator=(const run_file&) = delete;
  // Closes the file if it is open and removes it unless it was kept or moved; errors ignored.
  ~run_file();

  // Creates a new file named directory + prefix + random_letters random letters and digits,
  // trying other random names while a name is taken. Returns the failure of the last try, whose
  // name path() then gives. REQUIRES: this holds no file (none yet, or the last create failed).
  io_result create(platform& sys, const std::string& directory, std::string_view prefix,
                   int random_letters);

  const std::string& path() const { return path_; }
  // REQUIRES: the file is open.
  raw_file& file() { return *file_; }
  // Closes the file; harmless when it is closed already.
  io_result close();
  // Closes the file and gives it the name target (see platform::move_file); afterwards this
  // holds nothing. On failure it keeps holding the file under its own name.
  io_result move_to(const std::string& target, bool replace);
  // Closes the file and leaves it under its own name after the run. Fails when that name no longer
  // leads to it (see platform::keep_file): then it still goes when this goes away.
  io_result keep();

 private:
  platform* sys_ = nullptr;
  std::string path_;
  std::unique_ptr<raw_file> file_;
  bool owned_ = false;  // removed when this goes away
};

// Writes out what writer still holds. Fails with cannot_write naming name, the name the user
// knows the file by, when any write through writer failed.
status flush_written(text_writer& writer, const std::string& name);

// Finishes a file the run has written through writer (into file, directly or through a wrapper):
// writes out what writer still holds, then closes file. Fails with cannot_write when any write
// failed, leaving file open, or with cannot_close; either names name, the name the user knows the
// file by. REQUIRES: file is open.
status finish_written_file(text_writer& writer, run_file& file, const std::string& name);

}  // namespace balance
