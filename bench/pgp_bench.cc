// pgp against stock gpg, each run as a program the way Kelvo runs it:
//   - encrypting a 2 KB DOS text message to one key of a ring of 100 public keys, against
//     `gpg --batch --armor --encrypt` of the same message to the same key;
//   - listing a ring of 1,000 keys (`pgp -kv * RING`) against `gpg --list-keys`.
//
//   pgp_bench [RUNS]
//
// The keys are made once with gpg (which takes a while) and kept in KEY_CACHE; every run imports
// them into fresh homes, as a user adds correspondents' keys. The encryption is timed as Kelvo
// meets it, after the listing that built its key list, and once more without pgp's key index
// (every encryption listing the whole ring first). Each case runs RUNS times (default 30), pgp
// and gpg taking turns; the medians and their ratio are printed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pgp/test_support.h"

namespace {

using pgp::testing_support::Exists;
using pgp::testing_support::ProcessResult;
using pgp::testing_support::ReadFile;
using pgp::testing_support::RunProcess;
using pgp::testing_support::TempDir;
using pgp::testing_support::TestHome;
using pgp::testing_support::WriteFile;

constexpr int kKeys = 1000;
constexpr int kEncryptionRingKeys = 100;

// The armored public keys of kKeys generated key pairs, made once.
bool MakeKeyCache(const std::string& cache) {
  if (Exists(cache)) return true;
  std::fprintf(stderr, "making %d keys for %s (once)...\n", kKeys, cache.c_str());
  TestHome scratch;
  std::string parameters;
  for (int i = 0; i < kKeys; ++i) {
    parameters +=
        "%no-protection\nKey-Type: eddsa\nKey-Curve: ed25519\nKey-Usage: sign\n"
        "Subkey-Type: ecdh\nSubkey-Curve: cv25519\nSubkey-Usage: encrypt\n"
        "Name-Real: Correspondent " +
        std::to_string(i) + "\nName-Email: c" + std::to_string(i) +
        "@example.org\nExpire-Date: 0\n%commit\n";
  }
  WriteFile(scratch / "keys.txt", parameters);
  if (scratch.Gpg({"--gen-key", scratch / "keys.txt"}).exitStatus != 0) return false;
  const ProcessResult exported = scratch.Gpg({"--armor", "--export"});
  if (exported.exitStatus != 0 || exported.out.empty()) return false;
  WriteFile(cache + ".new", exported.out);
  return std::rename((cache + ".new").c_str(), cache.c_str()) == 0;
}

// A home with the first `count` keys of the cache.
bool FillHome(const TestHome& home, const std::string& cache, int count,
              std::vector<TestHome::ColonKey>* keys) {
  TestHome all;
  if (all.Gpg({"--import", cache}).exitStatus != 0) return false;
  std::vector<std::string> args = {"--armor", "--output", home / "keys.asc", "--export"};
  const std::vector<TestHome::ColonKey> listed = all.ColonKeys();
  if (static_cast<int>(listed.size()) < count) return false;
  for (int i = 0; i < count; ++i) args.push_back(listed[i].fingerprint);
  if (all.Gpg(args).exitStatus != 0) return false;
  if (home.Pgp({"-ka", home / "keys.asc"}).exitStatus != 0) return false;
  *keys = home.ColonKeys();
  return static_cast<int>(keys->size()) == count;
}

double Milliseconds(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                    bool* ok) {
  const auto start = std::chrono::steady_clock::now();
  const ProcessResult result = RunProcess(argv, env);
  const auto end = std::chrono::steady_clock::now();
  if (result.exitStatus != 0) {
    std::fprintf(stderr, "%s failed: %s\n", argv[0].c_str(), result.err.c_str());
    *ok = false;
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Case {
  const char* name;
  std::vector<std::string> pgp, gpg;
  std::vector<std::string> environment;
  std::string dropBeforePgp;  // a file removed before each pgp run
};

bool Compare(const Case& c, int runs) {
  std::vector<double> pgpTimes, gpgTimes;
  bool ok = true;
  // One run of each first, outside the timing, to warm the caches.
  Milliseconds(c.pgp, c.environment, &ok);
  Milliseconds(c.gpg, c.environment, &ok);
  for (int i = 0; i < runs && ok; ++i) {
    if (!c.dropBeforePgp.empty()) std::remove(c.dropBeforePgp.c_str());
    pgpTimes.push_back(Milliseconds(c.pgp, c.environment, &ok));
    gpgTimes.push_back(Milliseconds(c.gpg, c.environment, &ok));
  }
  if (!ok) return false;
  const double pgp = Median(pgpTimes), gpg = Median(gpgTimes);
  std::printf("%-44s pgp %7.2f ms   gpg %7.2f ms   ratio %.2f\n", c.name, pgp, gpg, pgp / gpg);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
  const std::string cache = KEY_CACHE;
  if (!MakeKeyCache(cache)) {
    std::fprintf(stderr, "cannot make the keys\n");
    return 1;
  }

  TestHome ring100;
  std::vector<TestHome::ColonKey> keys100;
  TestHome ring1000;
  std::vector<TestHome::ColonKey> keys1000;
  if (!FillHome(ring100, cache, kEncryptionRingKeys, &keys100) ||
      !FillHome(ring1000, cache, kKeys, &keys1000)) {
    std::fprintf(stderr, "cannot fill the homes\n");
    return 1;
  }

  // 2 KB of DOS text.
  std::string message;
  for (int line = 0; message.size() < 2048; ++line) {
    message += "Line " + std::to_string(line) + " of a message that goes out encrypted.\r\n";
  }
  message.resize(2046);
  message += "\r\n";
  const std::string in = ring100 / "MAIL.IN";
  WriteFile(in, message);
  const TestHome::ColonKey& recipient = keys100[kEncryptionRingKeys / 2];
  const std::vector<std::string> gpgBase = {"/usr/bin/gpg", "--homedir"};

  // As in Kelvo's run: the listing first, then the encryptions.
  if (ring100.Pgp({"-kv", "*", ring100 / "PUBRING.PGP"}).exitStatus != 0) return 1;
  const Case encrypt = {
      "encrypt 2 KB, ring of 100 keys",
      {pgp::testing_support::PgpProgram(), in, "0x" + recipient.keyId.substr(10), "-u", "", "-o",
       ring100 / "MAIL.PGP", "-eat", "+clearsig=off"},
      {"/usr/bin/gpg", "--homedir", ring100.path(), "--batch", "--armor", "--yes", "--output",
       ring100 / "GPG.PGP", "--encrypt", "-r", recipient.fingerprint, in},
      ring100.Environment(nullptr),
      ""};
  Case cold = encrypt;
  cold.name = "encrypt 2 KB, ring of 100 keys, no key index";
  cold.dropBeforePgp = ring100 / "PUBRING.IDX";
  const Case list = {"list 1,000 keys",
                     {pgp::testing_support::PgpProgram(), "-kv", "*", ring1000 / "PUBRING.PGP"},
                     {"/usr/bin/gpg", "--homedir", ring1000.path(), "--list-keys"},
                     ring1000.Environment(nullptr),
                     ""};
  bool ok = Compare(encrypt, runs) && Compare(cold, runs) && Compare(list, runs);
  // What was measured is what was meant.
  if (ok && ReadFile(ring100 / "MAIL.PGP").rfind("-----BEGIN PGP MESSAGE-----\r\n", 0) != 0) {
    std::fprintf(stderr, "pgp wrote no message\n");
    ok = false;
  }
  return ok ? 0 : 1;
}
