#pragma once
// CTxComThread: the transmitter thread. All transmitting happens here: the
// host's main thread posts it actions (WM_TXACTION), it cuts the oldest
// queued record into SBD messages and sends them one by one on its 2000 ms
// step timer, checks the gateway's mailbox, builds ARGOS WildCat messages
// and hands them to the WildCat at its "Now:" reports (1200 ms poll timer,
// transmit-duration timer, 200 s activity watchdog), and reports progress to
// every client as INFO texts.
//
// Runs on its own platform worker thread with its own message queue and
// timers; actions and timer ticks are handled one at a time, so a session
// (which holds "Access to COM" for up to about a minute) delays them. The
// thread owns the main port object (made with the thread, before the
// transmitter uses it) and the SBD message list; the queue of records
// belongs to the transmitter and is reached under "Access to TxQueue".
//
// Kinds: 4 (IRIDIUM) goes to IridiumAction; 1 (ARGOS) goes to ArgosAction
// (argosside.cpp holds the thread's ARGOS side, WildcatLink the hand-over
// at "Now:"); other kinds are ignored.
#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/core/argos.h"
#include "corvane/core/sbd.h"
#include "platform/workerthread.h"

class CTransmitter;
class CSerialComm;
class SbdSession;
class WildcatLink;

class CTxComThread : public plat::WorkerThread {
 public:
  static constexpr unsigned WM_TXACTION = plat::kUserMessage + 8;  // 0x408
  static constexpr int kKindArgos = 1;
  static constexpr int kKindIridium = 4;
  static constexpr int TXACT_CURRENT = 20;
  static constexpr int TXACT_NEXT = 30;
  static constexpr int TXACT_STOP = 40;
  static constexpr int TXACT_CLEAR = 60;
  static constexpr int TXACT_CHECKSBD = 70;
  // The Iridium step timer: one step every 2000 ms of suite time.
  static constexpr unsigned kStepTimer = 1;
  static constexpr int kStepMs = 2000;
  // The ARGOS timers, in suite milliseconds: the WildCat poll (repeating),
  // the transmit duration of a record (one tick), the activity watchdog
  // (repeating).
  static constexpr unsigned kPollTimer = 2;
  static constexpr unsigned kDurationTimer = 3;
  static constexpr unsigned kWatchdogTimer = 4;
  static constexpr int kPollMs = 1200;
  static constexpr int kWatchdogMs = 200000;

  explicit CTxComThread(CTransmitter& transmitter);
  // Ends a running session at its next poll, then the thread.
  ~CTxComThread() override;

  // The main port, made with the thread.
  CSerialComm* Port() const { return m_pPort.get(); }
  // Any thread: queues an action for this thread.
  bool PostAction(int kind, int action) { return postMessage(WM_TXACTION, kind, action); }

 protected:
  bool initInstance() override;
  void onMessage(unsigned msg, qintptr wParam, qintptr lParam) override;
  void onTimer(unsigned id) override;

 private:
  void OnTxAction(int kind, int action);
  void IridiumAction(int action);
  // Queue lock held: a client's Transmit next whose record is no longer the
  // oldest (it finished while the thread was busy).
  bool nextTargetGone(const std::deque<corvane::TxData>& queue) const;
  // The WildCat's actions 20, 30, 40 and 60 (argosside.cpp).
  void ArgosAction(int action);
  void OnArgosTimer(unsigned id);
  void WildcatPoll();
  // The oldest record's WildCat messages (handed to the link) and transmit
  // duration; the sequence saved. Gives an INFO text to send when the
  // position has no latitude.
  std::string BuildArgosMessages(const corvane::TxData& record);
  // Writes under "Access to COM" (300 ms); nothing when it is not obtained.
  void WriteCom(std::string_view bytes);
  void startArgosTimer(unsigned id, int ms, bool& running);
  void stopArgosTimer(unsigned id, bool& running);
  void OnIridiumTimer(unsigned id);
  void IridiumStep();
  void SplitSbd(const corvane::TxData& record);
  void startStepTimer();
  void stopStepTimer();
  void info(const std::string& text);

  CTransmitter& m_transmitter;
  std::unique_ptr<CSerialComm> m_pPort;
  std::unique_ptr<SbdSession> m_pSession;
  std::atomic<bool> m_bQuitting{false};
  std::uint16_t m_nSequenceIridium = 0;
  std::uint8_t m_nSequenceArgos = 0;
  // ARGOS (transmitter thread only). The link keeps the WildCat state and
  // the messages of the record being sent; the thread its timers.
  std::unique_ptr<WildcatLink> m_pWildcat;
  std::uint32_t m_nTransmitDuration = 0;
  bool m_bPollTimer = false, m_bDurationTimer = false, m_bWatchdogTimer = false;
  std::list<corvane::SbdMessage> m_SbdList;
  int m_nIridiumState = 0;
  bool m_bStepTimer = false;
  bool m_bRetryAllowed = true;
  // While a posted action runs: a client's Transmit next, which drops only
  // the record it was aimed at (CTransmitter::IsNextTarget).
  bool m_bClientNext = false;
};
