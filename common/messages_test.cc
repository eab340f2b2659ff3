/*
 * Checks the path of a message from its table entry to the screen: stored text, filled
 * placeholders, cut lines, window title, positions, and the characters drawn on a console kept in
 * memory. The expected texts are written out again in two tables here, and WithMarks adds Kelvo's
 * centring bytes to them, so a change in a catalogue must be made in both places. Layout tests
 * feed MessageWindowLayout with real output of FormatMessage and CutIntoLines or with stored usage
 * lines. The last test ends a child process through FatalExit and looks at what it left on disk.
 */
#include "common/messages.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/message_window.h"
#include "common/run.h"
#include "gtest/gtest.h"
#include "textui/dialog.h"
#include "textui/window.h"

namespace common {
namespace {

// The catalogues as the user reads them, with the lines that stand in the middle named apart;
// the stored Kelvo text carries byte 3 at the start of those lines.
struct CatalogueEntry {
  int number;
  const char* text;
  const char* centred;  // Kelvo: "all", "none" or "line N"
};

const CatalogueEntry kKelvoTexts[] = {
    {1, "Kelvo 1.0c", "line 1"},
    {2, "Scans Tarno outgoing mail files for messages to encrypt with PGP.", "none"},
    {3, "These message are extracted and handed to PGP for encryption.", "none"},
    {4, "The encrypted messages are then inserted in the outgoing mail file", "none"},
    {5, "and replace the plain-text message. The header block remains intact.", "none"},
    {6, "Optional control PGP strings may be defined in the file KELVO.CFG.", "none"},
    {7, "Error %d while calling\r%s", "all"},
    {8, "Program %s \rreturned exit code %d", "all"},
    {9, "Unable to load user list", "all"},
    {10, "Unable to access user list", "all"},
    {11, "Public Key ring\r%s\ris not accessible.", "all"},
    {12, "Encryption program\r%s\ris not accessible.", "all"},
    {13, "Tarno host file\r%s\ris not accessible.", "all"},
    {14, "Temporary work directory\r%s\ris invalid.", "all"},
    {15, "Unable to store encryption password in environment", "all"},
    {16, "Unable to open\r%s\rfor input.", "all"},
    {17, "Unable to open\r%s\rfor output.", "all"},
    {18, "Unable to locate active Tarno Host in\r%s", "all"},
    {19, "Unable to open\r%s", "all"},
    {20, "Unable to open output file\rto encrypter\r%s", "all"},
    {21, "Unable to close output file\rto encrypter\r%s", "all"},
    {22, "Unable to display pick list of recipients", "all"},
    {23, " Match: %s ", "none"},
    {24, "To: %s\rSb: %s\r\rEncrypted message processed.", "line 4"},
    {25, "To: %s\rSb: %s\r\rMessage NOT encrypted!", "line 4"},
    {26, "To: %s\rSb: %s\r\rPlain message processed.", "line 4"},
    {27, "Error closing %s", "all"},
    {28, "Unable to rename TARMAIL main or temporary file", "all"},
    {29, "Unable to remove password from environment", "all"},
    {30, "Tarno forum file\r%s\ris NOT accessible.", "all"},
    {31, "Error %d while copying message to\r%s", "all"},
    {32, "Unable to open Outbox file\r%s\rto save outgoing messages.", "all"},
    {33, "Unable to store path to PGP in environment", "all"},
    {34, "To: %s\rSb: %s\r\rFile upload processed.", "line 4"},
    {35, "Command line to PGP:\r%s", "none"},
    {36, "Unable to modify environment for extra data.", "all"},
    {37, "KELVO.CFG\r%s\rcan be changed by other users.\rMake it writable by you alone.", "all"},
    {38, "KELVO.CFG\r%s\rholds a pass phrase that others can read.", "all"},
};

const CatalogueEntry kDravoTexts[] = {
    {1, "Dravo 1.0a", "none"},
    {2, "Purpose is to activate PGP with proper parameters to decode one", "none"},
    {3, "or more messages written to a temporary directory by an Tarno macro", "none"},
    {4, "and to display the message(s) with LIST.COM. Optional control PGP", "none"},
    {5, "strings may be defined in the file KELVO.CFG, shared with Kelvo.", "none"},
    {6, "Decryption program\r%s\ris not accessible.", "none"},
    {7, "Viewer program\r%s\ris not accessible.", "none"},
    {8, "Temporary work directory\r%s\ris invalid.", "none"},
    {9, "Unable to store encryption password in environment", "none"},
    {10, "Error %d while calling\r%s", "none"},
    {11, "Program %s\rreturned exit code %d", "none"},
    {12, "Message file\r%s\rnot found.\rNothing to process.", "none"},
    {13, "Unable to remove encryption password from environment", "none"},
    {14, "Unable to access decrypted message file\r%s", "none"},
    {15, "Unable to access temporary message file\r%s", "none"},
    {16, "Tarno host file\r%s\ris not accessible.", "none"},
    {17, "Unable to append to message file\r%s", "none"},
    {18, "Error %d while writing to message file\r%s", "none"},
    {19, "Command line to PGP:\r%s", "none"},
    {20, "Unable to modify environment for extra data.", "none"},
    {21, "Unable to store path to PGP in environment", "none"},
    {22, "KELVO.CFG\r%s\rcan be changed by other users.\rMake it writable by you alone.", "none"},
    {23, "KELVO.CFG\r%s\rholds a pass phrase that others can read.", "none"},
};

// Builds the stored form of a Kelvo text from its readable one: message 7 with "all" becomes byte
// 3, "Error %d while calling", the break, byte 3 and "%s".
std::string WithMarks(const CatalogueEntry& entry) {
  std::string centred = entry.centred;
  // rfind from position 0 tests for a prefix. Without a line number markedLine is 0, which no line
  // matches, as counting starts at 1.
  int markedLine = centred.rfind("line ", 0) == 0 ? std::stoi(centred.substr(5)) : 0;
  std::string out;
  int line = 1;
  bool atLineStart = true;
  for (const char* p = entry.text;; ++p) {
    if (atLineStart && (centred == "all" || line == markedLine)) out += kCentreMark;
    atLineStart = false;
    if (*p == '\0') break;
    out += *p;
    if (*p == '\r') {
      ++line;
      atLineStart = true;
    }
  }
  return out;
}

TEST(MessageCatalogue, HoldsEveryTextExactly) {
  // The sizes are asserted first: the loops below compare only the numbers listed in the tables
  // here, so a text added to a catalogue alone would otherwise go unseen.
  ASSERT_EQ(MessageCount(Program::kKelvo), 38);
  ASSERT_EQ(MessageCount(Program::kDravo), 23);
  for (const CatalogueEntry& entry : kKelvoTexts) {
    EXPECT_EQ(MessageText(Program::kKelvo, entry.number), WithMarks(entry))
        << "Kelvo message " << entry.number;
  }
  for (const CatalogueEntry& entry : kDravoTexts) {
    EXPECT_EQ(MessageText(Program::kDravo, entry.number), entry.text)
        << "Dravo message " << entry.number;
  }
  EXPECT_EQ(MessageText(Program::kKelvo, 0), "");
  EXPECT_EQ(MessageText(Program::kKelvo, 39), "");
  EXPECT_EQ(MessageText(Program::kDravo, 24), "");
}

// The names call sites use must name the texts they mean: a name off by one would show the
// wrong message wherever it is used.
TEST(MessageCatalogue, NamesStandForTheirTexts) {
  struct Named {
    MessageId id;
    Program program;
    // Part of the text that the messages numbered one lower and one higher do not hold, so a name
    // that is off by one fails the search.
    const char* fragment;
  } const cases[] = {
      {KelvoMessage::kCallError, Program::kKelvo, "while calling"},
      {KelvoMessage::kExitCode, Program::kKelvo, "returned exit code"},
      {KelvoMessage::kCannotLoadUserList, Program::kKelvo, "load user list"},
      {KelvoMessage::kCannotAccessUserList, Program::kKelvo, "access user list"},
      {KelvoMessage::kKeyRingNotAccessible, Program::kKelvo, "Public Key ring"},
      {KelvoMessage::kPgpNotAccessible, Program::kKelvo, "Encryption program"},
      {KelvoMessage::kHostFileNotAccessible, Program::kKelvo, "Tarno host file"},
      {KelvoMessage::kWorkDirectoryInvalid, Program::kKelvo, "Temporary work directory"},
      {KelvoMessage::kCannotStorePassword, Program::kKelvo, "store encryption password"},
      {KelvoMessage::kCannotOpenForInput, Program::kKelvo, "for input."},
      {KelvoMessage::kCannotOpenForOutput, Program::kKelvo, "for output."},
      {KelvoMessage::kNoActiveHost, Program::kKelvo, "active Tarno Host"},
      {KelvoMessage::kCannotOpen, Program::kKelvo, "Unable to open\r\003%s"},
      {KelvoMessage::kCannotCreateBodyFile, Program::kKelvo, "Unable to open output file"},
      {KelvoMessage::kCannotCloseBodyFile, Program::kKelvo, "Unable to close output file"},
      {KelvoMessage::kCannotShowPickList, Program::kKelvo, "pick list"},
      {KelvoMessage::kPickTitle, Program::kKelvo, " Match: "},
      {KelvoMessage::kEncrypted, Program::kKelvo, "Encrypted message processed."},
      {KelvoMessage::kNotEncrypted, Program::kKelvo, "Message NOT encrypted!"},
      {KelvoMessage::kPlainProcessed, Program::kKelvo, "Plain message processed."},
      {KelvoMessage::kErrorClosing, Program::kKelvo, "Error closing"},
      {KelvoMessage::kCannotRename, Program::kKelvo, "rename TARMAIL"},
      {KelvoMessage::kCannotRemovePassword, Program::kKelvo, "remove password"},
      {KelvoMessage::kForumFileNotAccessible, Program::kKelvo, "Tarno forum file"},
      {KelvoMessage::kCopyError, Program::kKelvo, "while copying message"},
      {KelvoMessage::kCannotOpenOutbox, Program::kKelvo, "Outbox file"},
      {KelvoMessage::kCannotStorePgpPath, Program::kKelvo, "path to PGP"},
      {KelvoMessage::kUploadProcessed, Program::kKelvo, "File upload processed."},
      {KelvoMessage::kPgpCommandLine, Program::kKelvo, "Command line to PGP"},
      {KelvoMessage::kCannotModifyEnvironment, Program::kKelvo, "extra data"},
      {KelvoMessage::kConfigChangeableByOthers, Program::kKelvo, "can be changed by other"},
      {KelvoMessage::kConfigPassReadableByOthers, Program::kKelvo, "pass phrase that others"},
      {DravoMessage::kPgpNotAccessible, Program::kDravo, "Decryption program"},
      {DravoMessage::kViewerNotAccessible, Program::kDravo, "Viewer program"},
      {DravoMessage::kWorkDirectoryInvalid, Program::kDravo, "Temporary work directory"},
      {DravoMessage::kCannotStorePassword, Program::kDravo, "store encryption password"},
      {DravoMessage::kCallError, Program::kDravo, "while calling"},
      {DravoMessage::kExitCode, Program::kDravo, "returned exit code"},
      {DravoMessage::kMessageFileNotFound, Program::kDravo, "Nothing to process."},
      {DravoMessage::kCannotRemovePassword, Program::kDravo, "remove encryption password"},
      {DravoMessage::kCannotAccessDecrypted, Program::kDravo, "decrypted message file"},
      {DravoMessage::kCannotAccessTemporary, Program::kDravo, "temporary message file"},
      {DravoMessage::kHostFileNotAccessible, Program::kDravo, "Tarno host file"},
      {DravoMessage::kCannotAppend, Program::kDravo, "append to message file"},
      {DravoMessage::kWriteError, Program::kDravo, "while writing to message file"},
      {DravoMessage::kPgpCommandLine, Program::kDravo, "Command line to PGP"},
      {DravoMessage::kCannotModifyEnvironment, Program::kDravo, "extra data"},
      {DravoMessage::kCannotStorePgpPath, Program::kDravo, "path to PGP"},
      {DravoMessage::kConfigChangeableByOthers, Program::kDravo, "can be changed by other"},
      {DravoMessage::kConfigPassReadableByOthers, Program::kDravo, "pass phrase that others"},
  };
  for (const Named& c : cases) {
    // An id asked for a program it does not name gives 0, whose text is empty, so the search fails
    // for that mistake too.
    int number = c.id.Number(c.program);
    EXPECT_NE(MessageText(c.program, number).find(c.fragment), std::string_view::npos)
        << c.fragment << " is message " << number;
  }
  // Code both programs run names one message of each catalogue.
  constexpr MessageId kShared{KelvoMessage::kCallError, DravoMessage::kCallError};
  EXPECT_EQ(kShared.Number(Program::kKelvo), 7);
  EXPECT_EQ(kShared.Number(Program::kDravo), 10);
}

// Cutting takes away only the break, so the blank stored before it in Kelvo's text stays at the
// line's end, where it counts in the length by which the line is centred. Dravo's text has no such
// blank.
TEST(MessageCatalogue, KelvoMessage8KeepsItsBlankBeforeTheBreak) {
  const MessageArgs args{"C:\\PGP\\PGP.EXE", 3};
  EXPECT_EQ(
      CutIntoLines(FormatMessage(MessageText(Program::kKelvo, 8), args)),
      (std::vector<std::string>{"\003Program C:\\PGP\\PGP.EXE ", "\003returned exit code 3"}));
  EXPECT_EQ(CutIntoLines(FormatMessage(MessageText(Program::kDravo, 11), args)),
            (std::vector<std::string>{"Program C:\\PGP\\PGP.EXE", "returned exit code 3"}));
}

TEST(FormatMessage, FillsPlaceholdersFromTheSlotsInTheirOrder) {
  struct Case {
    const char* name;
    const char* format;
    const char* slot1Text;  // null: slot 1 holds slot1Number
    int32_t slot1Number;
    const char* slot2Text;
    int32_t slot2Number;
    std::string expected;
  };
  // In the case with other percent signs none is followed by "s" or "d": they stand before a
  // blank, before "x" and at the very end, where there is no next character to read. The last case
  // shows that an argument is copied without being scanned again: its "%d" stays, and 7 goes to
  // the format's own placeholder.
  const Case cases[] = {
      {"text then number", "Program %s\rreturned exit code %d", "PGP", 0, nullptr, 1,
       "Program PGP\rreturned exit code 1"},
      {"number then text", "Error %d while calling\r%s", nullptr, -5, "X.EXE", 0,
       "Error -5 while calling\rX.EXE"},
      {"two texts", "To: %s\rSb: %s", "Al", 0, "Hi", 0, "To: Al\rSb: Hi"},
      {"empty text", "[%s]", "", 0, nullptr, 0, "[]"},
      {"no placeholder", "Unable to load user list", "unused", 0, nullptr, 0,
       "Unable to load user list"},
      {"smallest number", "%d", nullptr, INT32_MIN, nullptr, 0, "-2147483648"},
      {"zero", "%d", nullptr, 0, nullptr, 0, "0"},
      {"other percent signs stay", "100% %x %", "a", 0, nullptr, 0, "100% %x %"},
      {"a placeholder in the value is not filled", "%s %d", "%d", 0, nullptr, 7, "%d 7"},
  };
  for (const Case& c : cases) {
    // Either arm ends as a MessageArg, the number through its int32_t constructor. A null text has
    // to be sorted out here, because a string_view must not be made from a null char pointer.
    const MessageArg slot1 = c.slot1Text != nullptr ? MessageArg(c.slot1Text) : c.slot1Number;
    const MessageArg slot2 = c.slot2Text != nullptr ? MessageArg(c.slot2Text) : c.slot2Number;
    EXPECT_EQ(FormatMessage(c.format, {slot1, slot2}), c.expected) << c.name;
  }
}

TEST(FormatMessage, CutsTheResultTo255Characters) {
  // 17 characters stand before the argument: two marks, the 14 of "Unable to open" and a break.
  // That leaves 255 - 17 = 238 of the 255 given, and "for input." is not reached.
  std::string formatted = FormatMessage(MessageText(Program::kKelvo, 16), {std::string(255, 'a')});
  EXPECT_EQ(formatted, "\003Unable to open\r\003" + std::string(238, 'a'));

  // The argument is cut to 255 when it is made, which fills the result to the limit, so the loop
  // ends before the second placeholder.
  EXPECT_EQ(FormatMessage("%s%s", {std::string(300, 'b'), "never reached"}), std::string(255, 'b'));
}

std::vector<size_t> Lengths(const std::vector<std::string>& lines) {
  std::vector<size_t> out;
  for (const std::string& line : lines) out.push_back(line.size());
  return out;
}

TEST(CutIntoLines, FollowsTheBreaksAndBreaksLongRestsAfter69Characters) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<size_t> lengths;
  };
  const std::string x200(200, 'x');
  // Worked lengths: 200 = 69 + 69 + 62, 234 = 69 + 69 + 69 + 27 and 255 = 69 + 69 + 69 + 48; the
  // heading before the break makes 20 by itself. The 100-character line stays whole because the
  // limit of 69 applies only where no break follows in the rest. Of the twelve short lines the
  // tenth is "10", so its length is 2, and the last two are dropped.
  const Case cases[] = {
      {"short text, no break", "Unable to load user list", {24}},
      {"69 characters are one line", std::string(69, 'x'), {69}},
      {"70 characters are 69 and 1", std::string(70, 'x'), {69, 1}},
      {"200-character command line", "Command line to PGP:\r" + x200, {20, 69, 69, 62}},
      {"255 characters after a break",
       "Command line to PGP:\r" + std::string(234, 'x'),
       {20, 69, 69, 69, 27}},
      {"a line that ends with a break is never cut", std::string(100, 'x') + "\ry", {100, 1}},
      {"a break at the very end makes no empty line", "one\rtwo\r", {3, 3}},
      {"at most ten lines",
       "1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r11\r12",
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 2}},
      {"only breaks give ten blank lines", std::string(20, '\r'), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"a long text without breaks", std::string(255, 'x'), {69, 69, 69, 48}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = CutIntoLines(c.text);
    EXPECT_EQ(Lengths(lines), c.lengths) << c.name;
    EXPECT_LE(lines.size(), 10u) << c.name;
  }
}

