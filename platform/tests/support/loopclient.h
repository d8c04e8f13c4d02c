#pragma once
// Test support for the suite's TCP protocol: plain clients on loopback that
// send framed messages and read them back, free ports, and waiting on the
// event loop. Shared by the tests of the socket server's hosts.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace loopclient {

// "HEAD%04d\r\nbody"
std::string Frame(std::string_view head, std::string_view body);

// Runs the event loop until pred() holds or ms of real time have passed.
bool PumpUntil(const std::function<bool()>& pred, int ms = 10000);

// A TCP port on loopback that nobody listens on right now.
int FreePort();

// A blocking TCP connection to 127.0.0.1:port with Nagle's delay off; -1
// when nobody accepts it within ten seconds. A receiveBuffer above 0 sets the socket's receive
// buffer (before connecting) to about that many bytes.
int ConnectLoopback(int port, int receiveBuffer = 0);

// A plain TCP client on 127.0.0.1; every Send is one write.
class Client {
 public:
  explicit Client(int port, int receiveBuffer = 0);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Connected() const { return fd_ >= 0; }
  bool Send(std::string_view bytes);
  bool Send(std::string_view head, std::string_view body) { return Send(Frame(head, body)); }
  void Close();
  // Closes with a reset instead of an orderly close.
  void Abort();
  // Moves whatever has arrived into inbox (never blocks). False once the
  // server has closed or reset the connection.
  bool Poll();
  // Pumps the event loop until the inbox holds n bytes.
  bool WaitBytes(std::size_t n, int ms = 10000);
  // Takes the first n bytes out of the inbox.
  std::string Take(std::size_t n);
  // The next whole frame (head, length field, CR LF, body) at the front of
  // the inbox, cut by the suite's frame reader, pumping the event loop while
  // waiting; empty after ms, or when the front is not a frame.
  std::string ReadFrame(int ms = 10000);
  // Every whole frame that arrives within ms.
  std::vector<std::string> FramesFor(int ms);
  // True when the server has closed the connection within ms.
  bool WaitClosed(int ms = 10000);
  // Until the server has read everything this client sent: a part of a
  // frame, or a frame that gets no answer, has arrived.
  bool WaitServerRead(int ms = 10000);

  std::string inbox;

 private:
  int UnreadAtServer() const;
  int fd_ = -1;
  int serverPort_ = 0;
  bool closed_ = false;
};

}  // namespace loopclient
