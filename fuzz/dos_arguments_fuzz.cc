// Command-line splitting by the DOS C run-time rules, against a model written from the rules:
// blanks (space, tab) separate; double quotes group and are removed; 2n backslashes before a
// quote give n backslashes, 2n+1 give n and a literal quote; other backslashes are literal.
// And QuoteDosArgument: any words, each quoted, split back into exactly those words.

#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dos_arguments.h"

namespace {

std::vector<std::string> ModelSplit(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  size_t backslashes = 0;
  auto flushBackslashes = [&] {
    word.append(backslashes, '\\');
    backslashes = 0;
  };
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      inWord = true;
      continue;
    }
    if (c == '"') {
      word.append(backslashes / 2, '\\');
      const bool literal = backslashes % 2 == 1;
      backslashes = 0;
      inWord = true;
      if (literal) {
        word += '"';
      } else {
        quoted = !quoted;
      }
      continue;
    }
    flushBackslashes();
    if ((c == ' ' || c == '\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    word += c;
    inWord = true;
  }
  flushBackslashes();
  if (inWord) words.push_back(word);
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += "[" + fuzz::Shown(w) + "]";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> got = platform::SplitDosArguments(text);
  const std::vector<std::string> want = ModelSplit(text);
  FUZZ_CHECK(got == want, "split of \"%s\": %s, expected %s", fuzz::Shown(text).c_str(),
             Joined(got).c_str(), Joined(want).c_str());

  // The same bytes cut into words, quoted and joined, give the words back, whatever they hold.
  FuzzedDataProvider in(data, size);
  std::vector<std::string> words;
  std::string line;
  while (in.remaining_bytes() > 0) {
    words.push_back(in.ConsumeRandomLengthString(64));
    line += (words.size() > 1 ? " " : "") + platform::QuoteDosArgument(words.back());
  }
  const std::vector<std::string> back = platform::SplitDosArguments(line);
  FUZZ_CHECK(back == words, "quoted %s came back as %s", Joined(words).c_str(),
             Joined(back).c_str());
  return 0;
}
