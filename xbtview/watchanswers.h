#pragma once
// What a frame from sondrel means to a watcher: the DATA lines every client
// receives, "System reset" and "About to shutdown" (also sent to every
// client), and the answers to the three read-only requests the viewer asks
// ("Request data", "Configuration query", "Request coefficients").
//
// Pure functions over the frame's head and body, no sockets; called on the
// user-interface thread by the viewer's window.
#include <QString>
#include <string>
#include <string_view>

#include "xbtclient/wiretexts.h"

namespace xbtview {

// The requests a watcher sends. They only read the recorder interface
// library's state, need no authority and are answered to the asker alone.
inline constexpr const char* kAskData = wire::kRequestData;
inline constexpr const char* kAskConfiguration = wire::kConfigurationQuery;
inline constexpr const char* kAskCoefficients = wire::kRequestCoefficients;

enum class AnswerKind {
  DataLines,      // DATA: a drop's lines as they are made
  RecoveredData,  // INFO of whole data lines: the last drop so far ("Request data")
  NoData,         // empty INFO: no drop held
  Configuration,  // INFO "<DEVICE> <probe> is set up" or "The system has not been configured"
  Coefficients,   // INFO "offset = ..., max depth = ..." or "No coefficients available"
  SystemReset,    // the recorder was stopped ("Abort")
  Shutdown,       // sondrel is ending
  Other,          // anything else (kept out of the plot)
};

struct WatchAnswer {
  AnswerKind kind = AnswerKind::Other;
  QString probe;        // Configuration: the probe as the library names it; empty when not configured
  double maxDepth = 0;  // Coefficients: the depth the drop was set up for; 0 when none
};

WatchAnswer readWatchAnswer(std::string_view head, std::string_view body);

}  // namespace xbtview
