#include "colpex/colpexdoc.h"

#include <QEventLoop>

#include "colpex/typedline.h"
#include "xbtclient/asynclink.h"

namespace {

constexpr int kConnectMs = 10000;
// How long a closing connection may keep sending before it is dropped.
constexpr int kDrainMs = 2000;

}  // namespace

using xbtclient::AsyncLink;

CColpexDoc::CColpexDoc() = default;

CColpexDoc::~CColpexDoc() { Close(); }

bool CColpexDoc::Connected() const { return m_pLink && m_pLink->state() == AsyncLink::State::Connected; }

CColpexDoc::ConnectResult CColpexDoc::Connect(const QString& server, int port) {
  Close();
  if (port < 1 || port > 65535) return ConnectResult::Failed;
  auto link = std::make_unique<AsyncLink>(xbtclient::ServerKind::Corvane, server, static_cast<quint16>(port));
  link->setDelivery(AsyncLink::Delivery::Blocks, kReceiveBlock);
  link->setConnectTimeout(kConnectMs);
  QEventLoop wait;
  connect(link.get(), &AsyncLink::stateChanged, &wait, [&] {
    if (link->state() != AsyncLink::State::Connecting) wait.quit();
  });
  link->start();
  if (link->state() == AsyncLink::State::Connecting) wait.exec(QEventLoop::ExcludeUserInputEvents);
  if (link->state() != AsyncLink::State::Connected) {
    if (link->socketError() == QAbstractSocket::SocketResourceError) return ConnectResult::NoSocket;
    // Something answered, but not corvane: say what.
    if (link->reached()) emit Notice(link->reason());
    return ConnectResult::Failed;
  }
  m_pLink = std::move(link);
  m_bCanSend = true;
  m_bNormalMode = true;
  connect(m_pLink.get(), &AsyncLink::blockReceived, this, &CColpexDoc::OnBlock);
  return ConnectResult::Connected;
}

void CColpexDoc::Close() {
  if (!m_pLink) return;
  std::unique_ptr<AsyncLink> link = std::move(m_pLink);
  m_bCanSend = false;
  link->disconnect(this);
  link->close(kDrainMs);
}

void CColpexDoc::SendLine(const std::string& line) {
  const std::string bytes = colpex::typedLineFrame(line, m_bNormalMode, &m_nSentCount);
  if (!CanSend()) return;
  if (!m_pLink->sendBytes(bytes)) {
    // No more sending on this connection; what arrives is still shown.
    m_bCanSend = false;
    emit Notice(QStringLiteral("Server has reset the connection"));
  }
}

void CColpexDoc::OnBlock(const QByteArray& block) {
  // The block is text: it ends at its first zero byte.
  const qsizetype nul = block.indexOf('\0');
  emit Received(QString::fromLatin1(nul < 0 ? block : block.left(nul)));
}
