/*
 * opbwrap_mem.h - the exported allocation wrappers of the earlier runtime
 * level and its source of 128 random bits. The wrappers pass through to the
 * tracked allocator; those without file and line name the runtime's main
 * module as the caller.
 */
#ifndef OPBWRAP_MEM_H
#define OPBWRAP_MEM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void *qemAllocMemory(size_t size, int memClass, int flags);
/* Note the order: flags before the memory class. */
void *qemMallocDebug(size_t size, int flags, int memClass, const char *file, int line);
void *qemReallocMemory(void *block, size_t size, int memClass);
void *qemReallocDebug(void *block, size_t size, int memClass, const char *file, int line);
int qemFreeMemory(void *block);
int qemFreeDebug(void *block, const char *file, int line);

/* 16 random bytes (flags passed to qemUtilRandBytes) as two 64-bit words:
 * that call's code, or 700009901 when an out pointer is missing. */
int qemUtilGetRandomBits(uint32_t flags, uint64_t *first, uint64_t *second);

#ifdef __cplusplus
}
#endif

#endif
