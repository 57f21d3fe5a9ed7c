/*
 * Passes the command line to run and returns its status.
 */
#include "d6502/driver.h"

int main(int argc, char** argv) { return d6502::run(argc, argv, {}); }
