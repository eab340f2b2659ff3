/*
 * Checks the path functions with tables of cases, first on the text alone and then against small
 * trees in a temporary directory, with DOS_DRIVES and the current directory set per test. The
 * program path, the command tail and its wiping depend on how a process was started, so for these
 * the test program starts itself again with chosen arguments. The child side writes its findings
 * to files with a common prefix, which the parent compares once the child has ended.
 */
#include "platform/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/init.h"
#include "platform/test_support.h"

namespace platform {
namespace {

using testing_support::ReadFile;
using testing_support::ScopedCwd;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteFile;

// The process's own arguments, as the C library hands them to initialisers: the memory that
// /proc/self/cmdline shows. The pointers are copied because the test framework takes its
// flags out of the array.
int realArgc = 0;
// Static storage starts zeroed and at most 63 slots are filled, so a null pointer always follows
// the last argument, as in argv. Arguments past the 63rd are dropped.
char* realArgv[64];
// Runs before main, and so before the framework parses its flags.
__attribute__((constructor)) void KeepRealArguments(int argc, char** argv, char**) {
  for (int i = 0; i < argc && i < 63; ++i) realArgv[realArgc++] = argv[i];
}

TEST(PathText, FormsSeparatorsAndParts) {
  struct Case {
    const char* path;
    bool dos;
    const char* withSeparator;
    const char* directory;
    const char* joined;  // JoinPath(path, "F.TXT")
  };
  // One slash is enough for host form, so "a\b/c" gets "/" appended although it holds a backslash.
  // "c:" is DOS form without any separator, so its directory part is empty. An empty path gains no
  // separator, and joining to it gives the bare name.
  const Case cases[] = {
      {"C:\\TARNO", true, "C:\\TARNO\\", "C:\\", "C:\\TARNO\\F.TXT"},
      {"C:\\TARNO\\", true, "C:\\TARNO\\", "C:\\TARNO\\", "C:\\TARNO\\F.TXT"},
      {"c:", true, "c:\\", "", "c:\\F.TXT"},
      {"TARNO\\MAIL", true, "TARNO\\MAIL\\", "TARNO\\", "TARNO\\MAIL\\F.TXT"},
      {"/srv/tarno", false, "/srv/tarno/", "/srv/", "/srv/tarno/F.TXT"},
      {"/srv/tarno/", false, "/srv/tarno/", "/srv/tarno/", "/srv/tarno/F.TXT"},
      {"a\\b/c", false, "a\\b/c/", "a\\b/", "a\\b/c/F.TXT"},
      {"tarno", false, "tarno/", "", "tarno/F.TXT"},
      {"", false, "", "", "F.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDosForm(c.path), c.dos) << c.path;
    EXPECT_EQ(SeparatorFor(c.path), c.dos ? '\\' : '/') << c.path;
    EXPECT_EQ(AppendSeparator(c.path), c.withSeparator) << c.path;
    EXPECT_EQ(DirectoryPart(c.path), c.directory) << c.path;
    EXPECT_EQ(JoinPath(c.path, "F.TXT"), c.joined) << c.path;
  }
}

TEST(ExpandPath, BothForms) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "c").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "c/Work").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0700), 0);
  std::string drives = "C=" + (dir / "c") + ";D=" + (dir / "d") + "/";
  ScopedEnv env("DOS_DRIVES", drives.c_str());
  // The current directory lies in C's tree, so "C:file.txt" and "sub\file.txt" start from C:\WORK,
  // while "D:file.txt" starts at the root of D.
  ScopedCwd cwd(dir / "c/Work");
  ASSERT_TRUE(cwd.ok());
  const std::string here = dir / "c/Work";
  struct Case {
    std::string path, expanded;
  };
  // In the first row "." is dropped and ".." takes back "mail", which leaves C:\TARNO\HOSTS.DB. At
  // the root ".." has nothing to take back, so C:\..\..\x gives C:\X. "../d/./x" gives c/d/x
  // although no such directory exists: the disk is not consulted.
  const Case cases[] = {
      {"c:\\tarno\\.\\mail\\..\\hosts.db", "C:\\TARNO\\HOSTS.DB"},
      {"C:\\..\\..\\x", "C:\\X"},
      {"C:\\TEMP\\", "C:\\TEMP\\"},
      {"C:\\", "C:\\"},
      {"\\tarno\\hosts.db", "C:\\TARNO\\HOSTS.DB"},
      {"sub\\file.txt", "C:\\WORK\\SUB\\FILE.TXT"},
      {"C:file.txt", "C:\\WORK\\FILE.TXT"},
      {"D:file.txt", "D:\\FILE.TXT"},
      {"d:\\Ä\\x", "D:\\Ä\\X"},
      {"/srv/Tarno/./mail/../Hosts.db", "/srv/Tarno/Hosts.db"},
      {"/..", "/"},
      {"/srv//x/", "/srv/x/"},
      {"Pgp", here + "/Pgp"},
      {"../d/./x", dir / "c/d/x"},
      {".", here},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandPath(c.path), c.expanded) << c.path;
}

