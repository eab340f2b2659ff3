/*
 * Tests how the settings of Kelvo and Dravo are built, first piece by piece and then whole. Trim,
 * AddBackslash, PassPhraseFromTail and ApplyConfigLine run on tables of input and expected result,
 * and settings records are compared through the text that Describe makes of them. The later tests
 * call ReadSettings on a temporary directory that stands for the installed program. There Start
 * has to come before ReadSettings, because it supplies the program path and the command tail.
 * Cases that end the process or change it for good run in a child through EXPECT_EXIT.
 */
#include "common/settings.h"

#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/fault.h"
#include "platform/init.h"
#include "platform/paths.h"
#include "tests/test_support.h"

namespace common {
namespace {

TEST(Trim, RemovesBlanksAndControlCharactersAtBothEnds) {
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim(" \t\r\n"), "");
  EXPECT_EQ(Trim("  two words \x01"), "two words");
  // The length is given because a conversion from a plain literal would stop at the leading NUL
  // and test an empty text.
  EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
  // This holds only because the comparison with 32 is made on an unsigned char: where char is
  // signed, 0x80 is -128 and would be trimmed as a control character.
  EXPECT_EQ(Trim("\x80x\xff"), "\x80x\xff");  // code page 437 letters are not blanks
}

TEST(AddBackslash, EndsAPathWithItsOwnSeparator) {
  struct Case {
    std::string path, expected;
  };
  // The separator follows the path's own style, and a bare name such as "tarno" gets a slash. At
  // the limit, 1 + 77 characters plus the separator make 79 and fit, while 1 + 78 plus the
  // separator make 80, so the cut takes off the separator just added. A path of full length
  // therefore comes back without one.
  const Case cases[] = {
      {"", ""},
      {"C:\\TARNO", "C:\\TARNO\\"},
      {"C:\\TARNO\\", "C:\\TARNO\\"},
      {"C:", "C:\\"},
      {"TARNO\\DATA", "TARNO\\DATA\\"},
      {"/srv/tarno", "/srv/tarno/"},
      {"/srv/tarno/", "/srv/tarno/"},
      {"tarno", "tarno/"},
      {"/" + std::string(77, 'd'), "/" + std::string(77, 'd') + "/"},
      {"/" + std::string(78, 'd'), "/" + std::string(78, 'd')},  // the result is cut to 79
  };
  for (const Case& c : cases) EXPECT_EQ(AddBackslash(c.path), c.expected) << c.path;
}

TEST(PassPhraseFromTail, TakesTheTextAfterTheFirstOptionFound) {
  struct Case {
    const char* tail;
    const char* passPhrase;
    size_t offset;
  };
  // The options are searched for one after the other over the whole tail, so their rank decides
  // and not their position. In "/p first -P second", "-p" is not found and "-P" is found at 9,
  // which leaves "/p" unexamined. In "my-pass" the match at 2 makes the text start at 4, hence
  // "ass".
  const Case cases[] = {
      {"x -p  three secret words  ", "three secret words", 2},
      {"-psecret", "secret", 0},
      {"/p first -P second", "second", 9},  // "-P" is looked for before "/p"
      {"-P upper -p lower", "lower", 9},    // and "-p" before "-P"
      {"/P last", "last", 0},
      {"my-pass", "ass", 2},  // also inside a word
      {"a b c", "", std::string_view::npos},
      {"", "", std::string_view::npos},
      {"x -p", "", 2},
  };
  for (const Case& c : cases) {
    // A start value that no case expects, so that a call that left the offset untouched would fail
    // even where npos is the answer.
    size_t offset = 12345;
    EXPECT_EQ(PassPhraseFromTail(c.tail, &offset), c.passPhrase) << c.tail;
    EXPECT_EQ(offset, c.offset) << c.tail;
  }
}

// Every configured field of a record in one text, so that a case shows what else changed.
std::string Describe(const KelvoSettings& s) {
  // A field that is missing here can change without any table noticing, so a new configured key
  // belongs in this text too. The program's own paths, configAccess and unknownSettings are left
  // out; a test that depends on them has to compare them itself. The brackets make blanks at the
  // ends of a value visible.
  std::ostringstream out;
  out << "PROG[" << s.pgpProgram << "] SIGO[" << s.signTemplate << "] PRIV["
      << s.encryptTemplate << "] SIGP[" << s.signEncryptTemplate << "] TARNO["
      << s.tarnoDirectory << "] TEMP[" << s.workDirectory << "] USER[" << s.pgpUser
      << "] PASS[" << s.passPhrase << "] BAK" << s.keepBackup << " DEBUG" << s.debug
      << " OUTBOX" << s.outboxSetting << " FORUM" << s.forumPass;
  return out.str();
}

std::string Describe(const DravoSettings& s) {
  std::ostringstream out;
  out << "PROG[" << s.pgpProgram << "] TARNO[" << s.tarnoDirectory << "] DECODE["
      << s.decodeTemplate << "] TEMP[" << s.workDirectory << "] PASS[" << s.passPhrase
      << "] LIST[" << s.viewerProgram << "] DEBUG" << s.debug << " APPEND" << s.appendMode;
  return out.str();
}

// One row of a table: the lines are applied in order to a fresh default record. An `expect` that
// does nothing claims that the record ends at its defaults, either because the lines were ignored
// or because the last one restored them.
template <typename SettingsT>
struct ConfigCase {
  const char* name;
  std::vector<std::string> lines;
  // A plain function pointer takes only lambdas without captures, which is why the rows build
  // their expected long texts in place instead of using the test's local variables.
  void (*expect)(SettingsT*);  // changes the defaults into the expected record
};

template <typename SettingsT>
void RunConfigCases(const std::vector<ConfigCase<SettingsT>>& cases) {
  for (const ConfigCase<SettingsT>& c : cases) {
    SettingsT actual;
    // The type of `actual` picks the overload, so the same loop tests either program's rules. No
    // file is involved, and unknown keys are not noted here.
    for (const std::string& line : c.lines) ApplyConfigLine(line, &actual);
    SettingsT expected;
    c.expect(&expected);
    EXPECT_EQ(Describe(actual), Describe(expected)) << c.name;
  }
}

TEST(ApplyConfigLine, SetsKelvosKeysByTheirRules) {
  // With "PROG=" the line has 105 characters, below the line limit of 255, so it is the path limit
  // that cuts the value to 79.
  const std::string longPath(100, 'p');
  // Here the line limit acts first: 305 characters are cut to 255, and the 5 of "SIGO=" leave 250
  // for the value.
  const std::string longValue(300, 'v');
  // The record type is named because it cannot be deduced from a braced list. Rows whose result
  // equals a default first set the opposite: BAK=0 stands before BAK=y, or a line that did nothing
  // would pass. Yes/no keys turn off on any other text, even none, while OUTBOX keeps its earlier
  // value when the first letter is not in "NCFB"; the position there is the setting, so "forums"
  // gives 2.
  RunConfigCases<KelvoSettings>({
      {"PROG", {"PROG=C:\\PGP\\PGP.EXE"}, [](KelvoSettings* s) { s->pgpProgram = "C:\\PGP\\PGP.EXE"; }},
      {"PROG keeps a blank after =", {"PROG= C:\\PGP\\PGP.EXE"},
       [](KelvoSettings* s) { s->pgpProgram = " C:\\PGP\\PGP.EXE"; }},
      {"PROG cut to 79", {"PROG=" + longPath},
       [](KelvoSettings* s) { s->pgpProgram = std::string(79, 'p'); }},
      {"key in lower case", {"prog=pgp"}, [](KelvoSettings* s) { s->pgpProgram = "pgp"; }},
      {"key with blanks around it", {" \tProg  =pgp"}, [](KelvoSettings* s) { s->pgpProgram = "pgp"; }},
      {"SIGO unchanged, = in the value", {"SIGO=-sat a=b "},
       [](KelvoSettings* s) { s->signTemplate = "-sat a=b "; }},
      {"SIGO cut with the line at 255", {"SIGO=" + longValue},
       [](KelvoSettings* s) { s->signTemplate = std::string(250, 'v'); }},
      {"PRIV", {"PRIV= %i -eat"}, [](KelvoSettings* s) { s->encryptTemplate = " %i -eat"; }},
      {"SIGP", {"SIGP= %i -seat"}, [](KelvoSettings* s) { s->signEncryptTemplate = " %i -seat"; }},
      {"TARNO", {"TARNO=C:\\TARNO "}, [](KelvoSettings* s) { s->tarnoDirectory = "C:\\TARNO "; }},
      {"TEMP", {"TEMP=C:\\TEMP"}, [](KelvoSettings* s) { s->workDirectory = "C:\\TEMP"; }},
      {"USER trimmed and quoted", {"USER=  John Doe  "},
       [](KelvoSettings* s) { s->pgpUser = "\"John Doe\""; }},
      {"USER empty", {"USER="}, [](KelvoSettings* s) { s->pgpUser = "\"\""; }},
      {"PASS trimmed", {"PASS=  two words \t"}, [](KelvoSettings* s) { s->passPhrase = "two words"; }},
      {"PASS empty after PASS", {"PASS=one", "PASS="}, [](KelvoSettings*) {}},
      {"the last line counts", {"PROG=a", "PROG=b"}, [](KelvoSettings* s) { s->pgpProgram = "b"; }},
      {"BAK 0", {"BAK=0"}, [](KelvoSettings* s) { s->keepBackup = false; }},
      {"BAK empty", {"BAK="}, [](KelvoSettings* s) { s->keepBackup = false; }},
      {"BAK no", {"BAK=no"}, [](KelvoSettings* s) { s->keepBackup = false; }},
      {"BAK y", {"BAK=0", "BAK=y"}, [](KelvoSettings*) {}},
      {"BAK Yes", {"BAK=0", "BAK= Yes"}, [](KelvoSettings*) {}},
      {"BAK 1", {"BAK=0", "BAK=1"}, [](KelvoSettings*) {}},
      {"DEBUG y", {"DEBUG=y"}, [](KelvoSettings* s) { s->debug = true; }},
      {"DEBUG x", {"DEBUG=y", "DEBUG=x"}, [](KelvoSettings*) {}},
      {"FORUM Y", {"FORUM=Y"}, [](KelvoSettings* s) { s->forumPass = true; }},
      {"OUTBOX N", {"OUTBOX=B", "OUTBOX=n"}, [](KelvoSettings*) {}},
      {"OUTBOX C", {"OUTBOX=C"}, [](KelvoSettings* s) { s->outboxSetting = 1; }},
      {"OUTBOX f", {"OUTBOX=forums"}, [](KelvoSettings* s) { s->outboxSetting = 2; }},
      {"OUTBOX B", {"OUTBOX= both"}, [](KelvoSettings* s) { s->outboxSetting = 3; }},
      {"OUTBOX other letter", {"OUTBOX=F", "OUTBOX=x"}, [](KelvoSettings* s) { s->outboxSetting = 2; }},
      {"OUTBOX empty", {"OUTBOX=C", "OUTBOX="}, [](KelvoSettings* s) { s->outboxSetting = 1; }},
      {"a comment with =", {";PROG=x"}, [](KelvoSettings*) {}},
      {"no =", {"PROG x"}, [](KelvoSettings*) {}},
      {"empty line", {""}, [](KelvoSettings*) {}},
      {"unknown key", {"COLOUR=red"}, [](KelvoSettings*) {}},
      {"Dravo's keys", {"LIST=list.com", "APPEND=1", "DECODE=x"}, [](KelvoSettings*) {}},
  });
}

TEST(ApplyConfigLine, SetsDravosKeysByTheirRules) {
  // Dravo's yes/no keys take "1" and a capital "Y" only, so DEBUG=y, which is on in Kelvo, stays
  // off here. DECODE and LIST are trimmed, but PROG and TEMP keep the blank after "=".
  RunConfigCases<DravoSettings>({
      {"PROG", {"PROG= pgp"}, [](DravoSettings* s) { s->pgpProgram = " pgp"; }},
      {"TARNO", {"tarno=C:\\TARNO"}, [](DravoSettings* s) { s->tarnoDirectory = "C:\\TARNO"; }},
      {"DECODE trimmed", {"DECODE=  %i -o %o +batchmode  "},
       [](DravoSettings* s) { s->decodeTemplate = "%i -o %o +batchmode"; }},
      {"TEMP", {"TEMP= /tmp/me"}, [](DravoSettings* s) { s->workDirectory = " /tmp/me"; }},
      {"PASS", {"PASS= secret "}, [](DravoSettings* s) { s->passPhrase = "secret"; }},
      {"LIST trimmed", {"LIST= less "}, [](DravoSettings* s) { s->viewerProgram = "less"; }},
      {"LIST cut to 79", {"LIST=" + std::string(90, 'l')},
       [](DravoSettings* s) { s->viewerProgram = std::string(79, 'l'); }},
      {"DEBUG y is off", {"DEBUG=y"}, [](DravoSettings*) {}},
      {"DEBUG Y", {"DEBUG=Yes"}, [](DravoSettings* s) { s->debug = true; }},
      {"DEBUG 1", {"DEBUG=1"}, [](DravoSettings* s) { s->debug = true; }},
      {"APPEND yes is off", {"APPEND=yes"}, [](DravoSettings*) {}},
      {"APPEND Y", {"APPEND= Y"}, [](DravoSettings* s) { s->appendMode = true; }},
      {"APPEND empty", {"APPEND=1", "APPEND="}, [](DravoSettings*) {}},
      {"Kelvo's keys", {"BAK=0", "USER=me", "SIGO=x", "OUTBOX=B", "FORUM=1"},
       [](DravoSettings*) {}},
      {"a comment", {"; DEBUG=1"}, [](DravoSettings*) {}},
  });
}

// A process of its own for ReadSettings: an installed program in a temporary directory, its
// command line, and the environment variables the run reads.
class ReadSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // `dir_`.
    ASSERT_TRUE(tmp_.ok());
    dir_ = tmp_.path();
    // A value inherited from the shell would become the work directory and make the expected
    // defaults depend on the machine.
    unsetenv("TEMP");
    unsetenv("TMP");
    platform::ClearFaults();
  }
  // Cleared after each test as well as before it, so that an injected fault that was never reached
  // cannot strike a later test's files.
  void TearDown() override { platform::ClearFaults(); }

  // Starts the "program" `dir_/name` with `args`, as main would.
  void Start(const std::string& name, const std::vector<std::string>& args) {
    storage_.clear();
    storage_.push_back(dir_ + "/" + name);
    for (const std::string& arg : args) storage_.push_back(arg);
    argv_.clear();
    // Pointers are taken only once `storage_` is complete: a push_back that makes the vector grow
    // moves the strings, and short ones keep their characters inside the object, so earlier
    // pointers would dangle.
    for (std::string& s : storage_) argv_.push_back(s.data());
    // As in a real main, the array ends with a null pointer that the argument count does not
    // include.
    argv_.push_back(nullptr);
    platform::InitPlatform(static_cast<int>(storage_.size()), argv_.data());
  }

  // ReadSettings looks for KELVO.CFG in the directory of the started program, so this has to be
  // the same directory that Start uses.
  void WriteConfig(const std::string& bytes) { testsupport::WriteFile(dir_ + "/KELVO.CFG", bytes); }

  testsupport::TempDir tmp_;
  std::string dir_;
  std::vector<std::string> storage_;
  // Points into the texts of `storage_`, so it is valid only until the next Start. Both are
  // members because a test reads the arguments again after ReadSettings has wiped them.
  std::vector<char*> argv_;
};

