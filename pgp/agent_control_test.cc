/*
 * Checks the agent functions against hand-made sockets in a temporary directory, then against a
 * real gpg-agent in a test home. The tests keep apart a socket file that exists and a socket that
 * accepts connections.
 */
#include "pgp/agent_control.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "pgp/test_support.h"

namespace pgp {
namespace {

using testing_support::AgentsOf;
using testing_support::Exists;
using testing_support::RunProcess;
using testing_support::TempDir;
using testing_support::TestHome;

// A socket bound at `path`; listening unless `stale`, as an agent that died leaves it.
int BindSocket(const std::string& path, bool stale) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  if (stale) {
    // Closing leaves the bound file behind, and connecting to it is refused. The stale form
    // returns -1 like a failed bind, so the caller checks the file instead.
    close(fd);
    return -1;
  }
  // Nobody calls accept; the backlog alone lets the test's connect succeed.
  listen(fd, 1);
  return fd;
}

TEST(AgentControlTest, ASocketFileLeftByADeadAgentIsNoAgent) {
  TempDir dir;
  const AgentControl stale = {"/usr/bin/gpgconf", dir.path(), dir / "stale"};
  BindSocket(stale.socket, true);
  ASSERT_TRUE(Exists(stale.socket));
  EXPECT_FALSE(AgentListens(stale));
  StopAgent(stale);  // at once, without waiting for the file to go
  EXPECT_TRUE(Exists(stale.socket));

  const AgentControl listening = {"/usr/bin/gpgconf", dir.path(), dir / "listening"};
  const int fd = BindSocket(listening.socket, false);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(AgentListens(listening));
  close(fd);
  EXPECT_FALSE(AgentListens({"/usr/bin/gpgconf", dir.path(), dir / "missing"}));
}

TEST(AgentControlTest, StopsTheAgentOfTheHomeAndWaitsForItsSocketToGo) {
  TestHome home;
  AgentControl agent = {"/usr/bin/gpgconf", home.path(), ""};
  ASSERT_TRUE(FindAgentSocket(agent.gpgconf, agent.home, &agent.socket).ok());
  // The LF added to the expected text shows that FindAgentSocket cuts the line end off.
  EXPECT_EQ(
      RunProcess("/usr/bin/gpgconf", {"--homedir", home.path(), "--list-dirs", "agent-socket"},
                 {"PATH=/usr/bin:/bin"})
          .out,
      agent.socket + "\n");
  // gpg-connect-agent starts an agent when none runs, and /bye ends the session at once.
  ASSERT_EQ(RunProcess("/usr/bin/gpg-connect-agent", {"--homedir", home.path(), "/bye"},
                       {"PATH=/usr/bin:/bin"})
                .exitCode,
            0);
  ASSERT_TRUE(AgentListens(agent));
  ReloadAgent(agent);
  EXPECT_TRUE(AgentListens(agent)) << "a reload leaves the agent running";
  StopAgent(agent);
  // Can be checked without a delay because StopAgent itself waits for the file to go.
  EXPECT_FALSE(Exists(agent.socket));
  EXPECT_FALSE(AgentListens(agent));
  EXPECT_EQ(FindAgentSocket("/nonexistent/gpgconf", home.path(), &agent.socket).message(),
            "cannot learn the agent's socket: /nonexistent/gpgconf --list-dirs failed");
}

}  // namespace
}  // namespace pgp
