#include "session.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "gpsposition.h"
#include "platform/timing.h"
#include "xbtclient/wiretexts.h"
#include "xbtprofile/netcdfwriter.h"

namespace xbtdrop {
namespace {

constexpr int kInsertionPollMs = 1000;  // how often the launcher is asked for the probe
constexpr int kFirstDataMs = 15000;     // launch to first data line: the probe leaves the launcher
constexpr int kDataGapMs = 3000;        // no data this long: the drop has ended
constexpr int kAbortMs = 5000;
constexpr int kGpsdMs = 3000;           // how long gpsd may take to give a fix

// What a failed hardware query most likely means, for the user to act on.
const char kNoRecorderHint[] =
    "no recorder answered. Likely causes: no recorder in the serial device map (serialcomm.map) "
    "or on USB; a recorder still in a drop that a client or sondrel left running when it died "
    "(xbtdrop --abort ends it); no permission to open the serial device (the user must be in the "
    "group dialout)";

void Say(const QString& text) {
  const QByteArray line = text.toLocal8Bit() + '\n';
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fflush(stdout);
}

}  // namespace

Session::Session(const Options& options) : o_(options), profile_(IsSoundVelocityProbe(options.probe)) {
  const auto probe = FindProbe(o_.probe);
  meta_.probe = o_.probe;
  meta_.probeType = probe ? QString::fromLatin1(probe->description) : QString();
  // Coefficients given are a row of code table 1770 when they match one of
  // the probe's rows at the table's precision (the older equation's too).
  meta_.wmoCode = RecordedInstrumentCode(o_);
  meta_.a = o_.a;
  meta_.b = o_.b;
  const QString code = QStringLiteral("WMO code table 1770, instrument code %1").arg(meta_.wmoCode, 3, 10, QLatin1Char('0'));
  meta_.coefficientsSource =
      o_.coefficientsGiven
          ? QStringLiteral("given with --coefficients%1%2")
                .arg(o_.coefficientsNote.isEmpty() ? QString() : "; " + o_.coefficientsNote,
                     meta_.wmoCode > 0 ? "; the equation of " + code : QString())
          : (o_.a > 0 ? code : QStringLiteral("none"));
  meta_.maxDepth = o_.depth;
  meta_.ship = o_.ship;
  meta_.cruise = o_.cruise;
  meta_.software = QStringLiteral("xbtdrop %1").arg(QCoreApplication::applicationVersion());
}

bool Session::Fail(const QString& why) {
  if (failure_.isEmpty()) failure_ = interrupted_ ? QStringLiteral("interrupted") : why;
  return false;
}

void Session::NoAnswer(const QString& what) { Fail(client_.silenceText(what, o_.timeoutS)); }

bool Session::Connect() {
  Say(QStringLiteral("Connecting to sondrel at %1:%2").arg(o_.host).arg(o_.port));
  // sondrel may still be starting: the library tries again for the window.
  return client_.open(o_.host, o_.port, o_.connectTimeoutS) || Fail(client_.failure());
}

QString Session::Explain(const std::string& answer) const {
  const QString a = QString::fromLatin1(answer.c_str());
  if (a == QLatin1String(wire::kNoAuthority))
    return QStringLiteral("another client holds authority over sondrel (\"No authority\"); only it may run a drop");
  if (a == QLatin1String(wire::kAboutToShutdown)) return QStringLiteral("sondrel is shutting down");
  if (a == QLatin1String(wire::kSystemReset)) return QStringLiteral("the recorder was reset by another client (\"System reset\")");
  if (a == QLatin1String(wire::kNoHardwareDetected))
    return QStringLiteral("sondrel answered \"No hardware detected\": %1").arg(QLatin1String(kNoRecorderHint));
  if (a.startsWith(QLatin1String("No ")) && a.endsWith(QLatin1String(" during drop")))
    return QStringLiteral("sondrel answered \"%1\": the recorder is still in a drop (another client's, or one left "
                          "running by a client or server that died; xbtdrop --abort ends it)")
        .arg(a);
  if (a == QLatin1String(wire::kPassCanister))
    return QStringLiteral("the launcher holds a canister already (\"Pass canister detected\"); empty it and start again");
  return QStringLiteral("sondrel answered \"%1\"").arg(a);
}

std::optional<std::string> Session::Continue(const std::string& text) {
  if (auto answer = client_.continueWith(text, o_.timeoutS * 1000)) return answer;
  NoAnswer({});
  return std::nullopt;
}

bool Session::Step(int number, const QString& title, const std::string& text, const std::string& expected,
                   bool contains) {
  Say(QStringLiteral("[%1/%2] %3 ...").arg(number).arg(steps_).arg(title));
  const auto answer = Continue(text);
  if (!answer) return false;
  const bool passed = contains ? answer->find(expected) != std::string::npos : *answer == expected;
  if (!passed) return Fail(QStringLiteral("%1: %2").arg(title, Explain(*answer)));
  lastAnswer_ = QString::fromLatin1(answer->c_str());
  Say(QStringLiteral("      %1").arg(QString::fromLatin1(answer->c_str())));
  return true;
}

bool Session::HardwareQuery(int number) {
  if (!Step(number, QStringLiteral("Hardware query"), o_.hardwareQuery.toStdString(), wire::kHardwarePresent, true))
    return false;
  meta_.recorder = lastAnswer_;
  return true;
}

void Session::AskTimeStampMode() {
  // Answered at once from the library's state, with a continuation's head.
  const auto answer = client_.request(wire::kRequestInternalConfig, o_.timeoutS * 1000, wire::kCont);
  if (!answer) return;
  const QString body = QString::fromLatin1(answer->c_str());
  const qsizetype at = body.indexOf(QLatin1String("timestamp = "));
  if (at >= 0) meta_.timeStampMode = body.mid(at + 12).trimmed();
}

void Session::AskRecorderDetails() {
  client_.send(wire::kRqst, wire::kSerialNumber);
  const auto f = client_.nextWhere([](const Frame& f) { return frame::SameHead(f.head, wire::kInfo) || frame::SameHead(f.head, wire::kCont); },
                           o_.timeoutS * 1000);
  if (!f) return;
  const QString body = QString::fromLatin1(f->body.c_str());
  if (ParseSerialAnswer(body, &meta_.hardware, &meta_.serialNumber, &meta_.firmware))
    Say(QStringLiteral("      Recorder %1, s/n %2, firmware %3").arg(meta_.hardware, meta_.serialNumber, meta_.firmware));
  else
    Say(QStringLiteral("      Recorder details not known: %1").arg(body));
}

void Session::TakePosition() {
  if (o_.position) {
    meta_.position = o_.position;
    meta_.positionSource = QStringLiteral("given with --position");
  } else if (o_.noPosition) {
    meta_.positionSource = QStringLiteral("none (--position none)");
  } else {
    QString why;
    meta_.position = ReadGpsdPosition(o_.gpsdHost, o_.gpsdPort, kGpsdMs, &why);
    meta_.positionSource = meta_.position ? QStringLiteral("gpsd at %1:%2").arg(o_.gpsdHost, o_.gpsdPort)
                                          : QStringLiteral("none (%1)").arg(why);
  }
  if (meta_.position)
    Say(QStringLiteral("      Position %1, %2 (%3)")
            .arg(meta_.position->latitude, 0, 'f', 5)
            .arg(meta_.position->longitude, 0, 'f', 5)
            .arg(meta_.positionSource));
  else
    Say(QStringLiteral("      Position not known: %1").arg(meta_.positionSource));
}

bool Session::ChooseStem(const QString& defaultStem) {
  QString folder, stem;
  const QFileInfo info(o_.output);
  if (o_.output.isEmpty() || info.isDir()) {
    folder = o_.output.isEmpty() ? QDir::currentPath() : info.absoluteFilePath();
    stem = defaultStem;
  } else {
    folder = info.absolutePath();
    stem = info.fileName();
    for (const char* suffix : {".csv", ".nc"})
      if (stem.endsWith(QLatin1String(suffix), Qt::CaseInsensitive)) stem.chop(static_cast<qsizetype>(std::strlen(suffix)));
  }
  if (!QFileInfo(folder).isDir()) return Fail(QStringLiteral("no such folder for the profile: %1").arg(folder));
  const QDir dir(folder);
  const auto taken = [&](const QString& s) {
    for (const char* end : {".csv", ".nc", "-partial.csv", "-partial.nc"})
      if (QFileInfo::exists(dir.filePath(s + QLatin1String(end)))) return true;
    return false;
  };
  QString chosen = stem;
  for (int n = 2; taken(chosen); ++n) chosen = QStringLiteral("%1-%2").arg(stem).arg(n);
  if (chosen != stem)
    Say(QStringLiteral("      %1 exists already: writing to %2 instead").arg(dir.filePath(stem), dir.filePath(chosen)));
  stem_ = dir.filePath(chosen);
  return true;
}

bool Session::OpenJournal() {
  QString error;
  if (!journal_.Open(stem_ + QStringLiteral("-partial.csv"), meta_, profile_.SoundVelocity(), &error)) return Fail(error);
  Say(QStringLiteral("      recording into %1").arg(journal_.Path()));
  return true;
}

void Session::Journal() {
  if (!journal_.IsOpen() || journalBroken_) return;
  if (!journal_.Append(meta_, profile_, journalled_)) {
    journalBroken_ = true;
    Say(QStringLiteral("      cannot write to %1 any more; the rows are kept for the end").arg(journal_.Path()));
  }
  journalled_ = profile_.Rows().size();
}

bool Session::WaitForInsertion() {
  Say(QStringLiteral("[4/%1] Waiting for the probe in the launcher (up to %2 s) ...").arg(steps_).arg(o_.insertTimeoutS));
  const std::uint64_t end = plat::tickMs() + static_cast<std::uint64_t>(o_.insertTimeoutS) * 1000;
  for (;;) {
    const auto answer = Continue(wire::kTestInsertion);
    if (!answer) return false;
    if (*answer == wire::kInsertionDetected) {
      Say(QStringLiteral("      %1").arg(QString::fromLatin1(answer->c_str())));
      return true;
    }
    if (*answer != wire::kInsertionNotYet)
      return Fail(QStringLiteral("testing for the probe: %1").arg(Explain(*answer)));
    // Wait before asking again; a recorder that did not answer the test
    // follows it with INFO "Error".
    bool error = false;
    QString stopped;
    client_.wait(
        [&] {
          while (!client_.frames().empty()) {
            const Frame f = std::move(client_.frames().front());
            client_.frames().pop_front();
            if (frame::SameHead(f.head, wire::kInfo) && f.body == wire::kError) error = true;
            if (frame::SameHead(f.head, wire::kCont) && (f.body == wire::kSystemReset || f.body == wire::kAboutToShutdown))
              stopped = Explain(f.body);
          }
          return error || !stopped.isEmpty();
        },
        kInsertionPollMs);
    if (error) return Fail(QStringLiteral("testing for the probe: the recorder did not answer"));
    if (!stopped.isEmpty()) return Fail(QStringLiteral("testing for the probe: %1").arg(stopped));
    if (interrupted_) return Fail({});
    if (client_.closed() || client_.garbled()) return Fail(QStringLiteral("sondrel closed the connection"));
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
          .arg(row.notMeasured ? QStringLiteral("not") : row.valueText, 9)
          .arg(row.notMeasured ? QStringLiteral("measured") : profile_.SoundVelocity() ? QStringLiteral("m/s") : QStringLiteral("C"))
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
    if (frame::SameHead(f.head, wire::kCont) && (f.body == wire::kSystemReset || f.body == wire::kAboutToShutdown)) stopped = Explain(f.body);
    // The library's report of a drop it ended at its time limit; no data follow.
    if (frame::SameHead(f.head, wire::kInfo) && f.body.rfind(wire::kEndedByTimeLimit, 0) == 0)
      profile_.SetEndedByTimeLimit(QString::fromStdString(f.body));
  };
  for (bool first = true;; first = false) {
    const auto f = client_.next(wire::kData, first ? kFirstDataMs : kDataGapMs, other);
    if (!stopped.isEmpty()) return Fail(QStringLiteral("the drop was ended: %1").arg(stopped));
    if (!profile_.EndedByTimeLimit().isEmpty())
      return Fail(QStringLiteral("the recorder's lines came too slowly: %1").arg(profile_.EndedByTimeLimit()));
    if (!f) {
      if (interrupted_) return Fail({});
      if (client_.closed() || client_.garbled()) return Fail(QStringLiteral("sondrel closed the connection during the drop"));
      if (profile_.Rows().empty()) return Fail(QStringLiteral("no data arrived within %1 s of the launch").arg(kFirstDataMs / 1000));
      if (profile_.MaxDepth() >= whole) return true;
      return Fail(QStringLiteral("the data stopped at %1 m, before the maximum depth of %2 m")
                      .arg(profile_.MaxDepth(), 0, 'f', 2)
                      .arg(o_.depth, 0, 'f', 1));
    }
    if (profile_.Add(f->body) > 0) {
      Journal();
      Progress(profile_.Rows().back());
      if (profile_.MaxDepth() >= o_.depth) return true;
    }
  }
}

void Session::AbortDrop() {
  if (client_.closed() || client_.garbled()) return;
  const bool interrupted = interrupted_;
  interrupted_ = false;  // the abort's own answer is still waited for
  // Data lines already on their way still belong to the profile.
  const auto reset = client_.continueWith(wire::kAbort, kAbortMs, [this](const Frame& f) {
    if (frame::SameHead(f.head, wire::kData)) profile_.Add(f.body);
  });
  Journal();
  Say(reset && *reset == wire::kSystemReset ? QStringLiteral("The recorder was told to abort the drop.")
                                             : QStringLiteral("The recorder did not confirm the abort."));
  interrupted_ = interrupted;
}

bool Session::WriteFiles(bool whole) {
  const QString journal = journal_.Path();
  journal_.Close();
  QString error;
  const QString stem = whole ? stem_ : stem_ + QStringLiteral("-partial");
  bool ok = true;
  if (o_.csv) {
    const QString path = stem + QStringLiteral(".csv");
    // A partial profile replaces its own journal; a whole one gets its name.
    if (WriteCsv(path, meta_, profile_, !whole && path == journal, &error)) written_ << path;
    else ok = Fail(error);
  }
  if (o_.netcdf) {
    const QString path = stem + QStringLiteral(".nc");
    if (WriteNetcdf(path, meta_, profile_, &error)) written_ << path;
    else ok = Fail(error);
  }
  // The journal goes once the files that replace it are there.
  if (ok && !journal.isEmpty() && !written_.contains(journal)) QFile::remove(journal);
  return ok;
}

int Session::Run() {
  switch (o_.mode) {
    case Mode::Drop:
      return RunDrop();
    case Mode::Recover:
      return RunRecover();
    case Mode::Abort:
      return RunAbort();
  }
  return 1;
}

int Session::RunDrop() {
  if (!o_.output.isEmpty() && !QFileInfo(QFileInfo(o_.output).absolutePath()).isDir()) {
    std::fprintf(stderr, "xbtdrop: no such folder for the profile: %s\n", qPrintable(QFileInfo(o_.output).absolutePath()));
    return 1;
  }
  // B and A with their usual 5 and 3 decimals, and more where the value
  // needs them: the recorder library computes every depth from this text.
  char depth[32];
  std::snprintf(depth, sizeof depth, "%.1f", o_.depth);
  const QByteArray configure = QByteArray(wire::kConfigure) + "\r\n" + o_.probe.toLatin1() + "  0 204 5 1 9 1224 0 " +
                               CoefficientText(o_.b, 5) + ' ' + CoefficientText(o_.a, 3) + ' ' + depth;
  Say(QStringLiteral("Probe %1: depth = %2 t - %3 t^2 (%4)").arg(o_.probe).arg(o_.a).arg(o_.b).arg(meta_.coefficientsSource));
  const QString probe = QStringLiteral("Configure %1 (A %2, B %3, to %4 m)").arg(o_.probe).arg(o_.a).arg(o_.b).arg(o_.depth);

  bool ready = Connect();
  if (ready) AskTimeStampMode();
  ready = ready && HardwareQuery(1);
  if (ready) AskRecorderDetails();
  ready = ready && Step(2, probe, configure.toStdString(), wire::kIsSetUp, true) &&
          Step(3, QStringLiteral("Preload checks"), wire::kPreloadChecks, wire::kPassPreload) &&
          WaitForInsertion() &&
          Step(5, QStringLiteral("Prelaunch checks"), wire::kPrelaunchChecks, wire::kPassPrelaunch) &&
          Step(6, QStringLiteral("Launch"), wire::kCommenceLaunch, wire::kPassLaunch);
  launched_ = ready;
  if (launched_) {
    meta_.launchUtc = QDateTime::currentDateTimeUtc();
    Say(QStringLiteral("      launched at %1").arg(meta_.launchUtc.toString(Qt::ISODateWithMs)));
    TakePosition();
    ready = ChooseStem(QStringLiteral("xbt-%1-%2")
                           .arg(meta_.launchUtc.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")), o_.probe)) &&
            OpenJournal();
  }
  const bool whole = ready && RecordDrop();
  if (launched_ && !whole) AbortDrop();

  const auto& rows = profile_.Rows();
  const auto sayNotMeasured = [this] {
    if (const int n = profile_.NotMeasured(); n > 0)
      Say(QStringLiteral("%1 %2 not measured (raw value at the range's limit), flagged in the file")
              .arg(n)
              .arg(n == 1 ? QStringLiteral("line") : QStringLiteral("lines")));
  };
  if (whole && failure_.isEmpty()) {
    meta_.status = Status::Complete;
    if (WriteFiles(true)) {
      // The range of the measured values: an unmeasured row's value is the
      // library's stand-in for a range limit, no measurement.
      const std::vector<xbtprofile::Level> measured = xbtprofile::MeasuredLevels(profile_);
      double low = measured.empty() ? 0 : measured.front().temperature, high = low;
      for (const xbtprofile::Level& l : measured) {
        low = std::min(low, l.temperature);
        high = std::max(high, l.temperature);
      }
      Say(QStringLiteral("Drop complete: %1 data lines from %2 m to %3 m").arg(rows.size()).arg(rows.front().depthText, rows.back().depthText));
      sayNotMeasured();
      if (!measured.empty())
        Say(profile_.SoundVelocity() ? QStringLiteral("Sound velocity %1 to %2 m/s").arg(low, 0, 'f', 2).arg(high, 0, 'f', 2)
                                     : QStringLiteral("Temperature %1 to %2 C").arg(low, 0, 'f', 3).arg(high, 0, 'f', 3));
      for (const QString& path : written_) Say(QStringLiteral("Profile written to %1").arg(path));
      return 0;
    }
  } else if (!rows.empty()) {
    meta_.status = Status::Partial;
    meta_.statusReason = failure_;
    if (WriteFiles(false)) {
      for (const QString& path : written_)
        Say(QStringLiteral("Profile so far (%1 data lines, to %2 m) written to %3").arg(rows.size()).arg(rows.back().depthText, path));
      sayNotMeasured();
    }
  } else if (journal_.IsOpen()) {
    // Launched, but not one line: nothing to keep.
    journal_.Close();
    QFile::remove(journal_.Path());
  }
  std::fprintf(stderr, "xbtdrop: %s\n", qPrintable(failure_));
  return interrupted_ ? 130 : 1;
}

int Session::RunRecover() {
  if (!Connect()) {
    std::fprintf(stderr, "xbtdrop: %s\n", qPrintable(failure_));
    return 1;
  }
  Say(QStringLiteral("Asking sondrel for the last drop's data ..."));
  // Requests are answered in the order they came: the configuration's
  // answer follows the last of the data.
  client_.send(wire::kRqst, wire::kRequestData);
  client_.send(wire::kRqst, wire::kConfigurationQuery);
  QString configuration;
  std::vector<std::string> bodies;
  for (;;) {
    const auto f = client_.next(wire::kInfo, o_.timeoutS * 1000);
    if (!f) {
      NoAnswer(QStringLiteral("to \"Request data\""));
      std::fprintf(stderr, "xbtdrop: %s\n", qPrintable(failure_));
      return interrupted_ ? 130 : 1;
    }
    const QString body = QString::fromLatin1(f->body.c_str());
    if (!bodies.empty() && (body.endsWith(QLatin1String(wire::kIsSetUp)) || body == QLatin1String(wire::kNotConfigured))) {
      configuration = body;
      break;
    }
    bodies.push_back(f->body);
  }
  // "<DEVICE> <probe> is set up": the probe of the last Configure.
  const QStringList words = configuration.split(QLatin1Char(' '));
  if (!o_.probeGiven && words.size() == 5 && FindProbe(words[1])) {
    Options o = o_;
    o.probe = words[1].toUpper();
    o.probeGiven = true;
    QString ignored;
    ApplyProbeDefaults(&o, &ignored);
    const auto probe = FindProbe(o.probe);
    meta_.probe = o.probe;
    meta_.probeType = QString::fromLatin1(probe->description);
    if (!o_.coefficientsGiven) {
      meta_.a = o.a;
      meta_.b = o.b;
      meta_.wmoCode = probe->wmoCode;
      meta_.coefficientsSource = o.a > 0 ? QStringLiteral("WMO code table 1770, instrument code %1").arg(probe->wmoCode, 3, 10, QLatin1Char('0'))
                                         : QStringLiteral("none");
    }
    profile_ = Profile(probe->soundVelocity);
  }
  // Read as the probe's kind: the range limits differ.
  for (const std::string& body : bodies) profile_.Add(body);
  if (!configuration.isEmpty()) meta_.recorder = configuration;
  AskTimeStampMode();
  AskRecorderDetails();
  if (profile_.Rows().empty()) {
    std::fprintf(stderr, "xbtdrop: sondrel holds no data lines of a drop\n");
    return 1;
  }
  const auto& rows = profile_.Rows();
  meta_.status = Status::Recovered;
  meta_.maxDepth = rows.back().depth;
  meta_.statusReason = QStringLiteral("%1 data lines to %2 m, given back by sondrel (\"Request data\") at %3; the launch "
                                      "time and position are not known")
                           .arg(rows.size())
                           .arg(rows.back().depthText, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
  if (!o_.position) meta_.positionSource = QStringLiteral("none (recovered)");
  else {
    meta_.position = o_.position;
    meta_.positionSource = QStringLiteral("given with --position");
  }
  if (!ChooseStem(QStringLiteral("xbt-recovered-%1-%2")
                      .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")), meta_.probe)) ||
      !WriteFiles(true)) {
    std::fprintf(stderr, "xbtdrop: %s\n", qPrintable(failure_));
    return 1;
  }
  Say(QStringLiteral("Recovered %1 data lines from %2 m to %3 m").arg(rows.size()).arg(rows.front().depthText, rows.back().depthText));
  for (const QString& path : written_) Say(QStringLiteral("Profile written to %1").arg(path));
  return 0;
}

int Session::RunAbort() {
  steps_ = 2;
  const bool ok = Connect() && Step(1, QStringLiteral("Abort"), wire::kAbort, wire::kSystemReset) && HardwareQuery(2);
  if (!ok) {
    std::fprintf(stderr, "xbtdrop: %s\n", qPrintable(failure_));
    return interrupted_ ? 130 : 1;
  }
  Say(QStringLiteral("The recorder is out of any drop and answers: ready for a new drop."));
  return 0;
}

}  // namespace xbtdrop
