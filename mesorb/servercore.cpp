#include "mesorb/servercore.h"

#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <utility>

#include "mesorb/framecheck.h"
#include "mesorb/mesorb.h"
#include "platform/msgbox.h"
#include "platform/msgtarget.h"
#include "platform/timing.h"

namespace mesorb {
namespace {

// Created when the library is loaded, destroyed when it is unloaded. Its
// constructor makes no Qt object.
CServerCore theServer;

// The Qt application is ending while the library is still loaded: its Qt
// objects must go while Qt can still delete them.
void ReleaseAtApplicationEnd() { theServer.ReleaseQtObjects(); }

// The largest backlog of pending connections the system allows
// (net.core.somaxconn; larger values are cut to it anyway), so that a burst
// of clients connecting at once is accepted without their TCP retries.
int SystemBacklog() {
  int backlog = 0;
  if (std::FILE* f = std::fopen("/proc/sys/net/core/somaxconn", "r")) {
    if (std::fscanf(f, "%d", &backlog) != 1) backlog = 0;
    std::fclose(f);
  }
  return backlog > 0 ? backlog : SOMAXCONN;
}

}  // namespace

CServerCore& TheServer() { return theServer; }

// ---------------------------------------------------------------------------
// CListenSocket

void CListenSocket::incomingConnection(qintptr descriptor) { owner_.Accept(descriptor); }

// ---------------------------------------------------------------------------
// CClientConnection

CClientConnection::CClientConnection(CServerCore& owner, QObject* parent) : QObject(parent), owner_(owner) {}

bool CClientConnection::Open(qintptr descriptor) {
  socket_ = new QTcpSocket(this);
  // Qt reads no further ahead than one frame's worth; the rest waits in the
  // system until this connection has taken what was read.
  socket_->setReadBufferSize(static_cast<qint64>(frame::kMaxFrame));
  if (!socket_->setSocketDescriptor(descriptor)) return false;
  // Kept now: once the client is gone its socket no longer knows.
  const QHostAddress peer = socket_->peerAddress();
  bool mapped = false;
  const quint32 v4 = peer.toIPv4Address(&mapped);
  peerAddress_ = (mapped ? QHostAddress(v4) : peer).toString().toStdString();
  peerPort_ = socket_->peerPort();
  partTimer_ = new QTimer(this);
  partTimer_->setSingleShot(true);
  connect(partTimer_, &QTimer::timeout, this, &CClientConnection::OnPartExpired);
  connect(socket_, &QTcpSocket::readyRead, this, &CClientConnection::OnReadable);
  connect(socket_, &QTcpSocket::errorOccurred, this, &CClientConnection::OnError);
  connect(socket_, &QTcpSocket::disconnected, this, [this] { owner_.RemoveClient(this); });
  return true;
}

void CClientConnection::Start(int id, std::int64_t connectTime) {
  id_ = id;
  connectTime_ = connectTime;
  name_ = "name unknown";
  framesReceived_ = framesSent_ = bytesReceived_ = 0;
  reserved_ = 0;
}

bool CClientConnection::Send(const char* data, std::size_t size) {
  ++framesSent_;
  if (detached_) return false;
  if (socket_->bytesToWrite() + static_cast<qint64>(size) > kMaxUnsent) {
    Drop();
    return false;
  }
  sending_ = true;
  socket_->write(data, static_cast<qint64>(size));
  socket_->flush();
  sending_ = false;
  return !detached_;
}

void CClientConnection::Drop() {
  dropped_ = true;
  owner_.RemoveClient(this);
  // What waited to be written goes at once, with the connection.
  socket_->abort();
  owner_.QueueForHost(nullptr, ServReport("Client " + std::to_string(id_) + " not reading, disconnected."));
}

void CClientConnection::Detach() {
  if (detached_) return;
  detached_ = true;
  socket_->disconnect(this);
  if (partTimer_) partTimer_->stop();
  deleteLater();
}

void CClientConnection::OnReadable() {
  char chunk[frame::kMaxFrame];
  while (!detached_ && socket_->bytesAvailable() > 0) {
    // The reader never holds more than one frame: it is given no more than
    // it has room for, and everything whole is taken before the next read.
    const qint64 room = static_cast<qint64>(reader_.room());
    const qint64 got = socket_->read(chunk, room);
    if (got <= 0) return;
    reader_.feed(chunk, static_cast<std::size_t>(got));
    bool taken = false;
    while (!detached_) {
      const std::optional<frame::Item> item = reader_.take();
      if (!item) break;
      taken = true;
      Act(*item);
    }
    if (detached_) return;
    // The time-out runs from the first bytes of the frame now held: more
    // bytes of the same frame do not put it off.
    if (reader_.held() == 0) partTimer_->stop();
    else if (taken || !partTimer_->isActive()) partTimer_->start(plat::scaledMs(kPartFrameMs));
  }
}

void CClientConnection::OnPartExpired() {
  if (detached_) return;
  if (const std::optional<frame::Item> item = reader_.expire()) Act(*item);
}

void CClientConnection::Act(const frame::Item& item) {
  if (item.refusal) {
    Send(ServAnswer(frame::RefusalText(*item.refusal)));
    return;
  }
  const std::string& bytes = item.bytes;
  // A frame needs a body: an empty one (ten bytes) is refused as too short.
  if (bytes.size() == static_cast<std::size_t>(frame::kHeaderSize)) {
    Send(ServAnswer(frame::RefusalText(frame::Refusal::TooShort)));
    return;
  }
  if (frame::SameHead(std::string_view(bytes).substr(0, 4), "SERV")) {
    if (AsksForHostProgram(bytes.data(), bytes.size())) Send(ServAnswer(std::string("Host Program:") + owner_.hostName));
    return;
  }
  lastFrame_ = bytes;
  owner_.QueueForHost(this, lastFrame_);
  owner_.NotifyHost();
  ++framesReceived_;
  bytesReceived_ += static_cast<std::int64_t>(bytes.size());
  // The posted message reaches the host later, so in test mode the client
  // has its frame back before the host sees it.
  if (owner_.testMode == 1) Send(lastFrame_);
}

void CClientConnection::OnError(QAbstractSocket::SocketError error) {
  if (detached_) return;
  if (error == QAbstractSocket::RemoteHostClosedError) {
    // The client closed or reset the connection (seen on a read or a
    // write): it is simply gone.
    owner_.RemoveClient(this);
    return;
  }
  const bool sendFailed = sending_ || socket_->bytesToWrite() > 0;
  // Out of the list first, so that nothing is sent to it while the box is up.
  owner_.RemoveClient(this);
  plat::messageBox(sendFailed ? QStringLiteral("send error")
                              : QStringLiteral("receive error\r\nconnection will be closed"));
}

// ---------------------------------------------------------------------------
// CServerCore

CServerCore::~CServerCore() { ReleaseQtObjects(); }

int CServerCore::StartListening(int port) {
  if (listener) return -1;
  // The sockets need an event loop on this thread to serve them.
  if (!QCoreApplication::instance() || !QAbstractEventDispatcher::instance()) {
    plat::messageBox(QStringLiteral("Windows sockets initialization failed."));
    return 0;
  }
  auto* socket = new CListenSocket(*this);
  socket->setListenBacklogSize(SystemBacklog());
  if (port < 0 || port > 65535 || !socket->listen(listenAddress, static_cast<quint16>(port))) {
    delete socket;
    serverStatus = -1;
    return 0;
  }
  listener = socket;
  qAddPostRoutine(&ReleaseAtApplicationEnd);
  serverStatus = 1;
  return port;
}

void CServerCore::Accept(qintptr descriptor) {
  auto* connection = new CClientConnection(*this, listener);
  if (!connection->Open(descriptor)) {
    delete connection;
    ::close(static_cast<int>(descriptor));
    return;
  }
  connections.push_back(connection);
  connection->Start(nextClientId++, QDateTime::currentSecsSinceEpoch());
  TellHost(*connection, true);
}

void CServerCore::TellHost(const CClientConnection& connection, bool connected) {
  if (clientEvent)
    clientEvent(clientEventContext, connected ? 1 : 0, connection.Id(), connection.PeerAddress().c_str(),
                connection.PeerPort());
}

void CServerCore::QueueForHost(const CClientConnection* connection, std::string frame) {
  pending.push_back(PendingMessage{connection ? connection->Id() : 0, std::move(frame)});
  RequestAttention = static_cast<int>(pending.size());
}

void CServerCore::NotifyHost() {
  if (hostWindow) plat::MessageTarget::post(hostWindow, MESORB_MSG_ATTENTION, 0, 0);
}

void CServerCore::RemoveClient(CClientConnection* connection) {
  const auto it = std::find(connections.begin(), connections.end(), connection);
  const bool listed = it != connections.end();
  if (listed) connections.erase(it);
  connection->Detach();
  if (listed) TellHost(*connection, false);
}

CClientConnection* CServerCore::FindClient(int id) const {
  for (CClientConnection* c : connections)
    if (c->Id() == id) return c;
  return nullptr;
}

void CServerCore::ReleaseQtObjects() {
  if (!listener) return;
  qRemovePostRoutine(&ReleaseAtApplicationEnd);
  CListenSocket* socket = std::exchange(listener, nullptr);
  connections.clear();
  // The connections (also those waiting for deletion) and their sockets are
  // children of the listener. Qt objects can only be deleted on their own
  // thread while Qt is up; otherwise the process is ending and they stay.
  if (QCoreApplication::instance() && socket->thread() == QThread::currentThread()) delete socket;
}

}  // namespace mesorb