TEST_F(ReadSettingsTest, KelvoWithoutConfigurationUsesItsDefaultsAndOwnPaths) {
  Start("kelvo", {"x"});
  KelvoSettings s;
  // ReadSettings has to replace the whole record with defaults before it fills it; this old value
  // would otherwise survive, as no KELVO.CFG sets PROG.
  s.pgpProgram = "left over";
  ReadSettings(&s);
  KelvoSettings expected;
  // With TEMP and TMP both unset, Kelvo falls back to the program's directory.
  expected.workDirectory = dir_ + "/";
  EXPECT_EQ(Describe(s), Describe(expected));
  EXPECT_EQ(s.programPath, dir_ + "/kelvo");
  EXPECT_EQ(s.programDirectory, dir_ + "/");
  EXPECT_EQ(s.configPath, dir_ + "/KELVO.CFG");
  EXPECT_EQ(s.keyCachePath, dir_ + "/KELVO.STM");
  EXPECT_FALSE(s.keyCachePathCut);
}

TEST_F(ReadSettingsTest, TakesTheWorkDirectoryFromTempThenTmp) {
  Start("kelvo", {"x"});
  setenv("TMP", "/from/tmp", 1);
  KelvoSettings kelvo;
  ReadSettings(&kelvo);
  EXPECT_EQ(kelvo.workDirectory, "/from/tmp");

  // An empty TEMP counts as a missing one, so TMP is still used.
  setenv("TEMP", "", 1);
  ReadSettings(&kelvo);
  EXPECT_EQ(kelvo.workDirectory, "/from/tmp");

  setenv("TEMP", "C:\\TEMP", 1);
  ReadSettings(&kelvo);
  EXPECT_EQ(kelvo.workDirectory, "C:\\TEMP");

  unsetenv("TEMP");
  unsetenv("TMP");
  Start("dravo", {"x"});
  DravoSettings dravo;
  ReadSettings(&dravo);
  EXPECT_EQ(dravo.workDirectory, "");  // Dravo has no fallback

  // The file is applied after the environment, so its TEMP= line wins over the variable set below.
  WriteConfig("TEMP=/from/file\r\n");
  setenv("TEMP", "/from/temp", 1);
  ReadSettings(&dravo);
  EXPECT_EQ(dravo.workDirectory, "/from/file");
}

