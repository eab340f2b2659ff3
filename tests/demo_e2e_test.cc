// The demo's road, the user's whole road: demo/demo.sh over the built programs, once headless
// with a key script and once in a real 80 by 25 terminal with keys typed as a person would;
// stock gpg then checks, apart from the demo's own checks, what Kelvo put in place of each
// marked body. And the usage window on a real terminal.

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tests/test_util.h"
#include "tests/tmux_session.h"

namespace {

using testsupport::TmuxSession;

const std::string kDemo = KD_SOURCE_DIR "/demo/demo.sh";
const std::string kEnd =
    "\xCC"
    "EOM"
    "\xB9";

// The demo run's environment: nothing of the test's own.
std::string Environment(const std::string& extra = "") {
  return "env -i PATH=/usr/bin:/bin TERM=screen-256color LC_ALL=C.UTF-8 " + extra;
}

// The armoured blocks of an outgoing file, in order, each as the file holds it.
std::vector<std::string> Blocks(const std::string& file) {
  std::vector<std::string> blocks;
  size_t at = 0;
  while ((at = file.find("-----BEGIN PGP ", at)) != std::string::npos) {
    size_t end = file.find(kEnd, at);
    if (end == std::string::npos) break;
    blocks.push_back(file.substr(at, end - at));
    at = end;
  }
  return blocks;
}

std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

struct Body {
  const char* file;  // below the demo's drive C:
  int block;         // from 0
  std::string plain;
  bool encrypted;
  bool signedByUser;
};

// Stock gpg in the correspondents' home decrypts or verifies each replaced body to the text
// the sample tree holds, signed by the user.
void ExpectBodiesCheck(const std::string& demo, const std::vector<Body>& bodies,
                       const std::vector<std::pair<std::string, size_t>>& blockCounts) {
  for (const auto& [name, count] : blockCounts) {
    std::string file;
    ASSERT_TRUE(testutil::ReadFileBytes(demo + "/dos/c/TARNO/" + name, &file)) << name;
    EXPECT_EQ(Blocks(file).size(), count) << name;
  }
  for (const Body& body : bodies) {
    std::string file;
    ASSERT_TRUE(testutil::ReadFileBytes(demo + "/dos/c/TARNO/" + body.file, &file));
    const std::vector<std::string> blocks = Blocks(file);
    ASSERT_LT(static_cast<size_t>(body.block), blocks.size()) << body.file;
    const std::string asc = demo + "/test.asc", out = demo + "/test.out";
    ASSERT_TRUE(testutil::WriteFile(asc, blocks[static_cast<size_t>(body.block)]));
    std::filesystem::remove(out);
    testutil::RunResult gpg =
        testutil::RunProcess("/usr/bin/gpg",
                             {"--homedir", demo + "/friends", "--batch", "--status-fd", "1",
                              "--trust-model", "always", "--output", out, "--decrypt", asc},
                             {"PATH=/usr/bin:/bin"}, {.cwd = demo, .timeoutSeconds = 60});
    EXPECT_EQ(gpg.exitCode, 0) << body.file << " " << body.block << ": " << gpg.err;
    EXPECT_EQ(gpg.out.find("[GNUPG:] DECRYPTION_OKAY") != std::string::npos, body.encrypted)
        << body.file << " " << body.block;
    EXPECT_EQ(gpg.out.find("[GNUPG:] GOODSIG") != std::string::npos, body.signedByUser)
        << body.file << " " << body.block;
    if (body.signedByUser) {
      EXPECT_NE(gpg.out.find("Ann Example <ann@example.org>"), std::string::npos) << gpg.out;
    }
    std::string plain;
    ASSERT_TRUE(testutil::ReadFileBytes(out, &plain)) << body.file << " " << body.block;
    EXPECT_EQ(WithoutCr(plain), body.plain) << body.file << " " << body.block;
  }
  testutil::RunProcess("/usr/bin/gpgconf", {"--homedir", demo + "/friends", "--kill", "all"},
                       {"PATH=/usr/bin:/bin"}, {.cwd = "/"});
}

const Body kBob = {"MAIL/TARMAIL.REP", 0,
                   "Bob,\nthe key to the boat house is under the third stone.\nTell nobody.\n\n"
                   "Ann\n",
                   true, false};
const Body kMinutes = {"MAIL/TARMAIL.REP", 1,
                       "These are the minutes as agreed, signed so that nobody changes them.\n"
                       "1. The club meets on Tuesdays.\n2. Dues stay as they are.\n",
                       false, true};
const Body kDan = {"MAIL/TARMAIL.REP", 2, "Dan,\nI accept your offer of 1200 for the boat.\n\nAnn\n",
                   true, true};
const Body kChecksums = {"FORUMS/PROGRAMM.REP", 0,
                         "The checksums of release 2.1, signed by me:\n3f2a9c  tool-2.1.zip\n",
                         false, true};

// What Dravo appends for Bob's message, with the verdict that DECODE's +verdict=on asks for:
// the key id and the time of the signature differ from run to run.
const std::regex kFromBob(
    "From: Bob Baker <bob@example\\.org>\r\nTo: Ann Example\r\nSubject: Re: Contract\r\n\r\n"
    "pgp: Good signature from \"Bob Baker <bob@example\\.org>\" \\(0x[0-9A-F]{6}\\), made "
    "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2} UTC\r\n"
    "Ann,\r\nthe boat is yours; I will bring the papers on Saturday\\.\r\n\r\nBob\r\n"
    "pgp: 3 lines of text outside the messages were left out\r\n$");

bool EndsWith(const std::string& text, const std::regex& end) {
  return std::regex_search(text, end);
}

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Answers the demo's pauses with Enter until `last` is the prompt on the screen (which is left
// unanswered); `*prompts` counts the pauses met so far. Each pause must find what was written
// since the one before still on the screen, the one before included: nothing scrolled off
// unread. A program's run (`afterProgram`) draws over the screen, pauses before it included,
// so the pause after it is only waited for.
void AnswerPausesUntil(const TmuxSession& pane, const std::string& last, size_t* prompts,
                       bool afterProgram = false) {
  if (afterProgram) {
    ASSERT_TRUE(pane.WaitToShow("Press Enter to " + last, 60)) << pane.Screen();
    *prompts = Occurrences(pane.History(), "Press Enter");
    return;
  }
  for (;;) {
    ++*prompts;
    std::string log;
    ASSERT_TRUE(TmuxSession::WaitFor(
        [&] {
          log = pane.History();
          return Occurrences(log, "Press Enter") >= *prompts;
        },
        60))
        << "pause " << *prompts << ":\n" << log;
    const std::string screen = pane.Screen();
    if (*prompts == 1) {
      EXPECT_NE(screen.find("==> A sample Tarno tree"), std::string::npos) << screen;
    } else {
      EXPECT_GE(Occurrences(screen, "Press Enter"), 2u) << "pause " << *prompts << ":\n" << screen;
    }
    if (screen.find("Press Enter to " + last) != std::string::npos) return;
    pane.Keys({"Enter"});
  }
}


TEST(DemoRoad, HeadlessEveryPickTakesTheMatchAndEveryBodyChecks) {
  testutil::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string demo = dir.Path("demo");
  // The three picks of TARMAIL.REP and the one of the forum PROGRAMMING.
  ASSERT_TRUE(testutil::WriteFile(dir.Path("keys"), "Enter\nEnter\nEnter\nEnter\n"));
  testutil::RunResult run =
      testutil::RunProcess("/bin/bash", {kDemo, "--bin", KD_BIN_DIR, "--dir", demo},
                           {"PATH=/usr/bin:/bin", "TEXTUI_SCRIPT=" + dir.Path("keys"),
                            "TEXTUI_RECORD=" + dir.Path("record")},
                           {.cwd = dir.path(), .timeoutSeconds = 180});
  ASSERT_TRUE(run.started) << run.err;
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Checked 4 replaced bodies with stock gpg; 0 check(s) failed."),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("tarnodb show 'C:\\TARNO'"), std::string::npos);
  // A revoked and an expired key among the correspondents, marked as pgp -kv marks them.
  EXPECT_NE(run.out.find("  Erik Falk <erik@example.org> [revoked]\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  Frida Gran <frida@example.org> [expired]\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("* host 2  user \"Ann Example\", account \"ANN01\""), std::string::npos)
      << run.out;
  ExpectBodiesCheck(demo, {kBob, kMinutes, kDan, kChecksums},
                    {{"MAIL/TARMAIL.REP", 3}, {"FORUMS/PROGRAMM.REP", 1}, {"FORUMS/CHAT.REP", 0}});

  std::string incoming;
  ASSERT_TRUE(testutil::ReadFileBytes(demo + "/dos/c/TARNO/MAIL/TARMAIL.MSG", &incoming));
  EXPECT_TRUE(EndsWith(incoming, kFromBob)) << incoming;
  EXPECT_FALSE(std::filesystem::exists(demo + "/work/MAIL.PGP"));
}

TEST(DemoRoad, OnARealTerminalAPersonPicksTypesAndLeavesOneMessagePlain) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  testutil::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string demo = dir.Path("demo");
  TmuxSession pane(dir, Environment() + "/bin/bash '" + kDemo + "' --bin '" KD_BIN_DIR "' --dir '" +
                            demo + "'");
  ASSERT_TRUE(pane.started());
  size_t prompts = 0;
  ASSERT_NO_FATAL_FAILURE(AnswerPausesUntil(pane, "start Kelvo", &prompts));
  pane.Keys({"Enter"});

