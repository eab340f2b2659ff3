/*
 * Checks how configured file names become the paths of a run: placeholder filling, the two
 * searches for files and programs, the path rules underneath them, and the whole of ResolvePaths
 * for both programs. The lookups run against real files in a temporary tree, with the current
 * directory, PATH and DOS_DRIVES pointed into it. Those three belong to the whole process, so a
 * test creates a Sandbox before it changes them, and its destructor undoes the change. The
 * ResolvePaths tests cover runs in which everything is found; the searches and path rules are also
 * given names that must fail.
 */
#include "common/resolve_paths.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/run.h"
#include "common/settings.h"
#include "gtest/gtest.h"
#include "platform/dos_arguments.h"
#include "platform/file_ops.h"
#include "platform/init.h"
#include "platform/paths.h"
#include "tests/test_support.h"

namespace common {
namespace {

// A temporary directory that also restores the current directory, PATH and DOS_DRIVES, which
// these tests change.
class Sandbox {
 public:
  Sandbox() {
    oldCwd_ = std::filesystem::current_path();
    if (const char* path = getenv("PATH")) oldPath_ = path;
    // Cleared so that a drive mapping in the caller's environment cannot change a result; a test
    // that needs drives sets its own.
    unsetenv("DOS_DRIVES");
  }
  ~Sandbox() {
    // Runs before the members are destroyed, so the process has left the temporary tree by the
    // time dir_ goes.
    std::filesystem::current_path(oldCwd_);
    setenv("PATH", oldPath_.c_str(), 1);
    unsetenv("DOS_DRIVES");
  }
  const std::string& root() const { return dir_.path(); }
  std::string Path(std::string_view name) const { return dir_.Path(name); }
  // Creates the directory and any missing parents, and returns its full path.
  std::string Dir(std::string_view name) const {
    std::filesystem::create_directories(Path(name));
    return Path(name);
  }
  // Creates the parent directories too, so File("cwd/bin/tool") is enough to set up both levels.
  // The content defaults to one byte because the searches only ask whether a file exists.
  std::string File(std::string_view name, std::string_view bytes = "x") const {
    std::filesystem::path path = Path(name);
    std::filesystem::create_directories(path.parent_path());
    testsupport::WriteFile(path.string(), bytes);
    return path.string();
  }