TEST(ExpandPath, RelativeDosPathOffTheDrives) {
  TempDir dir;
  ScopedEnv env("DOS_DRIVES", "C=/nonexistent/c");
  ScopedCwd cwd(dir.path());
  ASSERT_TRUE(cwd.ok());
  // The current directory is under no mapped drive, so the result is a host path: slashes for
  // backslashes, case kept.
  EXPECT_EQ(ExpandPath("sub\\x.txt"), dir / "sub/x.txt");
}

TEST(ExpandPath, NeverFollowsLinks) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "real").c_str(), 0700), 0);
  ASSERT_EQ(symlink((dir / "real").c_str(), (dir / "link").c_str()), 0);
  EXPECT_EQ(ExpandPath(dir / "link/../x"), dir / "x");
}

class HostPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((dir / "c").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir / "c/tarno").c_str(), 0700), 0);
    WriteFile(dir / "c/tarno/tarmail.rep", "mail");
    // These two names differ by case alone, so the fixture needs a file system that tells case
    // apart; elsewhere both writes would reach one file.
    WriteFile(dir / "c/tarno/Hosts.db", "b");
    WriteFile(dir / "c/tarno/hosts.DB", "a");
  }

  // Members are initialised in the order declared: the mapping needs the directory's path, and env
  // needs the mapping's text.
  TempDir dir;
  std::string drives = "C=" + (dir / "c");
  ScopedEnv env{"DOS_DRIVES", drives.c_str()};
};

TEST_F(HostPathTest, ComponentsMatchApartFromCase) {
  const std::string tarno = dir / "c/tarno/";
  struct Case {
    std::string path;
    int result;
    std::string host;
  };
  // An exact match comes before byte order: "hosts.DB" finds itself although "Hosts.db" sorts
  // first, while "HOSTS.DB" matches neither exactly and takes "Hosts.db". Below the missing NEW,
  // the components SUB and X are kept as given too.
  const Case cases[] = {
      {"C:\\TARNO\\TARMAIL.REP", kOk, tarno + "tarmail.rep"},
      {"c:\\Tarno\\tarmail.rep", kOk, tarno + "tarmail.rep"},
      {"\\TARNO\\TARMAIL.REP", kOk, tarno + "tarmail.rep"},
      {"C:/TARNO/TARMAIL.REP", kOk, tarno + "tarmail.rep"},
      {dir / "C/TARNO/TARMAIL.REP", kOk, tarno + "tarmail.rep"},
      // Several equal apart from case: the first in byte order ("Hosts.db" < "hosts.DB").
      {"C:\\TARNO\\HOSTS.DB", kOk, tarno + "Hosts.db"},
      {"C:\\TARNO\\hosts.DB", kOk, tarno + "hosts.DB"},
      // A name that does not exist is kept as given, so it is created as given.
      {"C:\\TARNO\\TARMAIL.R$P", kOk, tarno + "TARMAIL.R$P"},
      {"C:\\NEW\\SUB\\X", kOk, dir / "c/NEW/SUB/X"},
      {"C:\\", kOk, dir / "c/"},
      {"E:\\TARNO\\TARMAIL.REP", kPathNotFound, ""},
  };
  for (const Case& c : cases) {
    std::string host;
    EXPECT_EQ(ToHostPath(c.path, &host), c.result) << c.path;
    if (c.result == kOk) {
      EXPECT_EQ(host, c.host) << c.path;
    }
  }
}

