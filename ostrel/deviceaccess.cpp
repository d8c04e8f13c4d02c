#include "ostrel/deviceaccess.h"

#include <QThread>
#include <cstring>

#include "ostrel/replies.h"
#include "ostrel/worker.h"
#include "platform/msgbox.h"
#include "platform/namedmutex.h"
#include "platform/timing.h"

namespace ostrel {

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

CXBTusb::~CXBTusb() = default;

bool CXBTusb::takeDevice(plat::NamedMutex* m, int waitMs) {
  if (!m || !plat::owns(m->wait(waitMs))) return false;
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(m);
#endif
  return true;
}

void CXBTusb::giveDevice(plat::NamedMutex* m) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(m);
#endif
  m->release();
}

void CXBTusb::InitCXBTusb() {
  if (mutex_.load()) return;
  auto created = plat::NamedMutex::create(kMutexName);
  if (!created) {
    plat::messageBox("mutex fail\rCXBTusb::InitCXBTusb()");
    return;
  }
  // Lives as long as the process.
  mutex_.store(created.release());
}

bool CXBTusb::startWorker() {
  if (worker_.load()) return true;
  auto* worker = new CXBTusbdac(this);
  if (!worker->start(QThread::HighestPriority)) {
    delete worker;
    return false;
  }
  wait(2000);
  worker->setRecorder(this);
  worker_.store(worker);
  return true;
}

void CXBTusb::stopWorker() {
  if (CXBTusbdac* w = worker_.exchange(nullptr)) {
    w->stop();
    delete w;
  }
}

void CXBTusb::wait(int ms) { plat::waitMs(ms); }

bool CXBTusb::withDevice(const std::function<void(CXBTusbdac&)>& fn, int waitMs) {
  CXBTusbdac* w = worker();
  plat::NamedMutex* m = mutex();
  if (!w || !takeDevice(m, waitMs)) return false;
  fn(*w);
  giveDevice(m);
  return true;
}

int CXBTusb::read(char* buffer, int* length) {
  int result = -1;
  if (!withDevice([&](CXBTusbdac& w) { result = w.ReadFromXBT(buffer, length); })) {
    *length = 0;
    buffer[0] = '\0';
    return -1;
  }
  if (result != 0) *length = 0;
  return result;
}

void CXBTusb::drain() {
  char buffer[64];
  for (int i = 0; i < 200; ++i) {
    wait(2);
    int length = 32;
    read(buffer, &length);
    if (length <= 0) break;
  }
}

std::string CXBTusb::readLine() {
  std::string out;
  char buffer[64];
  for (int i = 0; i < 20; ++i) {
    int length = 25;
    read(buffer, &length);
    if (length > 0) out.append(buffer, static_cast<std::size_t>(length));
    out = lowerCase(out);
    if (const auto q = out.find('?'); q != std::string::npos) {
      out.resize(q);
      return out;
    }
    wait(100);
  }
  return out;
}

int CXBTusb::write(const char* bytes, int length) {
  CXBTusbdac* w = worker();
  if (!w) return -1;
  if (isPresent() <= 0) w->postMessage(CXBTusbdac::kCommand, CXBTusbdac::kOpenPort);
  for (int i = 0; i < 100; ++i) {
    wait(10);
    if (isPresent() > 0) {
      int result = -1;
      int n = length;
      if (!withDevice([&](CXBTusbdac& d) { result = d.WriteToXBT(bytes, &n); })) return -1;
      return result;
    }
  }
  return -1;
}

int CXBTusb::writeText(std::string_view text) {
  write(text.data(), static_cast<int>(text.size()));
  return 0;
}

int CXBTusb::closePort() {
  int result = -1;
  withDevice([&](CXBTusbdac& w) { result = w.ClosePelio(); });
  return result;
}

int CXBTusb::setAddressToFind(const std::string& address) {
  char text[50] = {0};
  std::strncpy(text, address.c_str(), sizeof text - 1);
  int result = -1;
  withDevice([&](CXBTusbdac& w) { result = w.IPSetFind(text); });
  return result;
}

int CXBTusb::getCurrentAddress(std::string* out) {
  char text[64] = {0};
  int result = -1;
  if (!withDevice([&](CXBTusbdac& w) { result = w.IPGetCurrent(text); })) {
    out->clear();
    return -1;
  }
  text[49] = '\0';
  out->assign(text);
  return result;
}

int CXBTusb::isPresent() {
  int result = -1;
  withDevice([&](CXBTusbdac& w) { result = w.IsPelio(); });
  return result;
}

int CXBTusb::loadEntryLibrary(const char* name) {
  CXBTusbdac* w = worker();
  return w ? w->LoadDll(name) : 0;
}

bool CXBTusb::collect(std::string* reply, int polls, int intervalMs,
                      const std::function<bool(const std::string&)>& done) {
  char buffer[64];
  for (int i = 0; i < polls; ++i) {
    if (i > 0) wait(intervalMs);
    int length = 32;
    read(buffer, &length);
    if (length > 0) reply->append(buffer, static_cast<std::size_t>(length));
    *reply = lowerCase(*reply);
    if (done(*reply)) return true;
  }
  return false;
}

std::string CXBTusb::hardwareDetails() {
  bool first = true;
  const auto ask = [&](const char* command) {
    if (!first) wait(10);
    first = false;
    drain();
    writeText(command);
    wait(50);
    return readLine();
  };
  DetailReplies r;
  r.version = ask("V\r");
  // No version reply: the recorder said nothing about itself.
  if (r.version.find("ersion") == std::string::npos) return {};
  if (detailsNeedOnlyVersion(r.version)) return ostrel::hardwareDetails(r, true);
  r.name = ask("hv\r");
  if (detailsUnrecognised(r.name)) return {};
  r.serial = ask("hs\r");
  r.model = ask("hm\r");
  r.calibration = ask("hc\r");
  r.date = ask("hd\r");
  const int serial = leadingInt(dropLineEnd(r.serial));
  update([&] { serialNumber = serial; });
  return ostrel::hardwareDetails(r, false);
}

}  // namespace ostrel
