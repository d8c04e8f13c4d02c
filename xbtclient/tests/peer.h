#pragma once
// A scripted server on loopback for the library's tests: what it sends when
// a client connects, what it answers to each "Get Host Program" (the last
// answer given again), or that it closes at once. Records what it received.
// Lives on the test's main thread.
#include <QTcpServer>
#include <QTcpSocket>
#include <string>
#include <vector>

namespace xbtclienttest {

struct Script {
  std::string onConnect;             // sent as the client connects
  std::vector<std::string> answers;  // one per request; empty: silent
  bool closeAtOnce = false;
};

class Peer {
 public:
  explicit Peer(Script script, int port = 0) : script_(std::move(script)) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
    server_.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
  }
  int port() const { return server_.serverPort(); }
  const std::string& received() const { return received_; }
  int requests() const { return requests_; }

 private:
  void accept() {
    QTcpSocket* s = server_.nextPendingConnection();
    if (script_.closeAtOnce) {
      s->close();
      return;
    }
    if (!script_.onConnect.empty()) s->write(script_.onConnect.data(), static_cast<qint64>(script_.onConnect.size()));
    QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
      const QByteArray bytes = s->readAll();
      received_.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
      // One request a write, as a client of the suite sends them.
      if (!bytes.startsWith("SERV") || script_.answers.empty()) return;
      const std::string& a = script_.answers[std::min<std::size_t>(requests_, script_.answers.size() - 1)];
      ++requests_;
      s->write(a.data(), static_cast<qint64>(a.size()));
    });
  }

  Script script_;
  QTcpServer server_;
  std::string received_;
  int requests_ = 0;
};

}  // namespace xbtclienttest