  ASSERT_TRUE(pane.WaitToShow("Match: Bob Bake")) << pane.Screen();
  pane.Keys({"Enter"});
  // Typing jumps to the first key from the letters typed; Enter picks it.
  ASSERT_TRUE(pane.WaitToShow("Match: Mailing Lis")) << pane.Screen();
  pane.Keys({"g", "u"});
  ASSERT_TRUE(TmuxSession::WaitFor([&] {
    return pane.Screen({"-e"}).find("46mGustav Holm") != std::string::npos;
  })) << pane.Screen({"-e"});
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitToShow("Match: Dan Evan")) << pane.Screen();
  pane.Keys({"Enter"});
  // Esc leaves the forum message plain, with the warning.
  ASSERT_TRUE(pane.WaitToShow("Match: Al ")) << pane.Screen();
  pane.Keys({"Escape"});
  ASSERT_TRUE(pane.WaitToShow("Message NOT encrypted!")) << pane.Screen();
  pane.Keys({"Enter"});
  // Kelvo's last words stay on the terminal below PGP's, until the user goes on.
  ASSERT_NO_FATAL_FAILURE(AnswerPausesUntil(pane, "see what Kelvo changed", &prompts, true));
  const std::string afterKelvo = pane.Screen();
  EXPECT_NE(afterKelvo.find("kelvo: TARMAIL.REP: 1 encrypted, 1 signed, 1 signed and encrypted\n"
                            "kelvo: PROGRAMM.REP: 1 left plain\n"),
            std::string::npos)
      << afterKelvo;
  pane.Keys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(AnswerPausesUntil(pane, "run Dravo", &prompts));
  std::string log = pane.History();
  EXPECT_NE(log.find("4. To: Dan Evans     Sb: Contract               signed and encrypted"),
            std::string::npos)
      << log;
  pane.Keys({"Enter"});
  EXPECT_EQ(pane.ExitStatus(60), 0) << pane.History();
  log = pane.History();
  EXPECT_NE(log.find("Checked 3 replaced bodies with stock gpg; 0 check(s) failed."),
            std::string::npos)
      << log;
  ExpectBodiesCheck(demo, {kBob, kMinutes, kDan},
                    {{"MAIL/TARMAIL.REP", 3}, {"FORUMS/PROGRAMM.REP", 0}});
  std::string forum;
  ASSERT_TRUE(testutil::ReadFileBytes(demo + "/dos/c/TARNO/FORUMS/PROGRAMM.REP", &forum));
  EXPECT_NE(forum.find("##SIGNATURE##\r\nThe checksums"), std::string::npos) << forum;
  std::string incoming;
  ASSERT_TRUE(testutil::ReadFileBytes(demo + "/dos/c/TARNO/MAIL/TARMAIL.MSG", &incoming));
  EXPECT_TRUE(EndsWith(incoming, kFromBob)) << incoming;
}

