#ifndef PGP_GNUPG_PROGRAMS_H_
#define PGP_GNUPG_PROGRAMS_H_

#include <string>
#include <vector>

#include "pgp/status.h"

namespace pgp {

struct GnupgPrograms {
  std::string gpg;      // absolute path of gpg
  std::string gpgconf;  // absolute path of gpgconf, from the same installation where it has one
};

// The directories searched for GnuPG, in order: the absolute entries of `pathVariable` (which may
// be null), then the places where GnuPG is installed, so that a run whose PATH was cut down
// (Dravo's child environment may be) still finds it. Each directory appears once.
std::vector<std::string> GnupgSearchDirectories(const char* pathVariable);

// Finds gpg in the first of `directories` that has it, and gpgconf beside it (else in the same
// search). Fails, naming every directory looked in, when either is missing.
Status FindGnupgPrograms(const std::vector<std::string>& directories, GnupgPrograms* programs);

}  // namespace pgp

#endif  // PGP_GNUPG_PROGRAMS_H_
