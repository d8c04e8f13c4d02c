#include "kit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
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
#include "platform/msgtarget.h"

#ifndef SONDREL_BUILD_DIR
#error SONDREL_BUILD_DIR names the build tree
#endif

namespace sondreltest {

std::string Frame(std::string_view head, std::string_view body) {
  char field[16];
  std::snprintf(field, sizeof field, "%04d", static_cast<int>(body.size()));
  return std::string(head) + field + "\r\n" + std::string(body);
}

bool PumpUntil(const std::function<bool()>& pred, int ms) {
  if (pred()) return true;
  // A ticking timer wakes the loop up to look again when what is waited for
  // happens outside it (another process, a socket).
  plat::MessageTarget ticker;
  ticker.setTimerHandler([](unsigned) {});
  ticker.setTimer(1, 1);
  const QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (pred()) return true;
  }
  return pred();
}

int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

long long UtcMsOfDay() { return QDateTime::currentDateTimeUtc().time().msecsSinceStartOfDay(); }

QString BuildFile(const char* relative) { return QStringLiteral(SONDREL_BUILD_DIR "/") + QString::fromLatin1(relative); }

// ---------------------------------------------------------------------------

Client::Client(int port) : serverPort_(port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

Client::~Client() { Close(); }

bool Client::Send(std::string_view bytes) {
  return fd_ >= 0 && send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

void Client::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool Client::Poll() {
  if (fd_ < 0 || closed_) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      inbox.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) closed_ = true;
    return !closed_;
  }
}

std::string Client::ReadFrame(int ms) {
  const auto whole = [&] {
    Poll();
    return inbox.size() >= 10 &&
           inbox.size() >= static_cast<std::size_t>(frame::ReadBodyLength(inbox.data())) + frame::kHeaderSize;
  };
  if (!PumpUntil(whole, ms)) return {};
  const std::size_t size = static_cast<std::size_t>(frame::ReadBodyLength(inbox.data())) + frame::kHeaderSize;
  std::string out = inbox.substr(0, size);
  inbox.erase(0, size);
  return out;
}

std::vector<std::string> Client::FramesFor(int ms) {
  std::vector<std::string> out;
  const QDeadlineTimer deadline(ms);
  for (;;) {
    const qint64 left = deadline.remainingTime();
    std::string f = ReadFrame(static_cast<int>(left > 0 ? left : 0));
    if (f.empty()) return out;
    out.push_back(std::move(f));
  }
}

// The server's end of this connection, as the kernel lists it in
// /proc/net/tcp or tcp6 (the server listens on every address): local port
// the server's, remote port ours. Its receive queue is what the server has
// not read yet; -1 when not found.
int Client::UnreadAtServer() const {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
  const unsigned ours = ntohs(a.sin_port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    QFile f(QString::fromLatin1(table));
    if (!f.open(QIODevice::ReadOnly)) continue;
    f.readLine();  // the header
    while (!f.atEnd()) {
      const QList<QByteArray> fields = f.readLine().simplified().split(' ');
      if (fields.size() < 5) continue;
      const unsigned local = fields[1].mid(fields[1].lastIndexOf(':') + 1).toUInt(nullptr, 16);
      const unsigned remote = fields[2].mid(fields[2].lastIndexOf(':') + 1).toUInt(nullptr, 16);
      if (local != static_cast<unsigned>(serverPort_) || remote != ours) continue;
      return static_cast<int>(fields[4].mid(fields[4].indexOf(':') + 1).toUInt(nullptr, 16));
    }
  }
  return -1;
}

bool Client::WaitServerRead(int ms) {
  return PumpUntil([&] { return UnreadAtServer() == 0; }, ms);
}

bool Client::WaitClosed(int ms) {
  return PumpUntil([&] { return !Poll(); }, ms);
}

// ---------------------------------------------------------------------------

World::World(double timeScale) : timeScale_(timeScale) {
  QDir().mkpath(Path(QStringLiteral("sys")));
  QDir().mkpath(Path(QStringLiteral("config")));
  QDir().mkpath(Path(QStringLiteral("common")));
}

QProcessEnvironment World::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
  env.insert(QStringLiteral("OXAR_COMMON_APPDATA"), Path(QStringLiteral("common")));
  env.insert(QStringLiteral("OXAR_SERIAL_MAP"), Path(QStringLiteral("serialcomm.map")));
  env.insert(QStringLiteral("OXAR_SYSFS_ROOT"), Path(QStringLiteral("sys")));
  env.insert(QStringLiteral("OXAR_IPC_NAMESPACE"), QStringLiteral("sondrel-test-%1").arg(QFileInfo(dir_.path()).fileName()));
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
