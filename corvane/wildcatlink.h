#pragma once
// WildcatLink: the hand-over of a record's ARGOS messages to the WildCat at
// its "Now:" reports, and the close of a transmission.
//
// The transmitter thread (argosside.cpp) owns the timers, the lock and the
// queue: it starts a record here (begin), asks for the stop (stopPending),
// tells of a silence its watchdog found (markSilent) and calls poll() at
// every tick of its 1200 ms poll timer, holding "Access to COM". The link is
// given its port and where its reports go (the clients' INFO texts and the
// activity log); it keeps the WildCat state, the message index and the
// messages of the record being sent. One thread only: no lock of its own.
// The replay tests drive it with a recorded WildCat exchange.
#include <functional>
#include <string>

#include "corvane/core/argos.h"

class TxPort;

class WildcatLink {
 public:
  using Report = std::function<void(const std::string&)>;
  // The most one poll reads from the WildCat.
  static constexpr int kPollReadBytes = 200;
  // The WildCat states: nothing to hand over, the first message pending
  // (TX_START), the stop pending (TX_STOP), cycling through the four.
  static constexpr int kIdle = 0;
  static constexpr int kStartPending = 10;
  static constexpr int kStopPending = 40;
  static constexpr int kCycling = 80;

  WildcatLink(TxPort& port, Report info, Report log);

  // Forgets everything (a new thread): idle, heard.
  void reset();
  // How the next messages are handed over: singly, in turn (software
  // managed), or as the one block (hardware managed).
  void setSoftwareManaged(bool on) { m_bSwManaged = on; }
  bool softwareManaged() const { return m_bSwManaged; }
  // A record's messages, handed over from the next "Now:" on.
  void begin(corvane::ArgosMessages messages);
  // The transmission closes at the next "Now:".
  void stopPending() { m_nState = kStopPending; }
  // The watchdog found the WildCat silent while a record was timed.
  void markSilent() { m_bActivity = false; }

  struct Heard {
    bool now = false;      // a "Now:" was read
    bool closed = false;   // the transmission closed: no more polling
    bool resumed = false;  // the first "Now:" after a silence
  };
  // One poll (the caller holds "Access to COM" and the port is open): at
  // most kPollReadBytes read; on "Now:" the state table. `timed`: a
  // record's transmit duration is running.
  Heard poll(bool timed);

  int state() const { return m_nState; }

 private:
  TxPort& m_port;
  Report m_info, m_log;
  bool m_bSwManaged = true;
  corvane::ArgosMessages m_Argos;  // the four single frames, or the block
  int m_nMessageIndex = 1;         // next single message, 1 to 4
  int m_nState = kIdle;
  bool m_bActivity = true;         // false after the watchdog found the WildCat silent
};
