#pragma once
// The inside of the socket server: the one server object, its listening
// socket, one connection object per client and the queue of frames waiting
// for the host.
//
// Everything here lives on the thread that started the listener and is
// driven by that thread's Qt event loop; nothing is locked. The server object
// itself is a plain object that exists from load to unload of the library;
// its Qt objects are made when the host starts the server, on the host's
// thread.
#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "mesorb/mesorb.h"
#include "platform/framing.h"

class QTcpSocket;
class QTimer;

namespace mesorb {

class CServerCore;

// How long the start of a frame is kept waiting for its rest. A client
// writes each frame in one write, so the rest of a split frame follows
// within milliseconds on the ship's network, or within a few TCP
// retransmissions (the first after 200 ms) when a segment is lost. Two
// seconds outlast that, and still answer "NOT_ENOUGH_BYTES" well before a
// client gives up waiting for its answer. In suite time (OXAR_TIME_SCALE).
constexpr int kPartFrameMs = 2000;
// The most a client may have waiting to be written to it. A client that
// reads so little that a reply would take what waits for it past this is
// disconnected: 256 kB hold more than 25 frames of the largest size, far
// more than any reading client falls behind by.
constexpr std::int64_t kMaxUnsent = 256 * 1024;

// A frame waiting for the host: a client's frame under its id, or one of the
// server's own reports under id 0. Holds the whole frame, no terminator.
struct PendingMessage {
  int clientId;
  std::string frame;
};

// The listening socket. Every pending connection goes straight to the server
// object, which accepts it into a new connection object.
class CListenSocket : public QTcpServer {
 public:
  explicit CListenSocket(CServerCore& owner) : owner_(owner) {}

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  CServerCore& owner_;
};

// One connected client. A child of the listening socket, so that the
// listener takes every connection with it when it goes.
class CClientConnection : public QObject {
 public:
  CClientConnection(CServerCore& owner, QObject* parent);

  // Takes over an accepted socket. False when the socket cannot be used.
  bool Open(qintptr descriptor);
  // Gives the connection its id and start values once it is in the list.
  void Start(int id, std::int64_t connectTime);

  // Writes one frame and flushes. Counts the frame as sent even when the
  // write fails. A frame that would take what waits to be written past
  // kMaxUnsent is not written: the client is disconnected and the host
  // told (Dropped()). False when the connection is gone after the call.
  bool Send(const char* data, std::size_t size);
  bool Send(const std::string& frame) { return Send(frame.data(), frame.size()); }

  // Called by the server object when it takes the connection out of its
  // list: no more events reach this object, and it goes when control is back
  // in the event loop (its socket with it).
  void Detach();
  bool Detached() const { return detached_; }
  // Disconnected for not reading what was sent to it.
  bool Dropped() const { return dropped_; }

  int Id() const { return id_; }
  // Where the client connects from, as the host is told ("127.0.0.1").
  const std::string& PeerAddress() const { return peerAddress_; }
  int PeerPort() const { return peerPort_; }
  const std::string& Name() const { return name_; }
  std::int64_t ConnectTime() const { return connectTime_; }
  std::int64_t FramesReceived() const { return framesReceived_; }
  std::int64_t FramesSent() const { return framesSent_; }
  std::int64_t BytesReceived() const { return bytesReceived_; }
  int Reserved() const { return reserved_; }

 private:
  // Reads what has arrived (never more than a frame's worth is held) and
  // acts on every whole frame and refusal in it, in order.
  void OnReadable();
  // A refusal or an empty frame is answered; a "SERV" frame is taken by the
  // server; any other frame is queued for the host.
  void Act(const frame::Item& item);
  // The start of a frame waited kPartFrameMs for its rest in vain.
  void OnPartExpired();
  void OnError(QAbstractSocket::SocketError error);
  // Disconnects a client that does not read, and reports it to the host.
  void Drop();

  CServerCore& owner_;
  QTcpSocket* socket_ = nullptr;
  // The client's byte stream, cut into frames; holds at most one frame.
  frame::StreamReader reader_;
  // Runs while the reader holds the start of a frame.
  QTimer* partTimer_ = nullptr;
  // The last frame of this client that was queued for the host.
  std::string lastFrame_;
  std::string name_ = "name unknown";
  std::string peerAddress_;
  int peerPort_ = 0;
  std::int64_t connectTime_ = 0;
  int id_ = 0;
  std::int64_t framesReceived_ = 0;
  std::int64_t framesSent_ = 0;
  std::int64_t bytesReceived_ = 0;
  int reserved_ = 0;
  bool sending_ = false;
  bool detached_ = false;
  bool dropped_ = false;
};

class CServerCore {
 public:
  CServerCore() = default;
  ~CServerCore();
  CServerCore(const CServerCore&) = delete;
  CServerCore& operator=(const CServerCore&) = delete;

  // Listens on the port on listenAddress, with the system's largest
  // backlog of pending connections. The port when listening,
  // -1 when a listener exists already, 0 on failure (server status -1 when
  // the listening socket could not be made; unchanged when there is no
  // event loop on this thread to serve it).
  int StartListening(int port);
  // Accepts a pending connection into a new connection object at the end of
  // the list.
  void Accept(qintptr descriptor);
  // Appends a frame to the pending queue under the connection's id (0 for
  // none) and brings RequestAttention up to date.
  void QueueForHost(const CClientConnection* connection, std::string frame);
  // Posts the attention message to the host's target, if it has given one.
  void NotifyHost();
  // Tells the host's handler, if any, that a client came or went.
  void TellHost(const CClientConnection& connection, bool connected);
  // Takes the connection out of the list (the host is told it went); its
  // queued frames stay.
  void RemoveClient(CClientConnection* connection);
  // The first connection with the id, or null.
  CClientConnection* FindClient(int id) const;
  // Deletes the Qt objects (listener, connections, sockets) when that is
  // safe on this thread. Called at unload and when the Qt application ends.
  void ReleaseQtObjects();

  void* hostWindow = nullptr;
  QHostAddress listenAddress{QHostAddress::Any};
  MesorbClientEvent clientEvent = nullptr;
  void* clientEventContext = nullptr;
  char hostName[256] = "unknown";
  int testMode = 0;
  std::vector<CClientConnection*> connections;
  int nextClientId = 1;
  CListenSocket* listener = nullptr;
  int serverStatus = 0;
  std::deque<PendingMessage> pending;
  std::size_t statusCursor = 0;
};

// The one server object of the library.
CServerCore& TheServer();

}  // namespace mesorb