TEST(CutIntoLines, AnEmptyLineHoldsOneBlank) {
  EXPECT_EQ(CutIntoLines("To: Al\rSb: Hi\r\r\003Plain message processed."),
            (std::vector<std::string>{"To: Al", "Sb: Hi", " ", "\003Plain message processed."}));
  // This is what an empty argument leaves between its two breaks; in the case above the empty line
  // is stored in the message itself.
  EXPECT_EQ(CutIntoLines("Viewer program\r\ris not accessible."),
            (std::vector<std::string>{"Viewer program", " ", "is not accessible."}));
}

TEST(CutIntoLines, KeepsTheTextOfA255CharacterArgumentInTenLinesAtMost) {
  // The heading and its break take 21 characters, so 234 of the argument's 255 fit.
  std::string formatted = FormatMessage(MessageText(Program::kKelvo, 35), {std::string(255, 'p')});
  ASSERT_EQ(formatted.size(), 255u);
  std::vector<std::string> lines = CutIntoLines(formatted);
  EXPECT_EQ(Lengths(lines), (std::vector<size_t>{20, 69, 69, 69, 27}));
  std::string joined;
  // Starts at the second line to skip the heading. Joined, the pieces must give back the 234
  // characters, which shows that the breaks put in by the cut neither replace nor add text.
  for (size_t k = 1; k < lines.size(); ++k) joined += lines[k];
  EXPECT_EQ(joined, std::string(234, 'p'));
}

