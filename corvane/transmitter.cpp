#include "corvane/transmitter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#include "corvane/core/argos.h"
#include "corvane/core/commandwords.h"
#include "corvane/core/statustext.h"
#include "corvane/corvanedoc.h"
#include "corvane/locks.h"
#include "corvane/serialcomm.h"
#include "corvane/txcomthread.h"
#include "platform/msgbox.h"
#include "platform/settings.h"

namespace {

struct Probe {
  const char* text;      // written to the port
  const char* expected;  // looked for in the lower-cased answer
  int speed;
};
constexpr Probe kIridiumProbe{"AT+GMM\r", "9600", 19200};
// The command texts are literals, so their views end with a zero byte.
constexpr Probe kArgosProbe{corvane::kWildcatIdentify.data(), "wildcat", 4800};

std::string definition(int speed) { return std::to_string(speed) + ",N,8,1"; }
std::string portName(int n) { return "COM" + std::to_string(n); }

std::unique_ptr<plat::NamedMutex> makeMutex(const char* name, const char* failure) {
  auto m = plat::NamedMutex::create(name);
  if (!m) plat::messageBox(QString::fromLatin1(failure));
  return m;
}

// Whatever a port answered within the probe's answer window holds `expected`.
bool answers(CSerialComm& port, const char* expected) {
  char bytes[CTransmitter::kProbeReadBytes + 1];
  int n = 0;
  if (!port.Read(CTransmitter::kProbeReadBytes, bytes, &n)) return false;
  std::string text(bytes, static_cast<std::size_t>(n));
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; });
  return text.find(expected) != std::string::npos;
}

void waitForAnswers() { std::this_thread::sleep_for(std::chrono::milliseconds(CTransmitter::kProbeAnswerMs)); }

// Input left from the probe (the rest of an answer) is no reply to the
// first command of a session.
void discardInput(CSerialComm& port) {
  char bytes[256];
  int n = 0;
  for (int i = 0; i < 64 && port.Read(sizeof bytes, bytes, &n) && n > 0; ++i) {
  }
}

}  // namespace

QString CTransmitter::settingsKey() { return QStringLiteral("Software\\OXAR\\OxarXBT\\Corvane"); }

CTransmitter::CTransmitter() {
  // The locks first: the thread's session holds on to the COM lock.
  m_hTx = makeMutex(corvane::kMutexTx, "Failed to create mutex TX");
  m_hTxQueue = makeMutex(corvane::kMutexTxQueue, "Failed to create mutex TxQueue");
  m_hCom = makeMutex(corvane::kMutexCom, "Failed to create mutex COM");
  // The thread's port object exists as soon as the thread object does, so
  // no wait for the thread's start is needed.
  m_pThread = std::make_unique<CTxComThread>(*this);
  m_pMainPort = m_pThread->Port();
  m_pThread->start(QThread::NormalPriority);
}

CTransmitter::~CTransmitter() {
  m_pThread.reset();
  m_pMainPort = nullptr;
}

bool CTransmitter::kindIs(const char* kind) const { return corvane::equalsNoCase(m_strKind, kind); }

bool CTransmitter::LockQueue() { return corvane::WaitForMutex(m_hTxQueue.get()); }

void CTransmitter::UnlockQueue() { m_hTxQueue->release(); }

void CTransmitter::SendInfo(const std::string& text) {
  if (m_pDoc) m_pDoc->SendToClient(0, "INFO", text.c_str());
}

void CTransmitter::ApplySettings() {
  if (!m_pDoc) return;
  m_bSwManaged.store(m_pDoc->m_bSwManaged ? 1 : 0);
  m_dTransmitPeriod.store(m_pDoc->m_dTransmitPeriod);
  m_bWildcatAutoFind.store(m_pDoc->m_bWildcatAutoFind ? 1 : 0);
  m_bIridiumAutoFind.store(m_pDoc->m_bIridiumAutoFind ? 1 : 0);
  m_bRapidTest.store(m_pDoc->m_bRapidTest ? 1 : 0);
  m_SbdLog.SetEnabled(m_pDoc->m_bIridiumLog != 0);
}

