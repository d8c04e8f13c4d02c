#pragma once
// CBanduPelioLink: sondrel's binding of the recorder interface library.
//
// The library ("ostrel.dll", libostrel.so) is loaded at run time by name,
// initialised once with InitPelioIF, and every other export is looked up by
// name again on every call, so nothing of the library is kept but its
// handle. A link that could not load the library tries again at its next
// operation.
//
// Failures are shown in the platform's message box. The read timer calls
// the link every 200 ms, so a failure that lasts would otherwise be shown
// five times a second: each failure text is shown when its failure begins
// and not again while it lasts. It is shown anew once the operation it
// names has worked in between (the library loaded, the export found).
//
// Threads: ReadFullMsg is called on the user-interface thread, continuations
// on sondrel's continuation worker and requests on its request worker, each
// caller holding the link (shared) for the length of its call. Loading,
// initialising and the failure record are guarded by one lock; the
// library's own calls run outside it, so a request is never held up by a
// running continuation here, and a message box is shown only once the lock
// is released (a modal box runs the event loop, which reads again).
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dynlib.h"

class CBanduPelioLink {
 public:
  // The texts shown when the library cannot be reached.
  static constexpr const char* kLoadFailed = "CBanduPelioLink::LoadPelioLib\nfailed to Load Library (ostrel.dll)";
  static constexpr const char* kInitMissing = "CBanduPelioLink::P0HardwareQuery\nGetProcAddress failed";
  static constexpr const char* kReadMissing = "CBanduPelioLink::ReadFullMsg\nGetProcAddress ReadFullMsg failed";
  static constexpr const char* kContMissing = "CBanduPelioLink::LinkMessageCONT\nGetProcAddress MessageCONT failed";
  static constexpr const char* kRqstMissing = "CBanduPelioLink::LinkMessageRQST\nGetProcAddress MessageRQST failed";

  CBanduPelioLink() = default;
  // Gives the library's handle back, if one is held.
  ~CBanduPelioLink();
  CBanduPelioLink(const CBanduPelioLink&) = delete;
  CBanduPelioLink& operator=(const CBanduPelioLink&) = delete;

  // Loads the library if it is not loaded yet and calls InitPelioIF once.
  void LoadPelioLib();
  // The next answer the library has queued: its client id, head (20 bytes)
  // and body (10000 bytes). The library's result (0 or more: an answer was
  // written), or -1 when the queue is empty or the library cannot be reached.
  int ReadFullMsg(int* clientId, char* head, char* body);
  // Hands a continuation / a request to the library, for the client id.
  void LinkMessageCONT(int clientId, char* text);
  void LinkMessageRQST(int clientId, char* text);

  bool Loaded() const;
  // InitPelioIF has been called through this link.
  bool Initialised() const { return m_bInitialised; }

 private:
  using Texts = std::vector<const char*>;
  // LoadPelioLib under the lock; the failure texts to show go to `show`.
  void loadLocked(Texts* show);
  // The export, or null (the library not loaded, or without it: then
  // `failure` joins `show`, unless it is still the same failure).
  void* exportFor(const char* name, const char* failure, Texts* show);
  // A failure under the lock: to be shown when it begins, not while it lasts.
  void failLocked(const char* text, Texts* show);
  // The operation that `text` reports has worked.
  void workedLocked(const char* text) { m_failing.erase(text); }
  // The boxes, in order, once the lock is released.
  static void showAll(const Texts& show);

  mutable std::mutex m_mutex;
  plat::LibHandle m_hLib = nullptr;
  std::atomic<bool> m_bInitialised = false;
  std::set<std::string> m_failing;
};
