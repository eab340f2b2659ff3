#include "platform/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "platform/binary_file.h"
#include "platform/dos_error.h"
#include "platform/fault.h"
#include "platform/test_support.h"

namespace platform {
namespace {

using testing_support::FaultsCleared;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The two line readers: ReadLine copies each line, ReadLineView shows it in the buffer where
// it can. Every reading case runs with both, so that they agree byte for byte.
enum class Reader { kCopy, kView };
constexpr Reader kReaders[] = {Reader::kCopy, Reader::kView};

const char* ReaderName(Reader reader) {
  return reader == Reader::kCopy ? "ReadLine" : "ReadLineView";
}

int ReadWith(Reader reader, TextFile* file, std::string* line) {
  if (reader == Reader::kCopy) return file->ReadLine(line);
  std::string_view view;
  int result = file->ReadLineView(&view);
  line->assign(view);
  return result;
}

std::vector<std::string> ReadLines(Reader reader, TextFile* file, int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    std::string line;
    EXPECT_EQ(ReadWith(reader, file, &line), kOk) << ReaderName(reader);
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
      {"0x1A between CR and LF", "one\r\x1A\ntwo\r\n", {"one"}},
      {"0x1A first", "\x1Aone\r\n", {}},
      {"300-character line is cut to 255",
       longLine + "\r\nnext\r\n",
       {std::string(255, 'x'), "next"}},
      {"300-character last line without a line break",
       "one\r" + longLine,
       {"one", std::string(255, 'x')}},
      {"300-character line up to 0x1A", longLine + "\x1A", {std::string(255, 'x')}},
      {"no final line break", "one\r\nlast", {"one", "last"}},
      {"empty file", "", {}},
      {"only a line end", "\r\n", {""}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "in.txt", c.bytes);
    for (Reader reader : kReaders) {
      const std::string name = std::string(c.name) + ", " + ReaderName(reader);
      TextFile file;
      ASSERT_EQ(file.OpenRead(dir / "in.txt"), kOk) << name;
      for (const std::string& expected : c.lines) {
        bool eof = true;
        ASSERT_EQ(file.AtEof(&eof), kOk) << name;
        EXPECT_FALSE(eof) << name << " before \"" << expected << "\"";
        std::string line;
        ASSERT_EQ(ReadWith(reader, &file, &line), kOk) << name;
        EXPECT_EQ(line, expected) << name;
      }
      bool eof = false;
      ASSERT_EQ(file.AtEof(&eof), kOk) << name;
      EXPECT_TRUE(eof) << name;
      EXPECT_EQ(ReadLines(reader, &file, 2), (std::vector<std::string>{"", ""}))
          << name << " past the end";
      EXPECT_EQ(file.Close(), kOk) << name;
    }
  }
}

// Lines and their line ends that straddle the 64 KiB buffer must read as if they did not.
TEST(TextFileRead, LinesAcrossBufferBoundaries) {
  const size_t kBuffer = 64 * 1024;
  struct Case {
    const char* name;
    size_t lineAt;                   // where the line under test begins, after short lines
    size_t length;                   // its characters
    std::string end;                 // what ends it
    std::string after;               // the bytes after that
    std::vector<std::string> lines;  // the lines after it
  };
  const Case cases[] = {
      {"CR last in buffer, LF first in next", kBuffer - 36, 35, "\r", "\nnext", {"next"}},
      {"CR last in buffer, text next", kBuffer - 36, 35, "\r", "next", {"next"}},
      {"CR last in buffer, LF then 0x1A", kBuffer - 36, 35, "\r", "\n\x1Amore", {}},
      {"CR last in buffer and in the file", kBuffer - 36, 35, "\r", "", {}},
      {"CR first in next buffer", kBuffer - 36, 36, "\r", "\nnext", {"next"}},
      {"CR first in next buffer, then 0x1A", kBuffer - 36, 36, "\r", "\x1A", {}},
      {"line across the boundary", kBuffer - 36, 100, "\r", "\nnext", {"next"}},
      {"line starts the next buffer", kBuffer, 10, "\r", "\nnext", {"next"}},
      {"long line cut before the boundary", kBuffer - 336, 400, "\r", "\nnext", {"next"}},
      {"long line cut after the boundary", kBuffer - 36, 300, "\r", "\nnext", {"next"}},
      {"long line over a whole buffer", kBuffer - 36, 70000, "\r", "\nnext", {"next"}},
      {"0x1A in the next buffer ends the line", kBuffer - 36, 100, "\x1A", "more\r\n", {}},
      {"the file ends in the next buffer", kBuffer - 36, 100, "", "", {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Short lines up to the one under test, so that it begins where the case says.
    std::string bytes(c.lineAt, 'a');
    for (size_t i = 99; i < c.lineAt; i += 100) bytes[i] = '\r';
    bytes[c.lineAt - 1] = '\r';
    const size_t shortLines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\r'));
    bytes += std::string(c.length, 'b') + c.end + c.after;
    WriteFile(dir / "in.txt", bytes);
    for (Reader reader : kReaders) {
      const std::string name = std::string(c.name) + ", " + ReaderName(reader);
      TextFile file;
      ASSERT_EQ(file.OpenRead(dir / "in.txt"), kOk) << name;
      std::string line;
      for (size_t i = 0; i < shortLines; ++i) {
        ASSERT_EQ(ReadWith(reader, &file, &line), kOk) << name;
        ASSERT_EQ(line, std::string(line.size(), 'a')) << name;
      }
      ASSERT_EQ(ReadWith(reader, &file, &line), kOk) << name;
      EXPECT_EQ(line, std::string(std::min<size_t>(c.length, 255), 'b')) << name;
      for (const std::string& expected : c.lines) {
        ASSERT_EQ(ReadWith(reader, &file, &line), kOk) << name;
        EXPECT_EQ(line, expected) << name;
      }
      bool eof = false;
      ASSERT_EQ(file.AtEof(&eof), kOk) << name;
      EXPECT_TRUE(eof) << name;
      EXPECT_EQ(ReadLines(reader, &file, 1), std::vector<std::string>{""}) << name;
    }
  }
}

// An injected read fault counts and fails a ReadLineView as it does a ReadLine.
TEST(TextFileRead, InjectedReadFaultCountsBothReaders) {
  FaultsCleared cleared;
  TempDir dir;
  WriteFile(dir / "in.txt", "one\r\ntwo\r\nthree\r\nfour\r\n");
  TextFile file;
  ASSERT_EQ(file.OpenRead(dir / "in.txt"), kOk);
  InjectFault(FaultOp::kRead, 2, kDiskRead);
  InjectFault(FaultOp::kRead, 3, kDiskRead);
  std::string line = "stale";
  std::string_view view = "stale";
  EXPECT_EQ(file.ReadLineView(&view), kOk);
  EXPECT_EQ(view, "one");
  EXPECT_EQ(file.ReadLine(&line), kDiskRead);
  EXPECT_EQ(line, "");
  EXPECT_EQ(file.ReadLineView(&view), kDiskRead);
  EXPECT_EQ(view, "");
  // A failed read takes nothing from the file.
  EXPECT_EQ(file.ReadLineView(&view), kOk);
  EXPECT_EQ(view, "two");
  EXPECT_EQ(file.ReadLine(&line), kOk);
  EXPECT_EQ(line, "three");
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
  EXPECT_EQ(ReadFile(dir / "out.txt"), "one\r\ntwo \r\n" + std::string(70000, 'z') + "\r\n");
}

TEST(TextFileWrite, ReplaceTruncatesInPlace) {
  TempDir dir;
  WriteFile(dir / "out.txt", "old contents that are longer\r\n");
  TextFile file;
  ASSERT_EQ(file.Create(dir / "out.txt", CreateMode::kReplace), kOk);
  ASSERT_EQ(file.WriteLine("new"), kOk);
  ASSERT_EQ(file.Close(), kOk);
  EXPECT_EQ(ReadFile(dir / "out.txt"), "new\r\n");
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
  WriteFile(dir / "target", "keep me");
  ASSERT_EQ(chmod((dir / "target").c_str(), 0644), 0);
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "MAIL.IN").c_str()), 0);
  TextFile file;
  ASSERT_EQ(file.Create(dir / "MAIL.IN", CreateMode::kFreshPrivate), kOk);
  ASSERT_EQ(file.WriteLine("secret"), kOk);
  ASSERT_EQ(file.Close(), kOk);

