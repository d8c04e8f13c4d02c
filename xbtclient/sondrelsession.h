#pragma once
// A blocking session with the recorder server sondrel, for xbtdrop: the
// connection (checked to be sondrel) and sondrel's two kinds of exchange,
// a continuation answered under "CONT" and a request answered under "INFO".
//
// Main thread only, like Connection; waits in suite time. What a drop's
// steps are and what is printed stay with the program.
#include "xbtclient/connection.h"

namespace xbtclient {

class SondrelSession : public Connection {
 public:
  explicit SondrelSession(const bool& interrupted) : Connection(ServerKind::Sondrel, interrupted) {}

  // A continuation (CONT) and its answer (the next CONT); nothing when none
  // came within ms (silenceText() says why). Other frames meanwhile go to
  // `other` (if given).
  std::optional<std::string> continueWith(const std::string& text, int ms,
                                          const std::function<void(const Frame&)>& other = {});
  // A request (RQST) and its answer: the next frame under `answerHead`
  // ("INFO"; a few requests are answered under "CONT").
  std::optional<std::string> request(const std::string& text, int ms, const char* answerHead = "INFO");
};

}  // namespace xbtclient
