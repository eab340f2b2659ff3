/*
 * Drives RunChild both ways, directly and through the interpreter, and checks what the child was
 * given and what the caller gets back. StartChild turns a list of variables into an environment
 * block and returns the start result apart from the exit status. The fake program logs its words,
 * environment, signals and descriptors, and that log, read back from the directory it was
 * installed in, is the evidence for most checks. Settings that belong to the whole process, such
 * as signal handlers and the current directory, are put back by the tests that change them.
 */
#include "platform/child.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/child_test_support.h"
#include "platform/dos_error.h"
#include "platform/test_support.h"
#include "tests/fake_pgp.h"

namespace platform {
namespace {

using testing_support::ChildRun;
using testing_support::ReadFile;
using testing_support::RunChildTest;
using testing_support::ScopedEnv;
using testing_support::StartChild;
using testing_support::Strings;
using testing_support::WriteFile;

TEST_F(RunChildTest, DirectRunGivesTheWordsAndExactlyTheBlock) {
  ChildRun run = StartChild(pgp_ + R"( -kv * "two words" a\"b ;$HOME|x)", false,
                            {"PATH=/bin", "path=lower", "TZ=UTC", "PGPPASS=one two"});
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.status, 0);
  std::vector<fakepgp::Run> log = Log();
  ASSERT_EQ(log.size(), 1u);
  // No shell takes part: the star, the semicolon, the variable and the bar arrive as written. Only
  // the quoting is resolved, so the backslash before the quote is gone.
  EXPECT_EQ(log[0].args, (Strings{pgp_, "-kv", "*", "two words", R"(a"b)", ";$HOME|x"}));
  // Names that differ only in case are different variables, and the order of the block is kept.
  EXPECT_EQ(log[0].env, (Strings{"PATH=/bin", "path=lower", "TZ=UTC", "PGPPASS=one two"}));
  EXPECT_EQ(log[0].umask, "0077");
  EXPECT_EQ(log[0].sigint, "default");
  EXPECT_EQ(log[0].sigquit, "default");
}

TEST_F(RunChildTest, NoBlockGivesAnEmptyEnvironment) {
  int status = -1;
  // StartChild passes a block of one NUL even for an empty list, so RunChild is called directly to
  // give it a null pointer and size 0.
  EXPECT_EQ(RunChild(pgp_, false, nullptr, 0, nullptr, &status), 0);
  std::vector<fakepgp::Run> log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].env.empty());
  EXPECT_EQ(log[0].args, Strings{pgp_});
}

TEST_F(RunChildTest, DosFormWordsAndPgpPathReachTheChildInHostForm) {
  ASSERT_EQ(mkdir((dir_ / "c").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ / "c/Work").c_str(), 0700), 0);
  ScopedEnv drives("DOS_DRIVES", ("C=" + dir_ / "c").c_str());
  // The program itself named in DOS form, its directory matched apart from case.
  ASSERT_EQ(mkdir((dir_ / "c/PGP").c_str(), 0700), 0);
  ASSERT_TRUE(fakepgp::Install(dir_ / "c/PGP", "pgp"));

  ChildRun run = StartChild(R"(C:\pgp\PGP.EXE C:\WORK\MAIL.IN -o c:\work\MAIL.PGP X:\NODRIVE \REL)",
                            false, {R"(PGPPATH=C:\PGP\)"});
  EXPECT_EQ(run.result, 0);
  std::vector<fakepgp::Run> log = fakepgp::ReadLog(dir_ / "c/PGP");
  ASSERT_EQ(log.size(), 1u);
  // Work is matched apart from case, while the names of the mail files, which do not exist, keep
  // the case they were given. X: has no mapping and \REL names no drive, so both stay as they are.
  EXPECT_EQ(log[0].args, (Strings{dir_ / "c/PGP/pgp", dir_ / "c/Work/MAIL.IN", "-o",
                                  dir_ / "c/Work/MAIL.PGP", R"(X:\NODRIVE)", R"(\REL)"}));
  // The separator at the end survives the conversion, as a slash.
  EXPECT_EQ(log[0].env, Strings{"PGPPATH=" + dir_ / "c/PGP/"});

