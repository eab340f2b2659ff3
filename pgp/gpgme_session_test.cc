/*
 * Checks that GPGME error codes become one-line reasons, and that a pass phrase taken from the
 * environment does not show up in the environment of gpg-agent. The first test calls the
 * conversion function directly and needs no key ring. The second depends on the order of its
 * steps: it makes a key, stops the home's daemons, signs through a new session and then inspects
 * the agents still running.
 */
#include "pgp/gpgme_session.h"

#include <gpg-error.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "pgp/pass_phrase.h"
#include "pgp/test_support.h"

namespace pgp {
namespace {

using testing_support::AgentsOf;
using testing_support::EnvironmentOf;
using testing_support::TestHome;

TEST(GpgmeSessionTest, ConvertsGpgmeErrorsIntoReasons) {
  const struct {
    gpg_err_code_t code;
    const char* message;
  } cases[] = {
      {GPG_ERR_NO_ERROR, ""},
      {GPG_ERR_BAD_PASSPHRASE, "signing: wrong pass phrase (PGPPASS)"},
      {GPG_ERR_NO_PASSPHRASE, "signing: no pass phrase given (set PGPPASS)"},
      {GPG_ERR_NO_AGENT, "signing: gpg-agent cannot start for this GnuPG home"},
      {GPG_ERR_NO_SECKEY, "signing: no secret key for it in this GnuPG home"},
      {GPG_ERR_UNUSABLE_PUBKEY,
       "signing: the recipient's key cannot be used (revoked or expired?)"},
      {GPG_ERR_BAD_DATA, "signing: the message is damaged"},
      {GPG_ERR_DECRYPT_FAILED, "signing: decryption failed; the message is damaged or was altered"},
      {GPG_ERR_INV_ENGINE, "signing: GnuPG (gpg 2) is missing or too old"},
      {GPG_ERR_ENOMEM, "signing: Cannot allocate memory"},
  };
  for (const auto& c : cases) {
    // gpg_err_make packs source and code into one value, but gives plain 0 for GPG_ERR_NO_ERROR,
    // so the first row is the success case with an empty message.
    const Status status = StatusFromGpgme(gpg_err_make(GPG_ERR_SOURCE_GPGME, c.code), "signing");
    EXPECT_EQ(status.ok(), c.code == GPG_ERR_NO_ERROR) << c.message;
    EXPECT_EQ(status.message(), c.message);
  }
}

// The agent outlives pgp; it must never have seen PGPPASS.
TEST(GpgmeSessionTest, AgentNeverHoldsThePassPhraseInItsEnvironment) {
  TestHome home;
  ASSERT_NE(home.MakeKey("Bob <bob@example.org>", "bob pass"), "");
  home.Pgp({"-kv"});  // the agent that made the key is gone again
  testing_support::RunProcess("/usr/bin/gpgconf", {"--homedir", home.path(), "--kill", "all"},
                              {"PATH=/usr/bin:/bin"});

  // putenv keeps this very pointer instead of a copy, so the entry must outlive the call and be
  // writable.
  static char entry[] = "PGPPASS=bob pass";
  ASSERT_EQ(putenv(entry), 0);
  PassPhrase passPhrase = PassPhrase::TakeFromEnvironment();
  SessionOptions options;
  options.home = home.path();
  options.usesAgent = true;
  ASSERT_TRUE(FindGnupgPrograms(GnupgSearchDirectories(nullptr), &options.programs).ok());
  std::unique_ptr<GpgmeSession> session;
  Status status = GpgmeSession::Open(options, &passPhrase, &session);
  ASSERT_TRUE(status.ok()) << status.message();
  std::string signedText;
  status = session->Sign(nullptr, true, "text\r\n", &signedText);
  ASSERT_TRUE(status.ok()) << status.message();
  // The agents are looked up only after the session is gone, to catch those that outlive it.
  session.reset();

  const std::vector<pid_t> agents = AgentsOf(home.path());
  ASSERT_FALSE(agents.empty()) << "a session leaves its agent running";
  for (pid_t agent : agents) {
    for (const std::string& variable : EnvironmentOf(agent)) {
      // rfind with position 0 can match only at the start, so 0 means that the variable's name
      // begins with PGPPASS.
      EXPECT_NE(variable.rfind("PGPPASS", 0), 0u) << variable;
      EXPECT_EQ(variable.find("bob pass"), std::string::npos) << variable;
    }
  }
}

}  // namespace
}  // namespace pgp
