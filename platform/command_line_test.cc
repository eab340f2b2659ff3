/*
 * Checks the splitting of command lines with tables of input and expected result. Show turns
 * tokens into one readable text for comparison, while the program tests compare the list of words
 * directly. Both kinds of run are covered, since they differ in where the program ends and in
 * whether redirections count.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform::internal {
namespace {

using Strings = std::vector<std::string>;

// The tokens as one text: words in brackets, operators as they are written.
std::string Show(const std::vector<Token>& tokens) {
  std::string shown;
  for (const Token& token : tokens) {
    if (!shown.empty()) shown += ' ';
    switch (token.kind) {
      case TokenKind::kWord:
        // The brackets tell a quoted operator, [>], from a real one, >, and make an empty word
        // visible as [].
        shown += "[" + token.text + "]";
        break;
      case TokenKind::kInput:
        shown += "<";
        break;
      case TokenKind::kOutput:
        shown += ">";
        break;
      case TokenKind::kAppend:
        shown += ">>";
        break;
    }
  }
  return shown;
}

TEST(TokenizeTest, RedirectionOperatorsStandAloneUnlessQuoted) {
  struct Case {
    const char* text;
    const char* tokens;
  } const cases[] = {
      {"pgp -kv > out", "[pgp] [-kv] > [out]"},
      {"a>>b<c", "[a] >> [b] < [c]"},
      {"x >>> y", "[x] >> > [y]"},
      {"a > > b", "[a] > > [b]"},
      {R"(">" x ">>")", "[>] [x] [>>]"},
      {R"(p > "my work\MAIL.IN")", R"([p] > [my work\MAIL.IN])"},
      {R"(a\">b)", R"([a"] > [b])"},
      {R"(a"<"b)", "[a<b]"},
      {"  <in\tprog  ", "< [in] [prog]"},
      {"", ""},
  };
  // Three signs are read from the left, as ">>" and then ">". An escaped quote opens nothing, so
  // the ">" after it still counts as an operator.
  for (const Case& c : cases) EXPECT_EQ(Show(Tokenize(c.text, true)), c.tokens) << c.text;
  // Without redirections the signs are ordinary characters and only the blank separates.
  EXPECT_EQ(Show(Tokenize("a>b <c", false)), "[a>b] [<c]");
}

TEST(ParseCommandLineTest, FindsTheProgramAndItsWords) {
  struct Case {
    const char* line;
    bool interpreter;
    Strings words;
  } const cases[] = {
      {"prog a  b", false, {"prog", "a", "b"}},
      {"prog", false, {"prog"}},
      {" prog", false, {"", "prog"}},
      {"", false, {""}},
      {R"("my tools/pgp" "x y")", false, {"my tools/pgp", "x y"}},
      {R"(C:\a"b c" d)", false, {R"(C:\a"b)", "c d"}},
      {"prog > out", false, {"prog", ">", "out"}},
      {"prog -kv > out", true, {"prog", "-kv"}},
      {"> out prog -kv < in", true, {"prog", "-kv"}},
      {"pgp -kv >", true, {"pgp", "-kv"}},
      {"> out", true, {}},
      {"", true, {}},
      {R"("" x)", true, {"", "x"}},
  };
  // In the line with C:\a"b the program ends at the blank in spite of the quote. The rest is split
  // afresh, so its own quote opens there and joins c and d into one word.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCommandLine(c.line, c.interpreter).words, c.words)
        << "[" << c.line << "]" << (c.interpreter ? " through the interpreter" : "");
  }
}

TEST(ParseCommandLineTest, KeepsTheRedirectionsForTheInterpreterAlone) {
  EXPECT_EQ(Show(ParseCommandLine("pgp -kv >>log <in", true).tokens),
            "[pgp] [-kv] >> [log] < [in]");
  // A direct run's parameter text is split apart from the program's own text.
  EXPECT_EQ(Show(ParseCommandLine(R"(C:\P.EXE a>b "c d")", false).tokens), "[a>b] [c d]");
}

}  // namespace
}  // namespace platform::internal
