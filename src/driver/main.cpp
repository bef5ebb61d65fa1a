#include "driver/run_program.h"
#include "platform/worker_thread.h"

// The run goes on a thread whose stack is the program's choice: the first thread's is whatever
// the stack limit leaves, a few KiB under ulimit -s 16.
int main(int argc, char** argv) {
  return balance::run_on_program_thread(
      [&] { return balance::run_program(balance::program_arguments(argc, argv)); });
}
