/*
 * Runs the rewriting pass over made-up outgoing files and compares what it leaves with what is
 * expected: the work file, MAIL.IN, the outbox, the message windows on standard error and the exit
 * status. RewriteTest puts an input on disk and runs RewriteMailFile in a child process, since the
 * pass may end its process; PrepareTest extends it so that PrepareMainMailFile opens the files
 * first. The MessageBody tests call that class directly, in the order Start, Add, Finish, WriteTo.
 * Failures are injected by the count of an operation, so those tests depend on the exact order of
 * file operations in the pass.
 */
#include "kelvo/mail_rewrite.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/records.h"
#include "common/run.h"
#include "common/work_files.h"
#include "gtest/gtest.h"
#include "kelvo/mail_file_testing.h"
#include "platform/fault.h"
#include "platform/test_support.h"
#include "platform/text_file.h"

namespace kelvo {
namespace {

using platform::FaultOp;
using platform::testing_support::ReadFile;
using platform::testing_support::TempDir;
using platform::testing_support::WriteFile;

const std::string kEnd(kEndLine);

// Lines as a DOS text file holds them.
std::string Text(const std::vector<std::string>& lines) {
  // The last line gets its CR LF too, so a trailing "" in the list stands for an empty line at the
  // end, and an empty list gives an empty text.
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The parameters are not in the order of the line, which has type, flags, recipient and subject.
// Header("MAIL") has an empty second field, then "ann" and "hi". The line begins with a separator
// because the text before the first one is not a field that GetHeaderField counts.
std::string Header(const std::string& type, const std::string& to = "ann",
                   const std::string& subject = "hi", const std::string& flags = "") {
  return "\xB3" + type + "\xB3" + flags + "\xB3" + to + "\xB3" + subject +
         "\xB3"
         "S1";
}

// What is left to look at once the child has ended; a status of -1 means that none was taken over
// yet.
struct PassOutcome {
  int status = -1;       // wait status of the process that ran the pass
  std::string output;    // the ".R$P" left by the pass
  std::string messages;  // standard error: one line per message window
  // Tells a missing work file from an empty one, as `output` is "" for both.
  bool outputExists = false;
};

class RewriteTest : public MailFileTest {
 protected:
  void SetUp() override {
    MailFileTest::SetUp();
    // MAIL.IN lies in the test's own directory, where the tests look for it after the pass.
    settings_.bodyFilePath = dir_ / "MAIL.IN";
  }

  // Runs the pass over `input` in a child, as Kelvo would after preparing the file: messages
  // go to standard error, as in an unattended run. `arm` runs right before the pass.
  PassOutcome Pass(const std::string& input, const std::function<void()>& arm = {}) {
    // Replaces the input of an earlier call, so one test can run many passes one after the other.
    WriteFile(files_.rep.text, input);
    // A fatal error, a failed strict I/O check or an injected kill ends the whole process. In a
    // child that becomes a status to compare, and the test goes on with its next case.
    ChildOutcome child = RunUnattended([&] {
      common::Env env;
      common::Run program(common::Program::kKelvo, env);
      common::WorkFiles& files = program.files();
      MailRun run;
      run.settings = &settings_;
      run.program = &program;
      MailFile file = MakeMailFile(files_, &files);
      // 92 and 93 are not among the exit codes the tests expect of a pass, so a setup that fails
      // cannot be taken for a result of the pass.
      if (!OpenOutgoingFile(&file)) _exit(92);
      if (files.mailOutput.Create(files_.work.text) != 0) _exit(93);
      // Armed only after the input was opened and the work file created, so those operations do
      // not count: the first create a fault can hit is that of MAIL.IN, not of the work file.
      if (arm) arm();
      // The returned value stays in the child; the parent judges the pass by its files, messages
      // and status alone.
      RewriteMailFile(run, &file, false);
    });
    PassOutcome outcome;
    outcome.status = child.status;
    outcome.messages = child.messages;
    auto output = ReadFile(files_.work.text);
    outcome.outputExists = output.has_value();
    outcome.output = output.value_or("");
    return outcome;
  }

  common::KelvoSettings settings_;
};

// Field n is the text after the nth separator, up to the next one or the end of the line. The line
// here has four separators, so field 4 ends with the line, field 5 is empty, and "zero" is out of
// reach for the numbers asked for.
TEST(GetHeaderFieldTest, CountsSeparators) {
  const std::string line =
      "zero\xB3one\xB3\xB3three\xB3"
      "four";
  EXPECT_EQ(GetHeaderField(line, 1), "one");
  EXPECT_EQ(GetHeaderField(line, 2), "");
  EXPECT_EQ(GetHeaderField(line, 3), "three");
  EXPECT_EQ(GetHeaderField(line, 4), "four");
  EXPECT_EQ(GetHeaderField(line, 5), "");
  EXPECT_EQ(GetHeaderField("no separator", 1), "");
}

// The type is looked for right after the first separator, whatever comes before it. "MAILX" still
// counts as a header, but "REPLY" and "REP" followed by a separator do not, while "REP X" does.
// Case matters, and an empty first field is not skipped.
TEST(IsHeaderLineTest, TakesOnlyTheFourTypes) {
  // "COM" is a literal of its own because C is a hex digit and would otherwise be read as part of
  // the escape before it.
  struct Case {
    std::string line;
    bool header;
  } cases[] = {
      {"\xB3MAIL\xB3", true},
      {"\xB3"
       "COM",
       true},
      {"\xB3REP X\xB3", true},
      {"\xB3UPL\xB3", true},
      {"text\xB3MAILX", true},
      {"\xB3REPLY\xB3", false},
      {"\xB3REP\xB3", false},
      {"\xB3mail\xB3", false},
      {"MAIL", false},
      {"\xB3\xB3MAIL", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsHeaderLine(c.line), c.header) << c.line;
}

using Lines = std::vector<std::string>;

// A message: its header line, its body lines and its end line.
Lines Message(const std::string& header, Lines body, const std::string& end = kEnd) {
  // `body` is a copy, so the caller's lines stay as they are.
  body.insert(body.begin(), header);
  body.push_back(end);
  return body;
}

// Puts the parts one after the other with nothing between them; empty lines between messages have
// to be parts of their own.
Lines Join(std::vector<Lines> parts) {
  Lines all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A message as the pass writes it, with the empty line after it.
Lines Out(Lines lines) {
  // WriteMessageEnd puts this empty line out whether or not the input had one there.
  lines.push_back("");
  return lines;
}

// One input and its written form. The form is compared only where something makes the pass write:
// a marker inside a message of the input itself, or a marked message put before or after it.
struct WriteCase {
  const char* name;
  std::string input;
  std::string output;  // what the pass writes of it, where a marked message has it written
};

// Inputs of every kind, with no marked message to hand on.
std::vector<WriteCase> WriteCases() {
  const std::string h1 = Header("MAIL");
  const std::string h2 = Header("COM", "bob", "re");
  // The UNF flag must make no difference here: StartMessage takes it into account only for
  // messages that are not uploads.
  const std::string upl = Header("UPL", "ann", "file", "UNF");
  std::vector<std::string> thirtyFive;
  // Gives "TO: a1;", "a2;" and so on to "a34;", then "a35" without a semicolon, which closes the
  // address lines. The first 30 fit into AddressLines and the last five go on in the body.
  for (int i = 1; i <= 35; ++i)
    thirtyFive.push_back((i == 1 ? "TO: a" : "a") + std::to_string(i) + (i < 35 ? ";" : ""));
  // The block closes with a line that is not empty, so AddAddressLine adds an empty one after it.
  std::vector<std::string> thirtyFiveOut = thirtyFive;
  thirtyFiveOut.push_back("");
  std::vector<std::string> thirtyFiveIn = thirtyFive;
  // The marker lands between the 32nd and the 33rd address line. HandleBodyLine looks for markers
  // before it asks whether address lines are open, so the marker is taken out and the block stays
  // open around it.
  thirtyFiveIn.insert(thirtyFiveIn.begin() + 32, "##PRIVATE##");

  // Longer than the 65536 bytes of one read block, so a single line has to be put together from
  // more than one read.
  const std::string long70k(70000, 'L');
  const std::string longHeader = Header("MAIL", "ann", std::string(300, 's'));

  // Mind the address cases: the line after "TO: " is an address line even if "TO: " had no
  // semicolon. So "TO: a", "text", "more" comes out with the empty line after "text", which closed
  // the block. With "TO: a;", "b", "" the block ends at "b" and gets its own empty line, and the
  // one from the input follows as body text. A "TO: " after a marker is the second line, so it
  // opens nothing. Markers move behind the address block, PRIVATE before SIGNATURE, without the
  // text that followed them.
  return {
      {"plain messages", Text(Join({Message(h1, {"one", "", "two"}), {""}, Message(h2, {})})),
       Text(Join({Out(Message(h1, {"one", "", "two"})), Out(Message(h2, {}))}))},
      {"lines outside messages dropped",
       Text({"before", "\xB3REPLY\xB3x", "\xB3REP\xB3x", "\xB3mail\xB3x", h1, "a", kEnd, "between",
             "", h2, "b", kEnd, "after"}),
       Text(Join({Out(Message(h1, {"a"})), Out(Message(h2, {"b"}))}))},
      {"would-be headers inside a message are body text",
       Text(Message(h1, {"\xB3REPLY\xB3x", "\xB3REP\xB3x", "\xB3mail\xB3x", h2, "b"})),
       Text(Out(Message(h1, {"\xB3REPLY\xB3x", "\xB3REP\xB3x", "\xB3mail\xB3x", h2, "b"})))},
      {"upload with a marker, then a plain message",
       Text(Join({Message(upl, {"x", "##PRIVATE##", "y"}), Message(h1, {"z"})})),
       Text(Join({Out(Message(upl, {"##PRIVATE##", "x", "y"})), Out(Message(h1, {"z"}))}))},
      {"upload markers go back bare, PRIVATE first",
       Text(Message(upl, {"a", "##SIGNATURE## x", "##PRIVATE##  word"})),
       Text(Out(Message(upl, {"##PRIVATE##", "##SIGNATURE##", "a"})))},
      {"address line in lower case is body text", Text(Message(h1, {"to: x", "text"})),
       Text(Out(Message(h1, {"to: x", "text"})))},
      {"TO: after a marker line is body text", Text(Message(upl, {"##PRIVATE##", "TO: a", "t"})),
       Text(Out(Message(upl, {"##PRIVATE##", "TO: a", "t"})))},
      {"TO: a, empty line, text", Text(Message(h1, {"TO: a", "", "text"})),
       Text(Out(Message(h1, {"TO: a", "", "text"})))},
      {"TO: a; b; empty line", Text(Message(h1, {"TO: a;", "b;", "", "text"})),
       Text(Out(Message(h1, {"TO: a;", "b;", "", "text"})))},
      {"TO: a; b, then an empty body line", Text(Message(h1, {"TO: a;", "b", "", "text"})),
       Text(Out(Message(h1, {"TO: a;", "b", "", "", "text"})))},
      {"TO: a right before the text", Text(Message(h1, {"TO: a", "text", "more"})),
       Text(Out(Message(h1, {"TO: a", "text", "", "more"})))},
      {"address lines open at the end line", Text(Message(h1, {"TO: a;", "b;"})),
       Text(Out(Message(h1, {"TO: a;", "b;", ""})))},
      {"more than 30 address lines", Text(Message(h1, Join({thirtyFive, {"body"}}))),
       Text(Out(Message(h1, Join({thirtyFiveOut, {"body"}}))))},
      {"more than 30 address lines, open at the end",
       Text(Message(h1, {thirtyFive.begin(), thirtyFive.begin() + 31})),
       Text(Out(Message(h1, Join({{thirtyFive.begin(), thirtyFive.begin() + 31}, {""}}))))},
      {"more than 30 address lines with a marker among them",
       Text(Message(upl, Join({thirtyFiveIn, {"", "body"}}))),
       Text(Out(Message(upl, Join({thirtyFiveOut, {"##PRIVATE##", "", "body"}}))))},
      {"end line with more text", Text(Message(h1, {"a"}, kEnd + "xyz")),
       Text(Out(Message(h1, {"a"})))},
      {"a 300-character line", Text(Message(h1, {std::string(300, 'x')})),
       Text(Out(Message(h1, {std::string(300, 'x')})))},
      {"lines longer than the read block", Text(Message(h1, {long70k, "#x" + long70k})),
       Text(Out(Message(h1, {long70k, "#x" + long70k})))},
      {"a long header line", Text(Message(longHeader, {"a"})),
       Text(Out(Message(longHeader, {"a"})))},
      {"end of text mark", Text(Message(h1, {"a"})) + "\x1A\r\n\x1A",
       Text(Out(Message(h1, {"a"})))},
      {"0x1A before the next message is a byte of its header line",
       Text(Message(h1, {"a"})) + "\x1A" + Text(Message(h2, {"b"})),
       Text(Join({Out(Message(h1, {"a"})), Out(Message("\x1A" + h2, {"b"}))}))},
      {"0x1A in body lines", Text(Message(h1, {"a\x1A" "b", "\x1A", "\x1A\x1A"})),
       Text(Out(Message(h1, {"a\x1A" "b", "\x1A", "\x1A\x1A"})))},
      {"LF line ends", h1 + "\nTO: a\n\none\n\ntwo\n" + kEnd + "\n\n",
       Text(Out(Message(h1, {"TO: a", "", "one", "", "two"})))},
      {"mixed line ends", h1 + "\rone\ntwo\r\n" + kEnd + "\r",
       Text(Out(Message(h1, {"one", "two"})))},
      {"end of the file inside a message", Text({h1, "TO: a;", "b", "##SIGNATURE##", "c"}),
       Text({h1, "TO: a;", "b", "", "##SIGNATURE##", "c"})},
      {"end of the file inside a message, last line unended",
       Text(Message(h2, {})) + h1 + "\r\nx\r\nlast",
       Text(Join({Out(Message(h2, {})), {h1, "x", "last"}}))},
      {"empty file", "", ""},
  };
}

// What the pass writes for each kind of input, with no marked message to hand on.
TEST_F(RewriteTest, WritesEachMessageAsItCame) {
  const std::vector<WriteCase> cases = WriteCases();
  // Nothing is written until a marked message turns up; one before the case's messages has
  // them written as they are read, one after them has them read again and written then.
  const std::string markedIn = Text(Message(Header("MAIL", "zed", "m"), {"##PRIVATE##", "z"}));
  // Here the marked message is expected back in the clear with its marker, so its only traces are
  // this text and the one warning.
  const std::string markedOut =
      Text(Out(Message(Header("MAIL", "zed", "m"), {"##PRIVATE##", "z"})));
  const std::string warning = "Kelvo Warning: To: zed / Sb: m /  / Message NOT encrypted!\n";
  for (const WriteCase& c : cases) {
    PassOutcome outcome = Pass(c.input);
    EXPECT_TRUE(ExitedWith(outcome.status, 0)) << c.name << "\n" << outcome.messages;
    // A marker in an upload counts as well: it ends the search and starts the writing, though an
    // upload is never handed on for encryption. Without such a line the work file must stay empty.
    bool marked = c.input.find("\r\n##") != std::string::npos;
    EXPECT_EQ(outcome.output, marked ? c.output : "") << c.name;
    EXPECT_FALSE(ReadFile(settings_.bodyFilePath).has_value()) << c.name << ": MAIL.IN left";
    // Kept aside because `outcome` is overwritten by the next passes, which must show the same
    // messages.
    const std::string messages = outcome.messages;

    // With the marker in the very first message, no message has ended before it.
    // WriteMessagesReadSoFar then only goes back to the start, and the whole case is written by
    // the single-line handling of PassFromFirstMarker.
    outcome = Pass(markedIn + c.input);
    EXPECT_EQ(outcome.output, markedOut + c.output) << c.name << ", marked message first";
    EXPECT_EQ(outcome.messages, warning + messages) << c.name;

    // The input must end between messages for a message after it to be one.
    bool endsBetween = c.input.ends_with(Text({kEnd})) || c.input.ends_with(Text({kEnd, ""})) ||
                       c.input.ends_with(Text({"after"})) || c.input.empty();
    if (!endsBetween || c.input.find('\x1A') != std::string::npos) continue;
    // Now the case comes before the marked message, so its messages go through the separate loop
    // in WriteMessagesReadSoFar unless it has a marker of its own. Both ways must give the same
    // text.
    outcome = Pass(c.input + markedIn);
    EXPECT_EQ(outcome.output, c.output + markedOut) << c.name << ", marked message last";
    EXPECT_EQ(outcome.messages, messages + warning) << c.name;
    EXPECT_FALSE(ReadFile(settings_.bodyFilePath).has_value()) << c.name << ": MAIL.IN left";
  }
}

TEST_F(RewriteTest, ShowsWhatBecameOfEachMessage) {
  // Four fates in one input: a plain message, an upload with a marker, a marked message with an
  // end line, and a marked one that the input breaks off.
  const std::string input =
      Text({Header("MAIL", "ann", "plain"), "a", kEnd, Header("UPL", "bob", "file"), "##PRIVATE##",
            kEnd, Header("MAIL", "cy", "marked"), "##SIGNATURE##", "b", kEnd,
            Header("MAIL", "di", "open"), "##PRIVATE##"});
  // The upload is missing here although it has a marker, since ReportUnchanged warns only about
  // messages that are not uploads. The broken-off message is warned about through
  // EndUnterminatedMessage.
  const std::string warnings =
      "Kelvo Warning: To: cy / Sb: marked /  / Message NOT encrypted!\n"
      "Kelvo Warning: To: di / Sb: open /  / Message NOT encrypted!\n";
  EXPECT_EQ(Pass(input).messages, warnings);

  // The plain message is reported while the search goes on, and then read a second time to be
  // written; it must still show up only once and in its place.
  settings_.debug = true;
  EXPECT_EQ(Pass(input).messages,
            "Kelvo Information: To: ann / Sb: plain /  / Plain message processed.\n"
            "Kelvo Information: To: bob / Sb: file /  / File upload processed.\n" +
                warnings);
}

// Without DEBUG the pass searches for the lines that matter before the first marker; with it,
// it reads every line. Both must find the same first marker and write the same file, whatever
// lies before it: marker lines outside messages (one that is also a header line), "#" lines
// that are no markers, end lines in bodies of other messages, 0x1A, lines across buffer ends,
// long lines, lone CRs and LFs.
TEST_F(RewriteTest, SearchingForMarkersFindsWhatReadingEveryLineFinds) {
  // "#x" starts like a marker line but is none, so a search that stops at "#" has to go on from
  // there.
  const std::string plain = Text({Header("MAIL", "a"), "#x", "body", kEnd, ""});
  const std::string marked = Text({Header("MAIL", "m"), "one", "##PRIVATE##", "two", kEnd, ""});
  const std::string outside = Text({"##PRIVATE##", "##SIGNATURE## loose"});
  // The text before the first separator does not matter to a header line, so this line opens a
  // message instead of marking one. Outside a message, the header wins over the marker.
  const std::string markerHeader = Text({"##PRIVATE##" + Header("MAIL", "h"), "h", kEnd});
  std::string big;  // past several buffer fills, lines of every length on the way
  // Body lines run from 0 to 540 characters in steps of 90, and one message in five has a "#"
  // right after a lone CR and a lone LF. As the lengths change, the lines meet the buffer ends at
  // differing places.
  for (int i = 0; big.size() < 300 * 1024; ++i) {
    big += Text({Header("COM", "b" + std::to_string(i)), std::string(i % 7 * 90, 'x'),
                 i % 5 ? "#note" : "\r#in a line\n#", "line\rcr", kEnd, ""});
  }
  // Several inputs have no marker inside a message, among them the one with the 70000-character
  // line: `big` ends after an end line, so the marker there lies outside. The last input has an
  // end line between messages. It must not count as a message ended, because
  // WriteMessagesReadSoFar does not count it either and would go on into the marked message.
  const std::string cases[] = {
      plain + marked,
      plain + outside + plain + marked,
      plain + outside,
      plain + markerHeader + plain,
      plain + outside + markerHeader,
      plain + plain + Text({Header("MAIL"), "##SIGNATURE##"}),
      plain + "\x1A" + marked,
      plain + big + marked + plain,
      plain + big + outside + big + marked,
      plain + big,
      big + std::string(70000, 'L') + "\r\n##PRIVATE##\r\n" + big,
      plain + Text({"between", kEnd}) + marked,
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    settings_.debug = false;
    // Only the files of the two passes are compared; the messages differ by design, since DEBUG
    // adds its own.
    const PassOutcome searched = Pass(cases[i]);
    settings_.debug = true;
    const PassOutcome read = Pass(cases[i]);
    EXPECT_TRUE(ExitedWith(searched.status, 0)) << i;
    EXPECT_EQ(searched.outputExists, read.outputExists) << i;
    // Compared inside EXPECT_TRUE so that a failure does not print hundreds of kilobytes.
    EXPECT_TRUE(searched.output == read.output) << i;
  }
}

// Address lines beyond the 30 that AddressLines hold would be hidden in the cipher text.
TEST_F(RewriteTest, KeepsAMarkedMessageWithTooManyAddressLinesInTheClear) {
  std::vector<std::string> lines = {Header("MAIL")};
  // 31 lines with a semicolon and "last" make 32 address lines: 30 are held, and "a31;" and "last"
  // overflow into the body.
  for (int i = 1; i <= 31; ++i) lines.push_back((i == 1 ? "TO: a" : "a") + std::to_string(i) + ";");
  lines.push_back("last");
  // Copied before the marker is added, because the written message has the empty line that closes
  // the block in front of the marker.
  std::vector<std::string> expected = lines;
  lines.insert(lines.end(), {"##PRIVATE##", "body", kEnd});
  expected.insert(expected.end(), {"", "##PRIVATE##", "body", kEnd, ""});
  PassOutcome outcome = Pass(Text(lines));
  EXPECT_EQ(outcome.output, Text(expected));
  // The overflow keeps EndMessage from calling EncryptMarkedMessage, yet the message had a marker,
  // so ReportUnchanged warns.
  EXPECT_EQ(outcome.messages, "Kelvo Warning: To: ann / Sb: hi /  / Message NOT encrypted!\n");
}

// A body beyond what is held in memory goes through MAIL.IN and comes back the same.
TEST_F(RewriteTest, CopiesABodyLargerThanItHolds) {
  std::vector<std::string> body;
  std::vector<std::string> thirtyOne;
  // All 31 lines start with "TO: ", but only the first line of a message can open the block; the
  // others belong to it because it is still open.
  for (int i = 1; i <= 31; ++i) thirtyOne.push_back("TO: a" + std::to_string(i) + ";");
  body.insert(body.end(), thirtyOne.begin(), thirtyOne.end());
  body.push_back("last");
  body.push_back("##PRIVATE##");
  std::string filler(200, 'x');
  // A filler line counts 202 bytes with its CR LF. The count leaves out the lines before it, so
  // the body is certain to pass the limit.
  for (size_t size = 0; size <= MessageBody::kHeldLimit + 1000; size += filler.size() + 2) {
    body.push_back(filler);
  }
  std::vector<std::string> input = {Header("UPL")};
  input.insert(input.end(), body.begin(), body.end());
  input.push_back(kEnd);
  std::vector<std::string> expected = {Header("UPL")};
  expected.insert(expected.end(), thirtyOne.begin(), thirtyOne.end());
  expected.insert(expected.end(), {"last", "", "##PRIVATE##"});
  // Skips the 31 address lines, "last" and the marker, which were put in above in their written
  // order; the fillers start at index 33.
  expected.insert(expected.end(), body.begin() + 33, body.end());
  expected.insert(expected.end(), {kEnd, ""});
  // A small message right after the large one shows whether anything of the large body is left
  // over.
  input.insert(input.end(), {Header("MAIL"), "small", kEnd});
  expected.insert(expected.end(), {Header("MAIL"), "small", kEnd, ""});

  PassOutcome outcome = Pass(Text(input));
  EXPECT_TRUE(ExitedWith(outcome.status, 0)) << outcome.messages;
  EXPECT_TRUE(outcome.output == Text(expected));

  // Opens: the input again at the marker line, then MAIL.IN to copy the body back.
  outcome = Pass(Text(input), [] { platform::InjectFault(FaultOp::kOpen, 2, 5); });
  // A failure that shows its own message ends the run with status 0, so the status alone does not
  // tell it from a finished pass.
  EXPECT_TRUE(ExitedWith(outcome.status, 0));
  EXPECT_EQ(outcome.messages,
            "Kelvo Error: Error 5 while copying message to / " + files_.work.text + "\n");
}

// The input is read in blocks of 64 KiB; a line of each kind that runs across two blocks must
// count as it would anywhere else, on the first reading and on the second.
TEST_F(RewriteTest, TakesLinesThatRunAcrossTheReadBlocks) {
  const size_t kBlock = 64 * 1024;
  // An upload, so that the marker starts the writing but the message is still only copied.
  const std::vector<std::string> marked = {Header("UPL"), "TO: a;", "b",
                                           "##PRIVATE##", "body",   kEnd};
  const std::string markedOut =
      Text({Header("UPL"), "TO: a;", "b", "", "##PRIVATE##", "body", kEnd, ""});
  for (size_t k = 0; k < marked.size(); ++k) {
    // A plain message first, its last filler line sized so that line k of the marked message
    // begins two bytes before the end of the first block.
    size_t before = 0;
    // Bytes of the marked message in front of line k, with two for each line end.
    for (size_t i = 0; i < k; ++i) before += marked[i].size() + 2;
    std::vector<std::string> plain = {Header("MAIL")};
    // The parts of the plain message that are fixed: its header line, its end line and the empty
    // line after it, each with its CR LF.
    size_t size = Header("MAIL").size() + 2 + kEnd.size() + 2 + 2;
    // Each filler takes 102 bytes, and the loop stops once 255 or fewer are left. What is left is
    // then at least 256 - 102 = 154, so the last line never gets a negative length.
    while (kBlock - 2 - before - size - 2 > 255) {
      plain.push_back(std::string(100, 'x'));
      size += 102;
    }
    // The last 2 taken off is the CR LF of this line itself.
    plain.push_back(std::string(kBlock - 2 - before - size - 2, 'y'));
    plain.insert(plain.end(), {kEnd, ""});
    const std::string first = Text(plain);
    // Line k begins at offset 65534, so the first block holds two of its bytes, such as the "##"
    // of the marker, and the rest comes with the next block.
    ASSERT_EQ(first.size() + before, kBlock - 2) << k;

    PassOutcome outcome = Pass(first + Text(marked));
    EXPECT_TRUE(ExitedWith(outcome.status, 0)) << k << "\n" << outcome.messages;
    // The plain message has no address lines and is followed by one empty line already, so it is
    // written exactly as it was read.
    EXPECT_TRUE(outcome.output == first + markedOut) << "line " << k << " across the blocks";
  }
}

// MAIL.IN holds what a reader needs whenever one may look, and nothing stale.
TEST(MessageBodyTest, LeavesMailInForAReader) {
  TempDir dir;
  const std::string path = dir / "MAIL.IN";
  common::Env env;
  common::Run run(common::Program::kKelvo, env);
  common::WorkFiles& files = run.files();
  // Stale content, which Start has to clear away before a message is collected.
  WriteFile(path, "key listing\r\n");
  MessageBody body;
  body.Start(run, &files.bodyFile, path);
  // ReadFile gives no value for a missing file, so this also checks that the file exists.
  EXPECT_EQ(ReadFile(path), "");
  body.Add("one");
  body.Add("");
  body.Finish(false);
  // Finish(false) says that no reader will come; a body small enough to be held in memory is not
  // put into the file.
  EXPECT_EQ(ReadFile(path), "");
  body.Start(run, &files.bodyFile, path);
  body.Add("two");
  body.Finish(true);
  EXPECT_EQ(ReadFile(path), "two\r\n");
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // The file may be read and written by its owner alone.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  body.Start(run, &files.bodyFile, path);
  EXPECT_EQ(ReadFile(path), "");
  std::string big(250, 'b');
  std::string expected;
  // Ends with more bytes than kHeldLimit, so the body cannot be held in memory as a whole, and
  // "tail" is added after that point.
  while (expected.size() <= MessageBody::kHeldLimit) {
    body.Add(big);
    expected += big + "\r\n";
  }
  body.Add("tail");
  expected += "tail\r\n";
  body.Finish(true);
  EXPECT_TRUE(ReadFile(path) == expected);
  // Closed by Finish, so that a reader finds all of the text on disk.
  EXPECT_FALSE(files.bodyFile.IsOpen());

  ASSERT_EQ(files.mailOutput.Create(dir / "OUT"), 0);
  // The body can still be written out after it was finished for a reader. No address block was
  // marked in it, so the markers go in front of everything.
  EXPECT_EQ(body.WriteTo("##PRIVATE##\r\n", files.mailOutput), 0);
  ASSERT_EQ(files.mailOutput.Close(), 0);
  EXPECT_TRUE(ReadFile(dir / "OUT") == "##PRIVATE##\r\n" + expected);
}

// A body written back from MAIL.IN comes out byte for byte: the address block, the markers
// after it, a line longer than the body held in memory, and lines of nothing but 0x1A at the
// end, which a reading of MAIL.IN as text could take for the end of its text.
TEST(MessageBodyTest, WritesBackFromMailInByteForByte) {
  TempDir dir;
  const std::string path = dir / "MAIL.IN";
  common::Env env;
  common::Run run(common::Program::kKelvo, env);
  common::WorkFiles& files = run.files();
  const std::string huge(MessageBody::kHeldLimit + 10, 'h');
  // Two endings of 0x1A lines and one plain ending, so that a cut at the end shows up against a
  // body that has none.
  const std::vector<std::string> tails[] = {{"\x1A", "\x1A\x1A"}, {"\x1A", ""}, {"end"}};
  for (bool longFirst : {true, false}) {
    for (const std::vector<std::string>& tail : tails) {
      const std::string name =
          std::string(longFirst ? "long line first" : "long line later") + ", " + tail[0];
      MessageBody body;
      body.Start(run, &files.bodyFile, path);
      std::string address;
      std::string rest;
      // Moves the point at which the address block ends: with the long line first, the body has
      // already outgrown kHeldLimit when the block is marked; otherwise it is still a few bytes
      // long and outgrows the limit later.
      if (longFirst) {
        body.Add(huge);
        address = huge + "\r\n";
      } else {
        for (const char* line : {"a1;", "a2", ""}) {
          body.Add(line);
          address += std::string(line) + "\r\n";
        }
      }
      body.MarkAddressBlockEnd();
      // The std::string around "text" gives both elements one type, which the braced list needs.
      for (const std::string& line : {std::string("text"), huge}) {
        body.Add(line);
        rest += line + "\r\n";
      }
      for (const std::string& line : tail) {
        body.Add(line);
        rest += line + "\r\n";
      }
      // No reader is expected, but a body past the limit has to come back whole all the same.
      body.Finish(false);
      ASSERT_EQ(files.mailOutput.Create(dir / "OUT"), 0) << name;
      EXPECT_EQ(body.WriteTo("##PRIVATE##\r\n", files.mailOutput), 0) << name;
      ASSERT_EQ(files.mailOutput.Close(), 0) << name;
      // The markers belong exactly at the marked point, neither in front of the addresses nor
      // behind the first line of text.
      EXPECT_TRUE(ReadFile(dir / "OUT") == address + "##PRIVATE##\r\n" + rest) << name;
    }
  }
}

// Every failure of the pass leaves the outgoing file as it was.
TEST_F(RewriteTest, FailuresEndTheRunAndLeaveTheOutgoingFile) {
  // The first message is written when the marker of the second turns up, from a second
  // reading of the input; the second as it is read.
  const std::string input = Text({Header("MAIL"), "TO: a", "", "body", kEnd, "",
                                  Header("MAIL", "bob"), "##PRIVATE##", "two", kEnd, ""});
  const std::string work = files_.work.text;
  const std::string mailIn = settings_.bodyFilePath;
  const std::string copyError = "Kelvo Error: Error 101 while copying message to / " + work + "\n";
  const std::string warning = "Kelvo Warning: To: bob / Sb: hi /  / Message NOT encrypted!\n";
  // The counts follow the pass. Writes 1 to 6 belong to the first message, from its header line to
  // the empty line after its end; 7 fills MAIL.IN for a reader; 8 to 10 are the header, markers
  // and body of the second. Closes are MAIL.IN, the input before its second reading, MAIL.IN
  // again, the input, then the work file. A change in this order needs new numbers here.
  struct Case {
    const char* name;
    FaultOp op;
    // Counted from 1, over operations of the same kind since the pass began.
    int nth;
    // The error number the operation fails with, or kFaultKill to have the process killed at that
    // point.
    int error;
    int exitCode;  // -1: killed
    // Failures with a window of their own exit with 0, those found by the strict I/O check with
    // the error number. Faults in closing the input or the work file come after the second message
    // was dealt with, so its warning stands before them.
    std::string messages;
  } cases[] = {
      {"MAIL.IN not created", FaultOp::kCreate, 1, 5, 0,
       "Kelvo Error: Unable to open output file / to encrypter / " + mailIn + "\n"},
      {"MAIL.IN not created for a reader", FaultOp::kCreate, 2, 5, 0,
       "Kelvo Error: Unable to open output file / to encrypter / " + mailIn + "\n"},
      {"MAIL.IN not closed", FaultOp::kClose, 1, 101, 0,
       "Kelvo Error: Unable to close output file / to encrypter / " + mailIn + "\n"},
      {"MAIL.IN not closed for a reader", FaultOp::kClose, 3, 101, 0,
       "Kelvo Error: Unable to close output file / to encrypter / " + mailIn + "\n"},
      {"input unreadable", FaultOp::kRead, 2, 100, 100, "Runtime error 100\n"},
      {"input unreadable the second time", FaultOp::kRead, 10, 100, 100, "Runtime error 100\n"},
      {"input not closed for the second reading", FaultOp::kClose, 2, 6, 6, "Runtime error 6\n"},
      {"input not opened again", FaultOp::kOpen, 1, 5, 5, "Runtime error 5\n"},
      {"disk full at a header line", FaultOp::kWrite, 1, 101, 101, "Runtime error 101\n"},
      {"disk full at an address line", FaultOp::kWrite, 2, 101, 0, copyError},
      {"disk full at the body", FaultOp::kWrite, 4, 101, 0, copyError},
      {"disk full at the end line", FaultOp::kWrite, 5, 101, 0, copyError},
      {"disk full after the end line", FaultOp::kWrite, 6, 101, 101, "Runtime error 101\n"},
      {"disk full writing MAIL.IN for a reader", FaultOp::kWrite, 7, 101, 101,
       "Runtime error 101\n"},
      {"disk full at the header of a marked message", FaultOp::kWrite, 8, 101, 101,
       "Runtime error 101\n"},
      {"disk full at the markers", FaultOp::kWrite, 9, 101, 0, copyError},
      {"disk full at the body of a marked message", FaultOp::kWrite, 10, 101, 0, copyError},
      {"input not closed", FaultOp::kClose, 4, 6, 6, warning + "Runtime error 6\n"},
      {"work file not closed", FaultOp::kClose, 5, 101, 0,
       warning + "Kelvo Error: Error closing " + work + "\n"},
      {"killed while writing", FaultOp::kWrite, 7, platform::kFaultKill, -1, ""},
      {"killed while reading", FaultOp::kRead, 4, platform::kFaultKill, -1, ""},
      {"killed while reading again", FaultOp::kRead, 12, platform::kFaultKill, -1, ""},
  };
  for (const Case& c : cases) {
    PassOutcome outcome = Pass(input, [&] { platform::InjectFault(c.op, c.nth, c.error); });
    if (c.exitCode < 0) {
      EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGKILL) << c.name;
    } else {
      EXPECT_TRUE(ExitedWith(outcome.status, c.exitCode)) << c.name << " " << outcome.status;
    }
    EXPECT_EQ(outcome.messages, c.messages) << c.name;
    // Checked after a kill as well: the pass only reads this file, so wherever it stops the input
    // is still whole.
    EXPECT_EQ(ReadFile(files_.rep.text), input) << c.name;
  }
}

// Adds what PrepareMainMailFile needs to find its files by itself: a host record that leads to the
// test's directory and a key cache. The pass then runs on what it opened.
class PrepareTest : public RewriteTest {
 protected:
  void SetUp() override {
    RewriteTest::SetUp();
    common::HostRecord host;
    host.active = true;
    // Ends with a slash, as the names of FORUMS.DB and the outbox are expected right behind it in
    // the messages.
    host.directory = dir_.path() + "/";
    host.saveOutbox = true;
    host.outboxFile = "OUTBOX";
    settings_.hostFilePath = dir_ / "HOSTS.DB";
    WriteFile(settings_.hostFilePath, common::EncodeHostRecord(host));
    // A current key cache of one key, so that no PGP runs for the key list.
    settings_.keyCachePath = dir_ / "KELVO.STM";
    // The length is given because the bytes contain zeros, at the first of which a plain literal
    // would end. "Ann" and "ABCDEF" are separate literals, since their A would be taken into the
    // escape before it.
    WriteFile(settings_.keyCachePath, std::string("\x29\x23\x01\x00\x14\x00\x14\x00\x2B\x23", 10) +
                                          "\x03"
                                          "Ann"
                                          "\x06"
                                          "ABCDEF"
                                          "\x01");
  }

  struct Prepared {
    int status = -1;
    std::string messages;
    std::string report;  // what the child found: "main forum outbox"
  };

  // `arm` runs before PrepareMainMailFile, `armPass` before the pass.
  Prepared Prepare(const std::function<void()>& arm = {},
                   const std::function<void()>& armPass = {}) {
    // The child shares no memory with the test after it has started, so its findings come back
    // through a file.
    std::string reportPath = dir_ / "report.txt";
    // Otherwise a child that ends early would seem to have left the report of the call before; the
    // case without a work file relies on getting "".
    std::remove(reportPath.c_str());
    ChildOutcome child = RunUnattended([&] {
      if (arm) arm();
      MailFile mainFile;
      common::Env env;
      common::Run program(common::Program::kKelvo, env);
      MailRun run = PrepareMainMailFile(program, settings_, &mainFile);
      common::WorkFiles& files = program.files();
      // Put together before the pass, because EndPass closes the files and sets outboxMode to
      // kNone.
      std::string report = std::string(run.mainPassRuns ? "main" : "-") +
                           (run.forumPassOn ? " forum" : " -") +
                           (mainFile.outboxMode == OutboxMode::kMailCopies ? " outbox" : " -");
      // The flag and the files have to agree: with the main pass on both must be open, and with it
      // off they must not both be.
      if (run.mainPassRuns != (files.mailInput.IsOpen() && files.mailOutput.IsOpen())) {
        report += " files?";
      }
      if ((mainFile.outboxMode != OutboxMode::kNone) != files.outbox.IsOpen()) {
        report += " outbox?";
      }
      // Comes after the preparation, so that only operations of the pass are counted.
      if (armPass) armPass();
      if (run.mainPassRuns) RewriteMailFile(run, &mainFile, false);
      // Written last, so a report also shows that neither the preparation nor the pass ended the
      // run.
      WriteFile(reportPath, report);
    });
    Prepared prepared;
    prepared.status = child.status;
    prepared.messages = child.messages;
    prepared.report = ReadFile(reportPath).value_or("");
    return prepared;
  }
};

TEST_F(PrepareTest, OpensTheHostsFiles) {
  const std::string rep = Text({Header("MAIL"), "a", kEnd, ""});
  WriteFile(files_.rep.text, rep);
  // Two different modes, to see which one the work file ends up with: it must be that of the
  // outgoing file, even though a work file with wider rights was there before.
  ASSERT_EQ(chmod(files_.rep.text.c_str(), 0640), 0);
  WriteFile(files_.work.text, "stale");
  ASSERT_EQ(chmod(files_.work.text.c_str(), 0666), 0);
  WriteFile(dir_ / "FORUMS.DB", "");
  // The text from the 0x1A on has to be gone after the outbox was opened, as it would otherwise
  // stand between the old text and anything appended.
  WriteFile(dir_ / "OUTBOX",
            "kept\x1A"
            "cut");
  settings_.outboxSetting = 1;
  settings_.forumPass = true;

  Prepared prepared = Prepare();
  EXPECT_TRUE(ExitedWith(prepared.status, 0));
  EXPECT_EQ(prepared.messages, "");
  EXPECT_EQ(prepared.report, "main forum outbox");
  // Without a marked message nothing is written.
  EXPECT_EQ(ReadFile(files_.work.text), "");
  struct stat status;
  ASSERT_EQ(stat(files_.work.text.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFile(dir_ / "OUTBOX"), "kept");
}

TEST_F(PrepareTest, ReportsWhatItCannotOpen) {
  const std::string outbox = dir_.path() + "/OUTBOX";
  const std::string rep = Text({Header("MAIL"), "a", kEnd, ""});
  // A failure to open the outbox or FORUMS.DB only switches that part off, and a missing input
  // only the main pass. Without a work file the run ends, which shows as an empty report.
  struct Case {
    const char* name;
    bool repExists;
    int outboxSetting;
    bool forumsDbIsDirectory;
    FaultOp op;
    // 0 arms no fault. The first create is that of the outbox where one is to be opened, and of
    // the work file where outboxSetting is 0.
    int nth;
    std::string report;
    std::string messages;
  } cases[] = {
      {"no TARMAIL.REP", false, 0, false, FaultOp::kOpen, 0, "- - -",
       "Kelvo Warning: Unable to open / " + files_.rep.text +
           " / for input.\n"
           "Kelvo Warning: Tarno forum file / " +
           dir_.path() + "/FORUMS.DB / is NOT accessible.\n"},
      {"FORUMS.DB a directory", true, 2, true, FaultOp::kOpen, 0, "main - -",
       "Kelvo Warning: Tarno forum file / " + dir_.path() + "/FORUMS.DB / is NOT accessible.\n"},
      {"outbox not created", true, 3, false, FaultOp::kCreate, 1, "main - -",
       "Kelvo Error: Unable to open Outbox file / " + outbox +
           " / to save outgoing messages.\n"
           "Kelvo Warning: Tarno forum file / " +
           dir_.path() + "/FORUMS.DB / is NOT accessible.\n"},
      {"work file not created", true, 0, false, FaultOp::kCreate, 1, "",
       "Kelvo Error: Unable to open / " + files_.work.text + " / for output.\n"},
  };
  settings_.forumPass = true;
  for (const Case& c : cases) {
    // Clears what the case before left behind. FORUMS.DB may be a directory, which takes rmdir;
    // where there is none, the call fails and changes nothing.
    std::remove(files_.rep.text.c_str());
    std::remove(files_.work.text.c_str());
    rmdir((dir_ / "FORUMS.DB").c_str());
    if (c.repExists) WriteFile(files_.rep.text, rep);
    if (c.forumsDbIsDirectory) mkdir((dir_ / "FORUMS.DB").c_str(), 0700);
    settings_.outboxSetting = c.outboxSetting;
    Prepared prepared = Prepare([&] {
      if (c.nth > 0) platform::InjectFault(c.op, c.nth, 5);
    });
    EXPECT_TRUE(ExitedWith(prepared.status, 0)) << c.name;
    EXPECT_EQ(prepared.report, c.report) << c.name;
    EXPECT_EQ(prepared.messages, c.messages) << c.name;
    // The outgoing file must come through a failed preparation unchanged.
    if (c.repExists) {
      EXPECT_EQ(ReadFile(files_.rep.text), rep) << c.name;
    }
  }
}

TEST_F(PrepareTest, ClosesTheOutboxAtTheEndOfThePass) {
  WriteFile(files_.rep.text, Text({Header("MAIL"), "a", kEnd, ""}));
  settings_.outboxSetting = 3;
  // Closes of the pass: MAIL.IN at the end line, then the outbox.
  Prepared prepared = Prepare({}, [] { platform::InjectFault(FaultOp::kClose, 2, 101); });
  EXPECT_TRUE(ExitedWith(prepared.status, 0));
  EXPECT_EQ(prepared.messages, "Kelvo Error: Error closing " + dir_.path() + "/OUTBOX\n");
  // The report is there, so the pass came to its end: an outbox that fails to close is shown as an
  // error but does not stop the run, unlike a work file that fails to close.
  EXPECT_EQ(prepared.report, "main - outbox");
  // The only message has no marker, so the outbox was opened and nothing was put into it.
  EXPECT_EQ(ReadFile(dir_ / "OUTBOX"), "");
}

}  // namespace
}  // namespace kelvo
