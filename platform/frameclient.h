#pragma once
// The client end of a framed-TCP connection, for the command-line clients
// (uplink, xbtdrop) that talk to a server of the suite: it owns the socket,
// splits what arrives into frames, keeps the frames not yet taken, and knows
// when the connection was closed or sent bytes that are not frames.
//
// Lives on the program's main thread; every wait runs that thread's event
// loop and is measured in the suite's time (OXAR_TIME_SCALE). What a frame
// means, what is printed and how a failure is told stay with the program.
#include <QTcpSocket>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "platform/framing.h"

namespace plat {

struct Frame {
  std::string head;  // as sent, 4 characters
  std::string body;
};

class FrameClient {
 public:
  // `interrupted`: the owner's flag (set on SIGINT, SIGTERM) that ends
  // every wait; it must outlive the client.
  explicit FrameClient(const bool& interrupted);
  FrameClient(const FrameClient&) = delete;
  FrameClient& operator=(const FrameClient&) = delete;

  QTcpSocket& socket() { return socket_; }
  // The frames received and not yet taken, oldest first.
  std::deque<Frame>& frames() { return frames_; }
  bool closed() const { return closed_; }
  // Something not a frame arrived; nothing after it is read.
  bool garbled() const { return garbled_; }

  void send(const char* head, const std::string& body);
  // Runs the event loop until done() holds, the connection is lost or
  // garbled, the owner is interrupted, or ms of suite time have passed;
  // what done() says at the end.
  bool wait(const std::function<bool()>& done, int ms);
  // The next frame that `wanted` accepts; the frames before it are passed
  // to `other` (if given) and otherwise dropped.
  std::optional<Frame> nextWhere(const std::function<bool(const Frame&)>& wanted, int ms,
                                 const std::function<void(const Frame&)>& other = {});

 private:
  void takeBytes();

  const bool& interrupted_;
  QTcpSocket socket_;
  frame::StreamReader reader_;
  std::deque<Frame> frames_;
  bool closed_ = false;
  bool garbled_ = false;
};

}  // namespace plat
