/*
 * Runs OpenPGP work through GPGME: listing, encrypting, signing, decoding, importing and making
 * keys. Open sets GPGME up once for the process, then builds a context whose pass phrase requests
 * go to GivePassPhrase. An operation calls PrepareOperation to clear what the last one left in the
 * hook and the signer list, runs, and copies what it needs from results that belong to the
 * context. Errors pass through Convert, which prefers the refusal noted in the hook to GnuPG's own
 * error code. Outputs such as the plain text are handed over after the checks have passed.
 */
#include "pgp/gpgme_session.h"

#include <gpgme.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "pgp/agent_control.h"
#include "pgp/key_listing.h"
#include "pgp/pass_phrase.h"

namespace pgp {
namespace {

// Process-wide: GPGME's setup (gpgme_check_version, the engine, PATH) is the process's, done
// once, not once per session.
bool started = false;

// Sets GPGME up once for the process. GPGME takes the gpg it is given only when it found one on
// PATH itself, so PATH starts with gpg's directory. GPGME never runs gpgconf, which costs
// several program runs per pgp run: the agent's socket is asked for only when needed.
Status StartGpgme(const GnupgPrograms& programs) {
  // Set at the end of the block, so a setup that failed is tried again by the next call, while
  // after a success later calls skip it whatever programs they name.
  if (!started) {
    const std::string directory = programs.gpg.substr(0, programs.gpg.rfind('/'));
    const char* path = getenv("PATH");
    // With gpg in /usr/bin and a PATH of "/opt/tools" this gives "/usr/bin:/opt/tools". An empty
    // PATH adds no colon, since an empty entry would mean the current directory.
    const std::string searched =
        directory + (path != nullptr && path[0] != '\0' ? ":" + std::string(path) : "");
    if (setenv("PATH", searched.c_str(), 1) != 0) {
      return Status::Error("cannot set PATH: out of memory");
    }
    // Global flags have to be set before gpgme_check_version, which initialises the library.
    gpgme_set_global_flag("disable-gpgconf", "1");
    if (gpgme_check_version(GPGME_VERSION) == nullptr) {
      return Status::Error("GPGME is older than the version pgp was built with");
    }
    // Naming the program again costs another run of it, for its version; PATH has made
    // GPGME find that very program in all but odd cases.
    gpgme_engine_info_t engine = nullptr;
    (void)gpgme_get_engine_info(&engine);
    while (engine != nullptr && engine->protocol != GPGME_PROTOCOL_OpenPGP) engine = engine->next;
    // The null tests come first because the comparison reads file_name as a C string.
    if (engine == nullptr || engine->file_name == nullptr || programs.gpg != engine->file_name) {
      const gpgme_error_t error =
          gpgme_set_engine_info(GPGME_PROTOCOL_OpenPGP, programs.gpg.c_str(), nullptr);
      if (error != 0) return StatusFromGpgme(error, "starting GPGME with " + programs.gpg);
    }
    started = true;
  }
  // Outside the block above, so it is asked for later sessions as well.
  if (gpgme_err_code(gpgme_engine_check_version(GPGME_PROTOCOL_OpenPGP)) != GPG_ERR_NO_ERROR) {
    return Status::Error("GnuPG (gpg 2) is missing or too old: " + programs.gpg);
  }
  return Status::Ok();
}

// Deleter for KeyInfo's shared handle: gives back the one reference ToKeyInfo took.
void DeleteKey(_gpgme_key* key) { gpgme_key_unref(key); }

// Copies the strings and flags out of a GPGME key. The handle holds a reference of its own, so the
// caller still has to release the one it came with.
KeyInfo ToKeyInfo(gpgme_key_t key) {
  KeyInfo info;
  if (key->subkeys != nullptr) {
    // GPGME puts the primary key first in the subkey list; key id, size and creation time are
    // taken from it.
    const gpgme_subkey_t primary = key->subkeys;
    info.keyId = primary->keyid != nullptr ? primary->keyid : "";
    info.bits = primary->length;
    info.created = primary->timestamp;
  }
  info.fingerprint = key->fpr != nullptr ? key->fpr : "";
  for (gpgme_user_id_t uid = key->uids; uid != nullptr; uid = uid->next) {
    info.userIds.push_back(uid->uid != nullptr ? uid->uid : "");
  }
  info.canEncrypt = key->can_encrypt;
  info.canSign = key->can_sign;
  info.revoked = key->revoked;
  info.expired = key->expired;
  info.disabled = key->disabled;
  info.invalid = key->invalid;
  gpgme_key_ref(key);
  info.handle = std::shared_ptr<_gpgme_key>(key, DeleteKey);
  return info;
}

// Owns a gpgme_data_t.
class Data {
 public:
  Data() = default;
  ~Data() {
    if (data_ != nullptr) gpgme_data_release(data_);
  }
  Data(const Data&) = delete;
  Data& operator=(const Data&) = delete;