// The longest of the six titles has 19 characters, so the limit of 20 cuts none of them; the
// blanks at both ends belong to the title.
TEST(WindowTitle, IsThePrefixAndTheKindWord) {
  EXPECT_EQ(WindowTitle(Program::kKelvo, MessageKind::kInformation), " Kelvo Information ");
  EXPECT_EQ(WindowTitle(Program::kKelvo, MessageKind::kWarning), " Kelvo Warning ");
  EXPECT_EQ(WindowTitle(Program::kKelvo, MessageKind::kError), " Kelvo Error ");
  EXPECT_EQ(WindowTitle(Program::kDravo, MessageKind::kInformation), " Dravo Information ");
  EXPECT_EQ(WindowTitle(Program::kDravo, MessageKind::kWarning), " Dravo Warning ");
  EXPECT_EQ(WindowTitle(Program::kDravo, MessageKind::kError), " Dravo Error ");
}

std::vector<std::string> StoredLines(Program program, int first, int last) {
  std::vector<std::string> lines;
  for (int n = first; n <= last; ++n) lines.emplace_back(MessageText(program, n));
  return lines;
}

// The part of a DialogLine that most layout tests compare; whether a line continues the one before
// is left out and checked on its own.
struct Placed {
  int column, row;
  std::string text;
  bool operator==(const Placed&) const = default;
};

