/*
 * Passes the command line to host::run and makes its result the process's exit status.
 */
#include "host/host_program.h"

int main(int argc, char** argv) { return host::run(argc, argv); }
