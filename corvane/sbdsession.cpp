#include "corvane/sbdsession.h"

#include <cstdio>

#include "corvane/core/sbd.h"
#include "corvane/locks.h"
#include "corvane/sbdstore.h"
#include "corvane/txclock.h"
#include "corvane/txport.h"

using corvane::ReplyBuffer;

namespace {

constexpr int kPollMs = 150;
constexpr int kPollBytes = 50;
constexpr int kPauseMs = 50;
constexpr int kCgmmPolls = 10;
constexpr int kCsqPolls = 70;
constexpr int kMinSignal = 3;
constexpr int kSbdwbPolls = 10;
constexpr int kSbdiPolls = 300;
constexpr int kSbdd2Polls = 10;
constexpr int kSbdrbReads = 10;
constexpr int kSbdrbReadMs = 200;

std::string action(const char* what) { return std::string("Transmitter action: ") + what; }

std::string numbered(const char* format, int n) {
  char text[80];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// A message as the clients see it: up to its first zero byte.
std::string asText(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

}  // namespace

SbdSession::SbdSession(TxPort& port, TxClock& clock, plat::NamedMutex* comLock, SbdLog& log, Report info,
                       const std::atomic<bool>& quitting)
    : m_port(port), m_clock(clock), m_pComLock(comLock), m_log(log), m_info(std::move(info)), m_quitting(quitting) {}

void SbdSession::command(std::string_view bytes) {
  m_port.Purge();
  m_reply.clear();
  m_port.Write(bytes.data(), static_cast<int>(bytes.size()));
}

bool SbdSession::poll(int n, const std::function<bool()>& done) {
  for (int i = 0; i < n && !m_quitting.load(); ++i) {
    m_clock.wait(kPollMs);
    char text[kPollBytes + 1];
    m_port.ReadText(kPollBytes, text);
    m_reply.append(text);
    if (done()) return true;
  }
  return false;
}

bool SbdSession::modelAndSignal(const char* who) {
  info(action("begin AT+CGMM"));
  command(corvane::kCgmm);
  if (!poll(kCgmmPolls, [this] { return corvane::modelAnswered(m_reply.view()); })) {
    info(action("AT+CGMM = FAIL"));
    return false;
  }
  info(action("AT+CGMM = OK"));

  m_clock.wait(kPauseMs);
  command(corvane::kCsq);
  m_log.LogSbd(std::string(who) + " CSQ = start");
  int signal = 0;
  const bool good = poll(kCsqPolls, [this, &signal] {
    if (const auto s = corvane::signalQuality(m_reply.view())) signal = *s;
    return signal >= kMinSignal;
  });
  m_log.LogSbd(std::string(who) + numbered(" CSQ = %d", signal));
  m_log.LogSbd(std::string(who) + " CSQ = end");
  if (!good) {
    info(action("AT+CSQ = FAIL"));
    return false;
  }
  info(action("AT+CSQ = OK"));
  return true;
}

SbdSession::Sbdi SbdSession::sbdi(const char* who) {
  Sbdi result;
  command(corvane::kSbdi);
  m_log.LogSbd(std::string(who) + " SBDI = start");
  result.answered = poll(kSbdiPolls, [this, &result] {
    const auto fields = corvane::sbdiFields(m_reply.view());
    if (fields) result.fields = *fields;
    return fields.has_value();
  });
  m_log.LogSbd(std::string(who) + numbered(" SBDI_MOstatus = %d", result.fields.moStatus));
  m_log.LogSbd(std::string(who) + numbered(" SBDI_MTstatus = %d", result.fields.mtStatus));
  m_log.LogSbd(std::string(who) + " SBDI = end\n");
  info(action(corvane::sbdiReport(m_reply.view()).c_str()));
  return result;
}

corvane::MtMessage SbdSession::readMessage(int readMax) {
  ReplyBuffer raw(ReplyBuffer::Keep::Oldest);
  m_port.Purge();
  m_port.Write(corvane::kSbdrb.data(), static_cast<int>(corvane::kSbdrb.size()));
  corvane::MtMessage message;
  // Reads until the message is whole (or cannot become a message): a read
  // that finds nothing before then only means the modem is still sending.
  // The waits bound the modem's own transfer of the message, so they are
  // real time, never shortened by the suite's time scale: a message cut
  // short here is gone once the buffers are cleared.
  for (int i = 0; i < kSbdrbReads && !m_quitting.load(); ++i) {
    m_clock.waitReal(kSbdrbReadMs);
    char bytes[TxPort::kMaxRead];
    int n = 0;
    if (!m_port.Read(readMax, bytes, &n)) break;
    raw.append(std::string_view(bytes, static_cast<std::size_t>(n)));
    message = corvane::readMtMessage(raw.view());
    if (message.state != corvane::MtMessage::State::Incomplete) break;
  }
  return message;
}

void SbdSession::clearBuffers() {
  command(corvane::kSbdd2);
  std::optional<int> status;
  poll(kSbdd2Polls, [this, &status] {
    status = corvane::statusNumber(m_reply.view(), corvane::kSbdd2);
    return status.has_value();
  });
  info(action(status && *status == 0 ? "AT+SBDD2 = OK" : "AT+SBDD2 = FAIL"));
}

int SbdSession::SendSbd(std::string_view message) {
  if (!corvane::WaitForMutex(m_pComLock)) return 0;
  struct Release {
    plat::NamedMutex* m;
    ~Release() { m->release(); }
  } release{m_pComLock};

  if (!modelAndSignal("SendSBD")) return 0;

  m_clock.wait(kPauseMs);
  const std::string sbdwb = corvane::sbdwbCommand(message.size());
  command(sbdwb);
  const bool ready = poll(kSbdwbPolls, [this, &sbdwb] {
    // A refused length answers with its status at once, without READY.
    return corvane::sbdwbReady(m_reply.view(), sbdwb) || corvane::statusNumber(m_reply.view(), sbdwb).has_value();
  });
  if (!ready || !corvane::sbdwbReady(m_reply.view(), sbdwb)) {
    info(action("AT+SBDWB = FAIL"));
    return 0;
  }
  info(action("AT+SBDWB = OK"));

  m_clock.wait(kPauseMs);
  command(corvane::sbdwbFrame(message));
  std::optional<int> written;
  poll(kSbdwbPolls, [this, &written] {
    written = corvane::statusNumber(m_reply.view(), "");
    return written.has_value();
  });
  if (!written || *written != 0) {
    info(action("AT+SBDWBmsg = FAIL"));
    return 0;
  }
  info(action("AT+SBDWBmsg = OK"));

  m_clock.wait(kPauseMs);
  const Sbdi session = sbdi("SendSBD");
  if (!session.answered || session.fields.moStatus != 1) {
    info(action("AT+SBDI = FAIL"));
    return 0;
  }
  info(action("AT+SBDI = OK"));
  m_clock.wait(kPauseMs);

  // A message the gateway had for the ship came back with the session.
  bool received = false;
  if (session.fields.mtStatus == 1) {
    const corvane::MtMessage mt = readMessage(kPollBytes);
    if (mt.state == corvane::MtMessage::State::Complete) {
      received = true;
      SaveSbdFile(mt.data, session.fields.mtmsn);
      info(action("AT+SBDRB = OK"));
      info(asText(mt.data));
    }
  }
  if (!received) info(action("AT+SBDRB = FAIL"));

  clearBuffers();
  return 1;
}

int SbdSession::ReceiveSbd(std::string& text, int& length) {
  text.clear();
  length = 0;
  if (!corvane::WaitForMutex(m_pComLock)) return 0;
  struct Release {
    plat::NamedMutex* m;
    ~Release() { m->release(); }
  } release{m_pComLock};

  if (!modelAndSignal("ReceiveSBD")) return 0;

  m_clock.wait(kPauseMs);
  const Sbdi session = sbdi("ReceiveSBD");
  if (!session.answered || session.fields.mtStatus != 1) {
    info(action("AT+SBDI = NO MESSAGE"));
    return 0;
  }
  info(action("AT+SBDI = OK"));

  m_clock.wait(kPauseMs);
  const corvane::MtMessage mt = readMessage(200);
  const bool received = mt.state == corvane::MtMessage::State::Complete;
  if (received) {
    info(action("AT+SBDRB = OK"));
    text = asText(mt.data);
    length = static_cast<int>(mt.data.size());
    SaveSbdFile(mt.data, session.fields.mtmsn);
  } else {
    info(action("AT+SBDRB = FAIL"));
  }
  clearBuffers();
  return received ? 1 : 0;
}
