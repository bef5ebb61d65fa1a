// The whole program with the straightforward enumeration in place of the fast search: the
// baseline that whole-run benchmarks compare the program with.
#include "driver/run_program.h"
#include "oracle/straightforward_search.h"

int main(int argc, char** argv) {
  return balance::run_program(balance::program_arguments(argc, argv),
                              balance::straightforward_search_partitions);
}