  // The final 0 tells GPGME not to copy, so the bytes must stay alive and unchanged as long as
  // this object is in use.
  gpgme_error_t FromBytes(std::string_view bytes) {
    return gpgme_data_new_from_mem(&data_, bytes.data(), bytes.size(), 0);
  }
  gpgme_error_t Empty() { return gpgme_data_new(&data_); }
  gpgme_data_t get() const { return data_; }

  // Ends the data object and returns its contents. Clearing data_ keeps the destructor from
  // releasing it a second time, and the buffer has to go back through gpgme_free.
  std::string Take() {
    size_t size = 0;
    char* bytes = gpgme_data_release_and_get_mem(data_, &size);
    data_ = nullptr;
    std::string result(bytes != nullptr ? bytes : "", bytes != nullptr ? size : 0);
    gpgme_free(bytes);
    return result;
  }

 private:
  gpgme_data_t data_ = nullptr;
};

// The errors whose reason is worth more than GnuPG's own words.
struct Reason {
  gpgme_err_code_t code;
  const char* text;
};

// Matched by StatusFromGpgme on the bare code, without the error source that a gpgme_error_t also
// carries. Codes that are not listed keep GnuPG's own wording.
constexpr Reason kReasons[] = {
    {GPG_ERR_BAD_PASSPHRASE, "wrong pass phrase (PGPPASS)"},
    {GPG_ERR_NO_PASSPHRASE, "no pass phrase given (set PGPPASS)"},
    {GPG_ERR_NO_AGENT, "gpg-agent cannot start for this GnuPG home"},
    {GPG_ERR_ASS_CONNECT_FAILED, "gpg-agent cannot start for this GnuPG home"},
    {GPG_ERR_NO_SECKEY, "no secret key for it in this GnuPG home"},
    {GPG_ERR_NO_PUBKEY, "the key is not on the key ring"},
    {GPG_ERR_UNUSABLE_PUBKEY, "the recipient's key cannot be used (revoked or expired?)"},
    {GPG_ERR_UNUSABLE_SECKEY, "the secret key cannot be used (revoked or expired?)"},
    {GPG_ERR_NO_DATA, "no PGP data found"},
    {GPG_ERR_BAD_DATA, "the message is damaged"},
    {GPG_ERR_INV_PACKET, "the message is damaged"},
    {GPG_ERR_INV_ARMOR, "the message is damaged"},
    {GPG_ERR_BAD_MPI, "the message is damaged"},
    {GPG_ERR_CHECKSUM, "the message is damaged"},
    {GPG_ERR_DECRYPT_FAILED, "decryption failed; the message is damaged or was altered"},
    {GPG_ERR_INV_ENGINE, "GnuPG (gpg 2) is missing or too old"},
    {GPG_ERR_ENGINE_TOO_OLD, "GnuPG (gpg 2) is missing or too old"},
    {GPG_ERR_CANCELED, "cancelled"},
};

// The input and an empty output of an operation on `bytes`.
gpgme_error_t MakeData(std::string_view bytes, Data* in, Data* out) {
  // Nothing is released here when the second step fails: the caller's Data objects do that as they
  // go out of scope.
  gpgme_error_t error = in->FromBytes(bytes);
  if (error == 0) error = out->Empty();
  return error;
}

// Whether GnuPG made the signature it was asked for.
bool Signed(gpgme_sign_result_t result) {
  // Looks at the result itself, not at the operation's error code: a signer that was turned down
  // or an empty signature list both count as not signed.
  return result != nullptr && result->invalid_signers == nullptr && result->signatures != nullptr;
}

// What a verification reported of one signature, copied out of the context's result.
struct Seen {
  gpgme_error_t status;
  std::string fingerprint;
  unsigned long created;
};

// A null result gives an empty list, which Verdict reads as "not signed".
std::vector<Seen> SignaturesOf(gpgme_verify_result_t verified) {
  std::vector<Seen> signatures;
  for (gpgme_signature_t s = verified != nullptr ? verified->signatures : nullptr; s != nullptr;
       s = s->next) {
    signatures.push_back({s->status, s->fpr != nullptr ? s->fpr : "", s->timestamp});
  }
  return signatures;
}

// Always in UTC, so the output does not depend on the local time zone: 86400 gives "1970/01/02
// 00:00 UTC". tm_year counts from 1900 and tm_mon from 0, hence the additions.
std::string FormatTime(unsigned long seconds) {
  const time_t when = static_cast<time_t>(seconds);
  struct tm utc = {};
  gmtime_r(&when, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d UTC", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min);
  return text;
}

}  // namespace

// State shared by the pass phrase callback, which counts requests and notes why it refused, and
// Convert, which turns that note into the message the user sees. passPhrase is borrowed and must
// outlive the session.
struct GpgmeSession::PassPhraseHook {
  enum class Refusal { kNone, kMissing, kAskedAgain };
  const PassPhrase* passPhrase = nullptr;
  int asked = 0;
  // Asks an operation may make. Making a key asks for the new pass phrase of each of its parts
  // and again to unlock the primary key, depending on how fast the agent forgets it; every
  // answer is the same value, so none of those is a retry.
  int allowed = 1;
  Refusal refusal = Refusal::kNone;
};

// Called by GPGME when gpg wants a pass phrase. The answer goes to `fd`; a return value other than
// 0 makes the operation fail. Refusals are noted in the hook because the error that finally comes
// back from gpg may not tell them apart.
unsigned int GpgmeSession::GivePassPhrase(void* hook, const char*, const char*, int previousWasBad,
                                          int fd) {
  auto* state = static_cast<PassPhraseHook*>(hook);
  // Counted before the comparison: with `allowed` at 1 the first request is answered and the
  // second refused, and with 4 the fifth is the first to be refused.
  ++state->asked;
  // Never a second try: a wrong pass phrase ends the run.
  if (state->asked > state->allowed || previousWasBad) {
    state->refusal = PassPhraseHook::Refusal::kAskedAgain;
    return gpg_error(GPG_ERR_CANCELED);
  }
  if (state->passPhrase == nullptr || state->passPhrase->empty()) {
    state->refusal = PassPhraseHook::Refusal::kMissing;
    return gpg_error(GPG_ERR_NO_PASSPHRASE);
  }
  const std::string_view value = state->passPhrase->view();
  // The newline marks the end of the pass phrase for the reader.
  if (gpgme_io_writen(fd, value.data(), value.size()) != 0 || gpgme_io_writen(fd, "\n", 1) != 0) {
    return gpg_error_from_syserror();
  }
  return 0;
}

// Builds "<doing>: <reason>", for example "signing: wrong pass phrase (PGPPASS)". Success gives an
// Ok status, so callers may pass on a result unchecked.
Status StatusFromGpgme(unsigned int error, std::string_view doing) {
  const gpgme_err_code_t code = gpgme_err_code(error);
  if (code == GPG_ERR_NO_ERROR) return Status::Ok();
  const std::string what(doing);
  for (const Reason& reason : kReasons) {
    if (reason.code == code) return Status::Error(what + ": " + reason.text);
  }
  return Status::Error(what + ": " + gpgme_strerror(error));
}

GpgmeSession::GpgmeSession() : hook_(std::make_unique<PassPhraseHook>()) {}

// hook_ is a member and so is destroyed after this body: the context, which holds a raw pointer to
// it, goes first.
GpgmeSession::~GpgmeSession() {
  if (context_ != nullptr) gpgme_release(context_);
}

// `*session` is assigned at the very end. On an earlier return `made` goes out of scope and
// releases its context.
Status GpgmeSession::Open(const SessionOptions& options, const PassPhrase* passPhrase,
                          std::unique_ptr<GpgmeSession>* session) {
  Status status = StartGpgme(options.programs);
  if (!status.ok()) return status;
  std::unique_ptr<GpgmeSession> made(new GpgmeSession());
  made->options_ = options;
  // Kept as a pointer, not copied: the caller's pass phrase must live as long as the session.
  made->hook_->passPhrase = passPhrase;
  gpgme_error_t error = gpgme_new(&made->context_);
  if (error != 0) return StatusFromGpgme(error, "starting GPGME");
  // GNUPGHOME reaches gpg, gpgconf and the agent alike; naming the home per context instead
  // would cost GPGME another run of gpg to learn its version.
  if (setenv("GNUPGHOME", options.home.c_str(), 1) != 0) {
    return Status::Error("cannot set GNUPGHOME: out of memory");
  }
  // Armor makes the output text, and text mode off leaves the bytes of the input alone. Offline
  // and the local key list mode keep lookups to the key ring at hand.
  gpgme_set_armor(made->context_, 1);
  gpgme_set_textmode(made->context_, 0);
  gpgme_set_offline(made->context_, 1);
  gpgme_set_keylist_mode(made->context_, GPGME_KEYLIST_MODE_LOCAL);
  // Loopback sends gpg's pass phrase request to the callback set below instead of to a pinentry
  // dialog.
  error = gpgme_set_pinentry_mode(made->context_, GPGME_PINENTRY_MODE_LOOPBACK);
  if (error != 0) return StatusFromGpgme(error, "setting up the pass phrase");
  // The hook is on the heap, so its address stays valid when the session is handed to the caller.
  gpgme_set_passphrase_cb(made->context_, GivePassPhrase, made->hook_.get());
  // Keeps the agent from caching pass phrases of messages encrypted with a pass phrase alone.
  gpgme_set_ctx_flag(made->context_, "no-symkey-cache", "1");

  if (options.usesAgent) {
    std::string socket;
    status = FindAgentSocket(options.programs.gpgconf, options.home, &socket);
    if (!status.ok()) return status;
    made->agent_.gpgconf = options.programs.gpgconf;
    made->agent_.home = options.home;
    made->agent_.socket = socket;
    // Equal is already too long, because the path needs a closing NUL: with a sun_path of 108
    // bytes, 107 characters are the limit.
    if (made->agent_.socket.size() >= sizeof(sockaddr_un{}.sun_path)) {
      return Status::Error("gpg-agent cannot start: the path of its socket " + made->agent_.socket +
                           " is too long; use a GnuPG home with a shorter path");
    }
    // A running agent may have been started with other settings and may hold pass phrases:
    // it re-reads its settings and forgets them.
    ReloadAgent(made->agent_);
  }
  *session = std::move(made);
  return Status::Ok();
}

// Must come first in an operation. A refusal left from an earlier one would give a later failure
// the wrong reason, a used-up count would refuse the first request, and old signers would sign
// again.
void GpgmeSession::PrepareOperation() {
  hook_->asked = 0;
  hook_->allowed = 1;
  hook_->refusal = PassPhraseHook::Refusal::kNone;
  gpgme_signers_clear(context_);
}

// The hook matters after a failure, not after a success. A callback refusal is reported as a
// missing or a wrong pass phrase; without this step a second request would show up as "cancelled".
Status GpgmeSession::Convert(unsigned int error, const char* doing) const {
  if (error == 0) return Status::Ok();
  switch (hook_->refusal) {
    case PassPhraseHook::Refusal::kMissing:
      return StatusFromGpgme(gpg_error(GPG_ERR_NO_PASSPHRASE), doing);
    case PassPhraseHook::Refusal::kAskedAgain:
      return StatusFromGpgme(gpg_error(GPG_ERR_BAD_PASSPHRASE), doing);
    case PassPhraseHook::Refusal::kNone:
      break;
  }
  return StatusFromGpgme(error, doing);
}

// Keys are appended as they arrive, so after a failure `keys` may hold part of the list. An empty
// pattern is passed as null, which asks GPGME for all keys.
Status GpgmeSession::ListKeys(bool secret, std::vector<KeyInfo>* keys, const std::string& pattern) {
  keys->clear();
  PrepareOperation();
  const char* doing = secret ? "listing the secret keys" : "listing the keys";
  gpgme_error_t error =
      gpgme_op_keylist_start(context_, pattern.empty() ? nullptr : pattern.c_str(), secret ? 1 : 0);
  if (error != 0) return Convert(error, doing);
  for (;;) {
    gpgme_key_t key = nullptr;
    error = gpgme_op_keylist_next(context_, &key);
    if (error != 0) break;
    keys->push_back(ToKeyInfo(key));
    // ToKeyInfo has taken its own reference; this drops the one the listing handed out.
    gpgme_key_unref(key);
  }
  // GPG_ERR_EOF is the normal end of a listing. On another error the listing is closed too, but
  // the first error is the one reported.
  if (gpgme_err_code(error) != GPG_ERR_EOF) {
    gpgme_op_keylist_end(context_);
    return Convert(error, doing);
  }
  error = gpgme_op_keylist_end(context_);
  if (error != 0) return Convert(error, doing);
  const gpgme_keylist_result_t result = gpgme_op_keylist_result(context_);
  if (result != nullptr && result->truncated) {
    return Status::Error(std::string(doing) + ": GnuPG stopped before the end of the key ring");
  }
  return Status::Ok();
}

Status GpgmeSession::FindKey(const std::string& fingerprint, KeyInfo* key) {
  PrepareOperation();
  const char* doing = "looking up a key";
  // A fingerprint, never a name: nothing in it can be read as an option of gpg.
  if (fingerprint.empty() ||
      fingerprint.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
    return Status::Error(std::string(doing) + ": not a fingerprint: " + fingerprint);
  }
  gpgme_key_t found = nullptr;
  const gpgme_error_t error = gpgme_get_key(context_, fingerprint.c_str(), &found, 0);
  // A lookup that reports success without a key is treated as a missing key, so an Ok status means
  // `*key` was filled.
  if (error != 0 || found == nullptr) {
    return Convert(error != 0 ? error : gpg_error(GPG_ERR_NO_PUBKEY), doing);
  }
  *key = ToKeyInfo(found);
  gpgme_key_unref(found);
  return Status::Ok();
}

Status GpgmeSession::Encrypt(const std::vector<std::string>& recipients, std::string_view plain,
                             std::string* armored) {
  return EncryptFor(recipients, false, nullptr, plain, armored);
}

Status GpgmeSession::SignAndEncrypt(const std::vector<std::string>& recipients,
                                    const KeyInfo* signer, std::string_view plain,
                                    std::string* armored) {
  return EncryptFor(recipients, true, signer, plain, armored);
}

// With a null signer the list stays empty and gpg signs with its default key.
Status GpgmeSession::AddSigner(const KeyInfo* signer, const char* doing) {
  if (signer == nullptr) return Status::Ok();
  return Convert(gpgme_signers_add(context_, signer->handle.get()), doing);
}

Status GpgmeSession::EncryptFor(const std::vector<std::string>& recipients, bool sign,
                                const KeyInfo* signer, std::string_view plain,
                                std::string* armored) {
  PrepareOperation();
  const char* doing = sign ? "signing and encrypting" : "encrypting";
  // Fingerprints, never names: nothing in them can be read as an option of gpg. GPGME takes
  // them one a line.
  std::string lines;
  // The hex digit test also refuses line breaks, so one entry cannot turn into two lines. The
  // recipients "AB12" and "CD34" become "AB12\nCD34".
  for (const std::string& recipient : recipients) {
    for (char c : recipient) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) {
        return Status::Error(std::string(doing) + ": not a fingerprint: " + recipient);
      }
    }
    if (recipient.empty()) return Status::Error(std::string(doing) + ": no key to encrypt to");
    lines += (lines.empty() ? "" : "\n") + recipient;
  }
  // Reached with an empty string when there were no recipients at all.
  if (lines.empty()) return Status::Error(std::string(doing) + ": no key to encrypt to");
  Status status = AddSigner(signer, doing);
  if (!status.ok()) return status;
  Data in, out;
  gpgme_error_t error = MakeData(plain, &in, &out);
  if (error != 0) return Convert(error, doing);
  // Encrypts to the given keys without asking for their validity in GnuPG's trust database;
  // otherwise keys nobody has certified could be refused.
  const gpgme_encrypt_flags_t flags = GPGME_ENCRYPT_ALWAYS_TRUST;
  error =
      sign ? gpgme_op_encrypt_sign_ext(context_, nullptr, lines.c_str(), flags, in.get(), out.get())
           : gpgme_op_encrypt_ext(context_, nullptr, lines.c_str(), flags, in.get(), out.get());
  // Read before `error` is looked at, because the reason given for a single recipient says more
  // than the error of the whole operation. One unusable recipient fails the call, and `armored` is
  // left alone.
  const gpgme_encrypt_result_t encrypted = gpgme_op_encrypt_result(context_);
  if (encrypted != nullptr && encrypted->invalid_recipients != nullptr) {
    return Convert(encrypted->invalid_recipients->reason != 0
                       ? encrypted->invalid_recipients->reason
                       : gpg_error(GPG_ERR_UNUSABLE_PUBKEY),
                   doing);
  }
  if (error != 0) return Convert(error, doing);
  // The operation's success is not taken as proof of a signature; the text is returned once the
  // result lists one.
  if (sign && !Signed(gpgme_op_sign_result(context_))) {
    return Status::Error(std::string(doing) + ": the message could not be signed");
  }
  *armored = out.Take();
  return Status::Ok();
}

