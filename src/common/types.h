// The values that the stages of a run hand to each other: masses as read, masses in fixed point,
// the tally of the search and its two clock readings, and the limits that size them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace balance {

// How many masses a data file may declare.
inline constexpr int MASS_CAPACITY = 100;

// How many items the search takes whatever their masses: the searches by two lists of half-sums,
// whose time doubles with every two items. Past it, up to MASS_CAPACITY items, only masses whose
// totals the table of subset counts holds (search/subset_table.h).
inline constexpr int SEARCH_ITEM_LIMIT = 62;

// The most solution blocks a report may be limited to (--limit N): any count a 64-bit signed
// integer holds.
inline constexpr std::int64_t REPORT_LIMIT_MAX = INT64_MAX;

// Masses must lie below this magnitude in kilograms, so that every fixed mass and every sum of up
// to MASS_CAPACITY of them stays far inside 64-bit integers.
inline constexpr double MASS_MAGNITUDE_LIMIT = 1e9;

// The run's files besides the data file and the final report. The working report is a file of
// the run's own in the current directory, or beside the final report when the current directory
// refuses it, named WORKING_REPORT_PREFIX and random letters; finished results that the final
// report could not take are kept beside it under KEPT_RESULTS_NAME when that name
// is free. The final report and a sample data file are written under temporary names beside
// them and moved into place when complete: TEMPORARY_PREFIX and random letters, of a fixed
// length no longer than the shortest name they become ("allbin.txt" and ".txt"), so that any
// name that can hold the final file can hold its temporary one.
inline constexpr char KEPT_RESULTS_NAME[] = "outdos";
inline constexpr char WORKING_REPORT_PREFIX[] = "outdos-";
inline constexpr int WORKING_REPORT_RANDOM_LETTERS = 6;
inline constexpr char TEMPORARY_PREFIX[] = "~";
inline constexpr int FINAL_REPORT_RANDOM_LETTERS = 9;  // 10 bytes, as "allbin.txt"
inline constexpr int SAMPLE_FILE_RANDOM_LETTERS = 3;   // 4 bytes, as ".txt"

// A number of bytes that may pass 2^64: what the reports of an astronomical number of solutions
// would take, which a run must be able to name when it refuses them.
__extension__ typedef unsigned __int128 byte_count;

// Counts of subsets of up to MASS_CAPACITY items (2^100 of them), exact.
__extension__ typedef unsigned __int128 wide_count;

// A subset of up to 128 items as bits: bit k - 1 set means item k is in it.
__extension__ typedef unsigned __int128 wide_subset;

// A figure of a run that may pass 2^63 (2^100 subsets examined, as many solutions), exact. Signed,
// so that a 64-bit count becomes one without a cast.
__extension__ typedef __int128 wide_number;

// Masses in kilograms, 1-based: slot 0 holds no mass.
using mass_buffer = std::array<double, MASS_CAPACITY + 1>;

// A mass in units of 0.0001 kg, in whole grams (see common/fixed_mass.h).
using fixed_mass = std::int64_t;

// Fixed masses, 1-based: slot 0 holds no mass, slots 1..n the items in data-file order.
using fixed_masses = std::vector<fixed_mass>;

// What the search hands to the run summary.
struct search_tally {
  wide_number solutions = 0;     // the optimal subsets, all of them
  wide_number visited = 0;       // final value of the subset counter
  wide_number combinations = 0;  // 2^n
  // The solution blocks in the working report when a limit left out some of the solutions;
  // negative when it holds them all.
  wide_number listed = -1;
};

// Two readings of the millisecond clock, each a whole number of milliseconds, that bracket the
// search (sum, enumeration and all block output).
struct search_timing {
  double started_ms = 0.0;
  double finished_ms = 0.0;
};

}  // namespace balance
