#pragma once

// The process entry: picks the role from the command line and runs it.
int program_main(int argc, char** argv);