Status GpgmeSession::Sign(const KeyInfo* signer, bool clear, std::string_view plain,
                          std::string* signedText) {
  PrepareOperation();
  const char* doing = "signing";
  Status status = AddSigner(signer, doing);
  if (!status.ok()) return status;
  Data in, out;
  gpgme_error_t error = MakeData(plain, &in, &out);
  if (error != 0) return Convert(error, doing);
  // Clear mode leaves the text readable with the signature after it; normal mode packs the text
  // and the signature into one message.
  error = gpgme_op_sign(context_, in.get(), out.get(),
                        clear ? GPGME_SIG_MODE_CLEAR : GPGME_SIG_MODE_NORMAL);
  if (error != 0) return Convert(error, doing);
  if (!Signed(gpgme_op_sign_result(context_))) {
    return Status::Error("signing: the message could not be signed");
  }
  *signedText = out.Take();
  return Status::Ok();
}

// Gives "\"Alice\" (0x...)" when the key and a user id are found, otherwise the short id alone. A
// failed lookup is no error here, as signatures by unknown keys have to be described as well.
std::string GpgmeSession::Describe(const std::string& fingerprint) {
  std::string who = "0x" + ShortKeyId(fingerprint);
  gpgme_key_t key = nullptr;
  if (!fingerprint.empty() && gpgme_get_key(context_, fingerprint.c_str(), &key, 0) == 0 &&
      key != nullptr) {
    if (key->uids != nullptr && key->uids->uid != nullptr) {
      who = "\"" + std::string(key->uids->uid) + "\" (" + who + ")";
    }
    gpgme_key_unref(key);
  }
  return who;
}

