#pragma once
// What corvane's process tests share on top of the suite's test-support
// kit: corvane in a world (its documents folder inside the world too), a
// client that keeps every frame it has read and waits for a given one, and
// the gateway folder of a simulated modem.
#include <QDir>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/tests/support/loopclient.h"
#include "platform/tests/support/serverprocess.h"
#include "platform/tests/support/simprocess.h"
#include "platform/tests/support/world.h"

namespace corvanetest {

// corvane's settings key.
inline const QString kKey = QStringLiteral("Software\\OXAR\\OxarXBT\\Corvane");

// corvane headless in `world`; documents in <world>/docs.
std::unique_ptr<oxartest::ServerProcess> startCorvane(const oxartest::World& world);

// A TCP client of corvane that keeps every frame it reads, in order.
class Listener {
 public:
  explicit Listener(int port) : client_(port) {}
  bool connected() const { return client_.Connected(); }
  void send(const std::string& head, const std::string& body) { client_.Send(head, body); }
  // The next frame (whole: head, length, CR LF, body); empty after ms.
  std::string next(int ms = 10000);
  // Sends and gives the next frame: for commands while no transmission
  // reports anything.
  std::string ask(const std::string& head, const std::string& body);
  // Reads until this frame (whole) arrives; true when it came.
  bool waitFrame(const std::string& frame, int ms = 30000);
  // Reads until a frame with this body arrives; true when it came.
  bool waitBody(const std::string& body, int ms = 30000);
  // Reads until a frame whose body contains `part` arrives.
  bool waitContaining(const std::string& part, int ms = 30000);
  // Bodies of every frame read so far.
  std::vector<std::string> bodies() const;
  // How many bodies read so far equal `body`.
  int count(const std::string& body) const;

 private:
  loopclient::Client client_;
  std::vector<std::string> frames_;
};

// A Load command's body: "Load", N = 2, the label, then the data.
std::string loadBody(const std::string& label, const std::string& data);

// The messages that went ashore, in MOMSN order.
std::vector<std::string> gatewayMessages(const QString& gateway);

std::string readFile(const QString& path);

}  // namespace corvanetest
