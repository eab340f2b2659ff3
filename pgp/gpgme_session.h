#ifndef PGP_GPGME_SESSION_H_
#define PGP_GPGME_SESSION_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pgp/agent_control.h"
#include "pgp/gnupg_programs.h"
#include "pgp/key_info.h"
#include "pgp/status.h"

struct gpgme_context;

namespace pgp {

class PassPhrase;

struct SessionOptions {
  std::string home;  // the prepared GnuPG home
  // The operation uses secret keys, and so gpg-agent: the agent's socket path is checked and a
  // running agent is made to forget everything first. The session leaves the agent running;
  // whoever opened it stops the agent (StopAgent with agent()) once the result is safe.
  bool usesAgent = false;
  GnupgPrograms programs;  // the same for every session of a process
};

struct ImportCounts {
  int considered = 0;
  int imported = 0;
  int unchanged = 0;
  int secretImported = 0;
  int notImported = 0;
  int newRevocations = 0;  // revocation certificates applied to keys on the ring
};

// The one door to GnuPG: GPGME's C API, with gpg run in `home` in batch mode, never on a
// terminal, offline, with every pass phrase taken from `passPhrase` through loopback pinentry
// and given at most once per operation (a second request fails the operation). The first
// session of a process sets GPGME up, with its `programs`, for the whole process.
class GpgmeSession {
 public:
  // `passPhrase` may be null (none given) and must outlive the session.
  static Status Open(const SessionOptions& options, const PassPhrase* passPhrase,
                     std::unique_ptr<GpgmeSession>* session);
  ~GpgmeSession();
  GpgmeSession(const GpgmeSession&) = delete;
  GpgmeSession& operator=(const GpgmeSession&) = delete;

  // Every public key (or, with `secret`, every key with a secret part) in the ring's order;
  // with a `pattern`, only those gpg finds by it (a key id, a fingerprint, a part of a user id).
  Status ListKeys(bool secret, std::vector<KeyInfo>* keys, const std::string& pattern = "");
  // The public key with the fingerprint `fingerprint` (hex digits); no such key on the ring, or
  // a fingerprint that is not one, is a failure.
  Status FindKey(const std::string& fingerprint, KeyInfo* key);

  // Armored output of the exact bytes of `plain` (a binary literal packet, so that a
  // recipient's gpg gives back the very bytes) for each key of `recipients` (fingerprints),
  // which are trusted as they are: the user picked them. `signer` null means the default
  // signing key.
  Status Encrypt(const std::vector<std::string>& recipients, std::string_view plain,
                 std::string* armored);
  Status SignAndEncrypt(const std::vector<std::string>& recipients, const KeyInfo* signer,
                        std::string_view plain, std::string* armored);
  // `clear`: a clear-signed text; else an armored signed message of the exact bytes.
  Status Sign(const KeyInfo* signer, bool clear, std::string_view plain, std::string* signedText);

  // Decrypts and verifies one message, or verifies a signed or clear-signed one (`plain` is
  // then the signed text alone). On success `verdict` is one line on what the message was: who
  // signed it, or that its signer is unknown, or that it was encrypted and not signed, or
  // neither signed nor encrypted. A bad signature is a failure, as is a message that is not one
  // (keys, a lone signature, plain text).
  Status Decode(std::string_view message, std::string* plain, std::string* verdict);

  Status Import(std::string_view keyData, ImportCounts* counts);

  // A new key pair for `userId` (UTF-8) with GnuPG's current default algorithms and no
  // expiry, protected by the pass phrase.
  Status MakeKey(std::string_view userId, KeyInfo* made);

  // The agent this session may have started; an empty socket when it uses none.
  const AgentControl& agent() const { return agent_; }

 private:
  struct PassPhraseHook;
  GpgmeSession();
  Status Convert(unsigned int error, const char* doing) const;
  Status EncryptFor(const std::vector<std::string>& recipients, bool sign, const KeyInfo* signer,
                    std::string_view plain, std::string* armored);
  void PrepareOperation();
  Status AddSigner(const KeyInfo* signer, const char* doing);
  // The reason a decode that GnuPG refused failed.
  Status DecodeFailure(unsigned int error, const char* doing) const;
  // The verdict on the signatures of the decode just made, or the failure of a bad one.
  Status Verdict(bool encrypted, std::string* verdict);
  // The signer as "USER ID" (0xKEYID), or 0xKEYID alone for a key not on the ring.
  std::string Describe(const std::string& fingerprint);
  static unsigned int GivePassPhrase(void* hook, const char* userIdHint, const char* info,
                                     int previousWasBad, int fd);

  SessionOptions options_;
  gpgme_context* context_ = nullptr;
  std::unique_ptr<PassPhraseHook> hook_;
  AgentControl agent_;
};

// Turns a GPGME error into a failure with a one-line reason; `doing` names the operation
// ("encrypting", ...). The pass phrase, the agent and damaged data get reasons of their own.
Status StatusFromGpgme(unsigned int error, std::string_view doing);

}  // namespace pgp

#endif  // PGP_GPGME_SESSION_H_
