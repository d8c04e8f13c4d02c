/*
 * Maps sondrel's exchanges onto Connection::ask: a continuation goes out and is answered under
 * CONT, and a request goes out under RQST and is answered under the head the caller names.
 */
#include "xbtclient/sondrelsession.h"

#include "xbtclient/wiretexts.h"

namespace xbtclient {

std::optional<std::string> SondrelSession::continueWith(const std::string& text, int ms,
                                                        const std::function<void(const Frame&)>& other) {
  return ask(wire::kCont, text, wire::kCont, ms, {}, other);
}

std::optional<std::string> SondrelSession::request(const std::string& text, int ms, const char* answerHead) {
  return ask(wire::kRqst, text, answerHead, ms);
}

}  // namespace xbtclient