Status GpgmeSession::DecodeFailure(unsigned int error, const char* doing) const {
  // GnuPG has already taken it for a message: finding no data in it means damage.
  if (gpgme_err_code(error) == GPG_ERR_NO_DATA) {
    return StatusFromGpgme(gpg_error(GPG_ERR_BAD_DATA), doing);
  }
  // Names the keys the message was encrypted to, joined by ", ". If GnuPG listed none, control
  // falls through to the general text for a missing secret key.
  if (gpgme_err_code(error) == GPG_ERR_NO_SECKEY) {
    const gpgme_decrypt_result_t decrypted = gpgme_op_decrypt_result(context_);
    std::string keys;
    for (gpgme_recipient_t r = decrypted != nullptr ? decrypted->recipients : nullptr; r != nullptr;
         r = r->next) {
      if (r->keyid != nullptr) keys += std::string(keys.empty() ? "" : ", ") + r->keyid;
    }
    if (!keys.empty()) {
      return Status::Error(std::string(doing) +
                           ": the message is for other keys than the secret keys here (" + keys +
                           ")");
    }
  }
  return Convert(error, doing);
}

// Turns the signatures into one line, with notes joined by "; ". A bad signature returns an error
// at once and leaves `verdict` unset, even if other signatures were good; one that cannot be
// checked becomes a note and the call still succeeds.
Status GpgmeSession::Verdict(bool encrypted, std::string* verdict) {
  // The result belongs to the context; copied before Describe lists keys.
  const std::vector<Seen> signatures = SignaturesOf(gpgme_op_verify_result(context_));
  std::string notes;
  for (const Seen& s : signatures) {
    const std::string who = Describe(s.fingerprint);
    // A time of 0 means none was reported, so the phrase is left out.
    const std::string made = s.created > 0 ? ", made " + FormatTime(s.created) : "";
    std::string note;
    switch (gpgme_err_code(s.status)) {
      case GPG_ERR_NO_ERROR:
        note = "Good signature from " + who + made;
        break;
      // For this and the next two cases the signature matches the text; the note adds what speaks
      // against relying on it.
      case GPG_ERR_KEY_EXPIRED:
        note = "Good signature from " + who + made + ", but the key has expired";
        break;
      case GPG_ERR_SIG_EXPIRED:
        note = "Good signature from " + who + made + ", but the signature has expired";
        break;
      case GPG_ERR_CERT_REVOKED:
        note = "Good signature from " + who + made + ", but the key is REVOKED";
        break;
      case GPG_ERR_NO_PUBKEY:
        note = "Signature by the unknown key " + who +
               " not checked; add the signer's key with pgp -ka";
        break;
      case GPG_ERR_BAD_SIGNATURE:
        return Status::Error("BAD signature from " + who + ": the text is not what was signed");
      default:
        note = "Signature by " + who + " could not be checked: " + gpgme_strerror(s.status);
        break;
    }
    notes += (notes.empty() ? "" : "; ") + note;
  }
  // No notes means no signatures were reported, since a signature that does not end the loop adds
  // one.
  if (notes.empty()) notes = encrypted ? "Encrypted, not signed" : "Neither signed nor encrypted";
  *verdict = std::move(notes);
  return Status::Ok();
}

