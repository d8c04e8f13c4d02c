#include "session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

#include "platform/msgtarget.h"
#include "platform/timing.h"

namespace xbtdrop {
namespace {

constexpr int kSteps = 6;
constexpr int kInsertionPollMs = 1000;  // how often the launcher is asked for the probe
constexpr int kRetryConnectMs = 500;
constexpr int kFirstDataMs = 15000;     // launch to first data line: the probe leaves the launcher
constexpr int kDataGapMs = 3000;        // no data this long: the drop has ended
constexpr int kAbortMs = 5000;

void Say(const QString& text) {
  const QByteArray line = text.toLocal8Bit() + '\n';
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fflush(stdout);
}

bool SameHead(const std::string& a, const char* b) {
  return a.size() == 4 && QString::fromLatin1(a.c_str()).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

Session::Session(const Options& options) : o_(options), profile_(IsSoundVelocityProbe(options.probe)) {
  QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { TakeBytes(); });
  QObject::connect(&socket_, &QTcpSocket::disconnected, [this] { closed_ = true; });
}

bool Session::Fail(const QString& why) {
  if (failure_.isEmpty()) failure_ = interrupted_ ? QStringLiteral("interrupted") : why;
  return false;
}

bool Session::Wait(const std::function<bool()>& done, int ms) {
  bool expired = false;
  plat::MessageTarget timer;
  timer.setTimerHandler([&](unsigned) { expired = true; });
  timer.setTimer(1, ms);
  while (!done() && !expired && !closed_ && !garbled_ && !interrupted_)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  return done();
}

void Session::TakeBytes() {
  const QByteArray bytes = socket_.readAll();
  reader_.feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  while (const std::optional<frame::Item> item = reader_.take()) {
    if (!item->isFrame()) {
      garbled_ = true;
      return;
    }
    const std::string& f = item->bytes;
    frames_.push_back({f.substr(0, 4), f.substr(frame::kHeaderSize)});
  }
}

void Session::Send(const char* head, const std::string& body) {
  const std::string bytes = frame::Build(head, body);
  socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  socket_.flush();
}

std::optional<Frame> Session::Next(const char* head, int ms, const std::function<void(const Frame&)>& other) {
  std::optional<Frame> found;
  const auto take = [&] {
    while (!found && !frames_.empty()) {
      Frame f = std::move(frames_.front());
      frames_.pop_front();
      if (SameHead(f.head, head)) found = std::move(f);
      else if (other) other(f);
    }
    return found.has_value();
  };
  Wait(take, ms);
  return found;
}

bool Session::Connect() {
  Say(QStringLiteral("Connecting to sondrel at %1:%2").arg(o_.host).arg(o_.port));
  const std::uint64_t end = plat::tickMs() + static_cast<std::uint64_t>(o_.connectTimeoutS) * 1000;
  QString error;
  for (;;) {
    bool failed = false;
    const auto conn = QObject::connect(&socket_, &QTcpSocket::errorOccurred, [&] { failed = true; });
    socket_.connectToHost(o_.host, static_cast<quint16>(o_.port));
    Wait([&] { return failed || socket_.state() == QAbstractSocket::ConnectedState; }, o_.connectTimeoutS * 1000);
    QObject::disconnect(conn);
    if (socket_.state() == QAbstractSocket::ConnectedState) return true;
    error = socket_.errorString();
    socket_.abort();
    if (interrupted_ || plat::tickMs() >= end) break;
    // sondrel may still be starting: try again a little later.
    Wait([] { return false; }, kRetryConnectMs);
  }
  return Fail(QStringLiteral("cannot reach sondrel at %1:%2: %3").arg(o_.host).arg(o_.port).arg(error));
}

QString Session::Explain(const std::string& answer) const {
  const QString a = QString::fromLatin1(answer.c_str());
  if (a == QLatin1String("No authority"))
    return QStringLiteral("another client holds authority over sondrel (\"No authority\"); only it may run a drop");
  if (a == QLatin1String("About to shutdown")) return QStringLiteral("sondrel is shutting down");
  if (a == QLatin1String("System reset")) return QStringLiteral("the recorder was reset by another client (\"System reset\")");
  if (a == QLatin1String("Pass canister detected"))
    return QStringLiteral("the launcher holds a canister already (\"Pass canister detected\"); empty it and start again");
  return QStringLiteral("sondrel answered \"%1\"").arg(a);
}

std::optional<std::string> Session::Continue(const std::string& text) {
  Send("CONT", text);
  if (auto f = Next("CONT", o_.timeoutS * 1000)) return f->body;
  if (interrupted_) Fail({});
  else if (garbled_) Fail(QStringLiteral("sondrel sent something that is not a framed message"));
  else if (closed_) Fail(QStringLiteral("sondrel closed the connection"));
  else Fail(QStringLiteral("no answer from sondrel within %1 s").arg(o_.timeoutS));
  return std::nullopt;
}

bool Session::Step(int number, const QString& title, const std::string& text, const std::string& expected,
                   bool contains) {
  Say(QStringLiteral("[%1/%2] %3 ...").arg(number).arg(kSteps).arg(title));
  const auto answer = Continue(text);
  if (!answer) return false;
  const bool passed = contains ? answer->find(expected) != std::string::npos : *answer == expected;
  if (!passed) return Fail(QStringLiteral("%1: %2").arg(title, Explain(*answer)));
  Say(QStringLiteral("      %1").arg(QString::fromLatin1(answer->c_str())));
  return true;
}

bool Session::WaitForInsertion() {
  Say(QStringLiteral("[4/%1] Waiting for the probe in the launcher (up to %2 s) ...").arg(kSteps).arg(o_.insertTimeoutS));
  const std::uint64_t end = plat::tickMs() + static_cast<std::uint64_t>(o_.insertTimeoutS) * 1000;
  for (;;) {
    const auto answer = Continue("Test for probe insertion");
    if (!answer) return false;
    if (*answer == "Probe insertion detected") {
      Say(QStringLiteral("      %1").arg(QString::fromLatin1(answer->c_str())));
      return true;
    }
    if (*answer != "Probe insertion not yet detected")
      return Fail(QStringLiteral("testing for the probe: %1").arg(Explain(*answer)));
    // Wait before asking again; a recorder that did not answer the test
    // follows it with INFO "Error".
    bool error = false;
    QString stopped;
    Wait(
        [&] {
          while (!frames_.empty()) {
            const Frame f = std::move(frames_.front());
            frames_.pop_front();
            if (SameHead(f.head, "INFO") && f.body == "Error") error = true;
            if (SameHead(f.head, "CONT") && (f.body == "System reset" || f.body == "About to shutdown"))
              stopped = Explain(f.body);
          }
          return error || !stopped.isEmpty();
        },
        kInsertionPollMs);
    if (error) return Fail(QStringLiteral("testing for the probe: the recorder did not answer"));
    if (!stopped.isEmpty()) return Fail(QStringLiteral("testing for the probe: %1").arg(stopped));
    if (interrupted_) return Fail({});
    if (closed_ || garbled_) return Fail(QStringLiteral("sondrel closed the connection"));
    if (plat::tickMs() >= end) return Fail(QStringLiteral("no probe was loaded into the launcher within %1 s").arg(o_.insertTimeoutS));
  }
}

void Session::Progress(const Row& row) {
  if (row.depth < nextProgress_) return;
  const double step = o_.depth / 10;
  nextProgress_ = (static_cast<int>(row.depth / step) + 1) * step;
  const std::size_t lines = profile_.Rows().size();
  Say(QStringLiteral("      %1 m  %2 %3  (%4 %5)")
          .arg(row.depthText, 7)
          .arg(row.valueText, 9)
          .arg(profile_.SoundVelocity() ? QStringLiteral("m/s") : QStringLiteral("C"))
          .arg(lines)
          .arg(lines == 1 ? QStringLiteral("line") : QStringLiteral("lines")));
}

bool Session::RecordDrop() {
  Say(QStringLiteral("      receiving the profile to %1 m ...").arg(o_.depth, 0, 'f', 1));
  // The last line is the first one at or below the maximum depth; a drop
  // whose lines stop within one sample's fall of it is whole too.
  const double whole = o_.depth - o_.a * 0.1;
  QString stopped;
  const auto other = [&](const Frame& f) {
    if (SameHead(f.head, "CONT") && (f.body == "System reset" || f.body == "About to shutdown")) stopped = Explain(f.body);
    // The library's report of a drop it ended at its time limit; no data follow.
    if (SameHead(f.head, "INFO") && f.body.rfind("Drop ended by time limit", 0) == 0)
      profile_.SetEndedByTimeLimit(QString::fromStdString(f.body));
  };
  for (bool first = true;; first = false) {
    const auto f = Next("DATA", first ? kFirstDataMs : kDataGapMs, other);
    if (!stopped.isEmpty()) return Fail(QStringLiteral("the drop was ended: %1").arg(stopped));
    if (!profile_.EndedByTimeLimit().isEmpty())
      return Fail(QStringLiteral("the recorder's lines came too slowly: %1").arg(profile_.EndedByTimeLimit()));
    if (!f) {
      if (interrupted_) return Fail({});
      if (closed_ || garbled_) return Fail(QStringLiteral("sondrel closed the connection during the drop"));
      if (profile_.Rows().empty()) return Fail(QStringLiteral("no data arrived within %1 s of the launch").arg(kFirstDataMs / 1000));
      if (profile_.MaxDepth() >= whole) return true;
      return Fail(QStringLiteral("the data stopped at %1 m, before the maximum depth of %2 m")
                      .arg(profile_.MaxDepth(), 0, 'f', 2)
                      .arg(o_.depth, 0, 'f', 1));
    }
    if (profile_.Add(f->body) > 0) {
      Progress(profile_.Rows().back());
      if (profile_.MaxDepth() >= o_.depth) return true;
    }
  }
}

void Session::AbortDrop() {
  if (closed_ || garbled_) return;
  const bool interrupted = interrupted_;
  interrupted_ = false;  // the abort's own answer is still waited for
  Send("CONT", "Abort");
  // Data lines already on their way still belong to the profile.
  const auto reset = Next("CONT", kAbortMs, [this](const Frame& f) {
    if (SameHead(f.head, "DATA")) profile_.Add(f.body);
  });
  Say(reset && reset->body == "System reset" ? QStringLiteral("The recorder was told to abort the drop.")
                                             : QStringLiteral("The recorder did not confirm the abort."));
  interrupted_ = interrupted;
}

QString Session::OutputPath() const {
  const QString name = QStringLiteral("xbt-%1-%2.csv")
                           .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss'Z'")), o_.probe);
  if (o_.output.isEmpty()) return QDir::current().absoluteFilePath(name);
  const QFileInfo info(o_.output);
  if (info.isDir()) return QDir(info.absoluteFilePath()).absoluteFilePath(name);
  return info.absoluteFilePath();
}

int Session::Run() {
  path_ = OutputPath();
  if (!QFileInfo(QFileInfo(path_).absolutePath()).isDir()) {
    std::fprintf(stderr, "xbtdrop: no such folder for the profile: %s\n", qPrintable(QFileInfo(path_).absolutePath()));
    return 1;
  }
  char configure[200];
  std::snprintf(configure, sizeof configure, "Configure\r\n%s  0 204 5 1 9 1224 0 %.5f %.3f %.1f",
                o_.probe.toLatin1().constData(), o_.b, o_.a, o_.depth);
  const QString probe = QStringLiteral("Configure %1 (A %2, B %3, to %4 m)").arg(o_.probe).arg(o_.a).arg(o_.b).arg(o_.depth);

  const bool ready = Connect() &&
                     Step(1, QStringLiteral("Hardware query"), o_.hardwareQuery.toStdString(), "hardware present", true) &&
                     Step(2, probe, configure, " is set up", true) &&
                     Step(3, QStringLiteral("Preload checks"), "Carry out preload checks", "Pass preload checks") &&
                     WaitForInsertion() &&
                     Step(5, QStringLiteral("Prelaunch checks"), "Carry out prelaunch checks", "Pass prelaunch checks") &&
                     Step(6, QStringLiteral("Launch"), "Commence launch", "Pass commence launch");
  launched_ = ready;
  const bool whole = ready && RecordDrop();
  if (launched_ && !whole) AbortDrop();

  QString error;
  const auto& rows = profile_.Rows();
  const auto sayNotMeasured = [this] {
    if (const int n = profile_.NotMeasured(); n > 0)
      Say(QStringLiteral("%1 %2 not measured (raw value at the range's limit), flagged in the file")
              .arg(n)
              .arg(n == 1 ? QStringLiteral("line") : QStringLiteral("lines")));
  };
  if (!rows.empty() && !profile_.Write(path_, &error)) Fail(error);
  if (whole && failure_.isEmpty()) {
    double low = rows.front().value, high = low;
    for (const Row& r : rows) {
      low = std::min(low, r.value);
      high = std::max(high, r.value);
    }
    Say(QStringLiteral("Drop complete: %1 data lines from %2 m to %3 m").arg(rows.size()).arg(rows.front().depthText, rows.back().depthText));
    sayNotMeasured();
    Say(profile_.SoundVelocity() ? QStringLiteral("Sound velocity %1 to %2 m/s").arg(low, 0, 'f', 2).arg(high, 0, 'f', 2)
                                 : QStringLiteral("Temperature %1 to %2 C").arg(low, 0, 'f', 3).arg(high, 0, 'f', 3));
    Say(QStringLiteral("Profile written to %1").arg(path_));
    return 0;
  }
  if (!rows.empty() && error.isEmpty()) {
    Say(QStringLiteral("Profile so far (%1 data lines, to %2 m) written to %3").arg(rows.size()).arg(rows.back().depthText, path_));
    sayNotMeasured();
  }
  std::fprintf(stderr, "xbtdrop: %s\n", qPrintable(failure_));
  return interrupted_ ? 130 : 1;
}

}  // namespace xbtdrop
