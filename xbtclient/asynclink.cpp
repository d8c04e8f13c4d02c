/*
 * Drives one non-blocking TCP link through Connecting, Connected and Disconnected. connectNow
 * opens the socket under a connect timer, and onTcpConnected asks the server to name its program.
 * identify gathers incoming bytes in early_ until a host-program answer arrives that judgeHost
 * accepts. Only then does setState report Connected, and deliver hands bytes on, either as frames
 * cut by reader_ or as slices of at most blockBytes_. Every failure goes through onLost, which
 * records a reason, stops the pending timers and arms retry_ with the current pause. A successful
 * identification resets that pause to the first one, and close stops every timer so no retry
 * follows.
 */
#include "xbtclient/asynclink.h"

#include <QElapsedTimer>
#include <algorithm>
#include <utility>
#include <sys/socket.h>

#include "platform/timing.h"
#include "xbtclient/connection.h"
#include "xbtclient/wiretexts.h"

namespace xbtclient {

AsyncLink::AsyncLink(ServerKind wanted, const QString& host, quint16 port, QObject* parent)
    : QObject(parent), wanted_(wanted), host_(host), port_(port) {
  // All three timers are re-armed by hand for each attempt, so a repeating one would fire stale
  // connect, identify or retry work.
  retry_.setSingleShot(true);
  identifyTimer_.setSingleShot(true);
  connectTimer_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &AsyncLink::connectNow);
  connect(&identifyTimer_, &QTimer::timeout, this, &AsyncLink::onIdentifyExpired);
  // If the socket connected just in time, nothing happens. Otherwise the text uses whole seconds:
  // 10000 ms gives "10 s". socketError_ is set after onLost because onLost copies socket_.error(),
  // which is not yet a timeout here. The abort's own signals then meet an already Disconnected
  // state and return early.
  connect(&connectTimer_, &QTimer::timeout, this, [this] {
    if (socket_.state() == QAbstractSocket::ConnectedState) return;
    onLost(QStringLiteral("no answer to the connection within %1 s").arg(connectTimeoutMs_ / 1000));
    socketError_ = QAbstractSocket::SocketTimeoutError;
    socket_.abort();
  });
  connect(&socket_, &QTcpSocket::connected, this, &AsyncLink::onTcpConnected);
  connect(&socket_, &QTcpSocket::readyRead, this, &AsyncLink::onBytes);
  // An empty reason makes onLost derive the text from the socket's error.
  connect(&socket_, &QTcpSocket::disconnected, this, [this] { onLost({}); });
  connect(&socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
    // Once connected, errors are ignored here and the loss is left to the disconnected handler.
    if (socket_.state() != QAbstractSocket::ConnectedState) onLost({});
  });
}

AsyncLink::~AsyncLink() {
  // Cutting the signals first keeps abort from reaching onLost and emitting stateChanged from an
  // object being destroyed.
  socket_.disconnect(this);
  socket_.abort();
}

void AsyncLink::setDelivery(Delivery delivery, int blockBytes) {
  delivery_ = delivery;
  // At least 1, so read(most) and the slicing loop in deliver always advance: 0 becomes 1.
  blockBytes_ = std::max(blockBytes, 1);
}

void AsyncLink::setRetry(int firstMs, int laterMs) {
  firstRetryMs_ = firstMs;
  laterRetryMs_ = laterMs;
}

void AsyncLink::start() {
  // A fresh start makes the first failure wait firstRetryMs_, not whatever pause a previous run
  // left.
  retryMs_ = firstRetryMs_;
  connectNow();
}

QString AsyncLink::stateText() const {
  const QString where = QStringLiteral("%1 at %2:%3").arg(QLatin1String(serverName(wanted_)), host_).arg(port_);
  switch (state_) {
    case State::Connecting:
      return QStringLiteral("connecting to %1\u2026").arg(where);
    case State::Connected:
      return QStringLiteral("connected to %1").arg(where);
    case State::Disconnected:
      break;
  }
  // Example: reason "closed by X" and pauseMs_ 3000 give "disconnected from X at H:P (closed by
  // X); retrying in 3 s". The pause shown is in suite ms, before scaling.
  return QStringLiteral("disconnected from %1%2%3")
      .arg(where, reason_.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason_),
           pauseMs_ > 0 ? QStringLiteral("; retrying in %1 s").arg(pauseMs_ / 1000.0, 0, 'f', 0) : QString());
}

