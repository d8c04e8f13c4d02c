#include "ostrel/dispatcher.h"

#include <mutex>

#include "ostrel/dropsequence.h"
#include "ostrel/messages.h"
#include "ostrel/peliodlllink.h"
#include "ostrel/probedata.h"
#include "xbtclient/wiretexts.h"

namespace ostrel {
namespace {

constexpr const char* kNoHardware = "No hardware available";

// The answer of a confirmed Configure whose probe name is not in the probe
// table: the recorder was set up with the probe code given, but the library
// knows no probe kind for it (thermistor conversion, no configuration query).
std::string unknownProbeAnswer(const ConfigurePlan& plan) {
  return "Fail to configure probe " + plan.probeName + ", recorder set to probe code " + std::to_string(plan.probeCode);
}

class Continuations {
 public:
  Continuations(CPeliodllLink& link, CXBTdevices& rec, int id) : link_(link), rec_(rec), id_(id) {}

  void cont(std::string text) { link_.queue(id_, "CONT", std::move(text)); }
  void fail(std::string text) {
    cont(std::move(text));
    link_.queue(id_, "INFO", "Error");
  }
  bool configured() const { return (rec_.configuration & kDeviceBits) != 0; }

  void timestamp(const std::string& line) {
    const TimestampSetting s = parseTimestampSetting(line);
    if (s.mode >= 0) rec_.update([&] { rec_.timestampMode = s.mode; });
    cont(s.answer);
    if (id_ >= 0) link_.queue(-1, "CONT", s.answer);
  }

  void hardwareQuery(const std::string& line) {
    const HardwareQuery q = parseHardwareQuery(line);
    rec_.update([&] {
      rec_.deviceKind = 0;
      rec_.configuration = 0;
      rec_.dropState = DropState::Idle;
      rec_.launcherEmpty = 1;
    });
    const std::string* address = q.hasAddress ? &q.address : nullptr;
    int found = rec_.detection(q.mode, address);
    if (found != 0) found = rec_.detection(q.mode, address);
    std::string answer = "No hardware detected";
    if (found == 0) {
      rec_.update([&] { rec_.dropState = DropState::HardwareFound; });
      const int wanted = deviceKindOf(q.mode);
      if (rec_.deviceKind == wanted) {
        answer = std::string(deviceWord(wanted)) + " hardware present";
        if (!rec_.currentAddress.empty()) answer += " - " + rec_.currentAddress;
      }
    }
    cont(answer);
  }

  void configure(const std::string& params) {
    if (rec_.deviceKind == 0) return cont(kNoHardware);
    if (params.empty()) return cont("Fail to configure 1");
    ConfigurePlan plan;
    if (!planConfigure(params, rec_.serialNumber, plan)) return cont("Fail to configure 2");
    if (rec_.configure(plan) != 0) return fail("Fail to configure 3");
    rec_.update([&] {
      rec_.configuration |= static_cast<std::uint32_t>(rec_.deviceKind) & kDeviceBits;
      rec_.dropState = DropState::Configured;
    });
    if (plan.probe)
      cont(std::string(deviceWord(rec_.deviceKind)) + " " + plan.probe->answer);
    else
      cont(unknownProbeAnswer(plan));
  }

  void preload() {
    if (!configured()) return cont(kNoHardware);
    if (rec_.dropState == DropState::PreloadPassed) return fail("Fail preload checks");
    const int r = rec_.preload();
    if (r == 1) return cont(wire::kPassCanister);
    // A recorder that did not answer tells nothing about the launcher.
    if (r == -1) return fail("Fail preload checks");
    rec_.update([&] { rec_.dropState = DropState::PreloadPassed; });
    cont(wire::kPassPreload);
  }

  void insertion() {
    if (!configured()) return cont(kNoHardware);
    if (rec_.dropState != DropState::PreloadPassed && rec_.dropState != DropState::ProbeInserted)
      return fail(wire::kInsertionNotYet);
    const int r = rec_.insertionTest();
    if (r == 1) return cont(wire::kInsertionNotYet);
    if (r != 0) return fail(wire::kInsertionNotYet);
    rec_.update([&] { rec_.dropState = DropState::ProbeInserted; });
    cont(wire::kInsertionDetected);
  }

  void prelaunch() {
    if (!configured()) return cont(kNoHardware);
    if (rec_.prelaunch() != 0) {
      rec_.update([&] { rec_.dropState = DropState::PrelaunchFailed; });
      return fail("Fail prelaunch checks");
    }
    rec_.update([&] { rec_.dropState = DropState::PrelaunchPassed; });
    cont(wire::kPassPrelaunch);
  }

  void launch() {
    if (!configured()) return cont(kNoHardware);
    if (rec_.dropState != DropState::PrelaunchPassed) return fail("Fail commence launch");
    if (rec_.launch() != 0) return fail("Fail commence launch");
    rec_.update([&] { rec_.dropState = DropState::Launched; });
    cont(wire::kPassLaunch);
  }

