#ifndef PGP_PGP_PROGRAM_H_
#define PGP_PGP_PROGRAM_H_

namespace pgp {

// The whole run of pgp, with `argv` as the program was started. The listing and the reports of
// -ka and -kg go to standard output, signature notes and the one-line reason of a failure to
// standard error, every line as DOS text (CR LF). An operation with an output file leaves that
// file only when it succeeded; after any failure past the command line there is none, not even
// one from before. Returns the exit status: 0 on success only, else 1.
int RunPgp(int argc, char** argv);

}  // namespace pgp

#endif  // PGP_PGP_PROGRAM_H_