bool AsyncLink::send(const char* head, const std::string& body) { return sendBytes(frame::Build(head, body)); }

bool AsyncLink::sendBytes(const std::string& bytes) {
  // state_ turns Connected only after identification, so writes on an open but unverified socket
  // are refused.
  if (state_ != State::Connected || socket_.state() != QAbstractSocket::ConnectedState) return false;
  const qint64 written = socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  // A short write is reported as false and is not flushed.
  if (written != static_cast<qint64>(bytes.size())) return false;
  socket_.flush();
  return true;
}

void AsyncLink::close(int drainMs) {
  retry_.stop();
  identifyTimer_.stop();
  connectTimer_.stop();
  // Zero, so stateText no longer announces a retry.
  pauseMs_ = 0;
  // Disconnected first: what the socket still says reaches nobody.
  const bool wasOpen = socket_.state() == QAbstractSocket::ConnectedState;
  setState(State::Disconnected);
  if (wasOpen && drainMs > 0) {
    socket_.flush();
    ::shutdown(static_cast<int>(socket_.socketDescriptor()), SHUT_WR);
    // Whatever the server still sends is read and dropped, until it closes
    // (a server that keeps talking is cut off after drainMs).
    QElapsedTimer drain;
    drain.start();
    // Each pass waits only for the time left. The drain ends when the peer closes, drainMs runs
    // out, or nothing arrives before the deadline.
    while (socket_.state() == QAbstractSocket::ConnectedState && drain.elapsed() < drainMs &&
           socket_.waitForReadyRead(static_cast<int>(drainMs - drain.elapsed())))
      socket_.readAll();
  }
  // Since state_ is already Disconnected, any signals from the abort end early in onLost.
  socket_.abort();
}

void AsyncLink::connectNow() {
  // On a retry, state_ is Disconnected, so this abort cannot re-enter onLost. The buffers are
  // cleared so a partial frame from the old stream cannot mix into the new one.
  socket_.abort();
  reader_.clear();
  early_.clear();
  identified_ = false;
  reached_ = false;
  unnamed_ = false;
  setState(State::Connecting);
  // Real milliseconds, unlike the retry pause, which goes through plat::scaledMs.
  connectTimer_.start(connectTimeoutMs_);
  socket_.connectToHost(host_, port_);
}

void AsyncLink::onTcpConnected() {
  connectTimer_.stop();
  reached_ = true;
  socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
  // The question goes out as soon as TCP is up. identifyTimer_ bounds the wait for the answer,
  // including any re-asks.
  const std::string ask = frame::Build(wire::kServ, wire::kGetHostProgram);
  socket_.write(ask.data(), static_cast<qint64>(ask.size()));
  identifyTimer_.start(kIdentifyMs);
}

void AsyncLink::onIdentifyExpired() {
  // A late expiry after identification, or after the link was lost, does nothing.
  if (identified_ || state_ != State::Connecting) return;
  // A server that only ever answered "unnamed" within the window is reported as the wrong server.
  // One that sent no answer is reported as silent.
  if (unnamed_) {
    onLost(wrongServerText(port_, wire::kUnnamedHost, wanted_));
    socket_.abort();
    return;
  }
  onLost(noHostNameText(port_, wanted_, NoHostName::Silent));
  socket_.abort();
}

void AsyncLink::onLost(const QString& reason) {
  if (state_ == State::Disconnected) return;
  identifyTimer_.stop();
  connectTimer_.stop();
  socketError_ = socket_.error();
  // Precedence: the caller's reason, then a remote close named after the wanted server, then the
  // socket's own error text.
  reason_ = !reason.isEmpty() ? reason
            : socket_.error() == QAbstractSocket::RemoteHostClosedError
                ? QStringLiteral("closed by %1").arg(QLatin1String(serverName(wanted_)))
                : socket_.errorString();
  // Example with setRetry(1000, 5000): the first loss pauses 1000, every later one 5000. With 0 no
  // timer starts and the link stays disconnected. The timer runs scaled milliseconds.
  pauseMs_ = retryMs_;
  retryMs_ = laterRetryMs_;
  if (pauseMs_ > 0) retry_.start(plat::scaledMs(pauseMs_));
  // Switching state last means listeners reading stateText or reason() already see the new reason
  // and pause.
  setState(State::Disconnected);
}

