#include "ostrel/dropsequence.h"

#include <QThread>

#include "ostrel/peliodlllink.h"
#include "ostrel/probedata.h"
#include "ostrel/replies.h"
#include "ostrel/worker.h"
#include "platform/msgtarget.h"
#include "platform/timing.h"

namespace ostrel {
namespace {

constexpr unsigned kDropTimer = 1;

bool has(const std::string& reply, const char* text) { return reply.find(text) != std::string::npos; }

}  // namespace

CXBTdevices::~CXBTdevices() = default;

int CXBTdevices::detection(QueryMode mode, const std::string* address) {
  if (!worker() && !startWorker()) return -2;
  if (!worker()) return -2;
  update([&] { currentAddress.clear(); });
  if (mode == QueryMode::BanduNetwork) {
    loadEntryLibrary("Grellan.dll");
    if (address) update([&] { addressToFind = address->substr(0, 49); });
    setAddressToFind(addressToFind);
  } else {
    loadEntryLibrary("Grellin.dll");
  }
  update([&] { deviceKind = 0; });
  const int z = write("Z", 1);
  update([&] { inDrop = 0; });
  if (z < 0) return -1;
  wait(50);
  drain();
  if (write("D00\r", 4) < 0) return -1;

  std::string reply;
  if (!collect(&reply, 20, 200, [](const std::string& r) {
        const auto at = r.find("device present");
        return at != std::string::npos && r.find('\r', at) != std::string::npos;
      }))
    return -1;
  const bool bandu = has(reply, "b");
  int kind = 0;
  if (mode == QueryMode::Pelio && !bandu) kind = kDevicePelio;
  if (mode == QueryMode::BanduUsb && bandu) kind = kDeviceBanduUsb;
  if (mode == QueryMode::BanduNetwork && bandu) kind = kDeviceBanduNetwork;
  std::string reported;
  if (kind == kDeviceBanduNetwork) getCurrentAddress(&reported);
  update([&] {
    deviceKind = kind;
    currentAddress = reported;
  });
  if (deviceKind != 0) {
    drain();
    writeText("hs\r");
    wait(50);
    const int serial = leadingInt(dropLineEnd(readLine()));
    update([&] { serialNumber = serial; });
  }
  return 0;
}

int CXBTdevices::configure(const ConfigurePlan& plan) {
  update([&] {
    sampleInterval = 100.0;
    configuration = plan.probe ? (1u << plan.probe->bit) : 0u;
    maxDepth = plan.maxDepth;
    coeffB = plan.b;
    coeffA = plan.a;
    numberOfSamples.store(plan.samples);
  });
  drain();
  writeText(plan.command);
  wait(50);
  std::string reply;
  if (collect(&reply, 20, 100, [](const std::string& r) { return has(r, "p1 ok\r\n"); })) return 0;
  update([&] { configuration = 0; });
  return -1;
}

int CXBTdevices::preload() {
  drain();
  writeText("P2\r");
  wait(50);
  std::string reply;
  int r = 10;
  collect(&reply, 10, 100, [&](const std::string& s) {
    if (has(s, "p2 ok\r\n")) r = 0;
    else if (has(s, "p2 fail\r\n")) r = 1;
    return r != 10;
  });
  if (r == 10) return -1;  // no answer: nothing is known about the launcher
  wait(200);
  drain();
  writeText("V\r");
  wait(50);
  const std::string version = firmwareVersion(dropLineEnd(readLine()));
  if (compareVersion(version, "3.5", 4) <= 0 && r == 0) {
    // Older firmware does not tell a canister left in the launcher: ask.
    drain();
    writeText("P3\r");
    wait(50);
    std::string sense;
    int p3 = 10;
    collect(&sense, 10, 100, [&](const std::string& s) {
      if (has(s, "p3 ok\r\n")) p3 = 1;
      else if (has(s, "p3 fail\r\n")) p3 = 0;
      return p3 != 10;
    });
    if (p3 == 1) update([&] { launcherEmpty = 0; });
    if (p3 == 0) update([&] { launcherEmpty = 1; });
    return p3;
  }
  return r;
}

int CXBTdevices::insertionTest() {
  drain();
  writeText("P3\r");
  wait(50);
  std::string reply;
  int r = -1;
  collect(&reply, 10, 100, [&](const std::string& s) {
    if (has(s, "p3 ok\r\n")) {
      // A canister seen since the preload must leave before an insertion counts.
      r = launcherEmpty == 1 ? 0 : 1;
    } else if (has(s, "p3 fail\r\n")) {
      update([&] { launcherEmpty = 1; });
      r = 1;
    }
    return r != -1;
  });
  return r;
}

int CXBTdevices::prelaunch() {
  drain();
  writeText("P4\r");
  wait(50);
  update([&] {
    offset = 0;
    scale = 1;
  });
  std::string reply;
  bool passed = false;
  double newScale = 1, newOffset = 0;
  collect(&reply, 20, 400, [&](const std::string& s) {
    if (has(s, "p4 fail\r\n")) return true;
    passed = prelaunchNumbers(s, newScale, newOffset);
    return passed;
  });
  update([&] {
    if (passed) {
      scale = newScale;
      offset = newOffset;
    }
    dropState = passed ? DropState::PrelaunchPassed : DropState::PrelaunchFailed;
  });
  return passed ? 0 : -1;
}

int CXBTdevices::launch() {
  drain();
  writeText("P5\r");
  wait(50);
  std::string reply;
  if (!collect(&reply, 40, 50, [](const std::string& s) { return has(s, "p5 start ok\r\n"); })) return -1;
  update([&] {
    inDrop = 1;
    dataText.clear();
  });
  // The drop is converted as it was launched: a time-stamp setting made
  // during the drop applies to the next one.
  dropSetup_ = ConversionSetup{configuration, serialNumber, coeffA, coeffB, sampleInterval, timestampMode};
  if (CXBTusbdac* w = worker()) w->startReading();
  // Only one drop timer exists: a launch from another thread takes it over.
  if (dropTimer_ && dropTimer_->thread() != QThread::currentThread()) {
    dropTimer_->killTimer(kDropTimer);
    dropTimer_->deleteLater();
    dropTimer_ = nullptr;
  }
  if (!dropTimer_) {
    dropTimer_ = new plat::MessageTarget;
    dropTimer_->setTimerHandler([this](unsigned id) {
      if (id == kDropTimer) dropTick();
    });
  }
  dropTimer_->setTimer(kDropTimer, 1000);
  return 0;
}

void CXBTdevices::stopDropTimer() {
  if (dropTimer_) dropTimer_->killTimer(kDropTimer);
}

void CXBTdevices::endDrop() {
  update([&] { inDrop = 0; });
  CXBTusbdac* w = worker();
  if (w && w->readingEnd() == CXBTusbdac::End::TimeLimit)
    link_->queue(0, "INFO", "Drop ended by time limit, " + std::to_string(w->dataLinesTaken()) + " of " +
                                std::to_string(numberOfSamples.load()) + " samples");
}

bool CXBTdevices::convertWaitingLines() {
  CXBTusbdac* w = worker();
  if (!w) return false;
  for (;;) {
    // Read before taking: once reading has ended, every line is in the lists.
    const bool stillReading = w->reading();
    CXBTusbdac::DropLine line;
    const CXBTusbdac::Take take = w->takeDropLine(&line);
    if (take == CXBTusbdac::Take::Stopped) return false;
    if (take == CXBTusbdac::Take::Empty && !stillReading) return false;
    if (take == CXBTusbdac::Take::Status) continue;
    if (take != CXBTusbdac::Take::Data) return true;
    for (std::string& data : convertDropLine(dropSetup_, line.line, line.time, line.count)) {
      update([&] { dataText += data; });
      link_->queue(0, "DATA", std::move(data));
    }
  }
}

void CXBTdevices::dropTick() {
  std::lock_guard exchange(exchangeLock);
  dropTimer_->killTimer(kDropTimer);
  if (!inDrop) return;  // ended by an abort meanwhile
  if (!convertWaitingLines()) return endDrop();
  dropTimer_->setTimer(kDropTimer, 200);
}

void CXBTdevices::finishDrop() {
  if (!inDrop) return;
  stopDropTimer();
  if (CXBTusbdac* w = worker()) {
    w->stopReading();
    // The tick in progress splits what it read; bounded, in case the worker
    // is stuck in the entry library.
    for (int i = 0; i < 500 && w->reading(); ++i) plat::waitMs(2);
  }
  convertWaitingLines();
  update([&] { inDrop = 0; });
}

void CXBTdevices::abort() {
  finishDrop();
  const int z = write("Z", 1);
  update([&] { inDrop = 0; });
  wait(50);
  drain();
  if (z >= 0) {
    std::string reply;
    collect(&reply, 10, 10, [](const std::string& s) { return has(s, "abort\r\n"); });
  }
  stopDropTimer();
  if (CXBTusbdac* w = worker()) w->postMessage(CXBTusbdac::kCommand, CXBTusbdac::kClosePort);
  wait(10);
}

int CXBTdevices::directMode() {
  if (deviceKind != kDeviceBanduUsb) {
    // The search for a Bandu on USB must not cost the recorder already
    // found: on failure everything the detection touched is put back.
    const int kind = deviceKind, serial = serialNumber;
    const std::string current = currentAddress;
    CXBTusbdac* w = worker();
    const std::string library = w ? w->libraryName() : std::string();
    const auto restore = [&] {
      update([&] {
        deviceKind = kind;
        serialNumber = serial;
        currentAddress = current;
      });
      if (!library.empty()) loadEntryLibrary(library.c_str());
    };
    const int found = detection(QueryMode::BanduUsb, nullptr);
    if (found != 0) {
      restore();
      return found;
    }
    // A recorder that answered but is no Bandu on USB must not be switched.
    if (deviceKind != kDeviceBanduUsb) {
      restore();
      return -1;
    }
  }
  drain();
  writeText("Xdirect\r\n");
  wait(50);
  std::string reply;
  if (collect(&reply, 10, 10, [](const std::string& s) { return !s.empty(); })) return -2;
  return 0;
}

}  // namespace ostrel
