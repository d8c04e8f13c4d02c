#pragma once
// Device access: the recorder object's road to the recorder.
//
// CXBTusb owns the device worker and the device mutex "Access to usb" and
// offers the drop sequence a few transport operations (wait, read, drain,
// read a line, write) plus the hardware details query. Every call into the
// entry library is made under the mutex: 30 ms at most on the host's
// thread, so a busy recorder shows up as nothing read, never as a stall.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "ostrel/recorderstate.h"

namespace plat {
class NamedMutex;
}

namespace ostrel {

class CXBTusbdac;

class CXBTusb : public CXBThardware {
 public:
  static constexpr const char* kMutexName = "Access to usb";
  static constexpr int kHostWaitMs = 30;

  ~CXBTusb() override;

  // Creates the device mutex when missing (a message box when it cannot be).
  void InitCXBTusb();
  // Starts the worker when missing: the worker loads its libraries while
  // this thread waits 2000 ms. False when there is still no worker.
  bool startWorker();
  // Stops the worker thread (at process exit only).
  void stopWorker();

  CXBTusbdac* worker() const { return worker_.load(); }
  plat::NamedMutex* mutex() const { return mutex_.load(); }

  // Every wait for and release of the device mutex in this library goes
  // through these two. A timed wait on the named mutex is a lock the thread
  // sanitizer cannot see, so they tell it (no effect in other builds).
  static bool takeDevice(plat::NamedMutex* m, int waitMs);
  static void giveDevice(plat::NamedMutex* m);

  void wait(int ms);
  // One ReadFromXBT under the mutex; -1 (length 0) without worker or mutex.
  int read(char* buffer, int* length);
  // Discards whatever the recorder has sent.
  void drain();
  // Up to 20 reads of 25 bytes, 100 ms apart, lower-cased, until a "?".
  std::string readLine();
  int write(const char* bytes, int length);
  int writeText(std::string_view text);
  int closePort();
  int setAddressToFind(const std::string& address);
  int getCurrentAddress(std::string* out);
  int isPresent();
  int loadEntryLibrary(const char* name);
  // Text for the "Serial Number" request ("" when the recorder does not
  // answer or does not know its hardware); also sets the serial number. The
  // caller holds exchangeLock.
  std::string hardwareDetails();

  // The reply collection of every exchange: after the command and its 50 ms
  // wait, up to `polls` reads of 32 bytes, `intervalMs` apart, appended to
  // *reply and lower-cased, until `done` says so. True when it did.
  bool collect(std::string* reply, int polls, int intervalMs, const std::function<bool(const std::string&)>& done);

 protected:
  // Runs fn under the mutex (kHostWaitMs); false when no worker or mutex.
  bool withDevice(const std::function<void(CXBTusbdac&)>& fn, int waitMs = kHostWaitMs);

 private:
  std::atomic<plat::NamedMutex*> mutex_{nullptr};
  std::atomic<CXBTusbdac*> worker_{nullptr};
};

}  // namespace ostrel