  // A host PGPPATH is passed on untouched.
  run = StartChild(pgp_, false, {"PGPPATH=/home/u/.pgp/"});
  // The first run logged under c/PGP, so this log holds the second run alone.
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].env, Strings{"PGPPATH=/home/u/.pgp/"});
}

TEST_F(RunChildTest, StartFailuresGiveTheirDosNumbers) {
  ASSERT_EQ(mkdir((dir_ / "adir").c_str(), 0700), 0);
  WriteFile(dir_ / "garbage", "not a program\n");
  // Executable permission makes the contents the reason for the failure, which gives kBadFormat
  // and not kAccessDenied.
  ASSERT_EQ(chmod((dir_ / "garbage").c_str(), 0755), 0);
  ScopedEnv drives("DOS_DRIVES", ("C=" + dir_.path()).c_str());
  struct Case {
    const char* name;
    std::string line;
    bool interpreter;
    int result;
  } const cases[] = {
      {"missing program", dir_ / "nothing -kv", false, kFileNotFound},
      {"missing directory", dir_ / "no/pgp", false, kPathNotFound},
      {"empty line", "", false, kFileNotFound},
      {"blank line", "   ", false, kFileNotFound},
      {"line beginning with a blank", " " + pgp_, false, kFileNotFound},
      {"empty line, interpreter", "", true, kFileNotFound},
      {"only a redirection, interpreter", "> " + dir_ / "out", true, kFileNotFound},
      {"a directory", dir_ / "adir", false, kAccessDenied},
      {"not an executable", dir_ / "garbage", false, kBadFormat},
      {"a drive that does not exist", R"(Q:\PGP.EXE)", false, kPathNotFound},
      {"not on PATH, interpreter", "nosuchprogram -kv", true, kFileNotFound},
      {"a program path with a blank ends there", dir_ / "pg p", false, kFileNotFound},
  };
  // A direct run's program ends at the first blank. A line that begins with a blank therefore
  // names an empty program, although a valid path follows, and "pg p" looks for "pg".
  for (const Case& c : cases) {
    ChildRun run = StartChild(c.line, c.interpreter, {"PATH=" + dir_.path()});
    EXPECT_EQ(run.result, c.result) << c.name;
    // ChildRun starts its status at -1, so 0 shows that RunChild sets the status even when nothing
    // could be started.
    EXPECT_EQ(run.status, 0) << c.name;
  }
  EXPECT_TRUE(Log().empty());
  EXPECT_FALSE(ReadFile(dir_ / "out")) << "nothing ran, so nothing was redirected";
}

TEST_F(RunChildTest, ExeAndComNamesFallBackToTheLowerCaseBaseName) {
  EXPECT_EQ(StartChild(dir_ / "PGP.EXE", false).result, 0);
  // The interpreter passes over the missing directory and the empty entry, then finds pgp in the
  // last one.
  EXPECT_EQ(StartChild("PGP.COM -kv", true, {"PATH=/nonexistent::" + dir_.path()}).result, 0);
  // The fallback covers EXE and COM alone; a BAT name is not found although pgp is there.
  EXPECT_EQ(StartChild(dir_ / "PGP.BAT", false).result, kFileNotFound);
  ASSERT_EQ(Log().size(), 2u);
  // The child's first word is the path of the file that was found, not the name that was asked
  // for.
  EXPECT_EQ(Log()[0].args, Strings{pgp_});
  EXPECT_EQ(Log()[1].args, (Strings{pgp_, "-kv"}));
}

