#pragma once
/* The recorder interface library's C interface ("ostrel.dll", libostrel.so).
 *
 * A host hands the library short English texts: requests (MessageRQST) and
 * continuations (MessageCONT), each with an id. The library does the work on
 * the recorder before returning and queues every answer (id, head "CONT",
 * "INFO" or "DATA", text); the host collects them with ReadFullMsg or
 * ReadMsg and delivers each to the addressee its id names (0: every client,
 * -1: the host itself). See ostrel/README.md for the vocabulary.
 *
 * Call InitPelioIF once after loading. The thread that sends "Commence
 * launch" must run a Qt event loop: the drop's DATA answers are made by a
 * timer of that thread.
 *
 * Buffers: head at least 20 bytes, text at least 10000, ReadMsg's out at
 * least 10005, ReadDirectMsg's out at least 50.
 */
#ifdef __cplusplus
extern "C" {
#endif

#define OSTREL_API __attribute__((visibility("default")))

/* Empties the queue, time stamps "sample", serial 0; starts the device worker
 * and creates the device mutex when missing. 1, or 0 without a worker. */
OSTREL_API int InitPelioIF(void);
OSTREL_API int InitBanduIF(void); /* the same function */
OSTREL_API int MessageRQST(int id, const char* text);
OSTREL_API int MessageCONT(int id, const char* text);
/* Oldest answer: the number still queued after it, or -1 when none. */
OSTREL_API int ReadFullMsg(int* id, char* head, char* text);
/* As ReadFullMsg, writing "<head> <text>". */
OSTREL_API int ReadMsg(char* out);
/* At most 49 raw bytes from the recorder; the count, 0 when none. */
OSTREL_API int ReadDirectMsg(char* out);
/* Empties the queue, then aborts whatever the recorder is doing. */
OSTREL_API int AbortUSB(void);
/* Empties the queue. */
OSTREL_API int AbortNET(void);
/* Empties the queue and closes the recorder port: ClosePelio's result or -1. */
OSTREL_API int Close(void);

typedef int (*OstrelInit)(void);
typedef int (*OstrelMessage)(int id, const char* text);
typedef int (*OstrelReadFullMsg)(int* id, char* head, char* text);
typedef int (*OstrelReadMsg)(char* out);
typedef int (*OstrelReadDirectMsg)(char* out);
typedef int (*OstrelCall)(void);

#ifdef __cplusplus
}
#endif
