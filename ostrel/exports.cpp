// The library object and the exported C functions.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "ostrel/dispatcher.h"
#include "ostrel/dropsequence.h"
#include "ostrel/ostrel.h"
#include "ostrel/peliodlllink.h"
#include "ostrel/worker.h"
#include "platform/namedmutex.h"

namespace ostrel {
namespace {

// The library's one recorder and one answer queue, made at load. The
// library stays mapped once loaded (its worker thread runs its code), so the
// objects live until the process ends; the worker is stopped then.
class COstrelApp {
 public:
  COstrelApp() : recorder(new CXBTdevices(&link)) { link.setRecorder(recorder); }
  ~COstrelApp() { recorder->stopWorker(); }

  CPeliodllLink link;
  CXBTdevices* recorder;  // kept reachable to the end; its drop timer may belong to another thread
};

COstrelApp theApp;

// Longest text a caller's buffer (10000 bytes) takes with its NUL.
constexpr std::size_t kMaxText = 9999;

void copyAnswer(const Answer& a, int* id, char* head, char* text) {
  if (id) *id = a.id;
  if (head) {
    std::strncpy(head, a.head.c_str(), 4);
    head[4] = '\0';
  }
  if (text) {
    const std::size_t n = std::min(a.text.size(), kMaxText);
    std::memcpy(text, a.text.data(), n);
    text[n] = '\0';
  }
}

}  // namespace
}  // namespace ostrel

using ostrel::theApp;

extern "C" {

OSTREL_API int InitPelioIF(void) {
  theApp.link.discardAll();
  {
    std::lock_guard exchange(theApp.recorder->exchangeLock);
    theApp.recorder->update([] {
      theApp.recorder->timestampMode = 1;
      theApp.recorder->serialNumber = 0;
    });
  }
  theApp.recorder->InitCXBTusb();
  return theApp.recorder->startWorker() ? 1 : 0;
}

// The same function under the Bandu recorder's name.
OSTREL_API int InitBanduIF(void) __attribute__((alias("InitPelioIF")));

OSTREL_API int MessageRQST(int id, const char* text) {
  ostrel::dispatchRequest(theApp.link, *theApp.recorder, id, text);
  return 0;
}

OSTREL_API int MessageCONT(int id, const char* text) {
  ostrel::dispatchContinuation(theApp.link, *theApp.recorder, id, text);
  return 0;
}

OSTREL_API int ReadFullMsg(int* id, char* head, char* text) {
  ostrel::Answer a;
  const int left = theApp.link.take(&a);
  if (left >= 0) ostrel::copyAnswer(a, id, head, text);
  return left;
}

OSTREL_API int ReadMsg(char* out) {
  ostrel::Answer a;
  const int left = theApp.link.take(&a);
  if (left >= 0 && out) {
    const std::string combined = a.head + " " + a.text.substr(0, ostrel::kMaxText);
    std::memcpy(out, combined.c_str(), combined.size() + 1);
  }
  return left;
}

OSTREL_API int ReadDirectMsg(char* out) {
  char buffer[64] = {0};
  int length = 49;
  theApp.recorder->read(buffer, &length);
  if (length < 0) length = 0;
  if (length > 49) length = 49;
  if (out) {
    std::memcpy(out, buffer, static_cast<std::size_t>(length));
    out[length] = '\0';
  }
  return length;
}

OSTREL_API int AbortUSB(void) {
  std::lock_guard exchange(theApp.recorder->exchangeLock);
  // A drop's lines so far go to its data text; the answers are discarded.
  theApp.recorder->finishDrop();
  theApp.link.discardAll();
  theApp.recorder->abort();
  return 0;
}

OSTREL_API int AbortNET(void) {
  theApp.link.discardAll();
  return 0;
}

OSTREL_API int Close(void) {
  theApp.link.discardAll();
  return theApp.recorder->closePort();
}

}  // extern "C"
