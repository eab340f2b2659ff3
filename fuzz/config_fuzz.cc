// KELVO.CFG against a model of the README's tables: both programs read the same file, each
// takes its own keys as the table says and ignores the other's. A line ends at CR LF, CR or
// LF, 0x1A ends the text, lines are read up to 255 characters.

#include <stdlib.h>

#include <string>
#include <vector>

#include "common/settings.h"
#include "fuzz/fuzz_support.h"
#include "platform/dos_arguments.h"
#include "platform/init.h"

namespace {

const char kTemp[] = "/fuzz-temp";

// An empty line between two line ends is kept, but a line end at the very end opens no further
// line: "A\r\n\r\nB" gives "A", "" and "B".
std::vector<std::string> ModelLines(std::string_view bytes) {
  // With no 0x1A, find returns npos and substr keeps all the bytes.
  std::string_view text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = text.substr(pos);
      pos = text.size();
    } else {
      line = text.substr(pos, end - pos);
      pos = end + 1;
      if (text[end] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    // The rest of an overlong line is dropped rather than carried over, so its tail can't be read
    // as a key of its own.
    lines.emplace_back(line.substr(0, 255));
  }
  return lines;
}

std::string Trimmed(std::string_view text) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
  // trimmed as blanks.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// Only the first character left after trimming decides: with "1Yy", both "Yes" and " 1x" are on,
// while an empty value is off.
bool FlagOn(std::string_view value, std::string_view on) {
  std::string t = Trimmed(value);
  return !t.empty() && on.find(t[0]) != std::string_view::npos;
}

// The initial values here and in DravoModel are what the settings must hold when the file never
// sets the key.
struct KelvoModel {
  std::string prog = "PGP.EXE", sigo = " %i \"%a\" -u %u -o %o -sat +clearsig=on",
              priv = " %i \"%a\" -u %u -o %o -eat +clearsig=off",
              sigp = " %i \"%a\" -u %u -o %o -seat +clearsig=off", tarno, temp = kTemp, pass;
  std::optional<std::string> user;  // the user id as given, unquoted
  bool bak = true, debug = false, forum = false;
  int outbox = 0;
};

struct DravoModel {
  std::string prog = "PGP.EXE", tarno, decode = "%i -o %o", temp = kTemp, pass, list;
  bool debug = false, append = false;
};

// Called line by line in file order, so a later valid line for a key overrides an earlier one. A
// comment needs its ';' in the first column, and only the first '=' splits: "SIGO=a=b" gives
// "a=b".
void Apply(const std::string& line, KelvoModel* k, DravoModel* d) {
  if (line.empty() || line[0] == ';') return;
  size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  const std::string key = Upper(Trimmed(line.substr(0, equals)));
  const std::string value = line.substr(equals + 1);
  // Cut at 79 characters with its blanks kept. LIST is trimmed before its cut instead, so there
  // leading blanks don't use up the 79.
  const std::string path = value.substr(0, 79);
  if (key == "PROG") k->prog = d->prog = path;
  // SIGO, PRIV and SIGP keep the blanks around their value, unlike DECODE, which is trimmed.
  if (key == "SIGO") k->sigo = value;
  if (key == "PRIV") k->priv = value;
  if (key == "SIGP") k->sigp = value;
  if (key == "TARNO") k->tarno = d->tarno = path;
  if (key == "TEMP") k->temp = d->temp = path;
  if (key == "USER") k->user = Trimmed(value);
  if (key == "PASS") k->pass = d->pass = Trimmed(value);
  if (key == "BAK") k->bak = FlagOn(value, "1Yy");
  // The accepted letters differ: "DEBUG=y" turns the flag on for Kelvo but leaves it off for
  // Dravo.
  if (key == "DEBUG") {
    k->debug = FlagOn(value, "1Yy");
    d->debug = FlagOn(value, "1Y");
  }
  if (key == "FORUM") k->forum = FlagOn(value, "1Yy");
  if (key == "OUTBOX") {
    std::string t = Upper(Trimmed(value));
    // The position in "NCFB" is the setting, so "f" is upper-cased and gives 2. An unknown letter
    // or empty value keeps the earlier setting, whereas a flag would turn off.
    size_t letter = t.empty() ? std::string::npos : std::string_view("NCFB").find(t[0]);
    if (letter != std::string::npos) k->outbox = static_cast<int>(letter);
  }
  if (key == "DECODE") d->decode = Trimmed(value);
  if (key == "LIST") d->list = Trimmed(value).substr(0, 79);
  if (key == "APPEND") d->append = FlagOn(value, "1Y");
}

// The operands appear again in the message, so pass expressions without side effects.
#define SAME(got, want, what) \
  FUZZ_CHECK((got) == (want), "%s: got \"%s\", expected \"%s\"", what, \
             fuzz::Shown(got).c_str(), fuzz::Shown(want).c_str())
#define SAME_FLAG(got, want, what) \
  FUZZ_CHECK((got) == (want), "%s: got %d, expected %d", what, int(got), int(want))

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The strings and argv are static so that the pointers handed to InitPlatform stay valid after
  // this function returns.
  static std::string program = fuzz::ScratchPath("kelvo");
  static char go[] = "go";
  static char* argv[] = {program.data(), go, nullptr};
  // The same value as the models' default for temp, which is expected when the file has no TEMP
  // line.
  setenv("TEMP", kTemp, 1);
  platform::InitPlatform(2, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  fuzz::WriteBytes(fuzz::ScratchPath("KELVO.CFG"), bytes);
  KelvoModel k;
  DravoModel d;
  // One pass fills both models, since shared keys such as PROG and TARNO set a field in each.
  for (const std::string& line : ModelLines(bytes)) Apply(line, &k, &d);

  common::KelvoSettings ks;
  common::ReadSettings(&ks);
  SAME(ks.pgpProgram, k.prog, "Kelvo PROG");
  SAME(ks.signTemplate, k.sigo, "SIGO");
  SAME(ks.encryptTemplate, k.priv, "PRIV");
  SAME(ks.signEncryptTemplate, k.sigp, "SIGP");
  SAME(ks.tarnoDirectory, k.tarno, "Kelvo TARNO");
  SAME(ks.workDirectory, k.temp, "Kelvo TEMP");
  SAME(ks.passPhrase, k.pass, "Kelvo PASS");
  // A missing USER line and a blank one differ: the first must leave pgpUser empty, the second
  // must store something that splits into exactly one empty word.
  if (k.user) {
    // Quoted, so that it reaches PGP as exactly one argument whatever it holds.
    std::vector<std::string> words = platform::SplitDosArguments(ks.pgpUser);
    FUZZ_CHECK(words.size() == 1 && words[0] == *k.user, "USER \"%s\" stored as \"%s\"",
               fuzz::Shown(*k.user).c_str(), fuzz::Shown(ks.pgpUser).c_str());
  } else {
    SAME(ks.pgpUser, std::string(), "USER");
  }
  SAME_FLAG(ks.keepBackup, k.bak, "BAK");
  SAME_FLAG(ks.debug, k.debug, "Kelvo DEBUG");
  SAME_FLAG(ks.forumPass, k.forum, "FORUM");
  SAME_FLAG(ks.outboxSetting, k.outbox, "OUTBOX");

  // Dravo's settings come from the same file, which still holds Kelvo's keys, so these checks also
  // show that those are ignored.
  common::DravoSettings ds;
  common::ReadSettings(&ds);
  SAME(ds.pgpProgram, d.prog, "Dravo PROG");
  SAME(ds.tarnoDirectory, d.tarno, "Dravo TARNO");
  SAME(ds.decodeTemplate, d.decode, "DECODE");
  SAME(ds.workDirectory, d.temp, "Dravo TEMP");
  SAME(ds.passPhrase, d.pass, "Dravo PASS");
  SAME(ds.viewerProgram, d.list, "LIST");
  SAME_FLAG(ds.debug, d.debug, "Dravo DEBUG");
  SAME_FLAG(ds.appendMode, d.append, "APPEND");
  return 0;
}
