#include "viewerkit.h"

#include <QDir>
#include <QElapsedTimer>

namespace xbtviewtest {

Line readLine(const std::string& frame) {
  Line l;
  const std::string body = frame.size() > 10 ? frame.substr(10) : std::string();
  if (body.size() < 24) return l;
  l.sample = std::stoi(body.substr(0, 4));
  l.depth = std::stod(body.substr(4, 10));
  l.value = std::stod(body.substr(14, 10));
  return l;
}

LiveWorld::LiveWorld() : recorder_(world_, {"--model", "pelio", "--insert-delay", "100"}) {}

bool LiveWorld::up(std::string* why) {
  if (!recorder_.ready()) {
    *why = "the simulated recorder did not start";
    return false;
  }
  server_ = std::make_unique<sondreltest::Server>(world_);
  server_->start();
  if (!server_->waitServing()) {
    *why = "sondrel did not serve: " + server_->errors().toStdString();
    return false;
  }
  QDir().mkpath(profiles());
  return true;
}

QString LiveWorld::profiles() const { return world_.path(QStringLiteral("profiles")); }

std::unique_ptr<QProcess> LiveWorld::startDrop(double depth) {
  auto p = std::make_unique<QProcess>();
  p->setProcessEnvironment(world_.environment());
  p->start(sondreltest::buildFile(QStringLiteral("bin/xbtdrop")),
           {QStringLiteral("--port"), QString::number(port()), QStringLiteral("--depth"), QString::number(depth),
            QStringLiteral("--format"), QStringLiteral("both"), QStringLiteral("--position"), QStringLiteral("-33.85,151.2"),
            QStringLiteral("--ship"), QStringLiteral("VLHJ"), QStringLiteral("--output"), profiles()});
  p->waitForStarted(10000);
  return p;
}

std::vector<std::string> LiveWorld::watchDrop(Client& watcher, QProcess& drop,
                                              const std::function<void(const std::string&, std::size_t)>& each) {
  std::vector<std::string> lines;
  QElapsedTimer safety;
  safety.start();
  while (safety.elapsed() < 120000) {
    const bool running = drop.state() != QProcess::NotRunning;
    const std::string f = watcher.ReadFrame(running ? 500 : 300);
    if (f.empty()) {
      if (running) continue;
      break;
    }
    if (f.compare(0, 4, "DATA") != 0) continue;
    lines.push_back(f);
    if (each) each(f, lines.size() - 1);
  }
  return lines;
}

}  // namespace xbtviewtest