  void abort() {
    // The lines the recorder sent before the abort are still the drop's.
    rec_.finishDrop();
    link_.queue(0, wire::kCont, wire::kSystemReset);
    rec_.abort();
    rec_.update([&] { rec_.dropState = DropState::Idle; });
  }

  void xdirect() {
    const int r = rec_.directMode();
    if (r == -1) return cont("Fail Xdirect - no Bandu usb");
    if (r != 0) return cont("Fail Xdirect - other fault");
    cont("Pass Xdirect");
  }

  void passThrough(const std::string& line) {
    if (line.empty() || line.size() > 50) return;
    rec_.passThrough(std::string_view(line).substr(6));
  }

 private:
  CPeliodllLink& link_;
  CXBTdevices& rec_;
  int id_;
};

// What a step that needs the recorder answers while a drop runs: the drop
// owns the recorder until it ends or is aborted. Empty for the texts a drop
// allows (the abort, the time-stamp setting, which only the next drop
// uses, and unknown texts).
const char* refusalDuringDrop(Continuation kind) {
  switch (kind) {
    case Continuation::HardwareQuery: return "No hardware query during drop";
    case Continuation::Configure: return "No configure during drop";
    case Continuation::Preload: return "No preload checks during drop";
    case Continuation::Insertion: return "No probe insertion test during drop";
    case Continuation::Prelaunch: return "No prelaunch checks during drop";
    case Continuation::Launch: return "No launch during drop";
    case Continuation::Xdirect: return "No Xdirect during drop";
    case Continuation::PassThrough: return "No direct text during drop";
    case Continuation::SetInternalConfig:
    case Continuation::Abort:
    case Continuation::Unknown: return "";
  }
  return "";
}

}  // namespace

void dispatchContinuation(CPeliodllLink& link, CXBTdevices& recorder, int id, const char* text) {
  const PreparedContinuation c = prepareContinuation(text ? text : "");
  std::lock_guard exchange(recorder.exchangeLock);
  Continuations run(link, recorder, id);
  if (recorder.inDrop)
    if (const char* refusal = refusalDuringDrop(c.kind); *refusal) return run.cont(refusal);
  switch (c.kind) {
    case Continuation::SetInternalConfig: return run.timestamp(c.line);
    case Continuation::HardwareQuery: return run.hardwareQuery(c.line);
    case Continuation::Configure: return run.configure(c.params);
    case Continuation::Preload: return run.preload();
    case Continuation::Insertion: return run.insertion();
    case Continuation::Prelaunch: return run.prelaunch();
    case Continuation::Launch: return run.launch();
    case Continuation::Abort: return run.abort();
    case Continuation::Xdirect: return run.xdirect();
    case Continuation::PassThrough: return run.passThrough(c.line);
    case Continuation::Unknown: return run.cont("Unknown Message");
  }
}

void dispatchRequest(CPeliodllLink& link, CXBTdevices& rec, int id, const char* text) {
  const auto info = [&](std::string answer, int to) { link.queue(to, "INFO", std::move(answer)); };
  // Requests that only read the state are answered from it at once.
  std::unique_lock state(rec.stateLock);
  switch (classifyRequest(text ? text : "")) {
    case Request::InternalConfig: {
      const char* answer = rec.timestampMode == 1 ? "Internal config setup, timestamp = sample"
                                                  : "Internal config setup, timestamp = process";
      link.queue(id, "CONT", answer);
      if (id >= 0) link.queue(-1, "CONT", answer);
      return;
    }
    case Request::ConfigurationQuery: {
      const ProbeKind* probe = probeOfConfiguration(rec.configuration);
      if ((rec.configuration & kDeviceBits) == 0 || !probe) return info("The system has not been configured", id);
      return info(std::string(deviceWord(static_cast<int>(rec.configuration & kDeviceBits))) + " " + probe->answer, id);
    }
    case Request::Data: {
      std::vector<std::string> chunks = dataChunks(rec.dataText);
      state.unlock();
      for (std::string& chunk : chunks) info(std::move(chunk), id);
      return;
    }
    case Request::Coefficients:
      if (rec.deviceKind == 0) return info("No coefficients available", id);
      return info(coefficientReport(rec.offset, rec.scale, rec.maxDepth, rec.numberOfSamples.load(),
                                    (rec.configuration & kDeviceBits) != 0, rec.sampleInterval),
                  id);
    case Request::SerialNumber: {
      if (rec.deviceKind == 0) return link.queue(id, "CONT", "No hardware available");
      if (rec.inDrop) return info("No hardware details during drop", 0);
      // The recorder is needed: wait for the step in progress, then look again.
      state.unlock();
      std::lock_guard exchange(rec.exchangeLock);
      if (rec.deviceKind == 0) return link.queue(id, "CONT", "No hardware available");
      if (rec.inDrop) return info("No hardware details during drop", 0);
      std::string details = rec.hardwareDetails();
      return info(details.empty() ? "Serial number not available" : details, id);
    }
    case Request::Unknown: return info("Unknown Message", id);
  }
}

}  // namespace ostrel
