#pragma once
// What xbtview's tests and its screenshot program share: a world with the
// simulated Pelio and sondrel in it, xbtdrop running a whole drop there as
// a process (so the viewer watches another client's drop), and a plain
// loopback client of the test watching beside the viewer. Used on the
// test's main thread.
#include <QProcess>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sondrel/tests/kit.h"

namespace xbtviewtest {

using sondreltest::Client;
using sondreltest::PumpUntil;

// A DATA line as the test reads it for itself: "%4d%10.2f%10.3f...".
struct Line {
  int sample = 0;
  double depth = 0, value = 0;
};
Line readLine(const std::string& frame);

class LiveWorld {
 public:
  LiveWorld();
  // The recorder and sondrel serving; false (with a reason) when not.
  bool up(std::string* why);
  int port() const { return server_->port(); }
  sondreltest::Server& server() { return *server_; }
  sondreltest::World& world() { return world_; }
  sondreltest::Recorder& recorder() { return recorder_; }
  // xbtdrop running a DEEPBLUE drop to `depth` metres, writing CSV and
  // netCDF into the world's folder "profiles".
  std::unique_ptr<QProcess> startDrop(double depth);
  QString profiles() const;

  // The DATA lines `watcher` receives until `drop` has ended and nothing
  // more comes (two minutes at most); `each` sees every line as it arrives (with its number).
  std::vector<std::string> watchDrop(Client& watcher, QProcess& drop,
                                     const std::function<void(const std::string&, std::size_t)>& each);

 private:
  sondreltest::World world_{0.2};
  sondreltest::Recorder recorder_;
  std::unique_ptr<sondreltest::Server> server_;
};

}  // namespace xbtviewtest
