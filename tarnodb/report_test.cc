/*
 * Checks that problems, but not usage errors, raise the flag for mending, that both go to the
 * error text, and that control bytes of a host path are shown as question marks.
 */
#include "tarnodb/report.h"

#include <string>

#include "gtest/gtest.h"

namespace tarnodb {
namespace {

TEST(ReportTest, OnlyAProblemAsksForMending) {
  Report report;
  report.Usage("--dir needs a value");
  EXPECT_FALSE(report.problem);
  report.Problem("HOSTS.DB ends in 3 bytes");
  EXPECT_TRUE(report.problem);
  EXPECT_EQ(report.err, "tarnodb: --dir needs a value\ntarnodb: HOSTS.DB ends in 3 bytes\n");
  EXPECT_EQ(report.out, "");
}

TEST(ReportTest, AHostPathShowsNoControlByte) {
  struct Case {
    const char* name;
    std::string path;
    std::string shown;
  };
  // The last path is built with its length of 6, because a plain literal would end at the zero
  // byte and leave the "c" untested.
  const Case cases[] = {
      {"plain", "/home/ann/dos/c/TARNO", "/home/ann/dos/c/TARNO"},
      {"escape and bell", "/x/\x1B[2J\a", "/x/?[2J?"},
      {"delete, and bytes above it kept", "/x\x7F\xC3\xBC", "/x?\xC3\xBC"},
      {"new line", std::string("/a\nb\0c", 6), "/a?b?c"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownHostPath(c.path), c.shown) << c.name;
}

}  // namespace
}  // namespace tarnodb
