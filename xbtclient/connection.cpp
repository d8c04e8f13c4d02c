/*
 * Gives a blocking client by pumping the event loop: each wait runs processEvents until its
 * condition holds, a timer expires, or the link is closed, garbled or interrupted. Incoming bytes
 * go through takeBytes into reader_ and are queued as Frame values in frames_, which the wait
 * conditions inspect. open resets the state, retries connectOnce until its window passes, then
 * identify requests the host program and removes the answer from frames_, leaving other frames
 * queued. nextWhere and ask consume frames from the front; failures become sentences in failure_
 * or from silenceText.
 */
#include "xbtclient/connection.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

#include "platform/timing.h"
#include "xbtclient/wiretexts.h"

namespace xbtclient {

Connection::Connection(ServerKind wanted, const bool& interrupted) : wanted_(wanted), interrupted_(interrupted) {
  // Frames are cut whenever bytes arrive during any wait, not only while a caller looks for one.
  QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { takeBytes(); });
  QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
}

QString Connection::serverName() const { return QString::fromLatin1(xbtclient::serverName(wanted_)); }

bool Connection::fail(const QString& why) {
  // When interrupted, the failure stays empty so the program adds no second message.
  failure_ = interrupted_ ? QString() : why;
  return false;
}

bool Connection::connectOnce(const QString& host, int port, int windowMs, QString* error) {
  bool failed = false;
  // Connected only for this attempt and disconnected before returning, so a later error cannot
  // write to the dead local `failed`.
  const auto conn = QObject::connect(&socket_, &QTcpSocket::errorOccurred, [&] { failed = true; });
  socket_.connectToHost(host, static_cast<quint16>(port));
  waitReal([&] { return failed || socket_.state() == QAbstractSocket::ConnectedState; }, plat::scaledMs(windowMs));
  QObject::disconnect(conn);
  if (socket_.state() == QAbstractSocket::ConnectedState) return true;
  *error = socket_.errorString();
  // Resets the socket so the next connectToHost starts clean.
  socket_.abort();
  return false;
}

bool Connection::open(const QString& host, int port, int connectS) {
  failure_.clear();
  closed_ = garbled_ = false;
  frames_.clear();
  reader_.clear();
  // A negative connectS counts as 0.
  const int windowMs = std::max(connectS, 0) * 1000;
  const std::uint64_t end = plat::tickMs() + static_cast<std::uint64_t>(windowMs);
  QString error;
  for (;;) {
    // Each attempt gets at least kRetryConnectMs. With connectS=0 the window is 0, so there is one
    // 250 ms attempt and then the deadline check breaks the loop.
    if (connectOnce(host, port, std::max(windowMs, kRetryConnectMs), &error)) return identify(port);
    if (interrupted_ || plat::tickMs() >= end) break;
    // The server may still be starting: try again a little later.
    wait([] { return false; }, kRetryConnectMs);
  }
  // Only the last attempt's error is reported.
  return fail(QStringLiteral("cannot reach %1 at %2:%3: %4").arg(serverName(), host).arg(port).arg(error));
}

bool Connection::identify(int port) {
  // One real-time deadline covers every ask, including re-asks after an "unnamed" reply.
  QTimer deadline;
  deadline.setSingleShot(true);
  deadline.start(kIdentifyMs);
  for (;;) {
    send(wire::kServ, wire::kGetHostProgram);
    // The answer is taken out of the frames; the others stay for the program.
    std::optional<std::string> name;
    const auto answered = [&] {
      // The whole queue is scanned, not just its front. The first serv frame that carries a host
      // program is erased, and `name` is set by the assignment inside the if.
      for (auto it = frames_.begin(); it != frames_.end(); ++it) {
        if (!frame::SameHead(it->head, wire::kServ)) continue;
        if ((name = hostProgramIn(it->body))) {
          frames_.erase(it);
          return true;
        }
      }
      return false;
    };
    // remainingTime is -1 once the deadline is inactive, so the wait is kept at least 1 ms.
    waitReal(answered, std::max(static_cast<int>(deadline.remainingTime()), 1));
    if (interrupted_) return fail({});
    if (!name) {
      // Precedence: garbled, then closed, then silent.
      return fail(noHostNameText(port, wanted_, garbled_  ? NoHostName::Garbled
                                                : closed_ ? NoHostName::Closed
                                                          : NoHostName::Silent));
    }
    switch (judgeHost(*name, wanted_)) {
      case HostVerdict::Wanted: return true;
      case HostVerdict::Other: return fail(wrongServerText(port, *name, wanted_));
      case HostVerdict::Unnamed: break;
    }
    // A server that has just started names itself a moment after it
    // listens: ask again while there is time.
    if (deadline.isActive()) waitReal([] { return false; }, kAskAgainMs);
    if (interrupted_) return fail({});
    // Without time left, or with the link gone, the "unnamed" answer is reported as the wrong
    // server.
    if (!deadline.isActive() || closed_ || garbled_) return fail(wrongServerText(port, *name, wanted_));
  }
}

