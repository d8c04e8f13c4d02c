#pragma once
// The drop sequence: every exchange with the recorder, byte for byte, and
// the drop timer that turns the recorder's lines into DATA answers.
//
// Each exchange writes its command, waits 50 ms and collects replies with a
// fixed number of polls, so a silent recorder never holds the caller long.
#include <memory>
#include <string>
#include <string_view>

#include "ostrel/deviceaccess.h"
#include "ostrel/messages.h"
#include "ostrel/probedata.h"

namespace plat {
class MessageTarget;
}

namespace ostrel {

class CPeliodllLink;

class CXBTdevices : public CXBTusb {
 public:
  explicit CXBTdevices(CPeliodllLink* link) : link_(link) {}
  ~CXBTdevices() override;

  // 0 a recorder answered; -1 no answer or the first write failed; -2 no worker.
  int detection(QueryMode mode, const std::string* address);
  // 0 confirmed, -1 not confirmed (the plan was accepted by planConfigure).
  int configure(const ConfigurePlan& plan);
  // 0 launcher empty, 1 canister present, 10 no answer to P3, -1 no answer to P2.
  int preload();
  // 0 inserted, 1 not yet, -1 no answer.
  int insertionTest();
  // 0 pass (scale and offset known), -1 fail.
  int prelaunch();
  // 0 started (the drop timer runs on this thread), -1 not confirmed.
  int launch();
  // Ends the drop's reading (when a drop runs), converts the lines that
  // arrived before, then tells the recorder to stop.
  void abort();
  // The first half of abort(): the drop's lines so far, and the drop over.
  void finishDrop();
  // 0 silent after the switch, -1 no Bandu USB recorder, -2 no worker or it answered.
  int directMode();
  void passThrough(std::string_view text) { writeText(text); }

  void stopDropTimer();

 private:
  void dropTick();
  void endDrop();
  // Converts and queues every line waiting; false when the drop's lines are
  // all in (end line, or reading over and nothing left).
  bool convertWaitingLines();

  CPeliodllLink* link_;
  ConversionSetup dropSetup_;  // fixed at the launch
  plat::MessageTarget* dropTimer_ = nullptr;  // on the thread that commanded the launch
};

}  // namespace ostrel
