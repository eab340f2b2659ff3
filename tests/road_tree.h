#ifndef TESTS_ROAD_TREE_H_
#define TESTS_ROAD_TREE_H_

// The whole road of one Kelvo run, for the reliability tests: Tarno's host with an outbox and
// an old backup, two active forums with outboxes, a marked message in each outgoing file (two
// to encrypt, one to sign), and the states every file Kelvo may write must be in afterwards:
// as before the run or as after an uninterrupted one. Header only.

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/kelvo_tree.h"

namespace testutil {

// The files of the road that a run may change, below the tree.
inline const std::vector<std::string> kRoadFiles = {
    "tarno/TARMAIL.REP",       "tarno/TARMAIL.BAK",       "tarno/MAILOUT.TXT",
    "tarno/FORUMS/ALPHA.REP",  "tarno/FORUMS/ALPHA.BAK",  "tarno/FORUMS/ALPHA.OUT",
    "tarno/FORUMS/BETA.REP",   "tarno/FORUMS/BETA.BAK",   "tarno/FORUMS/BETA.OUT",
};

// The settings of such a run: both outbox layouts, the forum pass.
inline const char kRoadConfig[] = "FORUM=1\r\nOUTBOX=B\r\n";
// The keys: the recipient picks of the three marked messages.
inline const char kRoadKeys[] = "Enter\nEnter\nEnter\n";

// Outbox copies carry the clock; these make two runs' copies comparable.
inline std::string WithoutClock(const std::string& text) {
  std::string out =
      std::regex_replace(text, std::regex("[0-9]{2}-[A-Z][a-z]{2}-[0-9]{2}"), "DD-Mmm-YY");
  return std::regex_replace(out, std::regex("[0-9]{2}:[0-9]{2}:[0-9]{2}"), "HH:MM:SS");
}

using RoadState = std::map<std::string, std::string>;  // file -> bytes, "<missing>" when absent

class RoadTree : public KelvoTree {
 public:
  RoadTree() : KelvoTree("pub  1024/ABCDEF 1994/01/01  Ann <ann@example.org>\r\n"
                         "pub  1024/123456 1995/02/02  Bob <bob@example.org>\r\n") {
    roadOk_ = ok() && PutRecords({{"ALPHA", true, "C:\\TARNO\\FORUMS", true, "ALPHA.OUT"},
                                  {"BETA", true, "C:\\TARNO\\FORUMS", true, "BETA.OUT"}});
    before_["tarno/TARMAIL.REP"] =
        Text({Header("MAIL", "Bob", "Plain"), "TO: bob@example.org", "", "hello", kEndLine, "",
              Header("MAIL", "Ann", "Secret"), "TO: ann;", "bob", "##PRIVATE##", "the plan",
              kEndLine, ""});
    before_["tarno/TARMAIL.BAK"] = "an older backup\r\n";
    before_["tarno/MAILOUT.TXT"] = "an earlier copy\r\n";
    before_["tarno/FORUMS/ALPHA.REP"] =
        Text({Header("COM", "All", "Code", "PRI", "3"), "##PRIVATE##", "int main();", kEndLine, ""});
    before_["tarno/FORUMS/BETA.REP"] =
        Text({Header("MAIL", "Bob", "Chat", "", "7"), "##SIGNATURE##", "signed words", kEndLine, "",
              Header("COM", "All", "Open", "", "7"), "open words", kEndLine, ""});
    for (const std::string& name : kRoadFiles) {
      if (!before_.count(name)) before_[name] = "<missing>";
    }
  }

  bool roadOk() const { return roadOk_; }
  const RoadState& before() const { return before_; }

  // Puts every file of the road back as it was before, and empties the work directory.
  bool Reset() {
    std::error_code ec;
    std::filesystem::remove_all(Path("work"), ec);
    std::filesystem::create_directories(Path("work"));
    for (const auto& [name, bytes] : before_) {
      std::filesystem::remove(Path(name), ec);
      if (bytes != "<missing>" && !Put(name, bytes)) return false;
    }
    for (const char* stray : {"tarno/TARMAIL.R$P", "tarno/FORUMS/ALPHA.R$P", "tarno/FORUMS/BETA.R$P"}) {
      std::filesystem::remove(Path(stray), ec);
    }
    return true;
  }

  // The states of the road that are whole but neither before nor after: an outbox that holds a
  // part of the run's copies, and a backup that is gone while its outgoing file is still the
  // old one (the old backup goes before the new one is linked).
  std::string Gaps(const RoadState& after) const {
    std::string names;
    const RoadState state = State();
    for (const auto& [name, bytes] : state) {
      if (bytes == after.at(name) || bytes == WithoutClock(before_.at(name))) continue;
      if (IsOutbox(name) && bytes != "<missing>" && !bytes.empty()) names += " " + name;
      if (name.ends_with(".BAK")) names += " " + name;
    }
    return names;
  }

  // The files that are not as in `after`.
  std::string NotAfter(const RoadState& after) const {
    std::string names;
    for (const auto& [name, bytes] : State()) {
      if (bytes != after.at(name)) names += " " + name;
    }
    return names;
  }

  RoadState State() const {
    RoadState state;
    for (const std::string& name : kRoadFiles) state[name] = WithoutClock(Bytes(name));
    return state;
  }

  static bool IsOutbox(const std::string& name) {
    return name.ends_with(".OUT") || name.ends_with("MAILOUT.TXT");
  }

  // The files that are neither as before nor as in `after`, each with what it holds. An outbox
  // is only appended to: it may also hold what it held and a part of the run's copies (see
  // Gaps); one that did not exist may be left empty, made as its pass began.
  std::string Damaged(const RoadState& after) const {
    std::string damaged;
    const RoadState state = State();
    for (const auto& [name, bytes] : state) {
      if (IsOutbox(name)) {
        const std::string old = before_.at(name) == "<missing>" ? "" : WithoutClock(before_.at(name));
        const std::string& full = after.at(name);
        if (bytes == "<missing>" ? before_.at(name) == "<missing>"
                                 : bytes.starts_with(old) && full.starts_with(bytes)) {
          continue;
        }
      }
      if (name.ends_with(".BAK") && bytes == "<missing>") {
        const std::string rep = name.substr(0, name.size() - 4) + ".REP";
        if (state.at(rep) == before_.at(rep)) continue;
      }
      if (bytes != WithoutClock(before_.at(name)) && bytes != after.at(name)) {
        damaged += name + " holds \"" + bytes + "\"\n";
      }
    }
    return damaged;
  }

 private:
  RoadState before_;
  bool roadOk_ = false;
};

}  // namespace testutil

#endif  // TESTS_ROAD_TREE_H_