void AsyncLink::onBytes() {
  // Checked on every pass, because a handler of an emitted signal or a failed identification may
  // have ended the link.
  while (state_ != State::Disconnected && socket_.bytesAvailable() > 0) {
    // Before identification, or in Blocks mode, the read is capped at blockBytes_. In Frames mode
    // it is as much as reader_.room() reports, at least 1 so the loop progresses.
    const qint64 most = delivery_ == Delivery::Blocks || !identified_
                            ? blockBytes_
                            : static_cast<qint64>(std::max<std::size_t>(reader_.room(), 1));
    const QByteArray bytes = socket_.read(most);
    if (bytes.isEmpty()) break;
    if (identified_) deliver(bytes);
    else identify(bytes);
  }
}

// All of early_ is re-parsed with a fresh reader on each call, since the answer may be split
// across reads. `at` skips over frames that are not the answer, so they stay in early_. Example: a
// 20-byte frame followed by a 30-byte answer gives at=20 and remove(20, 30), leaving the first
// frame.
void AsyncLink::identify(const QByteArray& bytes) {
  early_.append(bytes);
  frame::StreamReader r;
  r.feed(early_.constData(), static_cast<std::size_t>(early_.size()));
  qsizetype at = 0;  // where the frame taken starts in early_
  while (const auto item = r.take()) {
    // Bytes that are not a frame before the server has named itself end the attempt as garbled.
    if (!item->isFrame()) {
      onLost(noHostNameText(port_, wanted_, NoHostName::Garbled));
      socket_.abort();
      return;
    }
    const std::string& f = item->bytes;
    const auto size = static_cast<qsizetype>(f.size());
    const std::optional<std::string> name =
        frame::SameHead(f.substr(0, 4), wire::kServ) ? hostProgramIn(f.substr(frame::kHeaderSize)) : std::nullopt;
    if (!name) {
      at += size;
      continue;
    }
    early_.remove(at, size);
    switch (judgeHost(*name, wanted_)) {
      case HostVerdict::Wanted: {
        identified_ = true;
        identifyTimer_.stop();
        retryMs_ = firstRetryMs_;
        reason_.clear();
        setState(State::Connected);
        // What came with or before the answer, in order.
        const QByteArray rest = std::exchange(early_, {});
        // The state is checked again because a handler of stateChanged or connected may already
        // have closed the link.
        if (state_ == State::Connected && !rest.isEmpty()) deliver(rest);
        return;
      }
      case HostVerdict::Other:
        onLost(wrongServerText(port_, *name, wanted_));
        socket_.abort();
        return;
      case HostVerdict::Unnamed:
        // Just started: it names itself a moment after it listens.
        unnamed_ = true;
        QTimer::singleShot(kAskAgainMs, this, [this] {
          if (identified_ || state_ != State::Connecting || socket_.state() != QAbstractSocket::ConnectedState) return;
          const std::string ask = frame::Build(wire::kServ, wire::kGetHostProgram);
          socket_.write(ask.data(), static_cast<qint64>(ask.size()));
        });
        break;
    }
  }
}

void AsyncLink::deliver(const QByteArray& bytes) {
  if (delivery_ == Delivery::Blocks) {
    // Example: 13000 bytes with blockBytes_ 6000 give blocks of 6000, 6000 and 1000. Slicing stops
    // if a receiver ends the link.
    for (qsizetype at = 0; at < bytes.size() && state_ == State::Connected; at += blockBytes_)
      emit blockReceived(bytes.mid(at, blockBytes_));
    return;
  }
  reader_.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  while (auto item = reader_.take()) {
    if (!item->isFrame()) {
      // Not our protocol: start again rather than guess.
      onLost(QString::fromLatin1(frame::RefusalText(*item->refusal)));
      socket_.abort();
      return;
    }
    const std::string& f = item->bytes;
    // The head is the first 4 bytes, and the body starts after the header.
    emit frameReceived(f.substr(0, 4), f.substr(frame::kHeaderSize));
    // A handler may have closed or lost the link; the remaining frames are then left undelivered.
    if (state_ != State::Connected) return;
  }
}

void AsyncLink::setState(State state) {
  // Repeats of Connecting or Connected are suppressed. Disconnected is always re-emitted, so a
  // close after a loss still tells listeners that the retry notice is gone.
  if (state_ == state && state != State::Disconnected) return;
  state_ = state;
  emit stateChanged();
  // connected fires only on entering Connected, which happens only after the server was judged the
  // one wanted.
  if (state == State::Connected) emit connected();
}

}  // namespace xbtclient
