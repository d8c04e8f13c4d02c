// The transmitter thread's ARGOS side: the WildCat actions, the three ARGOS
// timers (poll, transmit duration, activity watchdog) and the poll that
// hands the messages to the WildCat at its "Now:" reports. Everything here
// runs on the transmitter thread (or, for a direct call, on the caller's
// thread while the thread's timers are left alone). What happens at a
// "Now:" is the WildcatLink's (wildcatlink.*).

#include "corvane/core/statustext.h"
#include "corvane/locks.h"
#include "corvane/serialcomm.h"
#include "corvane/transmitter.h"
#include "corvane/txcomthread.h"
#include "corvane/wildcatlink.h"
#include "platform/settings.h"

void CTxComThread::startArgosTimer(unsigned id, int ms, bool& running) {
  target()->setTimer(id, ms);
  running = true;
}

void CTxComThread::stopArgosTimer(unsigned id, bool& running) {
  target()->killTimer(id);
  running = false;
}

void CTxComThread::WriteCom(std::string_view bytes) {
  if (!corvane::WaitForMutex(m_transmitter.ComLock())) return;
  m_pPort->Write(bytes.data(), static_cast<int>(bytes.size()));
  m_transmitter.ComLock()->release();
}

std::string CTxComThread::BuildArgosMessages(const corvane::TxData& record) {
  m_pWildcat->begin(corvane::BuildArgosMessages(record, m_nSequenceArgos, m_pWildcat->softwareManaged()));
  plat::Registry::writeDword(CTransmitter::settingsKey(), QStringLiteral("SequenceNumber"), m_nSequenceArgos);
  std::string note;
  const std::optional<int> latitude = corvane::positionLatitude(record.position);
  if (!latitude)
    note = "Position \"" + record.position + "\" holds no latitude: " + std::to_string(corvane::kDefaultLatitude) +
           " used for the transmit duration";
  m_nTransmitDuration = corvane::transmitDuration(latitude.value_or(corvane::kDefaultLatitude),
                                                  m_transmitter.m_dTransmitPeriod.load(),
                                                  m_transmitter.m_bRapidTest.load() != 0);
  return note;
}

void CTxComThread::ArgosAction(int action) {
  if (!m_pPort->IsOpen()) return;
  switch (action) {
    case TXACT_CURRENT:
    case TXACT_NEXT: {
      m_pWildcat->setSoftwareManaged(m_transmitter.m_bSwManaged.load() != 0);
      if (!m_transmitter.LockQueue()) return;
      auto& queue = m_transmitter.Queue();  // oldest record at the back
      if (action == TXACT_NEXT && nextTargetGone(queue)) {
        // The record a client's Transmit next was aimed at has finished
        // already, and the next is under way.
        m_transmitter.UnlockQueue();
        return;
      }
      if (action == TXACT_NEXT && !queue.empty()) queue.pop_back();
      if (queue.empty()) {
        m_transmitter.UnlockQueue();
        if (action == TXACT_NEXT) {
          // Nothing left: the WildCat is told to stop, and the poll closes
          // the transmission at its next slot.
          stopArgosTimer(kDurationTimer, m_bDurationTimer);
          stopArgosTimer(kWatchdogTimer, m_bWatchdogTimer);
          m_pWildcat->stopPending();
          WriteCom(corvane::kWildcatStop);
        }
        return;
      }
      const std::string note = BuildArgosMessages(queue.back());
      queue.back().status = 1;
      m_transmitter.UnlockQueue();
      if (!note.empty()) info(note);
      WriteCom(corvane::kWildcatStart);
      if (!m_bPollTimer) startArgosTimer(kPollTimer, kPollMs, m_bPollTimer);
      // The duration is at most three hours of suite time, well within an int.
      startArgosTimer(kDurationTimer, static_cast<int>(m_nTransmitDuration), m_bDurationTimer);
      startArgosTimer(kWatchdogTimer, kWatchdogMs, m_bWatchdogTimer);
      break;
    }
    case TXACT_STOP: {
      WriteCom(corvane::kWildcatStop);
      if (!m_transmitter.LockQueue()) return;
      stopArgosTimer(kDurationTimer, m_bDurationTimer);
      stopArgosTimer(kWatchdogTimer, m_bWatchdogTimer);
      m_pWildcat->stopPending();
      auto& queue = m_transmitter.Queue();
      if (!queue.empty()) queue.back().status = 0;
      m_pWildcat->setSoftwareManaged(m_transmitter.m_bSwManaged.load() != 0);
      m_transmitter.UnlockQueue();
      // The poll timer goes on: the poll ends the transmission at the next slot.
      break;
    }
    case TXACT_CLEAR:
      if (!m_transmitter.LockQueue()) return;
      m_transmitter.EraseCleared();
      m_transmitter.UnlockQueue();
      m_transmitter.ReportFinished(" ");
      break;
    default:
      break;
  }
}

void CTxComThread::OnArgosTimer(unsigned id) {
  if (id == kDurationTimer && m_bDurationTimer) {
    stopArgosTimer(kDurationTimer, m_bDurationTimer);
    const std::string finished = corvane::finishedPart(m_transmitter.GetStatusText());
    ArgosAction(TXACT_NEXT);
    m_transmitter.ReportFinished(finished);
  } else if (id == kPollTimer && m_bPollTimer) {
    WildcatPoll();
  } else if (id == kWatchdogTimer && m_bWatchdogTimer) {
    if (m_bDurationTimer) {
      info("No transmitter activity");
      m_pWildcat->markSilent();
    } else {
      stopArgosTimer(kWatchdogTimer, m_bWatchdogTimer);
    }
  } else {
    target()->killTimer(id);
  }
}

void CTxComThread::WildcatPoll() {
  plat::NamedMutex* com = m_transmitter.ComLock();
  if (!corvane::WaitForMutex(com)) return;  // the slot is missed; the next "Now:" is used
  WildcatLink::Heard heard;
  if (m_pPort->IsOpen()) heard = m_pWildcat->poll(m_bDurationTimer);
  if (heard.closed) stopArgosTimer(kPollTimer, m_bPollTimer);
  com->release();
  if (heard.now) {
    startArgosTimer(kWatchdogTimer, kWatchdogMs, m_bWatchdogTimer);
    if (heard.resumed) info("Resume transmitter activity");
    info(m_transmitter.GetStatusText());
  }
}