// On a real terminal `kelvo --help` shows the usage window and ends at Enter, having done
// nothing else.
TEST(UsageOnATerminal, HelpShowsTheWindowUntilEnter) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  for (const char* program : {"kelvo", "dravo"}) {
    testutil::TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(testutil::InstallPrograms(dir.Path("bin"), {program}));
    ASSERT_TRUE(testutil::WriteFile(dir.Path("MAIL.PGP"), "-----BEGIN PGP MESSAGE-----\r\n"));
    TmuxSession pane(dir, Environment("TEMP='" + dir.path() + "' ") + "'" + dir.Path("bin/") +
                              program + "' --help");
    ASSERT_TRUE(pane.started());
    const std::string title = std::string(program) == "kelvo" ? " Kelvo Information "
                                                              : " Dravo Information ";
    ASSERT_TRUE(pane.WaitToShow(title)) << pane.Screen();
    const std::vector<std::string> rows = pane.Rows();
    EXPECT_NE(rows[std::string(program) == "kelvo" ? 8 : 9].find(
                  std::string(program) == "kelvo" ? "Kelvo 1.0c" : "Dravo 1.0a"),
              std::string::npos)
        << pane.Screen();
    EXPECT_NE(pane.Screen().find("Ok"), std::string::npos);
    EXPECT_EQ(pane.ExitStatus(1), -1) << program << " ended before a key";
    pane.Keys({"Enter"});
    EXPECT_EQ(pane.ExitStatus(), 0) << program;
    EXPECT_FALSE(pane.Shows(title)) << pane.Screen();
    std::string left;
    EXPECT_TRUE(testutil::ReadFileBytes(dir.Path("MAIL.PGP"), &left)) << program;
  }
}

// A terminal smaller than 80 by 25 still shows the whole window: moved onto the screen, its
// lines broken to the width.
TEST(UsageOnATerminal, ASmallTerminalShowsTheWholeWindow) {
  if (!testsupport::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  testutil::TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(testutil::InstallPrograms(dir.Path("bin"), {"kelvo"}));
  TmuxSession pane(dir, Environment() + "'" + dir.Path("bin/kelvo") + "' --help", 60, 18);
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.WaitToShow(" Kelvo Information ")) << pane.Screen();
  // The frame whole: both corners of its top and of its bottom line.
  for (const char* text : {"╒", "╕", "╘", "╛", "Kelvo 1.0c", "Scans Tarno outgoing mail files",
                           "defined in the file KELVO.CFG.", "Ok"}) {
    EXPECT_TRUE(pane.Shows(text)) << text << "\n" << pane.Screen();
  }
  pane.Keys({"Enter"});
  EXPECT_EQ(pane.ExitStatus(), 0);
}

}  // namespace
