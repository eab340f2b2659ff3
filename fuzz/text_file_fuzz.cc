// The DOS text-file reader against a model of the rules (fuzz/text_model.h): a line ends at CR
// (an LF right after it belongs to the line end), 0x1A ends the text, a line keeps its first
// 255 characters, and reading past the end gives empty lines; with the wider rules an LF alone
// ends a line too, a longer line is read in pieces of 255 or whole, and a 0x1A ends the text
// only where nothing but 0x1A, CR and LF follows it. A padding before the fuzzed bytes moves
// them across the reader's 64 KiB buffer boundary. Also: writing lines and reading them back,
// and the append cut at the first 0x1A of the last 128 bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/text_model.h"
#include "platform/text_file.h"

namespace {

constexpr size_t kBuffer = 64 * 1024;

// Padding of `size` bytes: lines of ordinary text, the last one cut wherever `size` ends.
std::string Padding(size_t size, char fill) {
  std::string pad;
  pad.reserve(size);
  while (pad.size() < size) {
    pad.append(97, fill);
    pad += "\r\n";
  }
  pad.resize(size);
  return pad;
}

void CheckReading(const std::string& bytes, uint8_t pattern,
                  platform::TextFile::LineRules rules) {
  const std::string path = fuzz::ScratchPath("read.txt");
  fuzz::WriteBytes(path, bytes);
  const std::vector<std::string> expected = fuzz::DosLines(bytes, rules);
  platform::TextFile file;
  file.SetLineRules(rules);
  FUZZ_CHECK(file.OpenRead(path) == 0, "cannot open");
  size_t index = 0;
  for (size_t step = 0;; ++step) {
    bool eof = false;
    // Some reads ask AtEof first, as the programs do; others read without asking.
    const bool ask = ((pattern >> (step % 8)) & 1) == 0 || index >= expected.size();
    if (ask) {
      FUZZ_CHECK(file.AtEof(&eof) == 0, "AtEof failed");
      FUZZ_CHECK(eof == (index >= expected.size()), "AtEof %d after %zu of %zu lines", eof,
                 index, expected.size());
      if (eof) break;
    }
    std::string line;
    if ((step + pattern) % 5 == 4) {
      // A skip to the next line that begins with "#" or 0xCC, as the mail pass searches.
      const std::string_view firsts = (pattern & 1) ? "#\xCC" : "#";
      while (index < expected.size() &&
             (expected[index].empty() || firsts.find(expected[index][0]) == std::string::npos)) {
        ++index;
      }
      std::string_view view;
      bool found = false;
      FUZZ_CHECK(file.SkipToLineStartingWith(firsts, &view, &found) == 0,
                 "SkipToLineStartingWith failed");
      FUZZ_CHECK(found == (index < expected.size()), "the skip found %d, expected %d", found,
                 index < expected.size());
      if (!found) break;
      line = std::string(view);
    } else if ((step + pattern) % 3 == 0) {
      std::string_view view;
      FUZZ_CHECK(file.ReadLineView(&view) == 0, "ReadLineView failed");
      line = std::string(view);
    } else {
      FUZZ_CHECK(file.ReadLine(&line) == 0, "ReadLine failed");
    }
    FUZZ_CHECK(line == expected[index], "line %zu: got \"%s\", expected \"%s\"", index,
               fuzz::Shown(line).c_str(), fuzz::Shown(expected[index]).c_str());
    ++index;
  }
  for (int extra = 0; extra < 2; ++extra) {
    std::string line = "x";
    FUZZ_CHECK(file.ReadLine(&line) == 0 && line.empty(), "a read past the end gave \"%s\"",
               fuzz::Shown(line).c_str());
  }
  FUZZ_CHECK(file.Close() == 0, "close failed");
}

void CheckWriteThenRead(const std::vector<std::string>& lines) {
  const std::string path = fuzz::ScratchPath("write.txt");
  platform::TextFile out;
  FUZZ_CHECK(out.Create(path) == 0, "cannot create");
  std::string expectedBytes;
  for (const std::string& line : lines) {
    FUZZ_CHECK(out.WriteLine(line) == 0, "WriteLine failed");
    expectedBytes += line + "\r\n";
  }
  FUZZ_CHECK(out.Close() == 0, "close failed");
  FUZZ_CHECK(fuzz::ReadBytes(path) == expectedBytes, "written bytes differ");
  FUZZ_CHECK(fuzz::DosLines(expectedBytes) == lines, "lines written do not read back");
}

void CheckAppendCut(const std::string& old, const std::string& line) {
  const std::string path = fuzz::ScratchPath("append.txt");
  fuzz::WriteBytes(path, old);
  platform::TextFile file;
  FUZZ_CHECK(file.OpenAppend(path) == 0, "cannot open for appending");
  FUZZ_CHECK(file.WriteLine(line) == 0 && file.Close() == 0, "append failed");
  size_t windowStart = old.size() > 128 ? old.size() - 128 : 0;
  size_t mark = old.find('\x1A', windowStart);
  std::string expected = old.substr(0, mark) + line + "\r\n";
  FUZZ_CHECK(fuzz::ReadBytes(path) == expected, "append of %zu bytes to %zu: got other bytes",
             line.size(), old.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const uint8_t mode = in.ConsumeIntegral<uint8_t>();
  const uint8_t pattern = in.ConsumeIntegral<uint8_t>();
  const uint16_t shift = in.ConsumeIntegral<uint16_t>();
  const std::string body = in.ConsumeRemainingBytesAsString();

  // The fuzzed bytes alone, then placed so that they straddle the first buffer boundary
  // (and, repeated, further ones).
  const platform::TextFile::LineRules rules{.lineFeedEnds = (mode & 8) != 0,
                                            .splitLongLines = (mode & 16) != 0,
                                            .keepLongLines = (mode & 64) != 0,
                                            .strayEofIsText = (mode & 128) != 0};
  CheckReading(body, pattern, rules);
  const size_t before = kBuffer - (shift % 512);
  std::string padded = Padding(before, (mode & 1) ? 'p' : '\n') + body;
  if (mode & 2) padded += body + body;
  if (mode & 32) CheckReading(padded, pattern, rules);

  std::vector<std::string> lines;
  for (const std::string& line : fuzz::DosLines(body)) {
    lines.push_back(line);
  }
  // Lines without CR and 0x1A read back as written; a trailing empty line does too.
  std::vector<std::string> clean;
  for (std::string line : lines) {
    std::erase(line, '\r');
    std::erase(line, '\x1A');
    clean.push_back(line);
  }
  CheckWriteThenRead(clean);

  CheckAppendCut(padded.substr(0, (shift % 700) + (mode & 4 ? before : 0)),
                 clean.empty() ? std::string() : clean[0]);
  return 0;
}