TEST_F(HostPathTest, DrivelessRootNeedsADrive) {
  ScopedEnv none("DOS_DRIVES", nullptr);
  std::string host;
  EXPECT_EQ(ToHostPath("\\TARNO\\X", &host), kPathNotFound);
}

TEST_F(HostPathTest, FileExistsAndIsValidDirectory) {
  ScopedCwd cwd(dir / "c");
  ASSERT_TRUE(cwd.ok());
  ASSERT_EQ(symlink("tarno/tarmail.rep", (dir / "c/link.rep").c_str()), 0);
  ASSERT_EQ(symlink("tarno/none", (dir / "c/dangling").c_str()), 0);
  struct Case {
    std::string path;
    bool file, directory;
  };
  // Links are followed, so the dangling one is neither file nor directory. An unmapped drive gives
  // false from both functions, not an error.
  const Case cases[] = {
      {"C:\\TARNO\\TARMAIL.REP", true, false},
      {"tarno/TARMAIL.REP", true, false},
      {"TARNO\\TARMAIL.REP", true, false},
      {"C:\\LINK.REP", true, false},
      {"C:\\DANGLING", false, false},
      {"C:\\TARNO", false, true},
      {"C:\\TARNO\\", false, true},
      {"C:", false, true},
      {dir / "c", false, true},
      {"E:\\", false, false},
      {"E:\\TARNO\\TARMAIL.REP", false, false},
      {"C:\\MISSING", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FileExists(c.path), c.file) << c.path;
    EXPECT_EQ(IsValidDirectory(c.path), c.directory) << c.path;
    // Checked in each row, so a call that moves the current directory is caught where it happens.
    // getcwd resolves links, so the temporary directory's own path must hold none.
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    EXPECT_EQ(std::string(buffer), dir / "c") << c.path << " moved the current directory";
  }
}

