// The whole program with the straightforward enumeration in place of the fast search: the
// baseline that whole-run benchmarks compare the program with.
#include "driver/run_program.h"
#include "oracle/straightforward_search.h"

int main() { return balance::run_program(balance::straightforward_search_partitions); }
