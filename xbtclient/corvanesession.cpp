/*
 * Maps corvane's two exchanges onto Connection::ask: a command goes out under CONT and is answered
 * under CONT, and a request goes out under RQST and is answered under INFO.
 */
#include "xbtclient/corvanesession.h"

#include "xbtclient/wiretexts.h"

namespace xbtclient {

std::optional<std::string> CorvaneSession::command(const std::string& text, int ms, const IsAnswer& isAnswer,
                                                   const std::function<void(const Frame&)>& other) {
  return ask(wire::kCont, text, wire::kCont, ms, isAnswer, other);
}

std::optional<std::string> CorvaneSession::request(const std::string& text, int ms, const IsAnswer& isAnswer,
                                                   const std::function<void(const Frame&)>& other) {
  return ask(wire::kRqst, text, wire::kInfo, ms, isAnswer, other);
}

}  // namespace xbtclient
