#pragma once
// The drops kept in tests/replays/: what the host asked when each was
// recorded, shared by the recording (record_replays.cpp, with devsim) and
// the replay (test_replay.cpp, with the scripted entry library).
#include <string>
#include <vector>

#include "dropfixture.h"

namespace ostrel_replay {

// pelio-drop: a Pelio (serial 150, firmware 3.6) found, a T5 configured
// to 30 m, the preload, the insertion test once the canister is in, the
// prelaunch and the launch; after the drop's end, the hardware details
// and the drop's text.
// bandu-usb-drop: the same with a Bandu on USB (serial 250) and an XSV02
// probe to 20 m: the sound-speed branch of the conversion, and a numbering
// that leaves the first line out.
struct Step {
  std::string text;    // a continuation
  std::string answer;  // its answer when the recording was made
};
struct Drop {
  const char* name;
  QStringList simulator;    // devsim recorder options when recording
  double zmax;              // the depth configured (A 6.691, B 0.00225)
  std::vector<Step> steps;  // up to and with the launch
};

inline std::vector<Drop> drops() {
  const auto launch = [](std::vector<Step> steps) {
    steps.insert(steps.end(), {{"Carry out preload checks", "Pass preload checks"},
                               {"Test for probe insertion", "Probe insertion detected"},
                               {"Carry out prelaunch checks", "Pass prelaunch checks"},
                               {"Commence launch", "Pass commence launch"}});
    return steps;
  };
  return {{"pelio-drop",
           {"--model", "pelio", "--insert-delay", "300"},
           30,
           launch({{"Hardware query", "PELIO hardware present"},
                   {std::string(ostrel_test::kConfigureT5) + "30", "PELIO T5 is set up"}})},
          {"bandu-usb-drop",
           {"--model", "bandu", "--insert-delay", "300"},
           20,
           launch({{"Hardware query - B", "BANDUUSB hardware present"},
                   {"Configure BANDUUSB XBT\r\nXSV02 0 204 5 1 9 1224 0 0.00225 6.691 20", "BANDUUSB XSV02 is set up"}})}};
}

// Asked after the drop's end, in this order.
constexpr const char* kAfterDrop[] = {"Serial Number", "Request data"};

}  // namespace ostrel_replay