  EXPECT_EQ(ReadFile(dir / "target"), "keep me");
  struct stat status;
  ASSERT_EQ(lstat((dir / "MAIL.IN").c_str(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFile(dir / "MAIL.IN"), "secret\r\n");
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
  EXPECT_EQ(ReadFile(dir / "out.txt"), "one\r\nthree\r\n");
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
  std::string_view view;
  bool eof = false;
  EXPECT_EQ(file.ReadLine(&line), kFileNotOpen);
  EXPECT_EQ(file.ReadLineView(&view), kFileNotOpen);
  EXPECT_EQ(file.AtEof(&eof), kFileNotOpen);
  EXPECT_TRUE(eof);
  EXPECT_EQ(file.WriteLine("x"), kFileNotOpen);
  EXPECT_EQ(file.Close(), kFileNotOpen);

  WriteFile(dir / "there.txt", "x\r\ny\r\n");
  InjectFault(FaultOp::kOpen, 1, kAccessDenied);
  EXPECT_EQ(file.OpenRead(dir / "there.txt"), kAccessDenied);
  EXPECT_EQ(file.OpenRead(dir / "there.txt"), kOk);
  EXPECT_EQ(file.WriteLine("x"), kFileNotOpenForOutput);
  // Half read, then made anew for writing: nothing of the text it held can be read.
  EXPECT_EQ(file.ReadLineView(&view), kOk);
  ASSERT_EQ(file.Create(dir / "new.txt"), kOk);
  EXPECT_EQ(file.ReadLine(&line), kFileNotOpenForInput);
  EXPECT_EQ(file.ReadLineView(&view), kFileNotOpenForInput);
}

// What may be read as a work file that the program or its child made: nothing that another
// user put there, nor a link or a FIFO that stands under the name. Run as root, the foreign
// file is made with chown; elsewhere that case is left out.
TEST(FileOpen, OnlyTheUsersOwnRegularFileIsReadAsAWorkFile) {
  FaultsCleared cleared;
  TempDir dir;
  WriteFile(dir / "own.txt", "mine\r\n");
  WriteFile(dir / "theirs.txt", "theirs\r\n");
  const bool foreign = chown((dir / "theirs.txt").c_str(), 65534, 65534) == 0;
  ASSERT_EQ(symlink((dir / "own.txt").c_str(), (dir / "link.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "fifo.txt").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
  struct Case {
    const char* name;
    bool needsForeign;
    int any;  // OpenRead with ReadCheck::kAnyFile (for the FIFO: not tried, it would wait)
    int own;  // with ReadCheck::kOwnRegularFile
  };
  const Case cases[] = {
      {"own.txt", false, kOk, kOk},
      {"theirs.txt", true, kOk, kAccessDenied},
      {"link.txt", false, kOk, kAccessDenied},
      {"fifo.txt", false, -1, kAccessDenied},
      {"sub", false, kAccessDenied, kAccessDenied},
      {"missing.txt", false, kFileNotFound, kFileNotFound},
  };
  for (const Case& c : cases) {
    if (c.needsForeign && !foreign) continue;
    const std::string path = dir / c.name;
    TextFile text;
    BinaryFile binary;
    if (c.any >= 0) {
      EXPECT_EQ(text.OpenRead(path), c.any) << c.name;
      EXPECT_EQ(binary.OpenRead(path), c.any) << c.name;
    }
    EXPECT_EQ(text.OpenRead(path, ReadCheck::kOwnRegularFile), c.own) << c.name;
    EXPECT_EQ(text.IsOpen(), c.own == kOk) << c.name;
    EXPECT_EQ(binary.OpenRead(path, ReadCheck::kOwnRegularFile), c.own) << c.name;
    EXPECT_EQ(binary.IsOpen(), c.own == kOk) << c.name;
    if (c.own != kOk) continue;
    // Opened for reading in the ordinary way, not left non-blocking.
    std::string line;
    EXPECT_EQ(text.ReadLine(&line), kOk) << c.name;
    EXPECT_EQ(line, "mine") << c.name;
    char bytes[4];
    size_t got = 0;
    EXPECT_EQ(binary.Read(bytes, sizeof bytes, &got), kOk) << c.name;
    EXPECT_EQ(std::string(bytes, got), "mine") << c.name;
  }
  // The link is refused, not removed, and its target is as it was.
  EXPECT_EQ(ReadFile(dir / "link.txt"), "mine\r\n");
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
    WriteFile(dir / "TARMAIL.MSG", c.before);
    TextFile file;
    ASSERT_EQ(file.OpenAppend(dir / "TARMAIL.MSG"), kOk) << c.name;
    ASSERT_EQ(file.Close(), kOk) << c.name;
    EXPECT_EQ(ReadFile(dir / "TARMAIL.MSG"), c.after) << c.name;

    ASSERT_EQ(file.OpenAppend(dir / "TARMAIL.MSG"), kOk) << c.name;
    ASSERT_EQ(file.WriteLine("added"), kOk) << c.name;
    ASSERT_EQ(file.Close(), kOk) << c.name;
    EXPECT_EQ(ReadFile(dir / "TARMAIL.MSG"), c.after + "added\r\n") << c.name;
  }
}

// A skip to the next line with a wanted first byte finds the line that reading every line
// would, whatever lies between: lines beginning or ending at buffer ends, CR LF split across
// them, long lines cut at 255 or kept, LF inside lines or ending them, wanted bytes inside
// lines, 0x1A, and reads of single lines in between (as a scan that looks at a few lines
// does), and after a rewind. Random files, each compared with the lines that ReadLineView
// gives, under each set of rules.
TEST(TextFileRead, SkipToLineStartingWithFindsWhatReadingEveryLineFinds) {
  const std::string firsts = "#\xCC";
  const std::string pieces[] = {"#x",   "\xCC" "EOM", "plain", "a#b",  "\n#", "\xCC",
                                "##P", "",          "\n",   "text\xCC"};
  const std::string ends[] = {"\r\n", "\r", "\r\n", "\r\n\n"};
  std::mt19937 random(20);
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    while (bytes.size() < 200 * 1024) {
      const unsigned pick = random() % 100;
      if (pick < 3) {
        bytes += std::string(300 + random() % 70000, 'L');  // a long line
      } else if (pick < 6) {
        // A line end or a wanted byte right at a buffer end.
        const size_t boundary = (bytes.size() / 65536 + 1) * 65536;
        if (boundary > bytes.size() + 2) bytes += std::string(boundary - bytes.size() - 1, 'p');
        bytes += random() % 2 ? "\r" : "\r\n";
        bytes += random() % 2 ? "#" : "\xCC";
      } else {
        bytes += pieces[random() % std::size(pieces)];
      }
      bytes += ends[random() % std::size(ends)];
    }
    // The rules by round: DOS, LF ends a line, the rules for Tarno's files (0x1A bytes among
    // the lines, most of them text), DOS, LF ends a line and long lines come in pieces.
    const TextFile::LineRules kRules[] = {
        {},
        {.lineFeedEnds = true},
        {.lineFeedEnds = true, .keepLongLines = true, .strayEofIsText = true},
        {},
        {.lineFeedEnds = true, .splitLongLines = true},
    };
    const TextFile::LineRules rules = kRules[round % 5];
    if (rules.strayEofIsText) {
      for (int i = 0; i < 20; ++i) bytes.insert(random() % bytes.size(), "\x1A");
      if (round % 2) bytes += "\x1A\r\n\x1A";
    } else if (round % 4 == 3) {
      bytes.insert(random() % bytes.size(), "\x1A");
    }
    TempDir dir;
    WriteFile(dir / "in.txt", bytes);

    std::vector<std::string> all;
    TextFile reference;
    reference.SetLineRules(rules);
    ASSERT_EQ(reference.OpenRead(dir / "in.txt"), kOk);
    for (bool eof = false; reference.AtEof(&eof) == kOk && !eof;) {
      std::string_view line;
      ASSERT_EQ(reference.ReadLineView(&line), kOk);
      all.emplace_back(line);
    }

    TextFile file;
    file.SetLineRules(rules);
    ASSERT_EQ(file.OpenRead(dir / "in.txt"), kOk);
    size_t next = 0;  // the index in `all` of the line the file reads next
    for (int step = 0;; ++step) {
      const std::string where = "round " + std::to_string(round) + " step " + std::to_string(step);
      std::string_view line;
      if (step == 20) {
        // Rewind reads the file again from its start.
        ASSERT_EQ(file.Rewind(), kOk) << where;
        next = 0;
      }
      if (random() % 3 == 0 && next < all.size()) {
        ASSERT_EQ(file.ReadLineView(&line), kOk) << where;
        ASSERT_EQ(line, all[next]) << where;
        ++next;
        continue;
      }
      while (next < all.size() &&
             (all[next].empty() || firsts.find(all[next][0]) == std::string::npos)) {
        ++next;
      }
      bool found = false;
      ASSERT_EQ(file.SkipToLineStartingWith(firsts, &line, &found), kOk) << where;
      ASSERT_EQ(found, next < all.size()) << where;
      if (!found) {
        EXPECT_EQ(line, "") << where;
        break;
      }
      ASSERT_EQ(line, all[next]) << where;
      ++next;
    }
    bool eof = false;
    EXPECT_EQ(file.AtEof(&eof), kOk);
    EXPECT_TRUE(eof);
  }
}

// The wider rules for files that POSIX programs write: an LF alone ends a line, and a long
// line is read as several; with each on its own and together, in one buffer and across two.
TEST(TextFileRead, WiderLineRules) {
  using Rules = TextFile::LineRules;
  const std::string x255(255, 'x');
  struct Case {
    const char* name;
    Rules rules;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"LF, CR LF and CR each end a line",
       {true, false},
       "a\nb\r\nc\rd\n\ne",
       {"a", "b", "c", "d", "", "e"}},
      {"LF CR is two line ends", {true, false}, "a\n\rb", {"a", "", "b"}},
      {"a long LF line loses its rest", {true, false}, x255 + "yy\nnext\n", {x255, "next"}},
      {"a long line in pieces",
       {false, true},
       x255 + x255 + "zz\r\nnext\r\n",
       {x255, x255, "zz", "next"}},
      {"exactly 255 twice, no empty line after",
       {false, true},
       x255 + x255 + "\r\nnext",
       {x255, x255, "next"}},
      {"LF stays a character when splitting alone", {false, true}, "a\nb\r", {"a\nb"}},
      {"both, a long last line without an end", {true, true}, "a\n" + x255 + "q", {"a", x255, "q"}},
      {"both, 0x1A ends a piece",
       {true, true},
       x255 + "ab\x1A"
              "cd\n",
       {x255, "ab"}},
  };
  for (const Case& c : cases) {
    // Once in one buffer, once with the case starting a few bytes before the buffer's end.
    for (size_t lead : {size_t{0}, size_t{64 * 1024 - 7}}) {
      TempDir dir;
      // Short lines before the case, so that it begins where the loop says.
      std::string bytes(lead, 'p');
      for (size_t i = 99; i < lead; i += 100) bytes[i] = '\r';
      if (lead > 0) bytes[lead - 1] = '\r';
      const size_t shortLines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\r'));
      bytes += c.bytes;
      WriteFile(dir / "in.txt", bytes);
      for (Reader reader : kReaders) {
        const std::string name =
            std::string(c.name) + ", " + ReaderName(reader) + (lead > 0 ? ", across" : "");
        TextFile file;
        file.SetLineRules(c.rules);
        ASSERT_EQ(file.OpenRead(dir / "in.txt"), kOk) << name;
        std::string line;
        for (size_t i = 0; i < shortLines; ++i) {
          ASSERT_EQ(ReadWith(reader, &file, &line), kOk) << name;
        }
        std::vector<std::string> lines;
        for (bool eof = false; file.AtEof(&eof) == kOk && !eof;) {
          ASSERT_EQ(ReadWith(reader, &file, &line), kOk) << name;
          lines.push_back(line);
          ASSERT_LT(lines.size(), 20u) << name;
        }
        EXPECT_EQ(lines, c.lines) << name;
      }
    }
  }
}

// Reads every line of `file` as `reader` does, asking AtEof before each, as the programs do.
std::vector<std::string> ReadAllLines(Reader reader, TextFile* file, const std::string& name) {
  std::vector<std::string> lines;
  for (bool eof = false;;) {
    EXPECT_EQ(file->AtEof(&eof), kOk) << name;
    if (eof) break;
    std::string line;
    EXPECT_EQ(ReadWith(reader, file, &line), kOk) << name;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The rules for files whose every line must come through: a line of any length is read
// whole, and a 0x1A ends the text only where nothing but 0x1A, CR and LF follows it; each on
// its own, and together with LF ending a line. In one buffer and across two.
TEST(TextFileRead, WholeLinesAndStrayEndMarks) {
  using Rules = TextFile::LineRules;
  const Rules kAll = {.lineFeedEnds = true, .keepLongLines = true, .strayEofIsText = true};
  const Rules kWhole = {.keepLongLines = true};
  const Rules kStray = {.strayEofIsText = true};
  const std::string x300(300, 'x');
  const std::string k64(64 * 1024, 'k');
  const std::string m10(10 << 20, 'm');
  struct Case {
    const char* name;
    Rules rules;
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a 300-character line", kAll, x300 + "\r\nnext\r\n", {x300, "next"}},
      {"a 64 KiB line", kAll, k64 + "\r\nnext", {k64, "next"}},
      {"a 10 MB line ended by LF", kAll, m10 + "\nnext\r\n", {m10, "next"}},
      {"a 10 MB last line without an end", kAll, "a\n" + m10, {"a", m10}},
      {"LF only", kAll, "a\nb\n\nc\n", {"a", "b", "", "c"}},
      {"mixed line ends", kAll, "a\r\nb\rc\nd\n\re", {"a", "b", "c", "d", "", "e"}},
      {"0x1A inside a line", kAll, "a\x1A" "b\r\nc\r\n", {"a\x1A" "b", "c"}},
      {"0x1A at the end", kAll, "a\r\nb\x1A", {"a", "b"}},
      {"0x1A followed only by CR LF", kAll, "a\r\n\x1A\r\n", {"a"}},
      {"0x1A followed by line ends and more 0x1A", kAll, "a\x1A\r\n\x1A\x1A\n\r", {"a"}},
      {"0x1A followed by text", kAll, "a\r\n\x1A\r\nmore\r\n", {"a", "\x1A", "more"}},
      {"the last 0x1A ends, the earlier are text", kAll, "a\x1A\r\nb\x1A\r\n",
       {"a\x1A", "b"}},
      {"0x1A first, then text", kAll, "\x1A" "b", {"\x1A" "b"}},
      {"only 0x1A", kAll, "\x1A", {}},
      {"0x1A in a long line", kAll, x300 + "\x1A" + x300 + "\n", {x300 + "\x1A" + x300}},
      {"whole lines alone: LF is a character, 0x1A ends", kWhole,
       x300 + "\n" + x300 + "\x1A" "rest\r\n", {x300 + "\n" + x300}},
      {"whole lines win over pieces", {.splitLongLines = true, .keepLongLines = true},
       x300 + "\r\n", {x300}},
      {"stray 0x1A alone: the line is still cut", kStray, x300 + "\x1A" "z\r\nb\x1A\n",
       {std::string(255, 'x'), "b"}},
      {"stray 0x1A alone: LF is a character", kStray, "a\x1A\nb\r\x1A\n", {"a\x1A\nb"}},
  };
  for (const Case& c : cases) {
    // Once in one buffer, once with the case starting a few bytes before the buffer's end.
    for (size_t lead : {size_t{0}, size_t{64 * 1024 - 7}}) {
      TempDir dir;
      std::string bytes(lead, 'p');
      for (size_t i = 99; i < lead; i += 100) bytes[i] = '\r';
      if (lead > 0) bytes[lead - 1] = '\r';
      const size_t shortLines = static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\r'));
      bytes += c.bytes;
      WriteFile(dir / "in.txt", bytes);
      for (Reader reader : kReaders) {
        const std::string name =
            std::string(c.name) + ", " + ReaderName(reader) + (lead > 0 ? ", across" : "");
        TextFile file;
        file.SetLineRules(c.rules);
        ASSERT_EQ(file.OpenRead(dir / "in.txt"), kOk) << name;
        std::string line;
        for (size_t i = 0; i < shortLines; ++i) {
          ASSERT_EQ(ReadWith(reader, &file, &line), kOk) << name;
        }
        EXPECT_TRUE(ReadAllLines(reader, &file, name) == c.lines) << name;
        EXPECT_EQ(ReadLines(reader, &file, 2), (std::vector<std::string>{"", ""}))
            << name << " past the end";
      }
    }
  }
}

// Whether a 0x1A ends the text may only be known far past it: line ends over several fills of
// the buffer, then text or the end of the file; and many such marks in a row.
TEST(TextFileRead, StrayEndMarkJudgedByWhatFollowsItFarAhead) {
  const TextFile::LineRules rules = {.keepLongLines = true, .strayEofIsText = true};
  const std::string manyEnds = [] {
    std::string ends;
    for (int i = 0; i < 100000; ++i) ends += "\r\n";
    return ends;
  }();
  std::string marks;
  for (int i = 0; i < 50000; ++i) marks += "\x1A\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  std::vector<std::string> emptyThenB(100000, "");
  emptyThenB.front() = "a\x1A";
  emptyThenB.push_back("b");
  std::vector<std::string> marksThenZ(50000, "\x1A");
  marksThenZ.push_back("z");
  const Case cases[] = {
      {"line ends past several buffers, then text", "a\x1A" + manyEnds + "b", emptyThenB},
      {"line ends past several buffers to the end", "a\x1A" + manyEnds, {"a"}},
      {"marks and line ends, then text", marks + "z", marksThenZ},
      {"marks and line ends to the end", marks, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteFile(dir / "in.txt", c.bytes);
    for (Reader reader : kReaders) {
      const std::string name = std::string(c.name) + ", " + ReaderName(reader);
      TextFile file;
      file.SetLineRules(rules);
      ASSERT_EQ(file.OpenRead(dir / "in.txt"), kOk) << name;
      EXPECT_TRUE(ReadAllLines(reader, &file, name) == c.lines) << name;
      // Read again after a rewind, the judgement made anew.
      ASSERT_EQ(file.Rewind(), kOk) << name;
      EXPECT_TRUE(ReadAllLines(reader, &file, name) == c.lines) << name << ", rewound";
      bool found = true;
      std::string_view line;
      ASSERT_EQ(file.Rewind(), kOk) << name;
      ASSERT_EQ(file.SkipToLineStartingWith("bz", &line, &found), kOk) << name;
      EXPECT_EQ(found, c.lines.size() > 1 && (c.lines.back() == "b" || c.lines.back() == "z"))
          << name;
      EXPECT_EQ(line, found ? c.lines.back() : "") << name;
    }
  }
}

TEST(TextFileAppend, DiscardAppendedCutsBackToTheLengthAtOpening) {
  TempDir dir;
  WriteFile(dir / "TARMAIL.MSG", "kept\r\n\x1A");
  TextFile file;
  ASSERT_EQ(file.OpenAppend(dir / "TARMAIL.MSG"), kOk);
  // Lines past the buffer reach the disk before the failure; those after wait in the buffer.
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(file.WriteLine(std::string(80, 'n')), kOk);
  EXPECT_EQ(file.DiscardAppended(), kOk);
  ASSERT_EQ(file.Close(), kOk);
  EXPECT_EQ(ReadFile(dir / "TARMAIL.MSG"), "kept\r\n");

  ASSERT_EQ(file.Create(dir / "other.txt"), kOk);
  EXPECT_EQ(file.DiscardAppended(), kFileNotOpenForOutput);
  ASSERT_EQ(file.Close(), kOk);
  EXPECT_EQ(file.DiscardAppended(), kFileNotOpen);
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