std::vector<Placed> PlacedLines(const textui::DialogLayout& spec) {
  std::vector<Placed> out;
  for (const textui::DialogLine& line : spec.lines)
    out.push_back({line.column, line.row, line.text});
  return out;
}

// GoogleTest finds this by its name and argument type and uses it to print a mismatch; without it
// a failure would show the raw bytes of the struct.
void PrintTo(const Placed& p, std::ostream* os) {
  *os << "(" << p.column << "," << p.row << ",\"" << p.text << "\")";
}

TEST(MessageWindowLayout, PlacesKelvosUsageWindow) {
  textui::DialogLayout spec =
      MessageWindowLayout(StoredLines(Program::kKelvo, 1, 6), Centring::kMarked, "T");
  // The longest stored line has 68 characters, so x1 = 38 - 34 = 4 and x2 = 4 + 68 + 2 = 74; six
  // lines give y1 = 10 - 3 = 7 and y2 = 7 + 6 + 3 = 16.
  EXPECT_EQ(spec.inner.x1, 4);
  EXPECT_EQ(spec.inner.x2, 74);
  EXPECT_EQ(spec.inner.y1, 7);
  EXPECT_EQ(spec.inner.y2, 16);
  EXPECT_EQ(spec.title, "T");
  // Shown without its mark the first line has 10 characters: (68 + 3 - 10) / 2 + 1 = 31 in whole
  // numbers. Lines without a mark start at column 2, and line n stands on row n + 1.
  std::vector<Placed> expected = {{31, 2, "Kelvo 1.0c"}};
  for (int n = 2; n <= 6; ++n) {
    expected.push_back({2, n + 1, std::string(MessageText(Program::kKelvo, n))});
  }
  EXPECT_EQ(PlacedLines(spec), expected);
  EXPECT_EQ(spec.buttonRow, 9);
  EXPECT_EQ(spec.buttonColumn, 32);
  EXPECT_EQ(spec.buttonWidth, 8);
  EXPECT_EQ(spec.buttonLabel, "O&k");
}

