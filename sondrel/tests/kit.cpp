#include "kit.h"

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdio>

#include "platform/framing.h"
#include "platform/namedmutex.h"
#include "platform/msgtarget.h"

#ifndef SONDREL_BUILD_DIR
#error SONDREL_BUILD_DIR names the build tree
#endif

namespace sondreltest {

long long UtcMsOfDay() { return QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay(); }

QString BuildFile(const char* relative) { return QStringLiteral(SONDREL_BUILD_DIR "/") + QString::fromLatin1(relative); }

// ---------------------------------------------------------------------------

World::World(double timeScale) : timeScale_(timeScale) {
  QDir().mkpath(Path(QStringLiteral("sys")));
  QDir().mkpath(Path(QStringLiteral("config")));
  QDir().mkpath(Path(QStringLiteral("common")));
}

World::~World() { plat::NamedMutex::removeNamespace(MutexNamespace().toStdString()); }

QString World::MutexNamespace() const { return QStringLiteral("sondrel-test-%1").arg(QFileInfo(dir_.path()).fileName()); }

QProcessEnvironment World::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
  env.insert(QStringLiteral("OXAR_COMMON_APPDATA"), Path(QStringLiteral("common")));
  env.insert(QStringLiteral("OXAR_SERIAL_MAP"), Path(QStringLiteral("serialcomm.map")));
  env.insert(QStringLiteral("OXAR_SYSFS_ROOT"), Path(QStringLiteral("sys")));
  env.insert(QStringLiteral("OXAR_IPC_NAMESPACE"), MutexNamespace());
  env.insert(QStringLiteral("OXAR_TIME_SCALE"), QString::number(timeScale_));
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("LD_LIBRARY_PATH"));
  return env;
}

// ---------------------------------------------------------------------------

Recorder::Recorder(const World& world, const QStringList& args) {
  process_.setProcessEnvironment(world.Environment());
  process_.setProcessChannelMode(QProcess::SeparateChannels);
  process_.setReadChannel(QProcess::StandardOutput);
  // OXAR_DEVSIM names another simulator build (a sanitizer build's tests
  // may run the ordinary one).
  process_.start(qEnvironmentVariable("OXAR_DEVSIM", BuildFile("bin/devsim")), QStringList{"recorder"} + args);
  if (!process_.waitForStarted(10000)) return;
  QString line;
  while (ReadLine(&line, 15000)) {
    if (line.startsWith(QLatin1String("devsim recorder ready"))) {
      ready_ = true;
      return;
    }
  }
}

Recorder::~Recorder() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.write("quit\n");
  process_.closeWriteChannel();
  if (!process_.waitForFinished(5000)) {
    process_.kill();
    process_.waitForFinished(3000);
  }
}

bool Recorder::ReadLine(QString* line, int ms) {
  const QDeadlineTimer deadline(ms);
  for (;;) {
    const qsizetype lf = buffer_.indexOf('\n');
    if (lf >= 0) {
      *line = QString::fromUtf8(buffer_.left(lf)).trimmed();
      buffer_.remove(0, lf + 1);
      if (line->startsWith(QLatin1String("event "))) events_.append(line->mid(6));
      return true;
    }
    buffer_ += process_.readAllStandardOutput();
    if (buffer_.contains('\n')) continue;
    if (process_.state() == QProcess::NotRunning || deadline.hasExpired()) return false;
    process_.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 50)));
  }
}

QStringList Recorder::Control(const QString& text) {
  process_.write((text + QLatin1Char('\n')).toUtf8());
  process_.waitForBytesWritten(3000);
  QStringList out;
  QString line;
  while (ReadLine(&line, 10000)) {
    if (line.startsWith(QLatin1String("event "))) continue;
    if (line == QLatin1String("ok") || line.startsWith(QLatin1String("error"))) return out << line;
    out << line;
  }
  return out;
}

bool Recorder::HasEvent(const QString& prefix) {
  QString line;
  while (ReadLine(&line, 0)) {
  }
  for (const QString& e : events_)
    if (e.startsWith(prefix)) return true;
  return false;
}

bool Recorder::WaitEvent(const QString& prefix, int ms) {
  return PumpUntil([&] { return HasEvent(prefix); }, ms);
}

// ---------------------------------------------------------------------------

Server::Server(const World& world, const QString& program)
    : world_(world), program_(program.isEmpty() ? BuildFile("bin/sondrel") : program) {}

Server::~Server() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

void Server::Start(const QStringList& extra) {
  port = FreePort();
  process_.setProcessEnvironment(world_.Environment());
  process_.start(program_, QStringList{"--headless", "--port", QString::number(port)} + extra);
  process_.waitForStarted(10000);
}

bool Server::WaitServing(int ms) {
  const QString lock = world_.LockFile();
  return PumpUntil([&] { return QFileInfo::exists(lock) || process_.state() == QProcess::NotRunning; }, ms) &&
         process_.state() == QProcess::Running;
}

void Server::ReadOutput() {
  output_ += process_.readAllStandardOutput();
  errors_ += process_.readAllStandardError();
  for (qsizetype nl = output_.indexOf('\n'); nl >= 0; nl = output_.indexOf('\n')) {
    const QString line = QString::fromLatin1(output_.left(nl));
    output_.remove(0, nl + 1);
    // "yyyy-MM-dd HH:mm:ss.zzz " before every line of the log.
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    const auto match = stamp.match(line);
    lines_ << (match.hasMatch() ? line.mid(match.capturedLength()) : line);
  }
}

QStringList Server::Lines() {
  ReadOutput();
  return lines_;
}

bool Server::WaitLogLine(const QString& part, int ms) {
  return PumpUntil([&] { return CountLines(part) > 0; }, ms);
}

int Server::CountLines(const QString& part) {
  int n = 0;
  for (const QString& line : Lines())
    if (line.contains(part)) ++n;
  return n;
}

QString Server::Errors() {
  ReadOutput();
  return QString::fromLatin1(errors_);
}

int Server::CountBoxes(const char* text) {
  // A headless box is "<title>: <text>" with its line breaks, on standard error.
  return static_cast<int>(Errors().count(QStringLiteral("Sondrel: ") + QString::fromLatin1(text) + QLatin1Char('\n')));
}

bool Server::WaitExit(int ms) {
  const bool ended = PumpUntil([&] { return process_.state() == QProcess::NotRunning; }, ms);
  ReadOutput();
  return ended;
}

void Server::Signal(int sig) { ::kill(static_cast<pid_t>(process_.processId()), sig); }

// ---------------------------------------------------------------------------

Layout::Layout(const QString& recorderLibrary) {
  QDir().mkpath(dir_.filePath(QStringLiteral("bin")));
  QDir().mkpath(dir_.filePath(QStringLiteral("lib")));
  QFile::copy(BuildFile("bin/sondrel"), Program());
  for (const char* lib : {"libplatform.so", "libmesorb.so", "libgrellin.so", "libgrellan.so"})
    QFile::copy(BuildFile("lib/") + QString::fromLatin1(lib), dir_.filePath(QStringLiteral("lib/")) + QString::fromLatin1(lib));
  if (!recorderLibrary.isEmpty()) InstallRecorderLibrary(recorderLibrary);
}

bool Layout::InstallRecorderLibrary(const QString& file) {
  // Copied under a scratch name, then renamed into place: the program never
  // sees half a library.
  const QString target = dir_.filePath(QStringLiteral("lib/libostrel.so"));
  const QString part = target + QStringLiteral(".part");
  QFile::remove(part);
  return QFile::copy(file, part) && QFile::rename(part, target);
}

}  // namespace sondreltest
