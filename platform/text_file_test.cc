#include "platform/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/test_support.h"

namespace platform {
namespace {

using testing_support::FaultsCleared;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Reads `count` lines, and whether the end was reported before each.
std::vector<std::string> ReadLines(TextFile* file, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line;
    EXPECT_EQ(file->ReadLine(&line), kOk);
    lines.push_back(line);
  }
  return lines;
}

TEST(TextFileRead, BytesInLinesOut) {
  const std::string longLine(300, 'x');
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // then empty lines past the end
  };
  const Case cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"lone CR", "one\rtwo\r", {"one", "two"}},
      {"lone LF is a character", "one\ntwo\r\n", {"one\ntwo"}},
      {"LF CR", "one\n\rtwo", {"one\n", "two"}},
      {"CR CR LF", "one\r\r\ntwo", {"one", "", "two"}},
      {"0x1A mid-line ends the text", "one\r\ntw\x1Ao\r\nthree\r\n", {"one", "tw"}},
      {"0x1A right after a line end", "one\r\n\x1A\r\nmore", {"one"}},
      {"300-character line is cut to 255",
       longLine + "\r\nnext\r\n",
       {std::string(255, 'x'), "next"}},
      {"no final line break", "one\r\nlast", {"one", "last"}},
      {"empty file", "", {}},
      {"only a line end", "\r\n", {""}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir / "in.txt", c.bytes);
    TextFile file;
    ASSERT_EQ(file.OpenRead(dir / "in.txt"), kOk) << c.name;
    for (const std::string& expected : c.lines) {
      bool eof = true;
      ASSERT_EQ(file.AtEof(&eof), kOk) << c.name;
      EXPECT_FALSE(eof) << c.name << " before \"" << expected << "\"";
      std::string line;
      ASSERT_EQ(file.ReadLine(&line), kOk) << c.name;
      EXPECT_EQ(line, expected) << c.name;
    }
    bool eof = false;
    ASSERT_EQ(file.AtEof(&eof), kOk) << c.name;
    EXPECT_TRUE(eof) << c.name;
    EXPECT_EQ(ReadLines(&file, 2), (std::vector<std::string>{"", ""})) << c.name << " past the end";
    EXPECT_EQ(file.Close(), kOk) << c.name;
  }
}

// Lines and their line ends that straddle the 64 KiB buffer must read as if they did not.
TEST(TextFileRead, LinesAcrossBufferBoundaries) {
  const size_t kBuffer = 64 * 1024;
  struct Case {
    const char* name;
    size_t crAt;  // where the CR of the line under test stands
    std::string after;
    std::vector<std::string> lines;  // the lines after it
  };
  const Case cases[] = {
      {"CR last in buffer, LF first in next", kBuffer - 1, "\nnext", {"next"}},
      {"CR last in buffer, text next", kBuffer - 1, "next", {"next"}},
      {"CR last in buffer, LF then 0x1A", kBuffer - 1, "\n\x1Amore", {}},
      {"CR first in next buffer", kBuffer, "\nnext", {"next"}},
      {"CR first in next buffer, then 0x1A", kBuffer, "\x1A", {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Short lines up to the one under test, so that it ends where the case says.
    std::string bytes(c.crAt, 'a');
    size_t lastCr = 0;
    for (size_t i = 0; i < c.crAt; i += 100) bytes[lastCr = i] = '\r';
    bytes += '\r';
    bytes += c.after;
    WriteBytes(dir / "in.txt", bytes);
    TextFile file;
    ASSERT_EQ(file.OpenRead(dir / "in.txt"), kOk) << c.name;
    std::string line;
    for (size_t i = 0; i <= lastCr; i += 100) ASSERT_EQ(file.ReadLine(&line), kOk) << c.name;
    ASSERT_EQ(file.ReadLine(&line), kOk) << c.name;
    EXPECT_EQ(line, std::string(c.crAt - lastCr - 1, 'a')) << c.name;
    for (const std::string& expected : c.lines) {
      ASSERT_EQ(file.ReadLine(&line), kOk) << c.name;
      EXPECT_EQ(line, expected) << c.name;
    }
    bool eof = false;
    ASSERT_EQ(file.AtEof(&eof), kOk) << c.name;
    EXPECT_TRUE(eof) << c.name;
  }
}

TEST(TextFileWrite, LinesEndWithCrLfAndTextIsRaw) {
  TempDir dir;
  TextFile file;
  ASSERT_EQ(file.Create(dir / "out.txt"), kOk);
  EXPECT_EQ(file.path(), dir / "out.txt");
  EXPECT_EQ(file.WriteLine("one"), kOk);
  EXPECT_EQ(file.Write("two "), kOk);
  EXPECT_EQ(file.WriteLine(""), kOk);
  EXPECT_EQ(file.WriteLine(std::string(70000, 'z')), kOk);
  EXPECT_EQ(file.Close(), kOk);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "one\r\ntwo \r\n" + std::string(70000, 'z') + "\r\n");
}

TEST(TextFileWrite, ReplaceTruncatesInPlace) {
  TempDir dir;
  WriteBytes(dir / "out.txt", "old contents that are longer\r\n");
  TextFile file;
  ASSERT_EQ(file.Create(dir / "out.txt", CreateMode::kReplace), kOk);
  ASSERT_EQ(file.WriteLine("new"), kOk);
  ASSERT_EQ(file.Close(), kOk);
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "new\r\n");
}

