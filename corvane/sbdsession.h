#pragma once
// SbdSession: the AT exchanges with the Iridium SBD modem on the main port,
// one mobile-originated message (SendSbd) or one mailbox check (ReceiveSbd).
//
// Runs on the transmitter thread (CTxComThread), holding "Access to COM"
// from start to end. It only moves bytes and reports: what a reply means is
// decided by core/modemreplies.h, and every step goes to the clients as an
// INFO text through the report function (the document's thread-safe
// SendToClient). Polls are 150 ms of suite time (time-scaled); a session
// whose thread is asked to end stops at its next poll and fails.
//
// It is given its port (a TxPort: the main port, or in the replay tests a
// recorded exchange played back), its clock (every poll and pause goes
// through it) and where its reports go; the lock and the files are the
// program's.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "corvane/core/modemreplies.h"

class SbdLog;
class TxClock;
class TxPort;
namespace plat {
class NamedMutex;
}

class SbdSession {
 public:
  using Report = std::function<void(const std::string&)>;

  SbdSession(TxPort& port, TxClock& clock, plat::NamedMutex* comLock, SbdLog& log, Report info, const std::atomic<bool>& quitting);

  // Sends one message (1 to 340 bytes): 1 when the modem reports it sent,
  // else 0. A message waiting at the gateway that comes back with the
  // session is saved (SaveSbdFile) and sent to the clients.
  int SendSbd(std::string_view message);
  // Checks the gateway's mailbox: 1 when a message came, with its text (up
  // to its first zero byte) and its length; else 0.
  int ReceiveSbd(std::string& text, int& length);

 private:
  // Purge, empty the reply buffer, write.
  void command(std::string_view bytes);
  // Up to n polls (150 ms, then at most 50 bytes) until done() holds.
  bool poll(int n, const std::function<bool()>& done);
  // The AT+CGMM and AT+CSQ stages, shared by both exchanges.
  bool modelAndSignal(const char* who);
  struct Sbdi {
    bool answered = false;
    corvane::SbdiFields fields;
  };
  Sbdi sbdi(const char* who);
  // AT+SBDRB: the message in the MT buffer (reads of at most `readMax`).
  corvane::MtMessage readMessage(int readMax);
  // AT+SBDD2 and its INFO.
  void clearBuffers();
  void info(const std::string& text) { m_info(text); }

  TxPort& m_port;
  TxClock& m_clock;
  plat::NamedMutex* m_pComLock;
  SbdLog& m_log;
  Report m_info;
  const std::atomic<bool>& m_quitting;
  corvane::ReplyBuffer m_reply;
};