TEST(ProgramNameFallback, ExeAndComInAnyCase) {
  struct Case {
    const char* name;
    const char* fallback;
  };
  // Only the base name is lowered; the directory stays as given. The result is empty when no base
  // name is left (".EXE"), the dot is missing ("EXE") or the ending is not last ("PGP.EXE.OLD").
  const Case cases[] = {
      {"PGP.EXE", "pgp"},
      {"List.Com", "list"},
      {"pgp.exe", "pgp"},
      {"C:\\PGP\\PGP.EXE", "C:\\PGP\\pgp"},
      {"/opt/Pgp/PGP.EXE", "/opt/Pgp/pgp"},
      {"pgp", ""},
      {"PGP.BAT", ""},
      {".EXE", ""},
      {"EXE", ""},
      {"PGP.EXE.OLD", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramNameFallback(c.name), c.fallback) << c.name;
}

TEST(SearchPathEntries, SplitAtColonsEmptyOnesKept) {
  {
    // Three colons make four entries, of which the second and the last are empty.
    ScopedEnv env("PATH", "/bin::/usr/bin:");
    EXPECT_EQ(SearchPathEntries(), (std::vector<std::string>{"/bin", "", "/usr/bin", ""}));
  }
  {
    ScopedEnv env("PATH", nullptr);
    EXPECT_TRUE(SearchPathEntries().empty());
  }
}

// The child side of the argument tests below: started by them as a new process whose
// arguments are real argv memory, it reports what the layer made of them into files.
TEST(ProgramArguments, DISABLED_ChildSide) {
  const char* report = getenv("PLATFORM_TEST_REPORT");
  ASSERT_NE(report, nullptr);
  InitPlatform(realArgc, realArgv);
  std::string out = report;
  WriteFile(out + ".path", ProgramPath());
  // Must come before the wipe, which clears this copy too.
  WriteFile(out + ".tail", CommandTail());
  // The first "-p" is the test's own option, as neither framework flag before it contains those
  // characters. Wiping from two characters on keeps the option and clears all that follows.
  size_t option = CommandTail().find("-p");
  ASSERT_NE(option, std::string::npos);
  WipeCommandTailFrom(option + 2);
  WriteFile(out + ".wiped", CommandTail());
  std::optional<std::string> cmdline = ReadFile("/proc/self/cmdline");
  ASSERT_TRUE(cmdline.has_value());
  WriteFile(out + ".cmdline", *cmdline);
}

// Starts this test program as `argv0` with the child side's filter and `extra` arguments.
int RunChildSide(const std::string& program, const std::string& argv0,
                 const std::vector<std::string>& extra, const std::string& report) {
  std::vector<std::string> arguments = {argv0, "--gtest_also_run_disabled_tests",
                                        "--gtest_filter=ProgramArguments.DISABLED_ChildSide"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    setenv("PLATFORM_TEST_REPORT", report.c_str(), 1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, STDOUT_FILENO);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited
    // from the parent, and 127 fails the caller's check for 0.
    _exit(127);
  }
  // WIFEXITED is false for -1, so a failed waitpid counts as a failed child.
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}

std::string SelfPath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator, so the returned length sets the end of the string.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

TEST(ProgramArguments, TailIsJoinedAndThePassPhraseWipedFromTheProcessList) {
  TempDir dir;
  const std::string self = SelfPath();
  int status = RunChildSide(self, self, {"-p", "my", "secret  phrase"}, dir / "report");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  const std::string head =
      "--gtest_also_run_disabled_tests "
      "--gtest_filter=ProgramArguments.DISABLED_ChildSide -p";
  EXPECT_EQ(ReadFile(dir / "report.path"), self);
  EXPECT_EQ(ReadFile(dir / "report.tail"), head + " my secret  phrase");
  // The 18 blanks replace the blank after "-p", "my", another blank and "secret  phrase": 1 + 2 +
  // 1 + 14.
  EXPECT_EQ(ReadFile(dir / "report.wiped"), head + std::string(18, ' '));

  std::string cmdline = ReadFile(dir / "report.cmdline").value_or("");
  // In argument memory the wiped characters become NUL, not blanks, and each argument's own
  // terminator follows them.
  std::string expected =
      self + '\0' + head + '\0' + std::string(2, '\0') + '\0' + std::string(14, '\0') + '\0';
  // NUL separates the arguments in cmdline where head has blanks. The loop also covers the program
  // path, which must therefore hold no blank.
  for (char& c : expected) {
    if (c == ' ') c = '\0';
  }
  EXPECT_EQ(cmdline, expected);
  EXPECT_EQ(cmdline.find("secret"), std::string::npos);
  EXPECT_EQ(cmdline.find("phrase"), std::string::npos);
}

TEST(ProgramArguments, ProgramPathFromTheSearchPath) {
  TempDir dir;
  const std::string self = SelfPath();
  const std::string directory = self.substr(0, self.rfind('/'));
  const std::string name = self.substr(self.rfind('/') + 1);
  std::string path = "/nonexistent:" + directory;
  ScopedEnv env("PATH", path.c_str());
  // execv gets the full path, so PATH matters only to the child's own search. The child side
  // requires a "-p"; nothing follows it here, so nothing is wiped.
  int status = RunChildSide(self, name, {"-p"}, dir / "report");
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(dir / "report.path"), ExpandPath(self));
}

}  // namespace
}  // namespace platform
