#ifndef PGP_AGENT_CONTROL_H_
#define PGP_AGENT_CONTROL_H_

#include <string>

#include "pgp/status.h"

namespace pgp {

// What it takes to reach the gpg-agent of a GnuPG home. The agent is only ever told what to
// do through a gpgconf child: a fault while an agent goes away (told to stop by someone else,
// or ending in the middle of an answer) then ends that child and never pgp or its result.
struct AgentControl {
  std::string gpgconf;  // absolute path of gpgconf
  std::string home;     // the GnuPG home
  std::string socket;   // the agent's socket in that home
};

// The path of the agent's socket for `home`, as gpgconf gives it.
Status FindAgentSocket(const std::string& gpgconf, const std::string& home, std::string* socket);

// Whether an agent accepts connections on the socket. A socket file left by an agent that
// died is no agent.
bool AgentListens(const AgentControl& agent);

// Makes a running agent re-read its settings and forget every pass phrase it holds; nothing
// when no agent runs. Failures are ignored: the settings are checked before every run anyway.
void ReloadAgent(const AgentControl& agent);

// Stops a running agent and waits (at most two seconds) until its socket has gone, so that
// the next run never meets an agent that is going away and removes a new agent's socket as it
// ends. Nothing when no agent runs. Failures are ignored: an agent that stays keeps no pass
// phrase (the home's settings make sure of that).
void StopAgent(const AgentControl& agent);

}  // namespace pgp

#endif  // PGP_AGENT_CONTROL_H_
