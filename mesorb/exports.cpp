// The exported interface: plain C functions over the one server object.
#include <algorithm>
#include <climits>
#include <cstring>

#include "mesorb/framecheck.h"
#include "mesorb/mesorb.h"
#include "mesorb/servercore.h"

using mesorb::CClientConnection;
using mesorb::TheServer;

namespace {

// Counters are kept wide and reported as int, saturating.
int Saturated(std::int64_t value) { return static_cast<int>(std::min<std::int64_t>(value, INT_MAX)); }

bool NotStarted() { return TheServer().serverStatus == 0; }

}  // namespace

extern "C" {

MESORB_API int RequestAttention = 0;

MESORB_API int ServerSendTo(const char* frame, const int* clientId) {
  auto& server = TheServer();
  if (NotStarted() || !frame || !clientId) return 0;
  const mesorb::ReplyCheck reply = mesorb::CheckReply(frame);
  if (reply.kind == mesorb::ReplyCheck::LengthAboveMax) {
    server.QueueForHost(nullptr, mesorb::ServReport("Message exceeds maximum length."));
    return 0;
  }
  if (reply.kind == mesorb::ReplyCheck::Malformed) return 0;
  CClientConnection* client = server.FindClient(*clientId);
  if (client) {
    if (client->Send(frame, reply.size)) return 1;
    // Disconnected for not reading: reported as such already.
    if (client->Dropped()) return 0;
    // A client whose connection broke under this very write is gone as well.
  }
  server.QueueForHost(nullptr, mesorb::ServReport("Client could not be found."));
  return 0;
}

MESORB_API int ServerReceiveFrom(char* buffer, int* clientId) {
  auto& server = TheServer();
  if (NotStarted() || server.pending.empty() || !buffer || !clientId) return 0;
  const mesorb::PendingMessage& message = server.pending.front();
  // Every queued frame fits: a client frame is at most 10009 bytes, reports
  // are short.
  std::memcpy(buffer, message.frame.data(), std::min<std::size_t>(message.frame.size(), MESORB_RECEIVE_BUFFER_SIZE));
  *clientId = message.clientId;
  server.pending.pop_front();
  RequestAttention = static_cast<int>(server.pending.size());
  return 1;
}

MESORB_API int GetNoOfClients(void) { return NotStarted() ? 0 : static_cast<int>(TheServer().connections.size()); }

MESORB_API int GetNoOfPendingMessages(void) { return NotStarted() ? 0 : static_cast<int>(TheServer().pending.size()); }

MESORB_API int GetPortNo(void) {
  const auto& server = TheServer();
  if (server.serverStatus != 1 || !server.listener) return 0;
  return server.listener->serverPort();
}

MESORB_API int GetNextPortNo(void) { return 0; }

MESORB_API int SetNextPortNo(int port) {
  if (!NotStarted()) return 0;
  TheServer().StartListening(port);
  return 1;
}

MESORB_API int SetListenAddress(const char* address) {
  if (!NotStarted()) return 0;
  auto& server = TheServer();
  if (!address || !*address) {
    server.listenAddress = QHostAddress(QHostAddress::Any);
    return 1;
  }
  QHostAddress parsed;
  if (!parsed.setAddress(QString::fromLatin1(address))) return 0;
  server.listenAddress = parsed;
  return 1;
}

MESORB_API int SetClientEventHandler(MesorbClientEvent handler, void* context) {
  auto& server = TheServer();
  server.clientEvent = handler;
  server.clientEventContext = context;
  return 1;
}

MESORB_API int GetNextStatus(int* clientId, char* name, int* connectTime, int* framesReceived, int* framesSent,
                             int* bytesReceived, int* reserved) {
  auto& server = TheServer();
  if (NotStarted() || !clientId) return 0;
  if (*clientId == 0) server.statusCursor = 0;
  if (server.statusCursor >= server.connections.size()) server.statusCursor = 0;
  if (server.connections.empty()) return 0;
  const CClientConnection& c = *server.connections[server.statusCursor];
  *clientId = c.Id();
  if (name) {
    const std::size_t n = std::min<std::size_t>(c.Name().size(), MESORB_CLIENT_NAME_SIZE - 1);
    std::memcpy(name, c.Name().data(), n);
    name[n] = '\0';
  }
  if (connectTime) *connectTime = Saturated(c.ConnectTime());
  if (framesReceived) *framesReceived = Saturated(c.FramesReceived());
  if (framesSent) *framesSent = Saturated(c.FramesSent());
  if (bytesReceived) *bytesReceived = Saturated(c.BytesReceived());
  if (reserved) *reserved = c.Reserved();
  ++server.statusCursor;
  return 1;
}

MESORB_API int SetHostName(const char* name) {
  if (!name) return 0;
  const std::size_t length = strnlen(name, MESORB_HOST_NAME_SIZE);
  if (length >= MESORB_HOST_NAME_SIZE) return 0;
  auto& server = TheServer();
  std::memcpy(server.hostName, name, length);
  server.hostName[length] = '\0';
  return 1;
}

MESORB_API int GetHostName(char* buffer) {
  if (!buffer) return 0;
  const char* name = TheServer().hostName;
  std::memcpy(buffer, name, std::strlen(name) + 1);
  return 1;
}

MESORB_API int GetServerStatus(void) { return TheServer().serverStatus; }

MESORB_API int SetTestMode(int mode) {
  TheServer().testMode = mode;
  return mode;
}

MESORB_API int SetHostHandle(void* handle) {
  TheServer().hostWindow = handle;
  return 0;
}

}  // extern "C"
