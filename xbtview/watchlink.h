#pragma once
// The viewer's connection to sondrel as a watcher: it connects, asks the
// three read-only requests of watchanswers.h when connected, hands every
// frame that arrives to its owner, and, when the connection is refused or
// lost (sondrel restarting), tries again by itself after 1 s, then every
// 2 s (suite time).
//
// It never sends a continuation ("CONT": configure, launch, abort, shutdown)
// or a framework message, so it never takes authority and never changes
// what the recorder does. Lives on the user-interface thread; the socket
// and the frame reader are its own.
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>
#include <string>

#include "platform/framing.h"

namespace xbtview {

class WatchLink : public QObject {
  Q_OBJECT

 public:
  enum class State { Connecting, Connected, Disconnected };

  WatchLink(const QString& host, quint16 port, QObject* parent = nullptr);
  // Closes quietly: the socket's last signals reach nothing.
  ~WatchLink() override;
  // Starts connecting (and keeps at it until the link goes).
  void start();
  State state() const { return state_; }
  // "connecting to H:P …", "connected to H:P", "disconnected from H:P: <reason>; retrying in N s".
  QString stateText() const;
  // A read-only request (one of watchanswers.h), when connected.
  void ask(const char* request);

 signals:
  void stateChanged();
  void frameReceived(const std::string& head, const std::string& body);

 private:
  void connectNow();
  void onConnected();
  // Schedules the next try; `reason` empty: the socket's error.
  void onLost(const QString& reason);
  void onBytes();
  void setState(State state);

  QString host_;
  quint16 port_;
  QTcpSocket socket_;
  frame::StreamReader reader_;
  QTimer retry_;
  State state_ = State::Disconnected;
  QString reason_;
  int retryMs_ = 0;  // the pause before the next try after a loss, suite ms
  int pauseMs_ = 0;  // the pause running now
};

}  // namespace xbtview