 private:
  testsupport::TempDir dir_;
  std::filesystem::path oldCwd_;
  std::string oldPath_;
};

// One lookup and what it must give: whether the file is found, and the name it comes back as.
struct FindCase {
  const char* name;
  std::string file;
  bool found;
  // For a failed lookup this is the name as asked for, since Find hands it back unchanged.
  std::string expected;
};

// Takes the search as a function pointer, so FindFile and FindProgramFile share one form of table.
void ExpectFinds(bool (*find)(std::string_view, std::string*), const std::vector<FindCase>& cases) {
  for (const FindCase& c : cases) {
    // A value no case expects: a search that returned false without writing its result would leave
    // it there and fail the second check.
    std::string found = "stale";
    EXPECT_EQ(find(c.file, &found), c.found) << c.name;
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

TEST(ReplaceFirstTest, ReplacesOnlyTheFirstOccurrence) {
  struct Case {
    const char* name;
    std::string text, placeholder, value, expected;
  };
  // The value is not scanned again, so a "%a" inside it survives. An empty placeholder counts as
  // absent; a plain find would match it at position 0 and put the value in front. The cut to 255
  // applies even when nothing was replaced, as the last case shows.
  const std::vector<Case> cases = {
      {"first of two", "%i -o %o %i", "%i", "A.PGP", "A.PGP -o %o %i"},
      {"absent", "-o %o", "%i", "A.PGP", "-o %o"},
      {"empty value", " -u %u -o", "%u", "", " -u  -o"},
      {"at the end", "-o %o", "%o", "OUT", "-o OUT"},
      {"value holding the placeholder", "%u %a", "%u", "\"x%a\"", "\"x%a\" %a"},
      {"empty placeholder", "abc", "", "X", "abc"},
      {"cut to 255", "%i", "%i", std::string(300, 'v'), std::string(255, 'v')},
      {"long text kept to 255", std::string(300, 't'), "%i", "", std::string(255, 't')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceFirst(c.text, c.placeholder, c.value), c.expected) << c.name;
  }
}

// Whatever the path holds and however the template quotes its placeholder, the path reaches
// the child as exactly one argument.
TEST(FillPathPlaceholderTest, ThePathIsOneArgumentWhateverTheTemplate) {
  // Each path strains a different quoting rule: blanks and tabs split words, a quote must be
  // escaped, a backslash before a quote must be doubled, and a backslash at the end would escape a
  // closing quote. "<" and ">" force quotes as well.
  const std::vector<std::string> paths = {"/tmp/MAIL.PGP",
                                          "/home/u/my work/MAIL.PGP",
                                          "C:\\MY WORK\\MAIL.TXT",
                                          "/a \"quoted\" b/x",
                                          "/odd\\\"dir/x",
                                          "/tab\there/x",
                                          "/ends in\\",
                                          "/a<b>c/x",
                                          "/plain\\dir\\"};
  struct Template {
    const char* name;
    std::string text;
    std::vector<std::string> before, after;  // the other words
  };
  // The template decides which branch fills the path. With "/ends in\", the quoted template needs
  // the last backslash doubled because a quote follows, while "in=%i.bak" needs it single because
  // ".bak" follows. In the last template the quote after one backslash is literal, so the
  // placeholder stands outside quotes and the path brings its own.
  const std::vector<Template> templates = {
      {"bare", "%i -o %o", {}, {"-o", "%o"}},
      {"quoted", "\"%i\" -o %o", {}, {"-o", "%o"}},
      {"quoted with more", "-x \"in=%i.bak\" -o", {"-x"}, {"-o"}},
      {"glued", "-o%i -v", {}, {"-v"}},
      {"after an escaped quote", "a\\\" %i b", {"a\""}, {"b"}},
  };
  for (const Template& t : templates) {
    for (const std::string& path : paths) {
      const std::string filled = FillPathPlaceholder(t.text, "%i", path);
      // Splitting the filled line again tests the meaning and not the spelling: any quoting passes
      // if it yields the same words.
      std::vector<std::string> words = platform::SplitDosArguments(filled);
      std::vector<std::string> expected = t.before;
      std::string word = path;
      // The path shares its word with the text around it here and in the glued template, so the
      // expected word includes that text. The std::string makes this a comparison of contents, not
      // of pointers.
      if (t.name == std::string("quoted with more")) word = "in=" + path + ".bak";
      if (t.name == std::string("glued")) word = "-o" + path;
      expected.push_back(word);
      expected.insert(expected.end(), t.after.begin(), t.after.end());
      EXPECT_EQ(words, expected) << t.name << ": " << path << " -> " << filled;
    }
  }
  // A path that needs nothing stays as it is, so the usual command lines read as before.
  EXPECT_EQ(FillPathPlaceholder(" %i -o %o", "%i", "C:\\WORK\\MAIL.IN"),
            " C:\\WORK\\MAIL.IN -o %o");
  // The blank makes the quotes necessary here; the path in the check before has none of the
  // characters that call for them.
  EXPECT_EQ(FillPathPlaceholder(" %i -o", "%i", "/my work/MAIL.IN"), " \"/my work/MAIL.IN\" -o");
  EXPECT_EQ(CommandLineWord("/usr/bin/pgp"), "/usr/bin/pgp");
  EXPECT_EQ(CommandLineWord("/pgp dir/pgp"), "\"/pgp dir/pgp\"");
}

// A data file (HOSTS.DB) is looked for as the name says, from the current directory, first.
TEST(FindFileTest, SearchesCurrentDirectoryThenPath) {
  // BOTH.TXT lies in the current directory and on PATH, and ONPATH.TXT in two entries of PATH, so
  // a wrong order would return a different path.
  Sandbox box;
  box.File("cwd/HERE.EXE");
  box.File("cwd/BOTH.TXT");
  box.File("one/BOTH.TXT");
  box.File("two/ONPATH.TXT");
  box.File("two/pgp");
  box.File("three/ONPATH.TXT");
  box.Dir("two/ADIR");
  std::filesystem::current_path(box.Path("cwd"));
  // Empty entries and a missing directory are passed over; an entry's own slash is kept.
  std::string path = ":" + box.Path("missing") + "::" + box.Path("one") + ":" + box.Path("two") +
                     "/:" + box.Path("three");
  setenv("PATH", path.c_str(), 1);

  // A hit keeps the spelling asked for, as "here.exe" shows although the file is HERE.EXE.
  // "PGP.EXE" matches no file, so the whole search runs a second time with the platform's fallback
  // name and returns "pgp".
  ExpectFinds(FindFile, {
                            {"current directory", "HERE.EXE", true, "HERE.EXE"},
                            {"current directory, other case", "here.exe", true, "here.exe"},
                            {"current directory before PATH", "BOTH.TXT", true, "BOTH.TXT"},
                            {"PATH in order, past empty entries", "ONPATH.TXT", true,
                             box.Path("two") + "/ONPATH.TXT"},
                            {"PGP.EXE finds pgp", "PGP.EXE", true, box.Path("two") + "/pgp"},
                            {"a directory is no file", "ADIR", false, "ADIR"},
                            {"not found", "NOWHERE.EXE", false, "NOWHERE.EXE"},
                            {"empty name", "", false, ""},
                        });
}

// A program is never taken from the current directory, where anyone who can write there could
// plant a "pgp" that would get the pass phrase; a name with a directory part is taken as it
// stands, and nowhere else.
TEST(FindProgramFileTest, NeverSearchesTheCurrentDirectory) {
  // Every name that must not be found does exist somewhere a looser search would look: HERE.EXE in
  // the current directory, and bin/other below an entry of PATH.
  Sandbox box;
  box.File("cwd/pgp");
  box.File("cwd/HERE.EXE");
  box.File("cwd/bin/tool");
  box.File("cwd/sub/pgp");
  box.File("onpath/pgp");
  box.File("onpath/bin/other");
  std::filesystem::current_path(box.Path("cwd"));
  // Relative entries name the current directory too.
  std::string path = ".:sub::" + box.Path("onpath");
  // Of the four entries only the last is absolute. Accepting "." or "sub" would find cwd/pgp or
  // cwd/sub/pgp first.
  setenv("PATH", path.c_str(), 1);

  ExpectFinds(
      FindProgramFile,
      {
          {"a bare name: PATH's absolute entries only", "PGP.EXE", true,
           box.Path("onpath") + "/pgp"},
          {"a bare name only in the current directory", "HERE.EXE", false, "HERE.EXE"},
          {"a relative path as it stands", "bin/tool", true, "bin/tool"},
          {"an absolute path as it stands", box.Path("cwd/sub/pgp"), true, box.Path("cwd/sub/pgp")},
          {"a path with a directory part is not searched", "bin/other", false, "bin/other"},
      });
}

TEST(FindProgramFileTest, TriesTheProgramsOwnDirectoryBeforePath) {
  Sandbox box;
  // TOOL.COM is in both places, so the path returned tells which was searched first; the viewer is
  // only in the program's own directory.
  box.File("own/TOOL.COM");
  box.File("own/viewer");
  box.File("onpath/TOOL.COM");
  box.Dir("cwd");
  std::filesystem::current_path(box.Path("cwd"));
  setenv("PATH", box.Path("onpath").c_str(), 1);
  // The program's own path is what it was started as; argv must outlive the run.
  static std::string program;
  // No file of this name is created: the search uses only the directory part of the program's
  // path.
  program = box.Path("own/kelvo");
  static char* argv[] = {program.data(), nullptr};
  platform::InitPlatform(1, argv);

  std::string found;
  EXPECT_TRUE(FindProgramFile("TOOL.COM", &found));
  EXPECT_EQ(found, box.Path("own/TOOL.COM"));
  // The fallback name goes through the same steps as the first, so it too is found in the
  // program's own directory.
  EXPECT_TRUE(FindProgramFile("VIEWER.COM", &found));
  EXPECT_EQ(found, box.Path("own/viewer"));
}

TEST(PathRulesTest, ExpandPathInBothForms) {
  Sandbox box;
  box.Dir("c/sub");
  // Drive C is the tree's "c", which makes the current directory C:\SUB for the relative cases.
  // The directory given for D is never created, yet "d:\x" must still expand.
  setenv("DOS_DRIVES", ("C=" + box.Path("c") + ";D=" + box.Path("d")).c_str(), 1);
  std::filesystem::current_path(box.Path("c/sub"));
  struct Case {
    const char* name;
    std::string path, expected;
  };
  const std::vector<Case> cases = {
      {"DOS form upper-cased", "c:\\tarno\\host", "C:\\TARNO\\HOST"},
      {"dots resolved", "C:\\A\\.\\B\\..\\C", "C:\\A\\C"},
      {"relative on the current drive", "x\\pgp.exe", "C:\\SUB\\X\\PGP.EXE"},
      {"drive-relative", "C:x\\y", "C:\\SUB\\X\\Y"},
      {"another drive", "d:\\x", "D:\\X"},
      {"host path keeps case", box.Path("c/Sub/../Mixed/./F.txt"), box.Path("c/Mixed/F.txt")},
      {"relative host path", "dir/File", box.Path("c/sub/dir/File")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::ExpandPath(c.path), c.expected) << c.name;
  }
}

// The separator follows the form of the path and is not doubled. Empty stays empty, which lets
// FindHostFile try the bare name HOSTS.DB when no Tarno directory is set. A path of 79 characters
// is returned without a separator.
TEST(PathRulesTest, AddBackslashInBothForms) {
  struct Case {
    const char* name;
    std::string path, expected;
  };
  const std::vector<Case> cases = {
      {"DOS form", "C:\\TARNO", "C:\\TARNO\\"},
      {"DOS form ending with one", "C:\\TARNO\\", "C:\\TARNO\\"},
      {"drive root", "C:", "C:\\"},
      {"host form", "/srv/tarno", "/srv/tarno/"},
      {"host form ending with one", "/srv/tarno/", "/srv/tarno/"},
      {"relative host form", "tarno", "tarno/"},
      {"empty", "", ""},
      {"79 characters", "C:\\" + std::string(76, 'T'), "C:\\" + std::string(76, 'T')},
  };
  for (const Case& c : cases) EXPECT_EQ(AddBackslash(c.path), c.expected) << c.name;
}

TEST(PathRulesTest, IsValidDirectoryLeavesTheCurrentDirectory) {
  Sandbox box;
  box.Dir("c/work");
  box.File("c/AFILE");
  setenv("DOS_DRIVES", ("C=" + box.Path("c")).c_str(), 1);
  std::filesystem::current_path(box.Path("c"));
  struct Case {
    const char* name;
    std::string path;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"host directory", box.Path("c/work"), true},
      {"DOS directory, other case", "C:\\WORK", true},
      {"drive root", "C:\\", true},
      {"relative", "work", true},
      {"a file", "C:\\AFILE", false},
      {"a missing directory", "C:\\NONE", false},
      {"a drive that is not there", "Q:\\WORK", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsValidDirectory(c.path), c.valid) << c.name;
    // Checked after each case, failures included: a check that moved the process would also change
    // what the relative case "work" means.
    EXPECT_EQ(std::filesystem::current_path(), box.Path("c")) << c.name;
  }
}

// The parts of a run that succeed: everything found, nothing shown.
class ResolvePathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The key ring has to lie beside pgp, because ResolvePaths builds its path from the directory
    // where PGP was found.
    box_.File("bin/pgp");
    box_.File("bin/PUBRING.PGP", "ring");
    box_.File("bin/list");
    // ResolvePaths only looks for this file and does not read it.
    box_.File("tarno/HOSTS.DB", std::string(768, '\0'));
    box_.Dir("work");
    // An empty current directory, so that no HOSTS.DB is found there unless a test adds one.
    box_.Dir("cwd");
    std::filesystem::current_path(box_.Path("cwd"));
    setenv("PATH", box_.Path("bin").c_str(), 1);
  }
  Sandbox box_;
  // Must stay above the two runs, which are constructed with it; members are initialised in the
  // order they are declared.
  Env env_;
  common::Run kelvo_{Program::kKelvo, env_};
  common::Run dravo_{Program::kDravo, env_};
};

TEST_F(ResolvePathsTest, KelvoFillsEveryPathAndTemplate) {
  // With or without the trailing slash, the directory must give the same HOSTS.DB path.
  for (const char* tarno : {"tarno", "tarno/"}) {
    KelvoSettings settings;
    settings.tarnoDirectory = box_.Path(tarno);
    settings.workDirectory = box_.Path("work");
    // The user is put in as it stands, unlike the paths, so the quotes that keep the two words
    // together have to be part of the setting.
    settings.pgpUser = "\"Jane Roe\"";
    settings.signTemplate = " %i %i \"%a\" -u %u -o %o";
    ResolvePaths(kelvo_, &settings);

    std::string bin = box_.Path("bin") + "/";
    std::string work = box_.Path("work") + "/";
    EXPECT_EQ(settings.pgpProgram, bin + "pgp") << tarno;
    EXPECT_EQ(settings.pgpDirectory, bin) << tarno;
    EXPECT_EQ(settings.keyRingPath, bin + "PUBRING.PGP") << tarno;
    uint32_t stamp = 0;
    // Asserted, because the comparisons below mean nothing if the time stamp cannot be read.
    ASSERT_EQ(platform::FileTimeStamp(settings.keyRingPath, &stamp), 0);
    EXPECT_EQ(settings.keyRingTime, stamp) << tarno;
    EXPECT_NE(settings.keyRingTime, 0u) << tarno;
    EXPECT_EQ(settings.hostFilePath, box_.Path("tarno") + "/HOSTS.DB") << tarno;
    EXPECT_EQ(settings.workDirectory, work) << tarno;
    EXPECT_EQ(settings.bodyFilePath, work + "MAIL.IN") << tarno;
    EXPECT_EQ(settings.pgpOutputPath, work + "MAIL.PGP") << tarno;
    // Only the first "%i" is filled; "%a" waits for the key.
    EXPECT_EQ(settings.signTemplate,
              " " + work + "MAIL.IN %i \"%a\" -u \"Jane Roe\" -o " + work + "MAIL.PGP")
        << tarno;
    EXPECT_EQ(settings.encryptTemplate, " " + work + "MAIL.IN \"%a\" -u \"Jane Roe\" -o " + work +
                                            "MAIL.PGP -eat +clearsig=off")
        << tarno;
    EXPECT_EQ(settings.signEncryptTemplate, " " + work + "MAIL.IN \"%a\" -u \"Jane Roe\" -o " +
                                                work + "MAIL.PGP -seat +clearsig=off")
        << tarno;
  }
}

TEST_F(ResolvePathsTest, HostsDbFromTheCurrentDirectoryOrPathAndDosForms) {
  // Without TARNO, HOSTS.DB in the current directory is taken by its bare name.
  box_.File("cwd/HOSTS.DB");
  // An empty user leaves two blanks after "-u" in the expected template below.
  KelvoSettings bare;
  bare.workDirectory = box_.Path("work");
  ResolvePaths(kelvo_, &bare);
  EXPECT_EQ(bare.hostFilePath, "HOSTS.DB");
  EXPECT_EQ(bare.signTemplate, " " + box_.Path("work") + "/MAIL.IN \"%a\" -u  -o " +
                                   box_.Path("work") + "/MAIL.PGP -sat +clearsig=on");

  // Found on PATH: the expanded path.
  std::filesystem::remove(box_.Path("cwd/HOSTS.DB"));
  // tarno/HOSTS.DB also exists but is not considered, since this run names no Tarno directory.
  box_.File("bin/HOSTS.DB");
  DravoSettings onPath;
  onPath.appendMode = true;
  onPath.workDirectory = box_.Path("work");
  ResolvePaths(dravo_, &onPath);
  EXPECT_EQ(onPath.hostFilePath, box_.Path("bin") + "/HOSTS.DB");

  // DOS forms: Tarno's directory as written, the work files with backslashes.
  setenv("DOS_DRIVES", ("C=" + box_.root()).c_str(), 1);
  DravoSettings dos;
  dos.appendMode = true;
  // The spelling differs from the directory on disk and must come back as "Tarno"; a path that
  // went through ExpandPath would be upper-cased.
  dos.tarnoDirectory = "C:\\Tarno";
  dos.workDirectory = "C:\\WORK";
  ResolvePaths(dravo_, &dos);
  EXPECT_EQ(dos.hostFilePath, "C:\\Tarno\\HOSTS.DB");
  EXPECT_EQ(dos.workDirectory, "C:\\WORK\\");
  EXPECT_EQ(dos.encryptedFilePath, "C:\\WORK\\MAIL.PGP");
  EXPECT_EQ(dos.decryptedFilePath, "C:\\WORK\\MAIL.TXT");
  EXPECT_EQ(dos.decodeTemplate, "C:\\WORK\\MAIL.PGP -o C:\\WORK\\MAIL.TXT");
}

TEST_F(ResolvePathsTest, DravoFindsItsViewerOnlyWhenShowing) {
  DravoSettings show;
  show.tarnoDirectory = box_.Path("tarno");
  show.workDirectory = box_.Path("work");
  show.viewerProgram = "LIST.COM";
  // The placeholders are filled by name, so "%o" may come first; the second "%i" stays.
  show.decodeTemplate = "%o %i %i";
  ResolvePaths(dravo_, &show);
  EXPECT_EQ(show.pgpProgram, box_.Path("bin") + "/pgp");
  EXPECT_EQ(show.pgpDirectory, box_.Path("bin") + "/");
  EXPECT_EQ(show.viewerProgram, box_.Path("bin") + "/list");
  std::string work = box_.Path("work") + "/";
  EXPECT_EQ(show.decodeTemplate, work + "MAIL.TXT " + work + "MAIL.PGP %i");

  DravoSettings append;
  append.appendMode = true;
  append.tarnoDirectory = box_.Path("tarno");
  append.workDirectory = box_.Path("work");
  // This name exists nowhere, so looking it up would end the run; append mode must skip the search
  // and leave the name alone.
  append.viewerProgram = "NOWHERE.COM";
  ResolvePaths(dravo_, &append);
  EXPECT_EQ(append.viewerProgram, "NOWHERE.COM");
}

}  // namespace
}  // namespace common