// The same file with the line ends of DOS, of POSIX editors and of old Macs, and with them
// mixed: each gives the same settings.
TEST_F(ReadSettingsTest, ReadsTheConfigurationBesideTheProgramWhateverItsLineEnds) {
  const std::vector<std::string> lines = {"; Kelvo and Dravo share this file",
                                          "PROG=/opt/pgp/pgp",
                                          "user = Jane Roe",
                                          "OUTBOX=Both",
                                          "BAK=n",
                                          "LIST=less",
                                          "DEBUG=y",
                                          "TARNO=C:\\TARNO",
                                          "APPEND=Y",
                                          "FORUM=1"};  // the last line without its line end
  for (const char* ends : {"\r\n", "\n", "\r", "mixed"}) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      text += lines[i];
      if (i + 1 == lines.size()) break;
      const char* mixed[] = {"\r\n", "\n", "\r"};
      text += std::string(ends) == "mixed" ? mixed[i % 3] : ends;
    }
    WriteConfig(text);
    SCOPED_TRACE(ends);
    Start("kelvo", {"x"});
    KelvoSettings kelvo;
    ReadSettings(&kelvo);
    KelvoSettings expectedKelvo;
    expectedKelvo.pgpProgram = "/opt/pgp/pgp";
    // The line reads "user = Jane Roe": the key is trimmed and upper-cased, and the value is
    // trimmed before it is quoted.
    expectedKelvo.pgpUser = "\"Jane Roe\"";
    expectedKelvo.outboxSetting = 3;
    expectedKelvo.keepBackup = false;
    expectedKelvo.debug = true;
    expectedKelvo.tarnoDirectory = "C:\\TARNO";
    expectedKelvo.forumPass = true;
    expectedKelvo.workDirectory = dir_ + "/";
    EXPECT_EQ(Describe(kelvo), Describe(expectedKelvo));

    Start("dravo", {"x"});
    DravoSettings dravo;
    ReadSettings(&dravo);
    DravoSettings expectedDravo;
    expectedDravo.pgpProgram = "/opt/pgp/pgp";
    expectedDravo.viewerProgram = "less";
    expectedDravo.tarnoDirectory = "C:\\TARNO";
    expectedDravo.appendMode = true;  // DEBUG=y is not on in Dravo
    EXPECT_EQ(Describe(dravo), Describe(expectedDravo));
  }
}