TEST(MessageWindowLayout, PlacesDravosUsageWindowWithNoLineCentred) {
  textui::DialogLayout spec =
      MessageWindowLayout(StoredLines(Program::kDravo, 1, 5), Centring::kNone, "T");
  EXPECT_EQ(spec.inner.x1, 5);  // the longest line has 67 characters
  EXPECT_EQ(spec.inner.x2, 74);
  EXPECT_EQ(spec.inner.y1, 8);
  EXPECT_EQ(spec.inner.y2, 16);
  ASSERT_EQ(spec.lines.size(), 5u);
  for (int k = 1; k <= 5; ++k) {
    EXPECT_EQ(spec.lines[k - 1].column, 2) << "line " << k;
    EXPECT_EQ(spec.lines[k - 1].row, k + 1) << "line " << k;
  }
}

TEST(MessageWindowLayout, PlacesKelvoMessage12WithAFourteenCharacterName) {
  ASSERT_EQ(std::string("C:\\PGP\\PGP.EXE").size(), 14u);
  textui::DialogLayout spec = MessageWindowLayout(
      CutIntoLines(FormatMessage(MessageText(Program::kKelvo, 12), {"C:\\PGP\\PGP.EXE"})),
      Centring::kMarked, "T");
  // The mark counts in the width though it is not shown: "Encryption program" is stored as 19
  // characters, so x1 = 38 - 9 = 29 and x2 = 29 + 21 = 50. The columns use the shown length,
  // giving (22 - 18) / 2 + 1 = 3 and (22 - 14) / 2 + 1 = 5.
  EXPECT_EQ(spec.inner.x1, 29);
  EXPECT_EQ(spec.inner.x2, 50);
  EXPECT_EQ(spec.inner.y1, 9);
  EXPECT_EQ(spec.inner.y2, 15);
  EXPECT_EQ(PlacedLines(spec), (std::vector<Placed>{{3, 2, "Encryption program"},
                                                    {5, 3, "C:\\PGP\\PGP.EXE"},
                                                    {3, 4, "is not accessible."}}));
  EXPECT_EQ(spec.buttonRow, 6);
  EXPECT_EQ(spec.buttonColumn, 7);
}

