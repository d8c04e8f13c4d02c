#include "hostfw/ctrllink.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "hostfw/report.h"
#include "platform/dynlib.h"
#include "platform/framing.h"

namespace {

using CountFn = int (*)();
using SetIntFn = int (*)(int);
using SetTextFn = int (*)(const char*);
using GetTextFn = int (*)(char*);
using SetHandleFn = int (*)(void*);
using SendFn = int (*)(const char*, const int*);
using ReceiveFn = int (*)(char*, int*);
using StatusFn = int (*)(int*, char*, int*, int*, int*, int*, int*);
using EventHandlerFn = int (*)(CCtrlLink::ClientEvent, void*);

constexpr char kNoNames[] = "no names";
constexpr char kNoHostName[] = "fail to get host name";

// A bound export and the reference of the library that holds it.
template <class Fn>
class Bound {
 public:
  Bound(void* address, void* lib) : fn_(reinterpret_cast<Fn>(address)), lib_(lib) {}
  ~Bound() {
    if (lib_) plat::freeLibrary(lib_);
  }
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;
  explicit operator bool() const { return fn_ != nullptr; }
  Fn get() const { return fn_; }

 private:
  Fn fn_;
  void* lib_;
};

// Takes a fresh reference of the library and looks one export up in it.
// A failure goes to the error report and gives an empty binding.
template <class Fn>
Bound<Fn> BindExport(const char* name) {
  void* lib = plat::loadLibrary("Mesorb");
  if (!lib) {
    hostfw::ReportError("LoadLibrary Error");
    return Bound<Fn>(nullptr, nullptr);
  }
  void* address = plat::getProcAddress(lib, name);
  if (!address) {
    const std::string text = std::string("GetProcAddress Error:\n") + name;
    hostfw::ReportError(text.c_str());
    plat::freeLibrary(lib);
    return Bound<Fn>(nullptr, nullptr);
  }
  return Bound<Fn>(address, lib);
}

}  // namespace

CCtrlLink::CCtrlLink() {
  std::memset(m_buffer, 0, sizeof m_buffer);
  ResetStatus();
}

void CCtrlLink::ResetStatus() {
  m_nClientId = 0;
  m_strName = kNoNames;
  m_tConnect = static_cast<std::int64_t>(std::time(nullptr));
  m_nFramesReceived = m_nFramesSent = m_nBytesReceived = m_nReserved = 0;
}

int CCtrlLink::SetListenAddress(const char* address) {
  auto fn = BindExport<SetTextFn>("SetListenAddress");
  return fn ? fn.get()(address) : -1;
}

int CCtrlLink::SetClientEventHandler(ClientEvent handler, void* context) {
  auto fn = BindExport<EventHandlerFn>("SetClientEventHandler");
  return fn ? fn.get()(handler, context) : -1;
}

int CCtrlLink::GetNoOfClients() {
  auto fn = BindExport<CountFn>("GetNoOfClients");
  return fn ? fn.get()() : -1;
}

int CCtrlLink::GetPortNo() {
  auto fn = BindExport<CountFn>("GetPortNo");
  return fn ? fn.get()() : 0;
}

int CCtrlLink::SetNextPortNo(int port) {
  auto fn = BindExport<SetIntFn>("SetNextPortNo");
  return fn ? fn.get()(port) : -1;
}

int CCtrlLink::SetHostName(const char* name) {
  auto fn = BindExport<SetTextFn>("SetHostName");
  return fn ? fn.get()(name) : -1;
}

std::string CCtrlLink::GetHostName() {
  auto fn = BindExport<GetTextFn>("GetHostName");
  if (!fn) return kNoHostName;
  char name[256] = {};
  if (fn.get()(name) != 1) return kNoHostName;
  name[sizeof name - 1] = '\0';
  return name;
}

int CCtrlLink::GetServerStatus() {
  auto fn = BindExport<CountFn>("GetServerStatus");
  return fn ? fn.get()() : -1;
}

int CCtrlLink::SetHostHandle(void* handle) {
  auto fn = BindExport<SetHandleFn>("SetHostHandle");
  return fn ? fn.get()(handle) : -1;
}

int CCtrlLink::GetPendingCount() {
  auto count = BindExport<int*>("RequestAttention");
  return count ? *count.get() : -1;
}

int CCtrlLink::StatusStep(bool first) {
  auto fn = BindExport<StatusFn>("GetNextStatus");
  if (!fn) return -1;
  int id = first ? 0 : 1;
  char name[64] = {};
  int connectTime = 0, received = 0, sent = 0, bytes = 0, reserved = 0;
  const int result = fn.get()(&id, name, &connectTime, &received, &sent, &bytes, &reserved);
  if (result == 0) {
    ResetStatus();
    return result;
  }
  m_nClientId = id;
  name[35] = '\0';
  m_strName = name;
  // The library gives the low 32 bits of the time.
  m_tConnect = static_cast<std::int64_t>(static_cast<std::uint32_t>(connectTime));
  m_nFramesReceived = received;
  m_nFramesSent = sent;
  m_nBytesReceived = bytes;
  m_nReserved = reserved;
  return result;
}

std::vector<int> CCtrlLink::ConnectedClients() {
  // Walk the list once: from the first client until the first one comes
  // round again. A step that fails, or an id seen before (the list changed
  // under the walk), also ends it, so the walk always ends.
  std::vector<int> ids;
  bool first = true;
  while (StatusStep(first) == 1 && m_nClientId > 0) {
    if (std::find(ids.begin(), ids.end(), m_nClientId) != ids.end()) break;
    ids.push_back(m_nClientId);
    first = false;
  }
  return ids;
}

int CCtrlLink::Receive(std::deque<hostfw::ReceivedMessage>& list) {
  auto fn = BindExport<ReceiveFn>("ServerReceiveFrom");
  if (!fn) return -1;
  int id = 0;
  const int result = fn.get()(m_buffer, &id);
  if (result != 1) return result;
  // No terminator comes with the frame: its length field says where it
  // ends. The field is bounded to what the buffer can hold.
  const int body = std::clamp(frame::ReadBodyLength(m_buffer), 0, frame::kMaxBody);
  const int length = body + frame::kHeaderSize;
  list.push_back({std::string(m_buffer, static_cast<std::size_t>(length)), id, length});
  return result;
}

int CCtrlLink::SendTo(const char* frame, int clientId) {
  if (clientId != 0) {
    auto fn = BindExport<SendFn>("ServerSendTo");
    return fn ? fn.get()(frame, &clientId) : -1;
  }
  // Every connected client once. The ids are taken first: a send may take a
  // client whose connection broke out of the library's list.
  int result = 0;
  for (int id : ConnectedClients()) {
    auto fn = BindExport<SendFn>("ServerSendTo");
    result = fn ? fn.get()(frame, &id) : -1;
  }
  return result;
}