TEST_F(ReadSettingsTest, TakesThePassPhraseFromTheCommandLineAndWipesIt) {
  Start("kelvo", {"go", "-p", "open", "sesame"});
  KelvoSettings s;
  ReadSettings(&s);
  // The tail is "go -p open sesame", with the option at 3. Wiping starts two characters later, at
  // 5, so "go -p" stays and the words of the pass phrase go.
  EXPECT_EQ(s.passPhrase, "open sesame");
  EXPECT_EQ(platform::CommandTail().find("open"), std::string::npos);
  EXPECT_EQ(platform::CommandTail().find("sesame"), std::string::npos);
  // Checks the argument memory itself, which is what a process list shows, besides the tail
  // checked above. Index 0 is the program path and not part of the tail.
  for (size_t i = 1; i < storage_.size(); ++i) {
    EXPECT_EQ(std::string(argv_[i]).find("sesame"), std::string::npos) << i;
    EXPECT_EQ(std::string(argv_[i]).find("open"), std::string::npos) << i;
  }
  EXPECT_EQ(std::string(argv_[1]), "go");  // the words before the option stay
}

// Holding a pass phrase, the process writes no core and lets no other process attach to it.
TEST_F(ReadSettingsTest, APassPhraseKeepsTheProcessMemoryPrivate) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    const char* config;
    bool kept;
  } const cases[] = {
      {"from the command line", "dravo", {"-p", "secret"}, "", true},
      {"from KELVO.CFG", "dravo", {"x"}, "PASS=secret\r\n", true},
      {"none", "dravo", {"x"}, "", false},
      {"Kelvo, from the command line", "kelvo", {"-psecret"}, "", true},
      {"Kelvo, none", "kelvo", {"x"}, "", false},
  };
  for (const Case& c : cases) {
    // Written even when the text is empty, because the PASS= line of the second case would
    // otherwise still be there for the third.
    WriteConfig(c.config);
    Start(c.program, c.args);
    // In a child process of its own: what it changes cannot be undone.
    auto readAndTell = [](bool kelvo) {
      // The child first allows core dumps as far as the hard limit permits and makes itself
      // dumpable. A "kept" result then cannot come merely from the state in which the tests were
      // started.
      struct rlimit core;
      getrlimit(RLIMIT_CORE, &core);
      core.rlim_cur = core.rlim_max;
      setrlimit(RLIMIT_CORE, &core);
      prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
      if (kelvo) {
        KelvoSettings s;
        ReadSettings(&s);
      } else {
        DravoSettings s;
        ReadSettings(&s);
      }
      const bool dumpable = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
      const bool cores = getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur != 0;
      // Code 0 needs both protections: not dumpable and a soft core limit of 0. If either is
      // missing the code is 1, which is what the cases without a pass phrase expect.
      std::_Exit(dumpable || cores ? 1 : 0);
    };
    EXPECT_EXIT(readAndTell(std::string(c.program) == "kelvo"),
                testing::ExitedWithCode(c.kept ? 0 : 1), "")
        << c.name;
  }
}

