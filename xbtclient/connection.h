#pragma once
// The blocking client end of a framed-TCP connection to one of the suite's
// two servers, for the command-line clients (xbtdrop, uplink): it connects
// (trying again while the server may still be starting), makes sure the
// server it reached is the one wanted (the socket server's "Get Host
// Program"), then sends frames and cuts what arrives into frames, keeping
// those not yet taken, and knows when the connection was closed or sent
// bytes that are not frames.
//
// Lives on the program's main thread; every wait runs that thread's event
// loop. Protocol waits are in the suite's time (OXAR_TIME_SCALE); the
// server's naming of itself is answered by its socket layer at once, so
// that wait is real time. Owns the socket. What a frame means, what is
// printed and how a failure is told stay with the program: a failure is
// given as a sentence (failure(), silenceText()).
#include <QString>
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/framing.h"
#include "xbtclient/servercheck.h"

namespace xbtclient {

struct Frame {
  std::string head;  // as sent, 4 characters
  std::string body;
};

// A refused connection is tried again this often (suite time) ...
inline constexpr int kRetryConnectMs = 250;
// ... for this long unless the program says otherwise (suite time).
inline constexpr int kConnectWindowS = 3;

class Connection {
 public:
  // `interrupted`: the owner's flag (set on SIGINT, SIGTERM) that ends
  // every wait; it must outlive the connection.
  Connection(ServerKind wanted, const bool& interrupted);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  ServerKind wanted() const { return wanted_; }
  // "sondrel" or "corvane".
  QString serverName() const;

  // Connects to host:port, trying again every kRetryConnectMs for
  // connectS seconds while the connection is refused, then asks which
  // program serves the port. False (with failure()) when not reached,
  // interrupted, or another program answers: "cannot reach sondrel at
  // H:P: <reason>", "port 58296 is corvane, not sondrel", "port P is not
  // sondrel: ...". Frames that arrive meanwhile are kept.
  bool open(const QString& host, int port, int connectS = kConnectWindowS);
  // Why open() failed; empty after an interruption.
  const QString& failure() const { return failure_; }

  // The frames received and not yet taken, oldest first.
  std::deque<Frame>& frames() { return frames_; }
  bool closed() const { return closed_; }
  // Something not a frame arrived; nothing after it is read.
  bool garbled() const { return garbled_; }

  // One frame, in one write.
  void send(const char* head, const std::string& body);
  // Runs the event loop until done() holds, the connection is lost or
  // garbled, the owner is interrupted, or ms of suite time have passed;
  // what done() says at the end.
  bool wait(const std::function<bool()>& done, int ms);
  // The next frame that `wanted` accepts; the frames before it are passed
  // to `other` (if given) and otherwise dropped.
  std::optional<Frame> nextWhere(const std::function<bool(const Frame&)>& wanted, int ms,
                                 const std::function<void(const Frame&)>& other = {});
  // The next frame with this head (any case), as nextWhere.
  std::optional<Frame> next(const char* head, int ms, const std::function<void(const Frame&)>& other = {});
  // Sends a frame and waits for its answer: the next frame under
  // `answerHead` that `isAnswer` (if given) accepts; the body, or nothing
  // (then silenceText() says why).
  std::optional<std::string> ask(const char* head, const std::string& body, const char* answerHead, int ms,
                                 const std::function<bool(const std::string&)>& isAnswer = {},
                                 const std::function<void(const Frame&)>& other = {});
  // Why an awaited frame did not come: "<server> sent something that is
  // not a framed message", "<server> closed the connection", or "no answer
  // from <server> [<what> ]within <seconds> s"; empty when interrupted.
  QString silenceText(const QString& what, int seconds) const;

 private:
  bool connectOnce(const QString& host, int port, int windowMs, QString* error);
  bool identify(int port);
  bool waitReal(const std::function<bool()>& done, int realMs);
  void takeBytes();
  bool fail(const QString& why);

  const ServerKind wanted_;
  const bool& interrupted_;
  QTcpSocket socket_;
  frame::StreamReader reader_;
  std::deque<Frame> frames_;
  bool closed_ = false;
  bool garbled_ = false;
  QString failure_;
};

}  // namespace xbtclient
