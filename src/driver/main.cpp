#include "driver/run_program.h"

int main() { return balance::run_program(); }
