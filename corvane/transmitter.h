#pragma once
// CTransmitter: the model behind corvane's commands. Which transmitter is
// set up (an Iridium SBD modem, or an ARGOS WildCat) on which serial port,
// the queue of TxData records waiting to be sent, the three named locks that
// keep the host's main thread and the transmitter thread apart, and the
// transmitter's settings under "Software\OXAR\OxarXBT\Corvane". It does no
// transmitting itself: transmit, stop, clear and check requests become
// actions posted to the transmitter thread (CTxComThread), which it starts
// and owns.
//
// Threads: the commands (LoadTxData, Transmit*, SetupHardware, ...) run on
// the host's main thread; the transmitter thread uses the queue
// (LockQueue/Queue/UnlockQueue), GetStatusText, ReportFinished and SendInfo.
// Settings copies the thread reads are atomic.
#include <QString>
#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "corvane/core/txdata.h"
#include "corvane/sbdstore.h"
#include "platform/namedmutex.h"

class CTamselDoc;
class CTxComThread;
class CSerialComm;
class QWidget;

class CTransmitter {
 public:
  // The answer window of a discovery probe, in real milliseconds: it bounds
  // a real device's answer, so it is not time-scaled.
  static constexpr int kProbeAnswerMs = 100;
  static constexpr int kProbeReadBytes = 100;

  CTransmitter();
  // Ends the transmitter thread first (a running session stops at its next poll).
  ~CTransmitter();
  CTransmitter(const CTransmitter&) = delete;
  CTransmitter& operator=(const CTransmitter&) = delete;

  static QString settingsKey();

  // --- Commands (host's main thread) ----------------------------------------
  // 0 when a transmitter of `kind` ("ARGOS" or "IRIDIUM", any case) answers
  // on a port, which is then the open main port; -1 otherwise (main port
  // closed).
  int SetupHardware(const std::string& kind);
  // The port on which `kind` answers (opened as the main port and saved),
  // or -1. Called with "Access to COM" held.
  int AutoFindPort(const std::string& kind);
  // 0 queued, -1 refused by ParseTxData, 1 the queue lock not obtained.
  int LoadTxData(std::string_view payload);
  // Records queued, -1 when the queue lock is not obtained.
  int GetQueueCount();
  // 0 when the action was posted, -1 when no ARGOS or IRIDIUM is set up.
  int TransmitCurrent();
  int TransmitNext();
  int StopTransmit();
  int ClearQueue();
  // "Checking for SBD" (and the check posted) for IRIDIUM, else "No Iridium".
  int CheckSbd(std::string& text);
  // Closes the main port and stops transmitting; 1 when the port lock was
  // not obtained.
  int ResetHardware();
  // Writes "baud" and "comport".
  void SaveComSettings();
  // Copies the document's transmitter settings (software managed, transmit
  // period, auto find, rapid test, Iridium log) into the transmitter.
  void ApplySettings();
  // Tools > "&Serial Port": the port setup dialog, then its port and baud
  // stored and, for an open main port, applied (portsetup.cpp).
  void PortSetup(QWidget* parent);
  // Whether the port can be opened now, as the dialog's information text.
  static std::string PortAvailable(const std::string& portName);

  // --- Either thread ---------------------------------------------------------
  std::string GetStatusText();
  // INFO "Transmit finished:%s\r\n%s" to every client.
  void ReportFinished(const std::string& text);
  // INFO to every client.
  void SendInfo(const std::string& text);
  bool LockQueue();
  void UnlockQueue();
  // Only while the queue lock is held: new records at the front (head), the
  // record sent first at the back (tail).
  std::deque<corvane::TxData>& Queue() { return m_TxQueue; }
  // Whether a Clear accepted before now covers the record with this serial:
  // a Clear deletes the records queued when it was accepted, never one
  // loaded after it while the thread was still busy.
  bool Cleared(std::uint64_t serial) const { return serial <= m_nClearUpTo.load(); }
  // Whether a client's Transmit next was aimed at this record (the oldest
  // when the command was accepted) or at one older.
  bool IsNextTarget(const corvane::TxData& r) const { return r.serial <= m_nNextTarget.load(); }
  // Only while the queue lock is held: deletes the records the last Clear covers.
  void EraseCleared();
  plat::NamedMutex* ComLock() const { return m_hCom.get(); }
  CSerialComm* MainPort() const { return m_pMainPort; }

  // --- Fields ----------------------------------------------------------------
  std::string m_strKind = "NONE";  // "NONE" or the kind word of the last successful Configure
  int m_nComPort = 1;
  int m_nBaud = 4800;
  std::atomic<double> m_dTransmitPeriod{0.5};
  std::atomic<int> m_bSwManaged{1};
  std::atomic<int> m_bWildcatAutoFind{1};
  std::atomic<int> m_bIridiumAutoFind{1};
  std::atomic<int> m_bRapidTest{0};
  std::atomic<int> m_bAsciiSbd{0};
  SbdLog m_SbdLog;
  CTamselDoc* m_pDoc = nullptr;

 private:
  int postAction(int action);
  bool kindIs(const char* kind) const;

  std::deque<corvane::TxData> m_TxQueue;
  std::atomic<std::uint64_t> m_nLoaded{0};      // serial of the last record loaded
  std::atomic<std::uint64_t> m_nClearUpTo{0};   // the last Clear covers serials up to this
  std::atomic<std::uint64_t> m_nNextTarget{0};  // the oldest record when the last Transmit next came
  std::unique_ptr<plat::NamedMutex> m_hTx, m_hTxQueue, m_hCom;
  std::unique_ptr<CTxComThread> m_pThread;
  CSerialComm* m_pMainPort = nullptr;
};
