#include "corvane/txcomthread.h"

#include <QDateTime>
#include <random>

#include "corvane/core/statustext.h"
#include "corvane/sbdsession.h"
#include "corvane/serialcomm.h"
#include "corvane/transmitter.h"
#include "corvane/txclock.h"
#include "corvane/wildcatlink.h"
#include "platform/settings.h"

namespace {

// A sequence number missing from the settings starts at a random value,
// the generator seeded with the current time in seconds.
std::uint32_t loadSequence(const char* name, std::uint32_t randomBound, std::uint32_t mask, std::mt19937& random) {
  std::uint32_t value = 0;
  if (plat::Registry::readDword(CTransmitter::settingsKey(), QString::fromLatin1(name), &value)) return value;
  return (random() % randomBound) & mask;
}

}  // namespace

CTxComThread::CTxComThread(CTransmitter& transmitter)
    : m_transmitter(transmitter), m_pPort(std::make_unique<CSerialComm>()) {
  m_pSession = std::make_unique<SbdSession>(
      *m_pPort, platformClock(), transmitter.ComLock(), transmitter.m_SbdLog, [this](const std::string& text) { info(text); },
      m_bQuitting);
  m_pWildcat = std::make_unique<WildcatLink>(
      *m_pPort, [this](const std::string& text) { info(text); },
      [this](const std::string& text) { m_transmitter.m_SbdLog.LogSbd(text); });
}

CTxComThread::~CTxComThread() {
  m_bQuitting.store(true);
  stop();
}

bool CTxComThread::initInstance() {
  std::mt19937 random(static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch()));
  m_nSequenceArgos = static_cast<std::uint8_t>(loadSequence("SequenceNumber", 256, 0xFC, random));
  m_nSequenceIridium = static_cast<std::uint16_t>(loadSequence("SequenceNumberIridium", 32768, 0xFFFF, random));
  m_nIridiumState = 0;
  m_bStepTimer = false;
  m_bRetryAllowed = true;
  m_pWildcat->reset();
  m_bPollTimer = m_bDurationTimer = m_bWatchdogTimer = false;
  return true;
}

void CTxComThread::onMessage(unsigned msg, qintptr wParam, qintptr lParam) {
  if (msg == WM_TXACTION) OnTxAction(static_cast<int>(wParam), static_cast<int>(lParam));
}

void CTxComThread::onTimer(unsigned id) {
  if (id == kStepTimer)
    OnIridiumTimer(id);
  else
    OnArgosTimer(id);
}

void CTxComThread::OnTxAction(int kind, int action) {
  m_bClientNext = action == TXACT_NEXT;
  if (kind == kKindArgos) ArgosAction(action);
  if (kind == kKindIridium) IridiumAction(action);
  m_bClientNext = false;
}

bool CTxComThread::nextTargetGone(const std::deque<corvane::TxData>& queue) const {
  return m_bClientNext && !queue.empty() && !m_transmitter.IsNextTarget(queue.back());
}

void CTxComThread::info(const std::string& text) { m_transmitter.SendInfo(text); }

void CTxComThread::startStepTimer() {
  target()->setTimer(kStepTimer, kStepMs);
  m_bStepTimer = true;
}

void CTxComThread::stopStepTimer() {
  target()->killTimer(kStepTimer);
  m_bStepTimer = false;
}

void CTxComThread::SplitSbd(const corvane::TxData& record) {
  const bool ascii = m_transmitter.m_bAsciiSbd.load() != 0;
  for (corvane::SbdMessage& m : corvane::SplitSbd(record, m_nSequenceIridium, ascii)) {
    m.record = record.serial;
    m_SbdList.push_back(std::move(m));
  }
  plat::Registry::writeDword(CTransmitter::settingsKey(), QStringLiteral("SequenceNumberIridium"), m_nSequenceIridium);
}

void CTxComThread::IridiumAction(int action) {
  bool handled = false;
  bool finished = false;
  if (m_pPort->IsOpen()) {
    if (!m_transmitter.LockQueue()) {
      handled = action == TXACT_CHECKSBD;
    } else {
      auto& queue = m_transmitter.Queue();  // head (newest) at the front, oldest at the back
      switch (action) {
        case TXACT_NEXT:
          // The record a client's Transmit next was aimed at finished while
          // the thread was busy, and the next is already under way.
          if (nextTargetGone(queue)) break;
          if (!queue.empty()) queue.pop_back();
          [[fallthrough]];
        case TXACT_CURRENT:
          stopStepTimer();
          if (!queue.empty()) {
            SplitSbd(queue.back());
            m_nIridiumState = 10;
            queue.back().status = 1;
            startStepTimer();
          }
          break;
        case TXACT_STOP:
          stopStepTimer();
          m_nIridiumState = 40;
          if (!queue.empty()) queue.back().status = 0;
          break;
        case TXACT_CLEAR:
          // The cut messages of a cleared record are not sent either: Clear
          // means that nothing the operator had queued goes ashore later.
          // A record loaded after the Clear was accepted stays, with its
          // messages.
          m_transmitter.EraseCleared();
          m_SbdList.remove_if([&](const corvane::SbdMessage& m) { return m_transmitter.Cleared(m.record); });
          finished = true;
          break;
        case TXACT_CHECKSBD:
          stopStepTimer();
          m_nIridiumState = 70;
          startStepTimer();
          break;
        default:
          break;
      }
      m_transmitter.UnlockQueue();
      handled = true;
    }
  }
  if (finished) m_transmitter.ReportFinished(" ");
  // A failed action is tried once more, after the messages already waiting.
  if (!handled && m_bRetryAllowed) {
    m_bRetryAllowed = false;
    PostAction(kKindIridium, action);
  } else {
    m_bRetryAllowed = true;
  }
}

void CTxComThread::OnIridiumTimer(unsigned id) {
  if (id != kStepTimer || !m_bStepTimer) {
    target()->killTimer(id);
    return;
  }
  stopStepTimer();
  IridiumStep();
}

void CTxComThread::IridiumStep() {
  if (m_pPort->IsOpen()) {
    switch (m_nIridiumState) {
      case 0:
        break;
      case 10:
      case 80:
        m_nIridiumState = 80;
        if (!m_SbdList.empty() && m_pSession->SendSbd(m_SbdList.front().bytes) == 1) m_SbdList.pop_front();
        m_nIridiumState = m_SbdList.empty() ? 90 : 80;
        startStepTimer();
        break;
      case 40:
        m_nIridiumState = 0;
        break;
      case 70: {
        std::string text;
        int length = 0;
        if (m_pSession->ReceiveSbd(text, length) == 1) info("SBD\r\nmessage:\r\n" + text);
        break;
      }
      default:
        m_nIridiumState = 0;
        break;
    }
  }
  if (m_nIridiumState == 90) {
    info("Transmitter action: IridiumAccess = TX_END");
    const std::string finished = corvane::finishedPart(m_transmitter.GetStatusText());
    IridiumAction(TXACT_NEXT);
    m_transmitter.ReportFinished(finished);
  }
}