TEST(MessageWindowLayout, CentresEveryLineOfADravoMessage) {
  textui::DialogLayout spec = MessageWindowLayout(
      CutIntoLines(FormatMessage(MessageText(Program::kDravo, 7), {""})), Centring::kAll, "T");
  // m = 18 ("is not accessible."): inner width 21.
  EXPECT_EQ(spec.inner.x1, 29);
  // The empty argument leaves a line of one blank, which is centred as a text of length 1: (21 -
  // 1) / 2 + 1 = 11. The longest line starts at (21 - 18) / 2 + 1 = 2.
  EXPECT_EQ(
      PlacedLines(spec),
      (std::vector<Placed>{{4, 2, "Viewer program"}, {11, 3, " "}, {2, 4, "is not accessible."}}));
}

TEST(MessageWindowLayout, WrapsLinesTooWideForTheScreenInsteadOfDroppingTheWindow) {
  // On 80 columns the left edge sets the limit: at 73 characters the frame stands in column 1, and
  // at 74 it would be in column 0, so a wider screen does not help. On 60 columns the right edge
  // sets it: at 38 characters x2 is 59 and the frame takes column 60.
  EXPECT_EQ(WidestFittingLine(80), 73);
  EXPECT_EQ(WidestFittingLine(132), 73);  // the window stays where it stands on 80 columns
  EXPECT_EQ(WidestFittingLine(60), 38);

  const std::string subject(70, 's');
  // "Sb: " and the subject make 74 characters, one more than fits. CutIntoLines leaves them whole
  // because a break follows, so it is the layout that wraps them, making five lines of four.
  textui::DialogLayout spec = MessageWindowLayout(
      CutIntoLines(FormatMessage(MessageText(Program::kKelvo, 25), {"Someone", subject})),
      Centring::kMarked, "T");
  EXPECT_EQ(spec.inner.x1, 2);
  EXPECT_EQ(spec.inner.x2, 77);
  // No separator in the second half of the width: the line goes on at the width.
  ASSERT_EQ(spec.lines.size(), 5u);
  EXPECT_EQ(spec.lines[1].text, ("Sb: " + subject).substr(0, 73));
  EXPECT_EQ(spec.lines[2].text, "s");
  EXPECT_EQ(spec.lines[2].row, 4);
  EXPECT_EQ(spec.lines[4].text, "Message NOT encrypted!");
  EXPECT_EQ(spec.lines[4].column, (76 - 22) / 2 + 1);
}

