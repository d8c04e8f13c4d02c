#pragma once
// CTxComThread: the transmitter thread. All transmitting happens here: the
// host's main thread posts it actions (WM_TXACTION), it cuts the oldest
// queued record into SBD messages and sends them one by one on its 2000 ms
// step timer, checks the gateway's mailbox, and reports progress to every
// client as INFO texts.
//
// Runs on its own platform worker thread with its own message queue and
// timers; actions and timer ticks are handled one at a time, so a session
// (which holds "Access to COM" for up to about a minute) delays them. The
// thread owns the main port object (made with the thread, before the
// transmitter uses it) and the SBD message list; the queue of records
// belongs to the transmitter and is reached under "Access to TxQueue".
//
// Kinds: 4 (IRIDIUM) goes to IridiumAction; 1 (ARGOS) goes to ArgosAction,
// the seam where the WildCat messaging plugs in; other kinds are ignored.
#include <atomic>
#include <list>
#include <memory>
#include <string>

#include "corvane/core/sbd.h"
#include "platform/workerthread.h"

class CTransmitter;
class CSerialComm;
class SbdSession;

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
  // The WildCat's actions; nothing until the ARGOS messaging is added.
  void ArgosAction(int action);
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
  std::list<corvane::SbdMessage> m_SbdList;
  int m_nIridiumState = 0;
  bool m_bStepTimer = false;
  bool m_bRetryAllowed = true;
};
