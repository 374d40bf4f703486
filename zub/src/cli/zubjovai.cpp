// zubjovai.cpp - the control block's housekeeping, its per-SP, per-class
// read/write locks, and the code-to-text lookups of the value tables.

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "zubjova_internal.h"

static_assert(sizeof(T_ZUB_CIL_CLI_CACHE) == 48, "CLI-cache block");
static_assert(offsetof(T_ZUB_CIL_CLI_CACHE, tail) == 16, "its last 32 bytes");
static_assert(sizeof(QEM_RWLOCK) == 64, "runtime read/write lock");

namespace {

// Polled bit of each lock class; classes 6 (compression) and 9 (pool
// snapshots) record none here.
constexpr uint32_t kPolledBits[ZUB_CIL_LOCK_CLASSES] = {
    ZUB_CIL_POLLED_BASIC, ZUB_CIL_POLLED_CLONE,   ZUB_CIL_POLLED_SNAP,    ZUB_CIL_POLLED_METALUN,
    ZUB_CIL_POLLED_COPY,  ZUB_CIL_POLLED_POOL,    0,                      ZUB_CIL_POLLED_TIERING,
    ZUB_CIL_POLLED_FLASH, 0,
};

// The lock of the class for the block's SP, checked before anything is
// indexed: the array holds locks for SP A and SP B only.
int lock_at(T_ZUB_CCB *ccb, int lock_class, QEM_RWLOCK **lock)
{
    *lock = nullptr;
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    if (ccb->locks == nullptr)
        return 0;
    if (ccb->sp_index < 0 || ccb->sp_index > 1 || lock_class < 0 || lock_class >= ZUB_CIL_LOCK_CLASSES)
        return -112;
    *lock = &ccb->locks[lock_class + ZUB_CIL_LOCK_CLASSES * ccb->sp_index];
    return 0;
}

template <int (*Op)(QEM_RWLOCK *)>
int on_lock(T_ZUB_CCB *ccb, int lock_class)
{
    QEM_RWLOCK *lock = nullptr;
    int rc = lock_at(ccb, lock_class, &lock);
    if (rc != 0 || lock == nullptr)
        return rc;
    return Op(lock);
}

} // namespace

extern "C" {

int64_t ZUB_CilPrepareCCB(T_ZUB_CCB *ccb, const char *address, const char *device_name, int sp_index,
                          const char *password)
{
    if (ccb == nullptr)
        return 0;
    if (address != nullptr && address[0] != '\0')
        ccb->sp_address = address;
    if (device_name != nullptr && device_name[0] != '\0')
        ccb->device_name = device_name;
    ccb->sp_index = sp_index;
    ccb->use_java_cli = 0;
    ccb->address_override = nullptr;
    ccb->exec_flags = 0;
    if (password != nullptr && password[0] != '\0' && ccb->password == nullptr) {
        size_t n = std::strlen(password);
        char *copy = static_cast<char *>(std::calloc(n + 1, 1));
        // No failure result exists: the block then simply holds no password,
        // and a secure run answers -16017.
        if (copy != nullptr) {
            std::memcpy(copy, password, n);
            ccb->password = copy;
        }
    }
    return 0;
}

int ZUB_CilCopyCILCacheToCCB(T_ZUB_CCB *target, const T_ZUB_CCB *source)
{
    if (target == nullptr || source == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    for (int i = 0; i < 2; ++i) {
        const T_ZUB_CIL_CLI_CACHE *from = source->cli_cache[i];
        if (from == nullptr)
            continue;
        if (target->cli_cache[i] == nullptr) {
            target->cli_cache[i] = static_cast<T_ZUB_CIL_CLI_CACHE *>(std::calloc(1, sizeof(T_ZUB_CIL_CLI_CACHE)));
            if (target->cli_cache[i] == nullptr)
                continue; // no failure result: the target keeps no block
        }
        target->cli_cache[i]->head = from->head;
        std::memcpy(target->cli_cache[i]->tail, from->tail, sizeof from->tail);
    }
    return 0;
}

uint32_t ZUB_CilPolledBit(int lock_class)
{
    return lock_class >= 0 && lock_class < ZUB_CIL_LOCK_CLASSES ? kPolledBits[lock_class] : 0;
}

int read_lock(T_ZUB_CCB *ccb, int lock_class) { return on_lock<qemRWlockRLock>(ccb, lock_class); }
int write_lock(T_ZUB_CCB *ccb, int lock_class) { return on_lock<qemRWlockWLock>(ccb, lock_class); }
int readwrite_unlock(T_ZUB_CCB *ccb, int lock_class) { return on_lock<qemRWlockUnlock>(ccb, lock_class); }

} // extern "C"

namespace {

// Code to text: the first row of the key that has a text; the end rows stop
// the walk, so nothing past the name row is read.
const char *text_of(const T_ZUB_ENUM_TEXT *table, int32_t key)
{
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != ZUB_CIL_ENUM_END; ++row)
        if (row->key == key && row->text != nullptr)
            return row->text;
    return nullptr;
}

const char *policy_word(const char *const *words, int count, int code)
{
    return code >= 0 && code < count ? words[code] : "Unknown";
}

} // namespace

extern "C" {

#define ZUB_LOOKUP(function, table) \
    const char *function(int32_t key) { return text_of(table, key); }
#include "zubjovai_lookups.inc"
#undef ZUB_LOOKUP

const char *cilStringAutoTierPolicy(int code)
{
    static const char *const words[] = {"N/A", "Other", "noMovement", "autoTier", "highestAvailable",
                                        "lowestAvailable"};
    return policy_word(words, 6, code);
}

const char *cilStringInitTierPref(int code)
{
    static const char *const words[] = {"N/A", "Other", "optimizePool", "highestAvailable", "lowestAvailable"};
    return policy_word(words, 5, code);
}

const char *cilStringAllocPolicy(int code)
{
    static const char *const words[] = {"N/A", "Other", "Automatic", "onDemand"};
    return policy_word(words, 4, code);
}

const char *cilStringRelocRate(int code)
{
    static const char *const words[] = {"N/A", "Other", "Low", "Medium", "High"};
    return policy_word(words, 5, code);
}

} // extern "C"