TEST(SecretTextTest, WipeOverwritesTheStorage) {
  platform::SecretText secret(std::string(100, 's'));
  const char* storage = secret.data();
  secret.Wipe();
  EXPECT_TRUE(secret.empty());
  EXPECT_EQ(std::string(storage, 100), std::string(100, '\0'));
  // Assigning a new text wipes the old one first.
  secret = std::string(100, 't');
  storage = secret.data();
  secret = "short";
  EXPECT_EQ(secret, "short");
  // The old bytes can be looked at only if the assignment reused the buffer; otherwise the old
  // pointer no longer belongs to the text.
  if (secret.data() == storage) {
    // "short" and its terminator take the first 6 bytes, so 94 of the former 100 remain to be
    // checked.
    EXPECT_EQ(std::string(storage + 6, 94), std::string(94, '\0'));
  }
}

TEST_F(ReadSettingsTest, APassKeyReplacesTheCommandLinePassPhrase) {
  Start("kelvo", {"-pfromtail"});
  WriteConfig("PASS= fromfile \r\n");
  KelvoSettings kelvo;
  ReadSettings(&kelvo);
  EXPECT_EQ(kelvo.passPhrase, "fromfile");

  Start("dravo", {"-pfromtail"});
  // An empty PASS= replaces the pass phrase too: the file is applied after the command line, so
  // the key clears what the option gave.
  WriteConfig("PASS=\r\n");
  DravoSettings dravo;
  ReadSettings(&dravo);
  EXPECT_EQ(dravo.passPhrase, "");
}