TEST_F(RunChildTest, ExitStatusCarriesCodeAndSignal) {
  // The low byte holds the exit code or the signal number, and the high byte tells how the child
  // ended: 0 for an exit, 1 for signal 2, 2 for the other signals here. Signal 15 gives 512 + 15 =
  // 527, and signal 2 gives 256 + 2 = 258.
  struct Case {
    const char* control;
    int status;
  } const cases[] = {
      {"exit=0\n", 0},
      {"exit=1\n", 1},
      {"exit=255\n", 255},
      {"signal=15\n", (2 << 8) | 15},
      {"signal=9\n", (2 << 8) | 9},
      {"signal=2\n", (1 << 8) | 2},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(fakepgp::WriteControl(dir_.path(), c.control));
    ChildRun run = StartChild(pgp_, false);
    EXPECT_EQ(run.result, 0) << c.control;
    EXPECT_EQ(run.status, c.status) << c.control;
  }
}

// Does nothing; its address is what the test looks for after the runs.
void CountInterrupt(int) {}

TEST_F(RunChildTest, InterruptsReachTheChildAloneAndHandlersComeBack) {
  struct sigaction mine {};
  mine.sa_handler = &CountInterrupt;
  sigemptyset(&mine.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGINT, &mine, &old), 0);

  // The child sends Ctrl+C and Ctrl+\ to this process; they must not end it.
  ASSERT_TRUE(fakepgp::WriteControl(dir_.path(), "kill_parent=3\n"));
  EXPECT_EQ(StartChild(pgp_, false).result, 0);
  ASSERT_TRUE(fakepgp::WriteControl(dir_.path(), "kill_parent=2\n"));
  EXPECT_EQ(StartChild(pgp_, false).result, 0);

  struct sigaction now {};
  // With no new action given, sigaction only reports the current one.
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &CountInterrupt);
  sigaction(SIGQUIT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  // Put back before the ASSERT below, which would leave the test early on failure.
  sigaction(SIGINT, &old, nullptr);
  ASSERT_EQ(Log().size(), 2u);
  // A caught signal returns to its default on exec, but an ignored one stays ignored, so this also
  // shows that the child did not start with SIGINT ignored.
  EXPECT_EQ(Log()[1].sigint, "default");
}

TEST_F(RunChildTest, OpenDescriptorsAreNotInherited) {
  int fd = open(pgp_.c_str(), O_RDONLY);  // no close-on-exec
  ASSERT_GE(fd, 0);
  EXPECT_EQ(StartChild(pgp_, false).result, 0);
  // Closed only after the run, so that the descriptor is open in this process while the child
  // starts.
  close(fd);
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].fds, "");
}

TEST_F(RunChildTest, InterpreterRedirectsAndSearchesPath) {
  WriteFile(dir_ / "listing.txt", "pub   512/1A2B3C 1994/01/01  Some One\r\n");
  WriteFile(dir_ / "in.txt", "line one\nline two\n");
  ASSERT_TRUE(fakepgp::WriteControl(dir_.path(), "listing=listing.txt\nstdout=chatter\n"));
  // The system directories are there for cat, the fixture's own for the fake program.
  const Strings env{"PATH=/usr/bin:/bin:" + dir_.path()};

  // The listing run: the redirection is no argument, and the '*' arrives as it stands.
  ChildRun run =
      StartChild("pgp -kv * " + dir_ / "PUBRING.PGP" + " > " + dir_ / "MAIL.IN", true, env);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadFile(dir_ / "MAIL.IN"),
            std::string("chatter\r\npub   512/1A2B3C 1994/01/01  Some One\r\n"));
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].args, (Strings{pgp_, "-kv", "*", dir_ / "PUBRING.PGP"}));
  EXPECT_EQ(Log()[0].env, env);

  // ">>" appends; a redirection glued to its words and one before the program work too.
  EXPECT_EQ(StartChild(">>" + dir_ / "MAIL.IN" + " pgp -kv", true, env).result, 0);
  EXPECT_EQ(ReadFile(dir_ / "MAIL.IN"),
            std::string("chatter\r\npub   512/1A2B3C 1994/01/01  Some One\r\n"
                        "chatter\r\npub   512/1A2B3C 1994/01/01  Some One\r\n"));

  // "<" feeds standard input; "cat" is found on PATH.
  EXPECT_EQ(StartChild("cat <" + dir_ / "in.txt" + ">" + dir_ / "copy.txt", true, env).result, 0);
  // The ">" ended the input's name without a blank between them, so both redirections took effect.
  EXPECT_EQ(ReadFile(dir_ / "copy.txt"), std::string("line one\nline two\n"));

  // Quoted, the operator is an ordinary word.
  ASSERT_TRUE(fakepgp::WriteControl(dir_.path(), ""));
  EXPECT_EQ(StartChild(R"(pgp ">" x)", true, env).result, 0);
  EXPECT_EQ(Log().back().args, (Strings{pgp_, ">", "x"}));
}

