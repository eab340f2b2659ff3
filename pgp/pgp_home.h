#ifndef PGP_PGP_HOME_H_
#define PGP_PGP_HOME_H_

#include <string>
#include <string_view>

#include "pgp/status.h"

namespace pgp {

// The file of the home that holds the public keys.
inline constexpr char kKeyRingName[] = "PUBRING.PGP";

// The GnuPG home: `pgppath` when it is set and not empty, else the directory of the program as
// started (`argv0`, or its first match on `pathVariable` when it holds no "/"), without following
// links, so that a user's PGP directory may hold a link to an installed pgp. The result is an
// absolute path without a trailing "/". Fails when that is not an existing directory.
Status FindHome(const char* pgppath, std::string_view argv0, const char* pathVariable,
                std::string* home);

// Refuses a home that is not the user's own or that group or others may write to, with one
// line naming what to change: whoever can add a file there can add a recipient to every
// message. Call before anything is made in the home.
Status CheckHomeDirectory(const std::string& home);

// Makes sure the home keeps its public keys in PUBRING.PGP and, for an operation that hands
// over a pass phrase (`passPhraseNeeded`), that its agent takes it through loopback and keeps
// none: a missing gpg.conf or gpg-agent.conf is written (readable by the user alone); an
// existing one must say so too, or the home is refused with the lines it needs. Other lines of
// the user's are left alone. gpg.conf, gpg-agent.conf, PUBRING.PGP and the key index must be the
// user's own and not writable by group or others, else the home is refused with the file named.
Status PrepareHome(const std::string& home, bool passPhraseNeeded);

// The last "default-key" of the home's gpg.conf, which names the key gpg signs with when none
// is given; empty when there is none.
Status ReadDefaultKey(const std::string& home, std::string* name);

// Whether `ring` names the home's PUBRING.PGP: the same file once links are resolved, or a
// name in the home's directory (resolved likewise) that is PUBRING.PGP apart from case, since
// DOS names have no case.
Status CheckKeyRing(const std::string& home, const std::string& ring);

}  // namespace pgp

#endif  // PGP_PGP_HOME_H_
