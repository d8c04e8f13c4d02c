#pragma once
// CCtrlLink: the host's binding to the socket server library.
//
// The library is loaded once at start ("Mesorb.dll") and held for the life
// of the program. Every call made here loads it again by the name "Mesorb"
// (which only takes another reference), looks the one export up by name,
// calls it and gives the reference back. A failure to load or to look up
// goes to the error report, and the call gives -1 (the port query 0).
//
// One link is made on the stack for each piece of work; it keeps the client
// status it read last. Use it on the user-interface thread only: the
// library lives there.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace hostfw {

// A frame taken from the library, kept in the host's list until dispatched.
struct ReceivedMessage {
  std::string frame;  // the frame's bytes: length + 10 of them, no terminator
  int clientId = 0;   // 0: the library's own report
  int length = 0;     // length field + 10
};

}  // namespace hostfw

class CCtrlLink {
 public:
  // Room the host gives the library for one frame.
  static constexpr int kBufferSize = 10012;

  // The library's client event handler (mesorb.h's MesorbClientEvent).
  using ClientEvent = void (*)(void* context, int connected, int clientId, const char* address, int port);

  CCtrlLink();

  int GetNoOfClients();
  int GetPortNo();  // 0 when the binding fails
  int SetNextPortNo(int port);
  int SetHostName(const char* name);
  // The suite's additions: the one address to listen on (before the start),
  // and who hears of clients coming and going.
  int SetListenAddress(const char* address);
  int SetClientEventHandler(ClientEvent handler, void* context);
  // The host name, or "fail to get host name" when the export does not give 1.
  std::string GetHostName();
  int GetServerStatus();
  int SetHostHandle(void* handle);
  // The number of frames waiting in the library (its RequestAttention).
  int GetPendingCount();

  // One step of the client status walk: from the first client when `first`.
  // Gives the export's result; when that is 0 the status fields go back to
  // their start values.
  int StatusStep(bool first);
  // The ids of the connected clients, each once, in the library's order.
  std::vector<int> ConnectedClients();

  // Takes the oldest frame from the library into `list`. Gives the export's
  // result.
  int Receive(std::deque<hostfw::ReceivedMessage>& list);
  // Sends a frame to a client, or with client id 0 to every connected client
  // (nothing when none is connected). Gives the last ServerSendTo result.
  int SendTo(const char* frame, int clientId);

  // The status read by the last walk step.
  int m_nClientId = 0;
  std::string m_strName;
  std::int64_t m_tConnect = 0;
  int m_nFramesReceived = 0;
  int m_nFramesSent = 0;
  int m_nBytesReceived = 0;
  int m_nReserved = 0;

 private:
  void ResetStatus();

  char m_buffer[kBufferSize];
};