// Paths with blanks, quoted: the program of a direct run and a redirection's target.
TEST_F(RunChildTest, QuotedProgramAndRedirectionTargetKeepTheirBlanks) {
  ASSERT_EQ(mkdir((dir_ / "my tools").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ / "my work").c_str(), 0700), 0);
  ASSERT_TRUE(fakepgp::Install(dir_ / "my tools", "pgp"));
  ASSERT_TRUE(fakepgp::WriteControl(dir_ / "my tools", "stdout=listed\n"));
  // A target cut at its blank would be this file, and the listing would replace its text.
  WriteFile(dir_ / "my", "unrelated");
  const std::string pgp = dir_ / "my tools/pgp";

  ChildRun run = StartChild("\"" + pgp + "\" \"" + dir_ / "my work/MAIL.PGP" + "\" -o x", false);
  EXPECT_EQ(run.result, 0);
  std::vector<fakepgp::Run> log = fakepgp::ReadLog(dir_ / "my tools");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].args, (Strings{pgp, dir_ / "my work/MAIL.PGP", "-o", "x"}));

  // The environment is empty, so there is no PATH and the program has to be found by its full
  // path.
  run = StartChild("\"" + pgp + "\" -kv > \"" + dir_ / "my work/MAIL.IN" + "\"", true);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(ReadFile(dir_ / "my work/MAIL.IN"), std::string("listed\r\n"));
  EXPECT_EQ(ReadFile(dir_ / "my"), std::string("unrelated"));
  ASSERT_EQ(fakepgp::ReadLog(dir_ / "my tools").size(), 2u);
  EXPECT_EQ(fakepgp::ReadLog(dir_ / "my tools")[1].args, (Strings{pgp, "-kv"}));
}

// A program planted in the current directory is never what the interpreter runs, also where
// PATH names the current directory in a relative entry.
TEST_F(RunChildTest, InterpreterNeverSearchesTheCurrentDirectory) {
  ASSERT_EQ(mkdir((dir_ / "cwd").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir_ / "cwd/sub").c_str(), 0700), 0);
  ASSERT_TRUE(fakepgp::Install(dir_ / "cwd", "pgp"));
  ASSERT_TRUE(fakepgp::Install(dir_ / "cwd/sub", "pgp"));
  const std::string old = std::filesystem::current_path();
  std::filesystem::current_path(dir_ / "cwd");
  // The dot, the relative name and the empty entry could each lead to a planted program; only the
  // last entry is absolute.
  const ChildRun planted = StartChild("pgp -kv", true, {"PATH=.:sub::" + dir_.path()});
  const ChildRun nowhere = StartChild("pgp -kv", true, {"PATH=.:sub"});
  // The current directory belongs to the whole process, so it is restored before any check.
  std::filesystem::current_path(old);
  EXPECT_EQ(planted.result, 0);
  // The single run came from the absolute entry; the second line started nothing.
  EXPECT_EQ(Log().size(), 1u);
  EXPECT_EQ(nowhere.result, kFileNotFound);
  EXPECT_TRUE(fakepgp::ReadLog(dir_ / "cwd").empty());
  EXPECT_TRUE(fakepgp::ReadLog(dir_ / "cwd/sub").empty());
}

}  // namespace
}  // namespace platform
