/*
 * dmnzubmem.cpp - where the daemon client's own blocks come from. The
 * earlier library level allocates what the client reads and keeps (the
 * connection records, the device list and its records, a raw close's device
 * information) through its daemon-client wrappers, and the device-list stream
 * it writes and the shared result blocks it releases through the runtime's
 * exported wrappers; the current level calls the tracked allocator itself.
 */
#include <cstddef>

#include "dmnzub_client_internal.h"
#include "qem/qem_mem.h"

#if ZUB_EARLIER_LEVEL
#include "dmnzub_images.h"
#include "opbwrap_mem.h"
#endif

void *dmn_memory_calloc(size_t count, size_t size)
{
#if ZUB_EARLIER_LEVEL
    return DMNZUB_memory_calloc(count, size);
#else
    if (count != 0 && size > QEM_MEM_MAX_SIZE / count)
        return nullptr; // the product would wrap
    return qemMallocF(count * size, QEM_MEMCLASS_DMNCLIENT, QEM_MEM_ZERO, __FILE__, __LINE__);
#endif
}

void dmn_memory_free(void *p)
{
#if ZUB_EARLIER_LEVEL
    DMNZUB_memory_free(p);
#else
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
#endif
}

void *dmn_runtime_alloc(size_t size, int memClass, int flags)
{
#if ZUB_EARLIER_LEVEL
    return qemAllocMemory(size, memClass, flags);
#else
    return qemMallocF(size, memClass, flags, __FILE__, __LINE__);
#endif
}

int dmn_runtime_free(void *p)
{
#if ZUB_EARLIER_LEVEL
    return qemFreeMemory(p);
#else
    return qemFreeF(p, __FILE__, __LINE__);
#endif
}
