#pragma once
// The recorder's port as grellin sees it: a serial port set up for the
// recorder (19200 bit/s, 8 data bits, no parity, 1 stop bit, no flow
// control, reads that never wait) and the presence probe "D\r".
#include <QString>
#include <string_view>

#include "platform/serialport.h"

namespace grellin {

constexpr const char* kPortDefinition = "19200,N,8,1";
constexpr const char* kProbe = "D\r";
constexpr const char* kPresentReply = "Device present";

constexpr const char* kAbort = "Z";

// Real milliseconds a port that said nothing within the probe's wait still
// gets for its first bytes (readReply), whatever the time scale.
constexpr int kQuietGraceMs = 20;

// Opens the port by name, sets it up and throws away whatever input was
// waiting (output a recorder made while nobody read it). False (and closed)
// on failure.
bool openRecorderPort(plat::SerialPort& port, const QString& name);
// Reads and throws away whatever has arrived. False (closed) when the read fails.
bool discardInput(plat::SerialPort& port);
// Writes "D\r", waits 100 ms and looks for "Device present" (exact case);
// a quiet port gets the abort and the probe once more (abortAndProbe). A
// failed write or read closes the port and reports absent.
bool probePresent(plat::SerialPort& port);
// What a port said to the probe.
enum class Reply {
  Present,    // "Device present"
  Quiet,      // nothing, or only what a recorder in its drop sends (numbers,
              // "P5 ..." status, prompts): it may be a recorder that hears only "Z"
  Other,      // something else answered: not ours, and it gets no more bytes
  Failed,     // the read failed; the port is closed
};
// Reads up to 100 bytes and tells what they are; a port that has said
// nothing yet gets kQuietGraceMs more.
Reply readReply(plat::SerialPort& port);
// Classifies a reply (exposed for tests).
Reply classifyReply(std::string_view bytes);
// A port that stayed quiet gets the abort: "Z", 100 ms, its output thrown
// away, then the probe once more. True when the recorder then answered.
bool abortAndProbe(plat::SerialPort& port);

}  // namespace grellin