int CTransmitter::LoadTxData(std::string_view payload) {
  corvane::TxData record;
  if (corvane::ParseTxData(payload, record) != 0) return -1;
  if (!LockQueue()) return 1;
  record.serial = m_nLoaded.load() + 1;
  m_nLoaded.store(record.serial);
  m_TxQueue.push_front(std::move(record));
  UnlockQueue();
  return 0;
}

void CTransmitter::EraseCleared() {
  std::erase_if(m_TxQueue, [&](const corvane::TxData& r) { return Cleared(r.serial); });
}

int CTransmitter::GetQueueCount() {
  if (!LockQueue()) return -1;
  const int n = static_cast<int>(m_TxQueue.size());
  UnlockQueue();
  return n;
}

int CTransmitter::postAction(int action) {
  int kind = 0;
  if (kindIs("ARGOS")) kind = CTxComThread::kKindArgos;
  if (kindIs("IRIDIUM")) kind = CTxComThread::kKindIridium;
  if (!kind) return -1;
  m_pThread->PostAction(kind, action);
  return 0;
}

int CTransmitter::TransmitCurrent() { return postAction(CTxComThread::TXACT_CURRENT); }
int CTransmitter::TransmitNext() {
  // Transmit next drops the record that is the oldest now. The thread may
  // take the action only after that record has finished and the next has
  // started: that one is not dropped. Without the lock, the oldest at the
  // thread's turn goes, as before.
  std::uint64_t target = UINT64_MAX;
  if (LockQueue()) {
    target = m_TxQueue.empty() ? 0 : m_TxQueue.back().serial;
    UnlockQueue();
  }
  m_nNextTarget.store(target);
  return postAction(CTxComThread::TXACT_NEXT);
}
int CTransmitter::StopTransmit() { return postAction(CTxComThread::TXACT_STOP); }

int CTransmitter::ClearQueue() {
  // The thread deletes the records when it takes the action, which may be
  // after a record loaded later: what this Clear covers is fixed now.
  m_nClearUpTo.store(m_nLoaded.load());
  if (postAction(CTxComThread::TXACT_CLEAR) != 0) return -1;
  return postAction(CTxComThread::TXACT_STOP);
}

int CTransmitter::CheckSbd(std::string& text) {
  if (kindIs("IRIDIUM")) {
    text = "Checking for SBD";
    m_pThread->PostAction(CTxComThread::kKindIridium, CTxComThread::TXACT_CHECKSBD);
  } else {
    text = "No Iridium";
  }
  return 0;
}

int CTransmitter::ResetHardware() {
  if (!corvane::WaitForMutex(m_hCom.get())) return 1;
  if (m_pMainPort->IsOpen()) {
    if (kindIs("ARGOS")) {
      m_pMainPort->Write(corvane::kWildcatResetMarker.data(), static_cast<int>(corvane::kWildcatResetMarker.size()));
      m_pMainPort->WriteString(corvane::kWildcatStop.data());
      StopTransmit();
      m_pMainPort->Close();
    } else if (kindIs("IRIDIUM")) {
      m_pMainPort->Close();
      StopTransmit();
    } else {
      m_pMainPort->Close();
    }
  }
  m_hCom->release();
  return 0;
}

std::string CTransmitter::GetStatusText() {
  if (!LockQueue()) return std::string(corvane::kNoTransmit);
  std::vector<corvane::StatusEntry> entries;
  entries.reserve(m_TxQueue.size());
  for (auto it = m_TxQueue.rbegin(); it != m_TxQueue.rend(); ++it) entries.push_back({it->label, it->status});
  std::string text = corvane::GetStatusText(entries);
  UnlockQueue();
  return text;
}