TEST_F(ReadSettingsTest, ADirectoryNamedLikeTheConfigurationIsNotRead) {
  std::filesystem::create_directory(dir_ + "/KELVO.CFG");
  Start("kelvo", {"x"});
  KelvoSettings s;
  ReadSettings(&s);
  EXPECT_EQ(s.pgpProgram, "PGP.EXE");
}

TEST_F(ReadSettingsTest, KelvoKeepsTheKeysReadBeforeAReadError) {
  WriteConfig("PROG=first\r\nPROG=second\r\nDEBUG=1\r\n");
  Start("kelvo", {"x"});
  // The second read fails, after the first line has been applied. Kelvo then leaves the loop and
  // keeps what it has; DEBUG=1 on the third line shows that reading does not go on past the error.
  platform::InjectFault(platform::FaultOp::kRead, 2, 100);
  KelvoSettings s;
  ReadSettings(&s);
  EXPECT_EQ(s.pgpProgram, "first");
  EXPECT_FALSE(s.debug);
}

TEST_F(ReadSettingsTest, DravoEndsUnderTheStrictCheckOnAReadError) {
  WriteConfig("PROG=first\r\n");
  Start("dravo", {"x"});
  // The fault is injected inside the statement, so it exists only in the child. The _Exit(0) is
  // reached only if ReadSettings returns, and its code then fails the expectation of 100.
  EXPECT_EXIT(
      {
        platform::InjectFault(platform::FaultOp::kRead, 1, 100);
        DravoSettings s;
        ReadSettings(&s);
        std::_Exit(0);
      },
      testing::ExitedWithCode(100), "Runtime error 100");
}

