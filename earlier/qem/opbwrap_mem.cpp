// opbwrap_mem.cpp - exported allocation wrappers and the 128-bit random
// source of the earlier runtime level.

#include "opbwrap_mem.h"

#include <cstring>

#include "qem/qem_mem.h"
#include "qem/qem_utils.h"

namespace {
// What the tracked allocator records for callers that give no place.
constexpr const char *kMainModule = "opbmain.cpp";
} // namespace

extern "C" {

void *qemAllocMemory(size_t size, int memClass, int flags)
{
    return qemMallocF(size, memClass, flags, kMainModule, 0);
}

void *qemMallocDebug(size_t size, int flags, int memClass, const char *file, int line)
{
    return qemMallocF(size, memClass, flags, file, line);
}

void *qemReallocMemory(void *block, size_t size, int memClass)
{
    return qemReallocF(block, size, memClass, kMainModule, 0);
}

void *qemReallocDebug(void *block, size_t size, int memClass, const char *file, int line)
{
    return qemReallocF(block, size, memClass, file, line);
}

int qemFreeMemory(void *block)
{
    return qemFreeF(block, kMainModule, 0);
}

int qemFreeDebug(void *block, const char *file, int line)
{
    return qemFreeF(block, file, line);
}

int qemUtilGetRandomBits(uint32_t flags, uint64_t *first, uint64_t *second)
{
    if (first == nullptr || second == nullptr)
        return QEM_UTILS_RC_INVALID_ARG;
    unsigned char bytes[16];
    int rc = qemUtilRandBytes(bytes, sizeof bytes, flags);
    std::memcpy(first, bytes, 8);
    std::memcpy(second, bytes + 8, 8);
    return rc;
}

} // extern "C"
