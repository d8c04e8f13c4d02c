#include "colpex/colpexdoc.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <sys/socket.h>

#include "colpex/typedline.h"

namespace {

constexpr int kConnectMs = 10000;
// How long a closing connection may keep sending before it is dropped.
constexpr int kDrainMs = 2000;

}  // namespace

CColpexDoc::CColpexDoc() = default;

CColpexDoc::~CColpexDoc() { Close(); }

bool CColpexDoc::Connected() const { return m_pSocket && m_pSocket->state() == QAbstractSocket::ConnectedState; }

CColpexDoc::ConnectResult CColpexDoc::Connect(const QString& server, int port) {
  Close();
  if (port < 1 || port > 65535) return ConnectResult::Failed;
  auto socket = std::make_unique<QTcpSocket>();
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  socket->connectToHost(server, static_cast<quint16>(port));
  if (!socket->waitForConnected(kConnectMs))
    return socket->error() == QAbstractSocket::SocketResourceError ? ConnectResult::NoSocket : ConnectResult::Failed;
  m_pSocket = std::move(socket);
  m_bCanSend = true;
  m_bNormalMode = true;
  connect(m_pSocket.get(), &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
  return ConnectResult::Connected;
}

void CColpexDoc::Close() {
  if (!m_pSocket) return;
  std::unique_ptr<QTcpSocket> socket = std::move(m_pSocket);
  m_bCanSend = false;
  socket->disconnect(this);
  if (socket->state() == QAbstractSocket::ConnectedState) {
    socket->flush();
    ::shutdown(static_cast<int>(socket->socketDescriptor()), SHUT_WR);
    // Whatever the server still sends is read and dropped, until it closes
    // (a server that keeps talking is cut off after kDrainMs).
    QElapsedTimer drain;
    drain.start();
    while (socket->state() == QAbstractSocket::ConnectedState && drain.elapsed() < kDrainMs &&
           socket->waitForReadyRead(static_cast<int>(kDrainMs - drain.elapsed())))
      socket->readAll();
  }
  socket->abort();
}

void CColpexDoc::SendLine(const std::string& line) {
  const std::string bytes = colpex::typedLineFrame(line, m_bNormalMode, &m_nSentCount);
  if (!CanSend()) return;
  const qint64 written = m_pSocket->state() == QAbstractSocket::ConnectedState
                             ? m_pSocket->write(bytes.data(), static_cast<qint64>(bytes.size()))
                             : -1;
  if (written != static_cast<qint64>(bytes.size())) {
    // No more sending on this connection; what arrives is still shown.
    m_bCanSend = false;
    emit Notice(QStringLiteral("Server has reset the connection"));
    return;
  }
  m_pSocket->flush();
}

void CColpexDoc::OnReadyRead() {
  while (m_pSocket && m_pSocket->bytesAvailable() > 0) {
    const QByteArray block = m_pSocket->read(kReceiveBlock);
    if (block.isEmpty()) break;
    // The block is text: it ends at its first zero byte.
    const qsizetype nul = block.indexOf('\0');
    emit Received(QString::fromLatin1(nul < 0 ? block : block.left(nul)));
  }
}