// A path in the middle of a message (here Kelvo's 16 and Dravo's 12) is shown whole, its end
// on a line of its own after a separator, a centred line's pieces each centred.
TEST(MessageWindowLayout, APathTooWideForTheWindowIsShownWhole) {
  const std::string path =
      "/home/someone/a-long-directory-name/tarno/hosts/the_first_host_here/TARMAIL.REP";
  // The sample must be wider than a fitting line or nothing would wrap. It has 79 characters, and
  // its last separator is the 68th.
  ASSERT_GT(path.size(), 73u);
  struct Case {
    Program program;
    int number;
    Centring centring;
  } const cases[] = {{Program::kKelvo, 16, Centring::kMarked},
                     {Program::kDravo, 12, Centring::kAll}};
  for (const Case& c : cases) {
    textui::DialogLayout spec = MessageWindowLayout(
        CutIntoLines(FormatMessage(MessageText(c.program, c.number), {path})), c.centring, "T");
    for (const textui::DialogLine& line : spec.lines) EXPECT_LE(line.text.size(), 73u) << c.number;
    ASSERT_EQ(spec.lines.size(), c.program == Program::kKelvo ? 4u : 5u) << c.number;
    // The search for a separator runs back from the width, which is 72 for Kelvo, where the mark
    // takes one place, and 73 for Dravo; both find the slash at 68.
    EXPECT_EQ(spec.lines[1].text, path.substr(0, 68)) << c.number;
    EXPECT_EQ(spec.lines[2].text, "TARMAIL.REP") << c.number;
    EXPECT_FALSE(spec.lines[1].continued) << c.number;
    EXPECT_TRUE(spec.lines[2].continued) << c.number;
    // Centred in a window as wide as the path's first piece.
    EXPECT_EQ(spec.lines[2].column, 31) << c.number;
  }
}