void Connection::send(const char* head, const std::string& body) {
  const std::string bytes = frame::Build(head, body);
  socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  socket_.flush();
}

// WaitForMoreEvents sleeps until an event arrives. The timer's timeout is such an event, so expiry
// wakes the loop. done() is asked again at the end, so a condition met together with the expiry
// still counts.
bool Connection::waitReal(const std::function<bool()>& done, int realMs) {
  bool expired = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, [&] { expired = true; });
  timer.start(realMs);
  while (!done() && !expired && !closed_ && !garbled_ && !interrupted_)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

bool Connection::wait(const std::function<bool()>& done, int ms) { return waitReal(done, plat::scaledMs(ms)); }

std::optional<Frame> Connection::nextWhere(const std::function<bool(const Frame&)>& wanted, int ms,
                                           const std::function<void(const Frame&)>& other) {
  std::optional<Frame> found;
  // Frames are taken from the front until the first match. Earlier ones go to `other` or are
  // dropped, and later ones stay queued.
  const auto take = [&] {
    while (!found && !frames_.empty()) {
      Frame f = std::move(frames_.front());
      frames_.pop_front();
      if (wanted(f)) found = std::move(f);
      else if (other) other(f);
    }
    return found.has_value();
  };
  wait(take, ms);
  return found;
}

std::optional<Frame> Connection::next(const char* head, int ms, const std::function<void(const Frame&)>& other) {
  return nextWhere([head](const Frame& f) { return frame::SameHead(f.head, head); }, ms, other);
}

std::optional<std::string> Connection::ask(const char* head, const std::string& body, const char* answerHead, int ms,
                                           const std::function<bool(const std::string&)>& isAnswer,
                                           const std::function<void(const Frame&)>& other) {
  // The request goes out before the wait, so an answer that arrives at once is already queued for
  // nextWhere.
  send(head, body);
  const auto f = nextWhere(
      [&](const Frame& f) { return frame::SameHead(f.head, answerHead) && (!isAnswer || isAnswer(f.body)); }, ms, other);
  if (!f) return std::nullopt;
  return f->body;
}

// Example: silenceText("to the query", 5) gives "no answer from <server> to the query within 5 s"
// when the link is neither garbled nor closed.
QString Connection::silenceText(const QString& what, int seconds) const {
  if (interrupted_) return {};
  if (garbled_) return QStringLiteral("%1 sent something that is not a framed message").arg(serverName());
  if (closed_) return QStringLiteral("%1 closed the connection").arg(serverName());
  return QStringLiteral("no answer from %1 %2within %3 s")
      .arg(serverName(), what.isEmpty() ? QString() : what + QLatin1Char(' '))
      .arg(seconds);
}

void Connection::takeBytes() {
  const QByteArray bytes = socket_.readAll();
  reader_.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  while (const std::optional<frame::Item> item = reader_.take()) {
    if (!item->isFrame()) {
      // The first item that is not a frame sets garbled_ and ends this pass, which also ends any
      // running wait.
      garbled_ = true;
      return;
    }
    const std::string& f = item->bytes;
    frames_.push_back({f.substr(0, 4), f.substr(frame::kHeaderSize)});
  }
}

}  // namespace xbtclient
