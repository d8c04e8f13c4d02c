#pragma once
// The recorder state: what the library knows about its one recorder and the
// drop in progress.
//
// A host may ask requests on one thread while a step runs on another, so the
// state has two locks. Every step with the recorder (continuations, the
// abort, the hardware details, the drop timer's conversion) holds
// exchangeLock for its whole length; a field is written only with both
// locks held (update()); a reader holds either. Requests that only read take
// stateLock for a moment and are answered at once, even during a step. The
// device worker reads only the number of samples, which is atomic.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace ostrel {

enum class DropState {
  Idle,             // after load, after an abort, during a hardware query
  HardwareFound,    // a recorder answered the last hardware query
  Configured,       // the recorder confirmed the probe configuration
  PreloadPassed,    // the launcher was found empty before loading
  ProbeInserted,    // the probe was seen going into the launcher
  PrelaunchPassed,  // the prelaunch check passed (scale and offset known)
  PrelaunchFailed,  // the prelaunch check failed or timed out
  Launched,         // the recorder confirmed the start of the drop
};

class CXBThardware {
 public:
  virtual ~CXBThardware() = default;

  mutable std::mutex exchangeLock;
  mutable std::mutex stateLock;
  // Writes under stateLock; the caller holds exchangeLock.
  template <class F>
  void update(F&& write) {
    std::lock_guard lock(stateLock);
    write();
  }

  int deviceKind = 0;              // 0 none, 1 PELIO, 2 BANDUUSB, 4 BANDUNETWORK
  std::uint32_t configuration = 0; // low 4 bits: configured device; bits 16..29: probe kind
  DropState dropState = DropState::Idle;
  int inDrop = 0;                  // from a confirmed launch to the end of the drop
  int launcherEmpty = 1;           // the launcher was last seen empty
  int timestampMode = 1;           // 1 "sample", 0 "process"
  int serialNumber = 0;
  double coeffB = 0, coeffA = 0;   // fall rate: z(t) = A t - B t^2
  double maxDepth = 0;
  std::atomic<int> numberOfSamples{0};
  double sampleInterval = 100.0;   // milliseconds
  double scale = 1.0, offset = 0.0;
  std::string addressToFind;       // handed to the network entry library
  std::string currentAddress;      // reported by it after a network detection
  std::string dataText;            // the DATA lines of the current drop
};

}  // namespace ostrel