// Identifies the data first, then runs the one operation that fits. `plain` is filled last, so a
// message with a bad signature yields an error and no text.
Status GpgmeSession::Decode(std::string_view message, std::string* plain, std::string* verdict) {
  PrepareOperation();
  Data in, out;
  gpgme_error_t error = MakeData(message, &in, &out);
  if (error != 0) return Convert(error, "decoding");
  const gpgme_data_type_t type = gpgme_data_identify(in.get(), 0);
  // The operation has to read from the first byte, wherever the identification left the position.
  gpgme_data_seek(in.get(), 0, SEEK_SET);
  const char* doing = "decoding";
  switch (type) {
    case GPGME_DATA_TYPE_PGP_ENCRYPTED:
    case GPGME_DATA_TYPE_PGP_OTHER:
      doing = "decrypting";
      // Decrypts and verifies in one pass, so signatures inside the encrypted message reach
      // Verdict.
      error = gpgme_op_decrypt_verify(context_, in.get(), out.get());
      break;
    case GPGME_DATA_TYPE_PGP_SIGNED:
      doing = "checking the signature";
      // The null argument stands for a separate signed text: here the message carries its own,
      // which is written to `out`.
      error = gpgme_op_verify(context_, in.get(), nullptr, out.get());
      break;
    case GPGME_DATA_TYPE_PGP_KEY:
      return Status::Error("the file holds keys, not a message: add them with pgp -ka");
    case GPGME_DATA_TYPE_PGP_SIGNATURE:
      return Status::Error("a signature alone cannot be checked without its text");
    default:
      return Status::Error("no PGP message in the file");
  }
  if (error != 0) return DecodeFailure(error, doing);
  bool encrypted = false;
  // For signed data no decryption ran, so there is no result to ask.
  if (type != GPGME_DATA_TYPE_PGP_SIGNED) {
    const gpgme_decrypt_result_t decrypted = gpgme_op_decrypt_result(context_);
    encrypted = decrypted != nullptr && decrypted->recipients != nullptr;
  }
  // Held in a local until Verdict has accepted the signatures.
  std::string text = out.Take();
  Status status = Verdict(encrypted, verdict);
  if (!status.ok()) return status;
  *plain = std::move(text);
  return Status::Ok();
}