TEST(TextFileWrite, PermissionsAreExactAndNotSubjectToUmask) {
  TempDir dir;
  mode_t old = umask(077);
  TextFile file;
  ASSERT_EQ(file.Create(dir / "out.txt", CreateMode::kReplace, 0644), kOk);
  ASSERT_EQ(file.Close(), kOk);
  umask(old);
  struct stat status;
  ASSERT_EQ(stat((dir / "out.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST(TextFileWrite, FreshPrivateReplacesALinkAndLeavesItsTarget) {
  TempDir dir;
  WriteBytes(dir / "target", "keep me");
  ASSERT_EQ(chmod((dir / "target").c_str(), 0644), 0);
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "MAIL.IN").c_str()), 0);
  TextFile file;
  ASSERT_EQ(file.Create(dir / "MAIL.IN", CreateMode::kFreshPrivate), kOk);
  ASSERT_EQ(file.WriteLine("secret"), kOk);
  ASSERT_EQ(file.Close(), kOk);

  EXPECT_EQ(ReadBytes(dir / "target"), "keep me");
  struct stat status;
  ASSERT_EQ(lstat((dir / "MAIL.IN").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadBytes(dir / "MAIL.IN"), "secret\r\n");
  ASSERT_EQ(stat((dir / "target").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST(TextFileWrite, CloseReportsTheFlushError) {
  // /dev/full takes nothing: the buffered line fails when it goes out.
  TextFile file;
  ASSERT_EQ(file.Create("/dev/full"), kOk);
  EXPECT_EQ(file.WriteLine("line"), kOk);
  EXPECT_EQ(file.Close(), kDiskWrite);
  EXPECT_FALSE(file.IsOpen());
}

TEST(TextFileWrite, InjectedWriteFaultFailsThatCallAlone) {
  FaultsCleared cleared;
  TempDir dir;
  TextFile file;
  ASSERT_EQ(file.Create(dir / "out.txt"), kOk);
  InjectFault(FaultOp::kWrite, 2, kDiskWrite);
  EXPECT_EQ(file.WriteLine("one"), kOk);
  EXPECT_EQ(file.WriteLine("two"), kDiskWrite);
  EXPECT_EQ(file.WriteLine("three"), kOk);
  EXPECT_EQ(file.Close(), kOk);
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "one\r\nthree\r\n");
}

TEST(TextFileOpen, Failures) {
  FaultsCleared cleared;
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  TextFile file;
  EXPECT_EQ(file.OpenRead(dir / "missing.txt"), kFileNotFound);
  EXPECT_EQ(file.OpenRead(dir / "nodir/missing.txt"), kPathNotFound);
  EXPECT_EQ(file.OpenRead(dir / "sub"), kAccessDenied);
  EXPECT_EQ(file.Create(dir / "nodir/new.txt"), kPathNotFound);
  EXPECT_FALSE(file.IsOpen());
  std::string line;
  EXPECT_EQ(file.ReadLine(&line), kFileNotOpen);
  EXPECT_EQ(file.WriteLine("x"), kFileNotOpen);
  EXPECT_EQ(file.Close(), kFileNotOpen);

  WriteBytes(dir / "there.txt", "x\r\n");
  InjectFault(FaultOp::kOpen, 1, kAccessDenied);
  EXPECT_EQ(file.OpenRead(dir / "there.txt"), kAccessDenied);
  EXPECT_EQ(file.OpenRead(dir / "there.txt"), kOk);
  EXPECT_EQ(file.WriteLine("x"), kFileNotOpenForOutput);
}

TEST(TextFileAppend, CutsAtFirstEndMarkInLast128Bytes) {
  const std::string head(200, 'h');
  const std::string kMark = "\x1A";
  struct Case {
    const char* name;
    std::string before;
    std::string after;  // the file once opened for appending and closed unwritten
  };
  const Case cases[] = {
      {"mark at the very end", "text\r\n\x1A", "text\r\n"},
      {"first mark in the window counts", head + "ab" + kMark + "cd" + kMark, head + "ab"},
      {"mark before the window stays", "a\x1A" + head, "a\x1A" + head},
      {"mark before and in the window", "a\x1A" + head + "\x1Az", "a\x1A" + head},
      {"no mark", "text\r\nlast", "text\r\nlast"},
      {"shorter than 128, mark at start", "\x1Ashort", ""},
      {"empty file", "", ""},
      {"mark exactly 128 from the end", "a" + std::string("\x1A") + std::string(127, 'b'), "a"},
      {"mark 129 from the end", "a" + std::string("\x1A") + std::string(128, 'b'),
       "a" + std::string("\x1A") + std::string(128, 'b')},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir / "TARMAIL.MSG", c.before);
    TextFile file;
    ASSERT_EQ(file.OpenAppend(dir / "TARMAIL.MSG"), kOk) << c.name;
    ASSERT_EQ(file.Close(), kOk) << c.name;
    EXPECT_EQ(ReadBytes(dir / "TARMAIL.MSG"), c.after) << c.name;

    ASSERT_EQ(file.OpenAppend(dir / "TARMAIL.MSG"), kOk) << c.name;
    ASSERT_EQ(file.WriteLine("added"), kOk) << c.name;
    ASSERT_EQ(file.Close(), kOk) << c.name;
    EXPECT_EQ(ReadBytes(dir / "TARMAIL.MSG"), c.after + "added\r\n") << c.name;
  }
}

TEST(TextFileAppend, MissingFileIsNotCreated) {
  TempDir dir;
  TextFile file;
  EXPECT_EQ(file.OpenAppend(dir / "TARMAIL.MSG"), kFileNotFound);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(access((dir / "TARMAIL.MSG").c_str(), F_OK), -1);
}

}  // namespace
}  // namespace platform