// A console that plays Enter to every window and keeps the screen each window waited on.
class RecordingConsole : public textui::Console {
 public:
  RecordingConsole() : Console(80, 25) {}
  void Refresh() override {}
  int WaitKey() override {
    // The screen is copied while the window is still up, as the test reads the picture after
    // RunDialog has returned.
    shown_.push_back(screen());
    return textui::kKeyEnter;
  }
  void Beep(int, int) override {}
  const std::vector<textui::Screen>& shown() const { return shown_; }

 private:
  std::vector<textui::Screen> shown_;
};

std::string Row(const textui::Screen& screen, int row, int from, int to) {
  std::string out;
  for (int x = from; x <= to; ++x) out += static_cast<char>(screen.At(x, row).ch);
  return out;
}

TEST(MessageWindowLayout, AWindowWithAnOverlongLineIsDrawnOnTheScreen) {
  textui::DialogLayout spec =
      MessageWindowLayout(CutIntoLines(FormatMessage(MessageText(Program::kKelvo, 25),
                                                     {"Someone", std::string(70, 's')})),
                          Centring::kMarked, WindowTitle(Program::kKelvo, MessageKind::kWarning));
  RecordingConsole console;
  EXPECT_EQ(textui::RunDialog(console, spec), textui::DialogEnd::kSelect);
  ASSERT_EQ(console.shown().size(), 1u);
  const textui::Screen& screen = console.shown()[0];
  // Frame at columns 1 and 78, rows 7 and 17; the subject line goes on below at the frame.
  EXPECT_EQ(screen.At(1, 7).ch, 0xD5);
  EXPECT_EQ(screen.At(78, 7).ch, 0xB8);
  EXPECT_EQ(screen.At(1, 17).ch, 0xD4);
  EXPECT_EQ(screen.At(78, 17).ch, 0xBE);
  // Window positions count from 1 inside the inner area, which starts at column 2 and row 8: the
  // line at column 2, row 3 lands on screen column 3, row 10. The piece has 73 characters, so the
  // 75 cells read end in two blanks.
  EXPECT_EQ(Row(screen, 10, 3, 77), "Sb: " + std::string(69, 's') + "  ");
  EXPECT_EQ(Row(screen, 11, 3, 5), "s  ");
  EXPECT_EQ(Row(screen, 13, 29, 50), "Message NOT encrypted!");
}

TEST(MessageWindowColours, MatchTheTableOfBothDisplays) {
  // The drawing test above reads characters only, so the attributes are pinned here, one set for
  // each kind of display.
  textui::WindowColours colour = textui::ColourSet();
  EXPECT_EQ(colour.inner, 0x1E);
  EXPECT_EQ(colour.frame, 0x13);
  EXPECT_EQ(colour.title, 0x3F);
  EXPECT_EQ(colour.shadow, 0x08);
  textui::WindowColours mono = textui::MonochromeSet();
  EXPECT_EQ(mono.inner, 0x07);
  EXPECT_EQ(mono.frame, 0x07);
  EXPECT_EQ(mono.title, 0x70);
  EXPECT_EQ(mono.shadow, 0x0F);
}

TEST(FatalExitDeathTest, ClosesTheOpenWorkFileAndEndsWithCodeZero) {
  // mkdtemp writes the name it made over the X's, so the pattern must be a writable array.
  char pattern[] = "/tmp/kd-fatal-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string body = dir + "/MAIL.IN";
  // The block runs in a child process, because FatalExit ends the process it is called in; the
  // parent goes on below. The codes 3 and 4 keep a failed set-up from being taken for the expected
  // 0.
  EXPECT_EXIT(
      {
        Env env;
        common::Run run(Program::kKelvo, env);
        if (run.files().bodyFile.Create(body) != 0) std::_Exit(3);
        if (run.files().bodyFile.WriteLine("plain text") != 0) std::_Exit(4);
        FatalExit(run);
      },
      testing::ExitedWithCode(0), "");
  std::error_code ec;
  std::vector<std::string> names;
  // Given an error code, opening the directory does not throw: one that cannot be read gives an
  // empty list, and the comparison below fails.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"MAIL.IN"});
  // The 10 characters of the text and two more for the end of the line: what was written before
  // the exit has reached the disk, though the block never closes the file itself.
  EXPECT_EQ(std::filesystem::file_size(body, ec), 12u);
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace common
