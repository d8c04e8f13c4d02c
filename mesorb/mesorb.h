#pragma once
/*
 * mesorb: the socket server in front of the suite's server programs.
 *
 * A host program loads libmesorb.so by name ("Mesorb") and keeps it loaded
 * for its whole life; loading creates the one server object, unloading
 * destroys it. The host starts the server once on its port, names itself,
 * gives the message target that polls the queue, takes the clients' frames
 * from the pending queue and sends its replies, one frame per call.
 *
 * Two additions of this suite serve the programs as system services:
 * SetListenAddress narrows the listener to one address, and
 * SetClientEventHandler tells the host who connects and leaves, from where.
 *
 * Everything runs on the thread that starts the listener, on that thread's
 * Qt event loop: call every function below from that thread only.
 * RequestAttention may be read at any time.
 *
 * Results: 1 for success, 0 for failure, unless said otherwise. Texts are
 * NUL-terminated byte strings owned by the caller. Frames are the suite's
 * framed messages: 4-character head, 4-digit body length, CR LF, body.
 */
#ifdef __cplusplus
extern "C" {
#endif

#define MESORB_API __attribute__((visibility("default")))

/* Room a host gives ServerReceiveFrom: the largest frame the length field can
 * describe (10 + 9999 bytes). Frames are handed over whole; no terminator is
 * added, so a host reads the frame's own length field to find its end. */
#define MESORB_RECEIVE_BUFFER_SIZE 10009
/* Room for GetHostName; SetHostName takes names of at most 254 characters. */
#define MESORB_HOST_NAME_SIZE 255
/* Room for the client name that GetNextStatus writes ("name unknown"). */
#define MESORB_CLIENT_NAME_SIZE 13
/* Posted to the host's message target (parameters 0, 0) for every frame a
 * client sent that was queued for the host. */
#define MESORB_MSG_ATTENTION 0x800A

/* Sends one frame to the client with the given id. The frame's length field
 * says how many bytes go out (length + 10). 0 when not started; when the
 * length field reads above 9999 or no client has that id (0 included), 0
 * and a report ("SERV" frame with body ":Message exceeds maximum length." or
 * ":Client could not be found.") is queued for the host under client id 0,
 * without a posted message; 0 and nothing sent when the frame's text is
 * shorter than its length field says or the field reads negative. */
MESORB_API int ServerSendTo(const char* frame, const int* clientId);

/* Takes the oldest queued frame: copies its bytes into buffer (room for
 * MESORB_RECEIVE_BUFFER_SIZE bytes, no terminator added), writes its client
 * id (0 for the server's own reports) and gives 1. 0 and nothing written
 * when not started or nothing is queued. */
MESORB_API int ServerReceiveFrom(char* buffer, int* clientId);

/* Connected clients; 0 when not started. */
MESORB_API int GetNoOfClients(void);
/* Queued frames; 0 when not started. */
MESORB_API int GetNoOfPendingMessages(void);
/* The listening port while listening (the chosen one after a start on port
 * 0); otherwise 0. */
MESORB_API int GetPortNo(void);
/* Always 0. */
MESORB_API int GetNextPortNo(void);
/* Starts listening on the port, once per load: 0 and nothing done when a
 * start was made before; otherwise 1, whatever the start achieved
 * (GetServerStatus tells). Listens on every local address (IPv4 and IPv6)
 * unless SetListenAddress chose one. */
MESORB_API int SetNextPortNo(int port);
/* The one local address the next start listens on: a numeric IPv4 or IPv6
 * address ("127.0.0.1", "::1", "192.168.1.20"); null or "" for every local
 * address. 1 when taken; 0 and unchanged for a text that is not an address,
 * or after a start. */
MESORB_API int SetListenAddress(const char* address);

/* What the host hears about its clients coming and going: `connected` 1 for
 * a client accepted, 0 for one gone (closed, broken, or disconnected for not
 * reading); the client's id, and the address ("127.0.0.1", "::1"; an IPv4
 * client of the every-address listener in its IPv4 form) and port it
 * connects from. Called on the server's thread, inside the library's event
 * handling: the host logs or queues, and calls no function of the library
 * from it. */
typedef void (*MesorbClientEvent)(void* context, int connected, int clientId, const char* address, int port);
/* Sets the handler (null: none) and the context handed to it. Gives 1. */
MESORB_API int SetClientEventHandler(MesorbClientEvent handler, void* context);

/* Walks the connected clients. An id of 0 sets the walk back to the first
 * client; past the last client it starts again at the first. Writes the
 * client's id, name (room for MESORB_CLIENT_NAME_SIZE), connect time
 * (seconds since 1970-01-01 UTC), frames received, frames sent, bytes
 * received and a reserved counter (0), steps on and gives 1. 0 and nothing
 * written when not started or no client is connected. To see each client
 * once: call with id 0, then with any other id until the first id returns. */
MESORB_API int GetNextStatus(int* clientId, char* name, int* connectTime, int* framesReceived,
                             int* framesSent, int* bytesReceived, int* reserved);

/* Names the host ("unknown" until set), the answer to a client's
 * "Get Host Program". 0 and unchanged for a name of 255 characters or more. */
MESORB_API int SetHostName(const char* name);
/* Copies the host name with its terminator (room for MESORB_HOST_NAME_SIZE). */
MESORB_API int GetHostName(char* buffer);

/* 0 not started, 1 listening, -1 the port could not be taken. */
MESORB_API int GetServerStatus(void);
/* Mode 1 sends every queued client frame straight back to its sender as
 * well; any other value turns that off. Gives the mode back. */
MESORB_API int SetTestMode(int mode);
/* The message target (plat::TargetHandle) that gets MESORB_MSG_ATTENTION.
 * Gives 0. */
MESORB_API int SetHostHandle(void* handle);

/* The number of queued frames, always equal to the queue's length. A host
 * reads it through the address the symbol lookup gives. */
MESORB_API extern int RequestAttention;

/* Types for binding the exports by name at run time. */
typedef int (*MesorbServerSendTo)(const char*, const int*);
typedef int (*MesorbServerReceiveFrom)(char*, int*);
typedef int (*MesorbCount)(void); /* GetNoOfClients, GetNoOfPendingMessages, GetPortNo, GetNextPortNo, GetServerStatus */
typedef int (*MesorbSetNextPortNo)(int);
typedef int (*MesorbGetNextStatus)(int*, char*, int*, int*, int*, int*, int*);
typedef int (*MesorbSetHostName)(const char*);
typedef int (*MesorbGetHostName)(char*);
typedef int (*MesorbSetTestMode)(int);
typedef int (*MesorbSetHostHandle)(void*);
typedef int (*MesorbSetListenAddress)(const char*);
typedef int (*MesorbSetClientEventHandler)(MesorbClientEvent, void*);

#ifdef __cplusplus
}
#endif
