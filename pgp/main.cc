/*
 * Passes the command line to RunPgp and exits with its result.
 */
#include "pgp/pgp_program.h"

int main(int argc, char** argv) { return pgp::RunPgp(argc, argv); }
