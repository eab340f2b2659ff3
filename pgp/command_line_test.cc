/*
 * Runs ParseCommandLine over tables of argument lists: forms of encryption, signature and decode,
 * key commands, settings, and lists that must be refused. Accepted rows are compared with the
 * fields of the Command, refused rows with a piece of the message, so the wording around that
 * piece may change. In the tables each row starts from a fresh Command, and its name is printed
 * with a failure.
 */
#include "pgp/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pgp {
namespace {

// An accepted list and what it must leave in the Command. The key id is expected as the parser
// stores it, without "0x" and in upper case, so "0xf2547b" becomes "F2547B".
struct Accepted {
  const char* name;
  std::vector<std::string> args;
  Operation operation;
  // Empty strings are compared too: an empty recipient or signer says that the field must stay
  // unfilled, not that it is ignored.
  std::string input, output, recipient, signer;
};

TEST(CommandLineTest, AcceptsTheFormsOfTheProgramsAndOfUsers) {
  // Three rows expect an empty signer by different ways through ReadWord: the word after -u is an
  // option and is left for the next round, it is empty and is consumed, or it is missing. If the
  // empty word were not consumed, it would be refused as an empty argument.
  const Accepted cases[] = {
      {"encrypt as Kelvo writes it",
       {"/tmp/x/MAIL.IN", "0xF2547B", "-u", "Alice", "-o", "/tmp/x/MAIL.PGP", "-eat",
        "+clearsig=off"},
       Operation::kEncrypt,
       "/tmp/x/MAIL.IN",
       "/tmp/x/MAIL.PGP",
       "F2547B",
       "Alice"},
      {"clear-signed text",
       {"IN", "0xF2547B", "-u", "Alice", "-o", "OUT", "-sat", "+clearsig=on"},
       Operation::kClearSign,
       "IN",
       "OUT",
       "F2547B",
       "Alice"},
      {"armored signed message",
       {"IN", "0xF2547B", "-u", "Alice", "-o", "OUT", "-sat", "+clearsig=off"},
       Operation::kSign,
       "IN",
       "OUT",
       "F2547B",
       "Alice"},
      {"sign and encrypt",
       {"IN", "0xf2547b", "-u", "Alice Example", "-o", "OUT", "-seat", "+clearsig=off"},
       Operation::kSignEncrypt,
       "IN",
       "OUT",
       "F2547B",
       "Alice Example"},
      {"no USER configured leaves -u before -o",
       {"IN", "0xF2547B", "-u", "-o", "OUT", "-seat", "+clearsig=off"},
       Operation::kSignEncrypt,
       "IN",
       "OUT",
       "F2547B",
       ""},
      {"an empty USER word",
       {"IN", "0xF2547B", "-u", "", "-o", "OUT", "-sat", "+clearsig=on"},
       Operation::kClearSign,
       "IN",
       "OUT",
       "F2547B",
       ""},
      {"-u last",
       {"IN", "0xF2547B", "-o", "OUT", "-sat", "+clearsig=on", "-u"},
       Operation::kClearSign,
       "IN",
       "OUT",
       "F2547B",
       ""},
      {"letters split and in another order, options first",
       {"-t", "-a", "-e", "+CLEARSIG=OFF", "-o", "OUT", "IN", "0X00F2547B"},
       Operation::kEncrypt,
       "IN",
       "OUT",
       "00F2547B",
       ""},
      {"encryption without +clearsig",
       {"IN", "0xF2547B", "-o", "OUT", "-eat"},
       Operation::kEncrypt,
       "IN",
       "OUT",
       "F2547B",
       ""},
      {"without -t: the text is kept byte for byte either way",
       {"IN", "0xF2547B", "-o", "OUT", "-ea"},
       Operation::kEncrypt,
       "IN",
       "OUT",
       "F2547B",
       ""},
      {"signature without a recipient",
       {"IN", "-o", "OUT", "-sat", "+clearsig=on"},
       Operation::kClearSign,
       "IN",
       "OUT",
       "",
       ""},
      {"decode as Dravo writes it",
       {"/tmp/x/MAIL.PGP", "-o", "/tmp/x/MAIL.TXT"},
       Operation::kDecode,
       "/tmp/x/MAIL.PGP",
       "/tmp/x/MAIL.TXT",
       "",
       ""},
      {"decode, -o first", {"-o", "OUT", "IN"}, Operation::kDecode, "IN", "OUT", "", ""},
  };
  // In the row with split letters "0X00F2547B" must come out as "00F2547B": the digits are copied
  // one by one, not read as a number, so leading zeros stay.
  for (const Accepted& c : cases) {
    Command command;
    const Status status = ParseCommandLine(c.args, &command);
    // A refused row ends the whole test, as its fields would mean nothing. The EXPECT lines below
    // go on, so one run shows each field that differs.
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    EXPECT_EQ(command.operation, c.operation) << c.name;
    EXPECT_EQ(command.inputFile, c.input) << c.name;
    EXPECT_EQ(command.outputFile, c.output) << c.name;
    EXPECT_EQ(command.recipient, c.recipient) << c.name;
    EXPECT_EQ(command.signer, c.signer) << c.name;
  }
}

TEST(CommandLineTest, AcceptsTheKeyCommands) {
  // Shared by the calls of this test, which works because ParseCommandLine resets it at the start.
  Command command;
  // Help is matched as a whole word in any case; the refused table has the counterpart, where
  // another word stands beside it.
  for (const char* help : {"-h", "--help", "-H", "--HELP", "--Help"}) {
    ASSERT_TRUE(ParseCommandLine({help}, &command).ok()) << help;
    EXPECT_EQ(command.operation, Operation::kHelp) << help;
  }
  ASSERT_TRUE(ParseCommandLine({"-kv", "*", "/home/u/pgp/PUBRING.PGP"}, &command).ok());
  EXPECT_EQ(command.operation, Operation::kListKeys);
  EXPECT_EQ(command.keyRing, "/home/u/pgp/PUBRING.PGP");
  ASSERT_TRUE(ParseCommandLine({"-kv"}, &command).ok());
  EXPECT_EQ(command.operation, Operation::kListKeys);
  // Also shows the reset: the call before had set keyRing, and without a fresh Command its path
  // would still be here.
  EXPECT_EQ(command.keyRing, "");
  ASSERT_TRUE(ParseCommandLine({"-ka", "bob.asc"}, &command).ok());
  EXPECT_EQ(command.operation, Operation::kAddKeys);
  EXPECT_EQ(command.inputFile, "bob.asc");
  // Blanks and angle brackets are part of a single argument, so the user id must arrive unchanged.
  ASSERT_TRUE(ParseCommandLine({"-kg", "Alice Example <alice@example.org>"}, &command).ok());
  EXPECT_EQ(command.operation, Operation::kMakeKey);
  EXPECT_EQ(command.userId, "Alice Example <alice@example.org>");
}

TEST(CommandLineTest, TakesTheSettingsOfEncryptionToSelfAndOfTheVerdict) {
  // Holds just the operation and the two flags; the first table covers the files, the recipient
  // and the signer.
  const struct {
    const char* name;
    std::vector<std::string> args;
    Operation operation;
    bool encryptToSelf, verdict;
  } cases[] = {
      {"encrypt to self",
       {"IN", "0xF2547B", "-u", "-o", "OUT", "-eat", "+clearsig=off", "+encrypttoself=on"},
       Operation::kEncrypt,
       true,
       false},
      {"sign and encrypt to self, in upper case",
       {"IN", "0xF2547B", "+EncryptToSelf=ON", "-o", "OUT", "-seat"},
       Operation::kSignEncrypt,
       true,
       false},
      {"not to self",
       {"IN", "0xF2547B", "-o", "OUT", "-eat", "+encrypttoself=off"},
       Operation::kEncrypt,
       false,
       false},
      {"without the setting",
       {"IN", "0xF2547B", "-o", "OUT", "-eat"},
       Operation::kEncrypt,
       false,
       false},
      {"decode with the verdict",
       {"IN", "-o", "OUT", "+verdict=on"},
       Operation::kDecode,
       false,
       true},
      {"decode without the verdict",
       {"+VERDICT=off", "IN", "-o", "OUT"},
       Operation::kDecode,
       false,
       false},
  };
  // The first row has -u right before -o, so encryption to self must be accepted without a named
  // signer. The row with "+EncryptToSelf=ON" checks that both the name and the value are matched
  // in any case.
  for (const auto& c : cases) {
    Command command;
    const Status status = ParseCommandLine(c.args, &command);
    ASSERT_TRUE(status.ok()) << c.name << ": " << status.message();
    EXPECT_EQ(command.operation, c.operation) << c.name;
    // Off and not given must look alike here. The parser tells them apart only while reading, to
    // refuse a setting that is repeated or out of place.
    EXPECT_EQ(command.encryptToSelf, c.encryptToSelf) << c.name;
    EXPECT_EQ(command.verdict, c.verdict) << c.name;
  }
}

// A list that must fail, with the text that tells which check stopped it. Without that text a row
// could pass by failing for another reason.
struct Refused {
  const char* name;
  std::vector<std::string> args;
  // Some pieces end in ";", where Refuse joins the usage. "unknown option -h;" thus also shows
  // that no " in -h" follows, which is added only for groups longer than one letter, as in "-x in
  // -eatx".
  const char* reason;  // a part of the message
};

TEST(CommandLineTest, RefusesEveryOtherList) {
  // The rows named as cut shorten one command at different words. Without its letters it fails
  // over -u, or without -u over the second file, so neither passes as a decode. In "only a key id"
  // the key id is the sole positional word and becomes the input file, which is why the recipient
  // is reported as missing.
  const Refused cases[] = {
      {"nothing", {}, "no arguments"},
      {"encryption cut before its options",
       {"IN", "0xF2547B", "-u", "Alice", "-o", "OUT"},
       "-u and +clearsig need -s or -e"},
      {"encryption cut before its options, no USER",
       {"IN", "0xF2547B", "-u", "-o", "OUT"},
       "-u and +clearsig need -s or -e"},
      {"decode of two files", {"IN", "0xF2547B", "-o", "OUT"}, "a decode takes one input file"},
      {"encryption cut inside -o", {"IN", "0xF2547B", "-u", "Alice", "-o"}, "-o must be"},
      {"encryption cut before -o", {"IN", "0xF2547B", "-u", "Alice"}, "no output file"},
      {"signature cut before +clearsig",
       {"IN", "0xF2547B", "-u", "A", "-o", "OUT", "-sat"},
       "needs +clearsig"},
      {"decode without -o", {"IN"}, "no output file"},
      {"-o followed by an option", {"IN", "-o", "-eat"}, "-o must be"},
      {"-o twice", {"IN", "-o", "A", "-o", "B"}, "-o given twice"},
      {"-u twice", {"IN", "0xF2547B", "-u", "A", "-u", "B", "-o", "O", "-eat"}, "-u given twice"},
      {"-u without -s or -e", {"IN", "-u", "Alice", "-o", "OUT"}, "need -s or -e"},
      {"+clearsig on a decode", {"IN", "-o", "OUT", "+clearsig=on"}, "need -s or -e"},
      {"-t alone", {"IN", "-o", "OUT", "-t"}, "without -s or -e"},
      {"no armor", {"IN", "0xF2547B", "-o", "OUT", "-e"}, "add -a"},
      {"unknown letter", {"IN", "0xF2547B", "-o", "OUT", "-eatx"}, "unknown option -x in -eatx"},
      {"unknown long option", {"IN", "-o", "OUT", "--armor"}, "unknown option --armor;"},
      {"help among other words", {"-h", "IN"}, "unknown option -h;"},
      {"upper-case help among other words", {"IN", "-o", "OUT", "-H"}, "unknown option -H;"},
      {"help spelled otherwise", {"--HELPME"}, "unknown option --HELPME;"},
      {"lone dash", {"IN", "-o", "OUT", "-"}, "lone"},
      {"unknown setting", {"IN", "0xF2547B", "-o", "OUT", "-eat", "+batchmode"}, "unknown setting"},
      {"bad +clearsig value",
       {"IN", "0xF2547B", "-o", "OUT", "-sat", "+clearsig=yes"},
       "on or off"},
      {"+clearsig twice", {"IN", "-o", "OUT", "-sat", "+clearsig=on", "+clearsig=off"}, "twice"},
      {"+verdict twice", {"IN", "-o", "OUT", "+verdict=on", "+verdict=on"}, "+verdict given twice"},
      {"bad +verdict value", {"IN", "-o", "OUT", "+verdict=yes"}, "+verdict must be on or off"},
      {"+verdict without a value", {"IN", "-o", "OUT", "+verdict"}, "unknown setting +verdict;"},
      {"+verdict on an encryption",
       {"IN", "0xF2547B", "-o", "OUT", "-eat", "+verdict=on"},
       "+verdict is for a decode"},
      {"+encrypttoself on a signature",
       {"IN", "-o", "OUT", "-sat", "+clearsig=on", "+encrypttoself=on"},
       "+encrypttoself needs -e"},
      {"+encrypttoself on a decode",
       {"IN", "-o", "OUT", "+encrypttoself=on"},
       "+encrypttoself needs -e"},
      {"recipient by name", {"IN", "Alice", "-o", "OUT", "-eat"}, "must be a key id"},
      {"recipient of five digits", {"IN", "0xF2547", "-o", "OUT", "-eat"}, "must be a key id"},
      {"recipient not hex", {"IN", "0xF2547G", "-o", "OUT", "-eat"}, "must be a key id"},
      {"two recipients", {"IN", "0xF2547B", "0xAAAAAA", "-o", "OUT", "-eat"}, "one recipient"},
      {"encryption without recipient", {"IN", "-o", "OUT", "-eat"}, "no recipient"},
      {"only a key id", {"-o", "OUT", "-eat", "0xF2547B"}, "no recipient"},
      {"empty word", {"IN", "", "-o", "OUT"}, "empty argument"},
      {"-kv with a user id", {"-kv", "alice"}, "give \"*\""},
      {"-kv with too much", {"-kv", "*", "RING", "more"}, "too many"},
      {"-ka without a file", {"-ka"}, "exactly one key file"},
      {"-kg without a user id", {"-kg"}, "exactly one user id"},
      {"other key option", {"-kr", "alice"}, "unknown key option"},
  };
  // Three rows fail in KeyIdDigits for different reasons under one message: "Alice" has no "0x",
  // "0xF2547" is one digit short of six, and "0xF2547G" has six characters of which the last is
  // not hex.
  for (const Refused& c : cases) {
    Command command;
    const Status status = ParseCommandLine(c.args, &command);
    // Stops at the first list that is wrongly accepted, since there would be no reason to search.
    ASSERT_FALSE(status.ok()) << c.name;
    // find returns npos when the piece is missing; the full message is then printed beside the
    // row's name.
    EXPECT_NE(status.message().find(c.reason), std::string::npos)
        << c.name << ": " << status.message();
  }
}

}  // namespace
}  // namespace pgp
