#include "mesorb/servercore.h"

#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <utility>

#include "mesorb/framecheck.h"
#include "mesorb/mesorb.h"
#include "platform/msgbox.h"
#include "platform/msgtarget.h"

namespace mesorb {
namespace {

// Created when the library is loaded, destroyed when it is unloaded. Its
// constructor makes no Qt object.
CServerCore theServer;

// The Qt application is ending while the library is still loaded: its Qt
// objects must go while Qt can still delete them.
void ReleaseAtApplicationEnd() { theServer.ReleaseQtObjects(); }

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
  // One read event takes at most one buffer's worth: the socket reads no
  // further ahead than this until the buffer has been taken.
  socket_->setReadBufferSize(static_cast<qint64>(kReadChunk));
  if (!socket_->setSocketDescriptor(descriptor)) return false;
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

void CClientConnection::Send(const char* data, std::size_t size) {
  ++framesSent_;
  if (detached_) return;
  sending_ = true;
  socket_->write(data, static_cast<qint64>(size));
  socket_->flush();
  sending_ = false;
}

void CClientConnection::Detach() {
  if (detached_) return;
  detached_ = true;
  socket_->disconnect(this);
  deleteLater();
}

void CClientConnection::OnReadable() {
  // Normally one pass: the socket holds at most one read's worth. Should the
  // socket have read on while this connection was busy, each further buffer
  // full is a read event of its own.
  while (!detached_ && socket_->bytesAvailable() > 0) {
    char chunk[kReadChunk];
    const qint64 got = socket_->read(chunk, static_cast<qint64>(kReadChunk));
    if (got <= 0) return;
    receive_.append(chunk, static_cast<std::size_t>(got));
    CheckReceived();
    // Whatever the check made of them, the bytes of this read event are
    // done with: anything after the first frame is dropped.
    receive_.clear();
  }
}

void CClientConnection::CheckReceived() {
  const FrameCheck check = CheckFrame(receive_.data(), receive_.size());
  switch (check.result) {
    case ParseResult::RefusedMaxLen:
    case ParseResult::RefusedCrLf:
    case ParseResult::RefusedTooShort:
      Send(ServAnswer(RefusalText(check.result)));
      break;
    case ParseResult::ServerMessage:
      if (AsksForHostProgram(receive_.data(), check.frameSize))
        Send(ServAnswer(std::string("Host Program:") + owner_.hostName));
      break;
    case ParseResult::Accepted:
      lastFrame_.assign(receive_.data(), check.frameSize);
      owner_.QueueForHost(this, lastFrame_);
      owner_.NotifyHost();
      ++framesReceived_;
      bytesReceived_ += static_cast<std::int64_t>(check.frameSize);
      // The posted message reaches the host later, so in test mode the
      // client has its frame back before the host sees it.
      if (owner_.testMode == 1) Send(lastFrame_);
      break;
  }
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
  socket->setListenBacklogSize(5);
  if (port < 0 || port > 65535 || !socket->listen(QHostAddress::Any, static_cast<quint16>(port))) {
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
  if (it != connections.end()) connections.erase(it);
  connection->Detach();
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
