#pragma once
// The recorder state: what the library knows about its one recorder and the
// drop in progress. Read and written by the host's thread only, except the
// number of samples, which the device worker reads to know when a drop's
// lines are all in.
#include <atomic>
#include <cstdint>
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
