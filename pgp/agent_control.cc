/*
 * Finds, probes, reloads and stops the gpg-agent of a GnuPG home. Orders go through a spawned
 * gpgconf child, while the presence of an agent is found out by connecting to its Unix socket. The
 * socket path has to be learned with FindAgentSocket first: for an empty path AgentListens answers
 * false, and ReloadAgent and StopAgent then do nothing.
 */
#include "pgp/agent_control.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

extern char** environ;

namespace pgp {
namespace {

// Runs gpgconf with `args` after "--homedir HOME", its standard input and error on /dev/null,
// and waits for it, at most five seconds (then it is killed). Its standard output goes to
// `out` when that is not null. False when it could not run or did not end with status 0.
bool RunGpgconf(const std::string& gpgconf, const std::string& home, std::vector<std::string> args,
                std::string* out = nullptr) {
  args.insert(args.begin(), {gpgconf, "--homedir", home});
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, so the insert above must come first and `args`
  // must stay unchanged until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipeFds[2] = {-1, -1};
  if (out != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, gpgconf.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (out != nullptr) {
    // The parent's own write end must be closed before reading, or read would never report the end
    // of the output.
    close(pipeFds[1]);
    if (started == 0) {
      char buffer[4096];
      for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        out->append(buffer, static_cast<size_t>(got));
      }
    }
    close(pipeFds[0]);
  }
  if (started != 0) return false;
  int status = 0;
  for (int waited = 0;; ++waited) {
    // WNOHANG returns 0 while the child runs, so the loop polls every 10 ms. At count 500, about
    // five seconds, the child is killed, and the blocking waitpid reaps it so that no zombie
    // stays.
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) break;
    if (ended < 0 && errno != EINTR) return false;
    if (waited == 500) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    usleep(10000);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// gpgconf's lists escape some characters as %XX.
std::string Unescape(std::string_view text) {
  std::string result;
  for (size_t i = 0; i < text.size(); ++i) {
    // In "%3a" the two digits give 0x3a, a colon, and i skips them. A percent sign without two hex
    // digits after it is kept as it stands.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      result += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      result += text[i];
    }
  }
  return result;
}

bool SocketExists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

}  // namespace

Status FindAgentSocket(const std::string& gpgconf, const std::string& home, std::string* socket) {
  std::string out;
  if (!RunGpgconf(gpgconf, home, {"--list-dirs", "agent-socket"}, &out)) {
    return Status::Error("cannot learn the agent's socket: " + gpgconf + " --list-dirs failed");
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // Tested before Unescape, so an escaped %0A in the path is not mistaken for a second line.
  if (out.empty() || out.find('\n') != std::string::npos) {
    return Status::Error("cannot learn the agent's socket: " + gpgconf +
                         " --list-dirs said nothing");
  }
  *socket = Unescape(out);
  return Status::Ok();
}

bool AgentListens(const AgentControl& agent) {
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // An equal size is refused too, since the copy below also needs room for the closing NUL.
  if (agent.socket.empty() || agent.socket.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, agent.socket.c_str(), agent.socket.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool listens = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return listens;
}

void ReloadAgent(const AgentControl& agent) {
  if (AgentListens(agent)) (void)RunGpgconf(agent.gpgconf, agent.home, {"--reload", "gpg-agent"});
}

void StopAgent(const AgentControl& agent) {
  // A stale socket file would otherwise cost the whole wait below, as no agent is there to remove
  // it.
  if (!AgentListens(agent)) return;
  (void)RunGpgconf(agent.gpgconf, agent.home, {"--kill", "gpg-agent"});
  // 200 rounds of 10 ms make the two seconds.
  for (int i = 0; i < 200 && SocketExists(agent.socket); ++i) usleep(10000);
}

}  // namespace pgp