TEST_F(ReadSettingsTest, DravoEndsUnderTheStrictCheckOnACloseError) {
  WriteConfig("PROG=first\r\n");
  Start("dravo", {"x"});
  // By the time Close fails, the line has been read and applied. Dravo still ends, because it
  // passes the result of Close to the strict check, which Kelvo's reading does not.
  EXPECT_EXIT(
      {
        platform::InjectFault(platform::FaultOp::kClose, 1, 6);
        DravoSettings s;
        ReadSettings(&s);
        std::_Exit(0);
      },
      testing::ExitedWithCode(6), "Runtime error 6");
}

TEST_F(ReadSettingsTest, PathsLongerThan79CharactersAreCutAndNotUsed) {
  // 75 characters of directory: the program path and the two file names beside it are too long.
  const std::string deep = dir_ + "/" + std::string(74 - dir_.size() - 1, 'd') + "/";
  // The lengths below rest on this: 75 + "kelvo" makes 80, one too many, so the program path loses
  // its last letter, and both file names keep only their first 4 characters.
  ASSERT_EQ(deep.size(), 75u);
  std::filesystem::create_directories(deep);
  // What the cut configuration path names.
  testsupport::WriteFile(deep + "KELV", "PROG=not the configuration\r\n");

  storage_ = {deep + "kelvo", "x"};
  argv_ = {storage_[0].data(), storage_[1].data(), nullptr};
  platform::InitPlatform(2, argv_.data());
  KelvoSettings s;
  ReadSettings(&s);
  // The directory is taken from the uncut path and fits in 79, so it stays whole although the
  // program path does not.
  EXPECT_EQ(s.programDirectory, deep);
  EXPECT_EQ(s.programPath, deep + "kelv");
  EXPECT_EQ(s.configPath, deep + "KELV");
  // Cut, the key cache path and the configuration path are the same name, so only the cut flag
  // tells that this is not KELVO.STM.
  EXPECT_EQ(s.keyCachePath, deep + "KELV");
  EXPECT_TRUE(s.keyCachePathCut);
  // The file under the cut name holds a valid PROG line, so the default here proves that it was
  // not read.
  EXPECT_EQ(s.pgpProgram, "PGP.EXE");
}

}  // namespace
}  // namespace common
