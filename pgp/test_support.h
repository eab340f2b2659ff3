#ifndef PGP_TEST_SUPPORT_H_
#define PGP_TEST_SUPPORT_H_

// Helpers for the tests and benchmarks of pgp over the generic ones of tests/test_support.h: a
// throwaway GnuPG home with keys made by stock gpg, and the agents that serve a home.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/test_support.h"

namespace pgp::testing_support {

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::RunOptions;
using testsupport::RunProcess;
using testsupport::TempDir;
using testsupport::WriteFile;
using ProcessResult = testsupport::RunResult;

// The pgp program of this build.
std::string PgpProgram();

// A GnuPG home in a temporary directory, prepared by pgp itself; its agents are stopped when it
// goes. Keys are made with stock gpg, their secret parts protected with few hash rounds.
class TestHome {
 public:
  TestHome();
  ~TestHome();

  const std::string& path() const { return dir_.path(); }
  std::string operator/(std::string_view name) const { return dir_ / name; }

  // Runs pgp with PGPPATH set to the home (ending with "/", as the programs set it) and, unless
  // null, PGPPASS.
  ProcessResult Pgp(const std::vector<std::string>& args, const char* passPhrase = nullptr,
                    std::string_view input = {}) const;
  // Runs gpg --homedir HOME --batch ARGS.
  ProcessResult Gpg(const std::vector<std::string>& args, std::string_view input = {}) const;

  // Makes a key pair with gpg --quick-gen-key (ed25519 and cv25519), protected by `passPhrase`
  // (none when empty); returns its fingerprint, or "" on failure.
  std::string MakeKey(const std::string& userId, const std::string& passPhrase = "") const;

  // Fingerprints, primary key ids and first user ids (unescaped) as gpg --with-colons reports.
  struct ColonKey {
    std::string fingerprint, keyId, userId;
  };
  std::vector<ColonKey> ColonKeys() const;

  std::vector<std::string> Environment(const char* passPhrase) const;

 private:
  TempDir dir_;
};

// The ids of the running gpg-agent processes started for `home`.
std::vector<pid_t> AgentsOf(const std::string& home);
// The process's environment, one "NAME=value" entry per element.
std::vector<std::string> EnvironmentOf(pid_t pid);

// SHA-1 as hex digits, for predicting OpenPGP v4 fingerprints.
std::string Sha1Hex(std::string_view data);

// Makes two key pairs whose primary key ids end with the same six hex digits (they share their
// key material and differ in creation time) and writes their public keys to `keyFile`. Returns
// the six digits, or "" on failure.
std::string MakeTwinKeys(const std::string& keyFile);

}  // namespace pgp::testing_support

#endif  // PGP_TEST_SUPPORT_H_