void CTransmitter::ReportFinished(const std::string& text) {
  SendInfo(corvane::reportFinishedText(text, GetStatusText()));
}

void CTransmitter::SaveComSettings() {
  plat::Registry::writeDword(settingsKey(), QStringLiteral("baud"), static_cast<std::uint32_t>(m_nBaud));
  plat::Registry::writeString(settingsKey(), QStringLiteral("comport"), QString::fromStdString(portName(m_nComPort)));
}

int CTransmitter::SetupHardware(const std::string& kind) {
  const bool iridium = corvane::equalsNoCase(kind, "IRIDIUM");
  const bool argos = corvane::equalsNoCase(kind, "ARGOS");
  if (!iridium && !argos) return -1;
  if (!corvane::WaitForMutex(m_hCom.get())) return -1;
  ApplySettings();
  if (m_pMainPort->IsOpen()) m_pMainPort->Close();
  const int oldPort = m_nComPort;
  const Probe& probe = iridium ? kIridiumProbe : kArgosProbe;
  m_nBaud = probe.speed;
  // A transmission under way stops; the thread's timers are stopped by the
  // thread itself.
  m_pThread->PostAction(iridium ? CTxComThread::kKindIridium : CTxComThread::kKindArgos, CTxComThread::TXACT_STOP);

  int found = -1;
  const bool autoFind = (iridium ? m_bIridiumAutoFind.load() : m_bWildcatAutoFind.load()) != 0;
  if (!autoFind && m_pMainPort->Open(portName(oldPort))) {
    bool answered = false;
    if (m_pMainPort->Configure(definition(probe.speed))) {
      m_pMainPort->Purge();
      if (m_pMainPort->WriteString(probe.text)) {
        waitForAnswers();
        answered = answers(*m_pMainPort, probe.expected);
      }
    }
    if (answered) {
      discardInput(*m_pMainPort);
      m_hCom->release();
      return 0;
    }
    m_pMainPort->Close();
  }
  found = AutoFindPort(kind);
  if (found < 0 && iridium) found = AutoFindPort(kind);
  if (found >= 0 && found != oldPort) {
    char text[100];
    std::snprintf(text, sizeof text, "%s comport changed from COM%d to COM%d", kind.c_str(), oldPort, found);
    SendInfo(text);
  }
  m_hCom->release();
  return found >= 0 ? 0 : -1;
}

int CTransmitter::AutoFindPort(const std::string& kind) {
  const Probe& probe = corvane::equalsNoCase(kind, "IRIDIUM") ? kIridiumProbe : kArgosProbe;
  int count = CSerialComm::GetPortCount();
  std::vector<std::string> names;
  if (count > 0) CSerialComm::ListPorts(count, names);
  if (m_pMainPort->IsOpen()) m_pMainPort->Close();

  // Every probe goes out before any answer is read, so the scan waits once
  // however many ports there are. A port that cannot be opened (no device,
  // held by another program) or set up, or that does not take the probe
  // within its write bound, drops out.
  std::vector<std::unique_ptr<CSerialComm>> candidates;
  for (const std::string& name : names) {
    auto port = std::make_unique<CSerialComm>();
    if (port->Open(name) && port->Configure(definition(probe.speed)) && port->Purge() &&
        port->WriteString(probe.text)) {
      candidates.push_back(std::move(port));
    }
  }
  int found = -1;
  if (!candidates.empty()) {
    waitForAnswers();
    // The port listed first wins among several that answer.
    for (auto& port : candidates) {
      if (found < 0 && answers(*port, probe.expected)) found = port->PortNumber();
      port->Close();
    }
  }
  if (found < 0) return -1;
  if (!m_pMainPort->Open(portName(found))) return -1;
  m_pMainPort->Configure(definition(probe.speed));
  m_pMainPort->Purge();
  discardInput(*m_pMainPort);
  m_nComPort = found;
  SaveComSettings();
  return found;
}
