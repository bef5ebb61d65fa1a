// One whole run of the program: the console dialogue from the prompt to the final key press.
#pragma once

#include <span>
#include <string>

#include "common/status.h"
#include "common/types.h"
#include "driver/command_line.h"
#include "platform/platform.h"
#include "search/partition_search.h"

namespace balance {

// Exit statuses.
inline constexpr int EXIT_DONE = 0;    // the run reached its end; or help or version shown
inline constexpr int EXIT_FAILED = 1;  // the run stopped on an error, after its message
inline constexpr int EXIT_USAGE = 2;   // the command line is wrong; nothing was done

// Working reports from this size up are converted into the final report while they are written,
// on threads of their own, so that the two files are written at once; a smaller one is converted
// afterwards, in well under a second.
inline constexpr byte_count CONVERT_ALONGSIDE_BYTES = byte_count{256} * 1024 * 1024;

// Reports from this size up have their room on the disk reserved as soon as their size is
// approved (raw_file::reserve): then the calls that reserve it cost far less than finding the
// blocks write by write; below it they would cost a small run more than they save.
inline constexpr byte_count RESERVE_ROOM_BYTES = byte_count{16} * 1024 * 1024;

// Choices of how a run does its work that change none of its results; tests take others.
struct run_tuning {
  byte_count convert_alongside_bytes = CONVERT_ALONGSIDE_BYTES;
};

// Runs the program on sys as the command line asks, with the given search, and returns the exit
// status.
int run_program(platform& sys, const command_line& line, search_function search = search_partitions,
                const run_tuning& tuning = {});
// The dialogue: the program started without arguments.
int run_program(platform& sys, search_function search = search_partitions);
// Runs the program on the system it was built for, with the arguments after its name.
int run_program(std::span<const std::string> arguments, search_function search = search_partitions);

}  // namespace balance
