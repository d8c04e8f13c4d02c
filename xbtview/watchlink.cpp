#include "xbtview/watchlink.h"

#include "platform/timing.h"
#include "xbtview/watchanswers.h"

namespace xbtview {

namespace {
constexpr int kFirstRetryMs = 1000;
constexpr int kRetryMs = 2000;
}  // namespace

WatchLink::WatchLink(const QString& host, quint16 port, QObject* parent) : QObject(parent), host_(host), port_(port) {
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &WatchLink::connectNow);
  connect(&socket_, &QTcpSocket::connected, this, &WatchLink::onConnected);
  connect(&socket_, &QTcpSocket::readyRead, this, &WatchLink::onBytes);
  connect(&socket_, &QTcpSocket::disconnected, this, [this] { onLost({}); });
  connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    if (socket_.state() != QAbstractSocket::ConnectedState) onLost({});
  });
}

WatchLink::~WatchLink() {
  socket_.disconnect(this);
  socket_.abort();
}

void WatchLink::start() {
  retryMs_ = kFirstRetryMs;
  connectNow();
}

QString WatchLink::stateText() const {
  const QString where = QStringLiteral("%1:%2").arg(host_).arg(port_);
  switch (state_) {
    case State::Connecting:
      return QStringLiteral("connecting to sondrel at %1\u2026").arg(where);
    case State::Connected:
      return QStringLiteral("connected to sondrel at %1").arg(where);
    case State::Disconnected:
      break;
  }
  return QStringLiteral("disconnected from sondrel at %1%2; retrying in %3 s")
      .arg(where, reason_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason_))
      .arg(pauseMs_ / 1000.0, 0, 'f', 0);
}

void WatchLink::ask(const char* request) {
  if (state_ != State::Connected) return;
  const std::string f = frame::Build("RQST", request);
  socket_.write(f.data(), static_cast<qint64>(f.size()));
}

void WatchLink::connectNow() {
  socket_.abort();
  reader_.clear();
  setState(State::Connecting);
  socket_.connectToHost(host_, port_);
}

void WatchLink::onConnected() {
  retryMs_ = kFirstRetryMs;
  reason_.clear();
  setState(State::Connected);
  // Answered in this order, to this client only.
  ask(kAskData);
  ask(kAskConfiguration);
  ask(kAskCoefficients);
}

void WatchLink::onLost(const QString& reason) {
  if (state_ == State::Disconnected) return;
  reason_ = !reason.isEmpty() ? reason
            : socket_.error() == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("closed by sondrel")
                                                                         : socket_.errorString();
  pauseMs_ = retryMs_;
  retryMs_ = kRetryMs;
  retry_.start(plat::scaledMs(pauseMs_));
  setState(State::Disconnected);
}

void WatchLink::onBytes() {
  while (socket_.bytesAvailable() > 0) {
    const QByteArray bytes = socket_.read(static_cast<qint64>(std::max<std::size_t>(reader_.room(), 1)));
    reader_.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    while (auto item = reader_.take()) {
      if (!item->isFrame()) {
        // Not our protocol: start again rather than guess.
        onLost(QString::fromLatin1(frame::RefusalText(*item->refusal)));
        socket_.abort();
        return;
      }
      const std::string& f = item->bytes;
      emit frameReceived(f.substr(0, 4), f.substr(frame::kHeaderSize));
      if (state_ != State::Connected) return;
    }
  }
}

void WatchLink::setState(State state) {
  if (state_ == state && state != State::Disconnected) return;
  state_ = state;
  emit stateChanged();
}

}  // namespace xbtview
