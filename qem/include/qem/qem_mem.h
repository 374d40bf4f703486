/*
 * qem_mem.h - memory of the portable runtime (module opbmmem).
 *
 * Every block of the system comes from the tracked allocator with a memory class, a zero-fill flag and
 * the caller's source file and line.  A size of 0 or above QEM_MEM_MAX_SIZE (256 MB) is refused: the call
 * answers null, records 700000900 "Unable to allocate memory" as the thread's last error and traces it.
 * Freeing a pointer that the tracked allocator never handed out ends the process (fatal trace, abort).
 *
 * QEM_DEBUG_MEM (any value but "" or "0") or the file /var/zelapi/config/qemdebugmem switches on block
 * checks: guard bytes behind every block (checked at free and realloc; damage is fatal), fill patterns
 * on allocation (0xCD, unless zero-filled) and on release (0xDD), and a leak list traced at exit.
 *
 * Families (a block must go back to the family it came from):
 *   qemMallocF / qemReallocF / qemFreeF             tracked, caller-visible allocation
 *   qemMalloc_int / qemCalloc_int / qemFree_int     the runtime's own control blocks: native unless
 *                                                   debug memory is on, no caller-visible tracking
 *   qemMallocWrapper / qemCallocWrapper / qemFreeWrapper   the wrapper family (same rules as _int)
 */
#ifndef QEM_MEM_H
#define QEM_MEM_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include "qem/qem_base.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QEM_MEM_MAX_SIZE ((size_t)0x10000000) /* 256 MB: still allowed; one byte more is refused */
#define QEM_MEM_ZERO 0x1                      /* flags bit 0: zero-fill */

/* Tracked allocation.  flags bit 0 zero-fills.  Null on failure (see above). */
void *qemMallocF(size_t size, int memClass, int flags, const char *file, int line);
/* Releases a block of qemMallocF/qemReallocF/qemCopyStringF/qemStrExtractMemBuf; null is accepted and
 * ignored; answers 0.  A pointer that is not the start of a live tracked block is fatal. */
int qemFreeF(void *block, const char *file, int line);
/* A new block of newSize holding the old contents up to the smaller size, the growth zero-filled; the old
 * block (may be null) is freed.  newSize 0 frees the old block and answers null.  When the allocation
 * fails the answer is null and the old block stays valid. */
void *qemReallocF(void *block, size_t newSize, int memClass, const char *file, int line);

/* The runtime's own control blocks.  More than 256 MB is refused with null (700000900); 0 gives a
 * one-byte block. */
void *qemMalloc_int(size_t size, int memClass, const char *file, int line);
void *qemCalloc_int(size_t count, size_t size, int memClass, const char *file, int line);
void qemFree_int(void *block, const char *file, int line);

/* The wrapper family; free its blocks with qemFreeWrapper only. */
void *qemMallocWrapper(size_t size, int memClass, const char *file, int line);
void *qemCallocWrapper(size_t count, size_t size, int memClass, const char *file, int line);
void qemFreeWrapper(void *block, const char *file, int line);

/* *sum = a + b + c; an overflow is a fatal memory error naming the caller. */
void qemAddSizesSafely(size_t a, size_t b, size_t c, size_t *sum, const char *caller);

/* Sets len bytes to 0; the compiler cannot drop it (used to wipe secrets).  Nothing for a null buffer. */
void qemMemClear(void *buffer, size_t len);

/* ---- memory stack: blocks from segments, all released at once ------------------------------- */
typedef struct QEM_MEM_STACK QEM_MEM_STACK; /* opaque; begins with QEM_EYE_MEMSTACK */

#define QEM_MEM_STACK_MIN_SEGMENT 4096
/* segSize 0 or below 4096 gives 4096; flags are ignored.  -> 0, 700000900 (no memory) or 700000901
 * (null out pointer).  A request larger than a segment gets a segment of its own. */
int qemMemStackCreateF(size_t segSize, int memClass, int flags, QEM_MEM_STACK **stack, const char *file,
                       int line);
/* A block of size bytes inside the stack (aligned to 16), zero-filled with flags bit 0; null for an
 * invalid stack, size 0 or no memory.  Blocks are never freed one by one. */
void *qemMemStackAlloc(QEM_MEM_STACK *stack, size_t size, int flags);
/* Releases every block and keeps the stack for reuse. -> 0 or 700000901. */
int qemMemStackFree(QEM_MEM_STACK *stack);
/* Releases everything and sets *stack to null. -> 0 (also for a null slot) or 700000901. */
int qemMemStackDestroy(QEM_MEM_STACK **stack);

/* ---- shared file mappings ------------------------------------------------------------------ */
typedef struct QEM_MEM_MAP {
    void *addr; /* first field: the mapped address */
    size_t length;
    uint32_t eye; /* QEM_EYE_MEMMAP */
    int fd;       /* -1 for an anonymous mapping */
} QEM_MEM_MAP;

#define QEM_MEMMAP_RW 0x01      /* read-write, else read-only */
#define QEM_MEMMAP_CREATE1 0x10 /* create a missing file, permission mode 1 (0666) */
#define QEM_MEMMAP_CREATE2 0x20 /* create a missing file, permission mode 2 (0644) */
#define QEM_MEMMAP_CREATE4 0x40 /* create a missing file, permission mode 4 (0600) */
/* Maps length bytes of path at offset shared (null path: anonymous shared memory); the file is extended
 * to offset + length when shorter.  *map receives a tracked record freed by qemMemUnmap.
 * -> 0, 700000901, 700000900, 700000903 (mapping not available) or an errno. */
int qemMemMap(const char *path, off_t offset, size_t length, int flags, QEM_MEM_MAP **map);
/* Unmaps, closes and frees the record. -> 0 or 700000901. */
int qemMemUnmap(QEM_MEM_MAP *map);

/* ---- convenience macros carrying the caller's position -------------------------------------- */
#define QEM_MALLOC(size, cls, flags) qemMallocF((size), (cls), (flags), __FILE__, __LINE__)
#define QEM_FREE(p) qemFreeF((p), __FILE__, __LINE__)
#define QEM_REALLOC(p, size, cls) qemReallocF((p), (size), (cls), __FILE__, __LINE__)
#define QEM_MALLOC_INT(size, cls) qemMalloc_int((size), (cls), __FILE__, __LINE__)
#define QEM_CALLOC_INT(n, size, cls) qemCalloc_int((n), (size), (cls), __FILE__, __LINE__)
#define QEM_FREE_INT(p) qemFree_int((p), __FILE__, __LINE__)
#define QEM_MEMSTACK_CREATE(seg, cls, out) qemMemStackCreateF((seg), (cls), 0, (out), __FILE__, __LINE__)

#ifdef __cplusplus
}
#endif
#endif /* QEM_MEM_H */
