#pragma once
// The transmitter's named locks and how they are awaited.
//
// "Access to TxQueue" guards the TxData queue and the records' status bytes,
// "Access to COM" every use of the serial port objects, "Access to TX" is
// made with them and awaited by nobody. The host's main thread (commands)
// and the transmitter thread (actions, sessions) both wait for them; every
// wait is bounded (kLockWaitMs of real time: it bounds contention, it is not
// a protocol time-out and so is not time-scaled).
#include <memory>
#include <string>

#include "platform/namedmutex.h"

namespace corvane {

constexpr const char* kMutexTx = "Access to TX";
constexpr const char* kMutexTxQueue = "Access to TxQueue";
constexpr const char* kMutexCom = "Access to COM";
constexpr int kLockWaitMs = 300;

// True when the caller now holds the lock. An abandoned lock (its holder
// ended while holding it) is given back at once and counts as not obtained;
// so does a lock that could not be created (null).
inline bool WaitForMutex(plat::NamedMutex* mutex, int ms = kLockWaitMs) {
  if (!mutex) return false;
  switch (mutex->wait(ms)) {
    case plat::NamedMutex::Wait::Signalled:
      return true;
    case plat::NamedMutex::Wait::Abandoned:
      mutex->release();
      return false;
    default:
      return false;
  }
}

}  // namespace corvane
