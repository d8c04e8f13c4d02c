#include "corvane/tests/kit.h"

#include <QFile>

namespace corvanetest {

std::unique_ptr<oxartest::ServerProcess> startCorvane(const oxartest::World& world) {
  auto server = std::make_unique<oxartest::ServerProcess>(world, oxartest::buildFile(QStringLiteral("bin/corvane")),
                                                          QStringLiteral("Corvane.lck"), QStringLiteral("Corvane"));
  server->environment().insert(QStringLiteral("XDG_DOCUMENTS_DIR"), world.path(QStringLiteral("docs")));
  server->start();
  return server;
}

std::string Listener::next(int ms) {
  std::string frame = client_.ReadFrame(ms);
  if (!frame.empty()) frames_.push_back(frame);
  return frame;
}

std::string Listener::ask(const std::string& head, const std::string& body) {
  send(head, body);
  return next();
}

bool Listener::waitFrame(const std::string& wanted, int ms) {
  for (;;) {
    const std::string frame = next(ms);
    if (frame.empty()) return false;
    if (frame == wanted) return true;
  }
}

bool Listener::waitBody(const std::string& body, int ms) {
  for (;;) {
    const std::string frame = next(ms);
    if (frame.empty()) return false;
    if (frame.substr(10) == body) return true;
  }
}

bool Listener::waitContaining(const std::string& part, int ms) {
  for (;;) {
    const std::string frame = next(ms);
    if (frame.empty()) return false;
    if (frame.substr(10).find(part) != std::string::npos) return true;
  }
}

std::vector<std::string> Listener::bodies() const {
  std::vector<std::string> out;
  for (const std::string& f : frames_) out.push_back(f.substr(10));
  return out;
}

int Listener::count(const std::string& body) const {
  int n = 0;
  for (const std::string& f : frames_) n += f.substr(10) == body;
  return n;
}

std::string loadBody(const std::string& label, const std::string& data) {
  return "Load\r\n2\r\n" + label + "\r\n" + data;
}

std::vector<std::string> gatewayMessages(const QString& gateway) {
  std::vector<std::string> out;
  const QDir mo(gateway + QStringLiteral("/mo"));
  for (const QString& name : mo.entryList(QDir::Files, QDir::Name)) out.push_back(readFile(mo.filePath(name)));
  return out;
}

std::string readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace corvanetest