// Copies the counts out because the result belongs to the context. Data in which no key was new
// still gives Ok; the caller has to read the counts. They are untouched on failure.
Status GpgmeSession::Import(std::string_view keyData, ImportCounts* counts) {
  PrepareOperation();
  Data in;
  gpgme_error_t error = in.FromBytes(keyData);
  if (error == 0) error = gpgme_op_import(context_, in.get());
  if (error != 0) return Convert(error, "adding keys");
  const gpgme_import_result_t result = gpgme_op_import_result(context_);
  if (result == nullptr) return Status::Error("adding keys: GnuPG reported nothing");
  counts->considered = result->considered;
  counts->imported = result->imported;
  counts->unchanged = result->unchanged;
  counts->secretImported = result->secret_imported;
  counts->notImported = result->not_imported;
  counts->newRevocations = result->new_revocations;
  return Status::Ok();
}

Status GpgmeSession::MakeKey(std::string_view userId, KeyInfo* made) {
  PrepareOperation();
  // Has to follow PrepareOperation, which sets the limit back to 1.
  hook_->allowed = 4;
  // GPGME wants a string that ends in NUL, which a string_view does not promise.
  const std::string user(userId);
  // The flag asks for a key without an expiry date; an expiry of 0 by itself would leave the
  // choice to GnuPG's default.
  gpgme_error_t error = gpgme_op_createkey(context_, user.c_str(), "future-default", 0, 0, nullptr,
                                           GPGME_CREATE_NOEXPIRE);
  if (error != 0) return Convert(error, "making the key");
  const gpgme_genkey_result_t result = gpgme_op_genkey_result(context_);
  if (result == nullptr || result->fpr == nullptr) {
    return Status::Error("making the key: GnuPG reported no key");
  }
  gpgme_key_t key = nullptr;
  // Reads the key back by its fingerprint, so the caller gets the same KeyInfo as from a listing.
  // If this fails, the new key is already on the key ring.
  error = gpgme_get_key(context_, result->fpr, &key, 0);
  if (error != 0) return Convert(error, "reading the new key");
  *made = ToKeyInfo(key);
  gpgme_key_unref(key);
  return Status::Ok();
}

}  // namespace pgp
