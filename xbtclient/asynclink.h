#pragma once
// The signal-based client end of a connection to one of the suite's two
// servers, for the window clients (xbtview watching sondrel, colpex on
// corvane): it connects, makes sure the server it reached is the one
// wanted (the socket server's "Get Host Program"), then hands what arrives
// to its owner as signals: whole frames (cut by the suite's reader), or the
// blocks as the socket delivered them (colpex shows the raw bytes). A
// refused, lost or wrong connection is said in a sentence and, when the
// owner asks for it, tried again by itself after a pause (suite time).
//
// Lives on the user-interface thread and never blocks it, but for close()
// with a drain. Owns the socket and the frame reader; what a frame means
// and what is sent stays with the owner.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <deque>
#include <string>

#include "platform/framing.h"
#include "xbtclient/servercheck.h"

namespace xbtclient {

class AsyncLink : public QObject {
  Q_OBJECT

 public:
  enum class State { Connecting, Connected, Disconnected };
  enum class Delivery { Frames, Blocks };

  AsyncLink(ServerKind wanted, const QString& host, quint16 port, QObject* parent = nullptr);
  // Closes quietly: the socket's last signals reach nothing.
  ~AsyncLink() override;

  // How what arrives is handed on (before start()): frameReceived (the
  // default) or blockReceived, at most blockBytes a block.
  void setDelivery(Delivery delivery, int blockBytes = 6000);
  // After a refusal, a loss or a wrong server, try again after firstMs,
  // then every laterMs (suite time; 0, the default: never).
  void setRetry(int firstMs, int laterMs);
  // How long a connection attempt may take before it counts as refused
  // (real time; default 10 s).
  void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }

  // Starts connecting (and, with a retry, keeps at it until closed).
  void start();
  State state() const { return state_; }
  ServerKind wanted() const { return wanted_; }
  // Why the link is disconnected: the socket's error, "closed by sondrel",
  // "port 58296 is corvane, not sondrel", ...; empty before a failure.
  const QString& reason() const { return reason_; }
  // The socket's error when the last attempt failed.
  QAbstractSocket::SocketError socketError() const { return socketError_; }
  // Whether the last attempt got a connection (a failure after it is the
  // server's: not the one wanted, silent, lost).
  bool reached() const { return reached_; }
  // "connecting to sondrel at H:P…", "connected to sondrel at H:P",
  // "disconnected from sondrel at H:P (<reason>)[; retrying in N s]".
  QString stateText() const;

  // Sends one frame, or bytes as they are (one write); false when not
  // connected or not written whole.
  bool send(const char* head, const std::string& body);
  bool sendBytes(const std::string& bytes);
  // Ends the link and any retry. With drainMs: the sending side is shut
  // first and whatever the server still sends is read and dropped until it
  // closes, for at most drainMs (real time; this waits).
  void close(int drainMs = 0);

 signals:
  void stateChanged();
  // Connected: the server is the one wanted.
  void connected();
  void frameReceived(const std::string& head, const std::string& body);
  void blockReceived(const QByteArray& block);

 private:
  void connectNow();
  void onTcpConnected();
  void onIdentifyExpired();
  // Schedules the next try (if any); `reason` empty: the socket's error.
  void onLost(const QString& reason);
  void onBytes();
  void identify(const QByteArray& bytes);
  void deliver(const QByteArray& bytes);
  void setState(State state);

  const ServerKind wanted_;
  QString host_;
  quint16 port_;
  QTcpSocket socket_;
  frame::StreamReader reader_;
  Delivery delivery_ = Delivery::Frames;
  int blockBytes_ = 6000;
  QTimer retry_;
  QTimer identifyTimer_;
  QTimer connectTimer_;
  bool identified_ = false;
  bool reached_ = false;
  bool unnamed_ = false;  // the server said "unknown": still starting
  QByteArray early_;  // what came before the server had named itself
  State state_ = State::Disconnected;
  QString reason_;
  QAbstractSocket::SocketError socketError_ = QAbstractSocket::UnknownSocketError;
  int firstRetryMs_ = 0, laterRetryMs_ = 0;
  int retryMs_ = 0;  // the pause before the next try after a loss, suite ms
  int pauseMs_ = 0;  // the pause running now
  int connectTimeoutMs_ = 10000;
};

}  // namespace xbtclient
