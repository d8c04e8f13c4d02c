#pragma once
// The control channel: lines typed on standard input or sent to a local
// (Unix-domain) socket, one command a line. Each command's output lines are
// followed by "ok" or "error <why>". Output for standard input goes to
// standard output, together with the start line and the event lines.
#include <QLocalServer>
#include <QObject>
#include <QSocketNotifier>
#include <functional>

namespace devsim {

// One line on standard output, flushed at once (tests and scripts follow it).
void printLine(const QString& line);

class ControlChannel : public QObject {
  Q_OBJECT
 public:
  // Runs a line; returns an error text, empty on success.
  using Handler = std::function<QString(const QString& line, QStringList* out)>;

  explicit ControlChannel(Handler handler, QObject* parent = nullptr);
  ~ControlChannel() override;

  void listenStdin();
  bool listenSocket(const QString& path, QString* error);
  QString socketPath() const { return server_ ? server_->fullServerName() : QString(); }

 private:
  QByteArray runLines(QByteArray* buffer);

  Handler handler_;
  QSocketNotifier* stdinNotifier_ = nullptr;
  QByteArray stdinBuffer_;
  QLocalServer* server_ = nullptr;
};

}  // namespace devsim
