#pragma once
// A blocking session with the transmitter server corvane, for uplink and
// xbtdrop's --send: the connection (checked to be corvane) and corvane's
// two kinds of exchange, a command answered under "CONT" and a request
// answered under "INFO". corvane's reports to every client (INFO) may come
// between a command and its answer: they go to the caller's `other`.
//
// Main thread only, like Connection; waits in suite time. What is sent,
// followed and printed stays with the program.
#include "xbtclient/connection.h"

namespace xbtclient {

class CorvaneSession : public Connection {
 public:
  explicit CorvaneSession(const bool& interrupted) : Connection(ServerKind::Corvane, interrupted) {}

  using IsAnswer = std::function<bool(const std::string&)>;
  // A command (CONT) and its answer: the next CONT that `isAnswer` (if
  // given) accepts; nothing when none came within ms (silenceText() says
  // why).
  std::optional<std::string> command(const std::string& text, int ms, const IsAnswer& isAnswer = {},
                                     const std::function<void(const Frame&)>& other = {});
  // A request (RQST) and its answer: the next INFO that `isAnswer` accepts.
  std::optional<std::string> request(const std::string& text, int ms, const IsAnswer& isAnswer,
                                     const std::function<void(const Frame&)>& other = {});
};

}  // namespace xbtclient
