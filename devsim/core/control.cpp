#include "core/control.h"

#include <unistd.h>

#include <QLocalSocket>
#include <cstdio>
#include <memory>

namespace devsim {
namespace {
constexpr qsizetype kMaxLine = 4096;
}

void printLine(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

ControlChannel::ControlChannel(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

ControlChannel::~ControlChannel() {
  if (server_) server_->close();  // removes the socket file
}

QByteArray ControlChannel::runLines(QByteArray* buffer) {
  QByteArray replies;
  for (;;) {
    const qsizetype end = buffer->indexOf('\n');
    if (end < 0) {
      if (buffer->size() > kMaxLine) buffer->clear();  // no line is that long
      break;
    }
    const QString line = QString::fromUtf8(buffer->left(end)).trimmed();
    buffer->remove(0, end + 1);
    if (line.isEmpty() || line.startsWith('#')) continue;
    QStringList out;
    const QString error = handler_(line, &out);
    for (const auto& l : out) replies += l.toUtf8() + '\n';
    replies += error.isEmpty() ? QByteArray("ok\n") : "error " + error.toUtf8() + '\n';
  }
  return replies;
}

void ControlChannel::listenStdin() {
  stdinNotifier_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  connect(stdinNotifier_, &QSocketNotifier::activated, this, [this] {
    char chunk[1024];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      // End of input (or none at all): the device keeps running.
      stdinNotifier_->setEnabled(false);
      return;
    }
    stdinBuffer_.append(chunk, n);
    const QByteArray replies = runLines(&stdinBuffer_);
    if (!replies.isEmpty()) {
      std::fwrite(replies.constData(), 1, static_cast<size_t>(replies.size()), stdout);
      std::fflush(stdout);
    }
  });
}

bool ControlChannel::listenSocket(const QString& path, QString* error) {
  server_ = new QLocalServer(this);
  if (!server_->listen(path)) {
    if (error) *error = QString("cannot listen on the control socket %1: %2").arg(path, server_->errorString());
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      connect(client, &QLocalSocket::readyRead, this, [this, client, buffer] {
        buffer->append(client->readAll());
        const QByteArray replies = runLines(buffer.get());
        if (!replies.isEmpty()) client->write(replies);
      });
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
    }
  });
  return true;
}

}  // namespace devsim
