/*
 * Passes the command line on and makes the role's result the exit code.
 */
#include "program/program.h"

int main(int argc, char** argv) { return program_main(argc, argv); }
