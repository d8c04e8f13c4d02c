#pragma once
/* The entry libraries' C interface.
 *
 * An entry library gives byte-level access to one XBT recorder: grellin
 * ("Grellin.dll") finds a recorder on the machine's USB serial ports,
 * grellan ("Grellan.dll") reaches a Bandu recorder over the network and adds
 * IPSetFind and IPGetCurrent. Both are loaded at run time by the recorder
 * interface library ostrel, which binds the functions by name (the pointer
 * types below) and serialises every call with its device mutex.
 *
 * Results: 0 (or a count) for success, -1 for failure.
 *
 *   IsPelio       the recorder's port number (grellin) or 1 (grellan) when
 *                 the last search found a recorder, else -1
 *   OpenPelio     searches for the recorder and opens it; as IsPelio after
 *   ClosePelio    closes the recorder's port: non-zero when one was open
 *   ReadFromXBT   *len in: most bytes wanted (at most 499); out: bytes read.
 *                 Never waits: 0 with *len 0 when nothing has arrived. buf
 *                 gets the bytes and a NUL (room for *len + 1 bytes).
 *   WriteToXBT    writes the first *len bytes of buf, stopping at a NUL
 *                 (at most 99 bytes)
 *   IPSetFind     the network address ("%d.%d.%d.%d", or empty) to look for
 *                 the recorder at
 *   IPGetCurrent  writes the address of the recorder found (room for 50)
 */
#ifdef __cplusplus
extern "C" {
#endif

#define GRELLIN_API __attribute__((visibility("default")))

GRELLIN_API int IsPelio(void);
GRELLIN_API int OpenPelio(void);
GRELLIN_API int ClosePelio(void);
GRELLIN_API int ReadFromXBT(char* buf, int* len);
GRELLIN_API int WriteToXBT(const char* buf, int* len);
/* Exported for the hosts of the original design; the library neither reads
 * nor writes it. Starts at 7. */
GRELLIN_API extern int AttentionRequired;

/* Network entry library only. */
GRELLIN_API int IPSetFind(char* address);
GRELLIN_API int IPGetCurrent(char* out);

typedef int (*EntryIsPelio)(void);
typedef int (*EntryOpenPelio)(void);
typedef int (*EntryClosePelio)(void);
typedef int (*EntryReadFromXBT)(char* buf, int* len);
typedef int (*EntryWriteToXBT)(const char* buf, int* len);
typedef int (*EntryIPSetFind)(char* address);
typedef int (*EntryIPGetCurrent)(char* out);

/* Most bytes one ReadFromXBT hands out, and most one WriteToXBT writes. */
#define GRELLIN_MAX_READ 499
#define GRELLIN_MAX_WRITE 99

#ifdef __cplusplus
}
#endif
