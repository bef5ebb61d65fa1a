/*
 * Hands the arguments to run_program and returns its exit code.
 */
#include "driver/run_program.h"

int main(int argc, char** argv) {
  return balance::run_program(balance::program_arguments(argc, argv));
}
