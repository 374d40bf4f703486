// zubjovai.cpp - the control block's housekeeping, its per-SP, per-class
// read/write locks, and the code-to-text lookups of the value tables.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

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
    ZUB_CIL_POLLED_FLASH, ZUB_CIL_POLLED_POOL_SNAP,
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

namespace {

int map_code(const T_ZUB_CODE_MAP *map, int32_t code, bool *found)
{
    const T_ZUB_CODE_MAP *row = map;
    while (row->cli_code != -1 && row->cli_code != code)
        ++row;
    *found = row->cli_code != -1;
    return row->lib_code;
}

bool has(const char *message, const char *text) { return message != nullptr && std::strstr(message, text) != nullptr; }

// The first row of a text map whose (packed) text occurs in the message.
const T_ZUB_ENUM_TEXT *scan(const T_ZUB_ENUM_TEXT *map, const char *message)
{
    if (message == nullptr)
        return nullptr;
    for (const T_ZUB_ENUM_TEXT *row = map; row->text != nullptr; ++row) {
        std::string packed(row->text);
        zub::cil::pack_text(&packed);
        if (std::strstr(message, row->text) != nullptr || std::strstr(message, packed.c_str()) != nullptr)
            return row;
    }
    return nullptr;
}

} // namespace

extern "C" {

int ZUB_JovaMapJarError(const T_ZUB_CCB *ccb, const T_ZUB_JAR_RESULT *result)
{
    if (result == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    if (result->status == 1)
        return 0;
    const int32_t c = result->error_code;
    const char *msg = result->message;
    bool found = false;
    // A code of a feature range without a row is a failure all the same:
    // it gets the main map's end code rather than success.
    if (c >= 27936 && c <= 27983)
        return map_code(cilErrorCodeAutoTierTable, c, &found);
    if (c >= 0x7A00 && c <= 0x7AFF)
        return map_code(cilErrorCodeLunCmpTable, c, &found);
    if (c >= 0x7B00 && c <= 0x7BFF)
        return map_code(cilErrorCodeEFDCacheTable, c, &found);
    int r = map_code(cilErrorCodeTranslationTable, c, &found);
    if (!found && has(msg, "Caller not privileged"))
        r = ZUB_CIL_RC_NO_CREDENTIALS;
    if (c == 0x4D01 && ccb != nullptr && ccb->java_cli_version != nullptr &&
        zub::cil::compare_cli_versions(ccb->java_cli_version, "6.4", 3) <= 0 && has(msg, "Invalid Command"))
        r = -16137;
    if (c == 0x4D08 && has(msg, "not compatible"))
        r = has(msg, "tier") ? -17164 : -16070;
    if (c >= 0x5300 && c <= 0x5307) {
        if (const T_ZUB_ENUM_TEXT *row = scan(cilLunMigrationErrorTable, msg))
            r = row->key;
    }
    if (c >= 0x5320 && c <= 0x533F) {
        if (const T_ZUB_ENUM_TEXT *row = scan(cilConnectionErrorTable, msg))
            return row->key;
    }
    return r;
}

} // extern "C"
