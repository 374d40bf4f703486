// zubmemcache.cpp - the syscall-result memory cache: a sorted tree of the
// runtime keyed by the entries' texts, one mutex, a byte budget of 1 MiB
// with eviction of the oldest entry, ages from the platform clock.

#include "zub/zub_memcache.h"

#include <cstdio>
#include <cstring>

#include "plat/plat_clock.h"
#include "qem/qem_cntr.h"
#include "qem/qem_mem.h"
#include "qem/qem_thrd.h"
#include "qem/qem_utils.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"

namespace {

// One allocation: this head, then the key with its NUL, then the value.
struct Entry {
    const char *key;
    void *value;
    uint64_t length;
    int64_t stored; // seconds since the epoch
};
static_assert(sizeof(Entry) == ZUB_CACHE_ENTRY_OVERHEAD, "cache entry head");

struct Cache {
    QEM_MUTEX mutex;
    QEM_CNTR *tree = nullptr;
    uint64_t size = 0;
    bool daemon = false;
    int status = ZUB_CACHE_FAILURE;
};

Cache g_cache;
int g_once = QEM_ONCE_NEW;

int compare_keys(const void *a, const void *b)
{
    return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

void set_up()
{
    // The base daemon keeps its own state: the cache stays empty there.
    if (qemMemRegistryGet("BASE_DAEMON_NAME_ENV_VAR", 0, nullptr) == 0) {
        g_cache.daemon = true;
        g_cache.status = 0;
        return;
    }
    if (QEM_MUTEX_INIT(&g_cache.mutex) != 0)
        return;
    if (qemCntrInit3F(QEM_CNTR_SORTED, 0, 64, 0, compare_keys, &g_cache.tree, __FILE__, __LINE__) != 0)
        return;
    g_cache.status = 0;
}

int ready()
{
    if (__atomic_load_n(&g_once, __ATOMIC_ACQUIRE) != QEM_ONCE_DONE)
        qemThrdCallOnce(&g_once, set_up);
    return g_cache.status;
}

class Locked {
public:
    Locked() { qemMutexLock(&g_cache.mutex); }
    ~Locked() { qemMutexUnlock(&g_cache.mutex); }
    Locked(const Locked &) = delete;
    Locked &operator=(const Locked &) = delete;
};

uint64_t entry_size(const Entry *e)
{
    return ZUB_CACHE_ENTRY_OVERHEAD + std::strlen(e->key) + 1 + e->length;
}

// Takes the entry of key out of the tree and frees it; false when absent.
bool remove_key(const char *key)
{
    void *found = nullptr;
    if (qemCntrFind(g_cache.tree, key, QEM_CNTR_REMOVE, &found, nullptr) != 0 || found == nullptr)
        return false;
    auto *e = static_cast<Entry *>(found);
    g_cache.size -= entry_size(e);
    qemFreeF(e, __FILE__, __LINE__);
    return true;
}

struct Oldest {
    Entry *entry = nullptr;
};

int visit_oldest(void *p, void *arg)
{
    auto *o = static_cast<Oldest *>(arg);
    auto *e = static_cast<Entry *>(p);
    // Strictly older only: among equal times the first in key order stays chosen.
    if (o->entry == nullptr || e->stored < o->entry->stored)
        o->entry = e;
    return 0;
}

bool evict_oldest()
{
    Oldest o;
    qemCntrForEach(g_cache.tree, visit_oldest, &o);
    return o.entry != nullptr && remove_key(o.entry->key);
}

bool results_key(uint16_t code, const zub_syscall_parms *p, char *key, size_t size)
{
    const uint16_t c = code != 0 ? code : p->syscall_id;
    if (p->use_ext_data_buff_f != 0 || p->zelid[0] == '\0' || c == 0)
        return false;
    char zelid[sizeof p->zelid + 1];
    std::memcpy(zelid, p->zelid, sizeof p->zelid);
    zelid[sizeof p->zelid] = '\0';
    std::snprintf(key, size, "SC_%s_%.4x_%.2x_%.2x", zelid, c, p->sys_f6_sub_command, p->sys_f6_sub_format);
    return true;
}

} // namespace

extern "C" {

int ZUB_MemCacheSet(const char *key, int reserved, uint64_t value_length, const void *value)
{
    ZUB_FRAME("ZUB_MemCacheSet");
    (void)reserved;
    if (ready() != 0)
        ZUB_LEAVE(ZUB_CACHE_FAILURE);
    if (key == nullptr || (value_length > 0 && value == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const size_t key_length = std::strlen(key);
    if (key_length == 0 || value_length > ZUB_CACHE_LIMIT ||
        ZUB_CACHE_ENTRY_OVERHEAD + key_length + 1 + value_length > ZUB_CACHE_LIMIT)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    if (g_cache.daemon)
        ZUB_LEAVE(0);
    const uint64_t size = ZUB_CACHE_ENTRY_OVERHEAD + key_length + 1 + value_length;

    Locked lock;
    remove_key(key);
    if (value_length == 0)
        ZUB_LEAVE(0);
    while (g_cache.size + size > ZUB_CACHE_LIMIT && evict_oldest()) {
    }
    auto *e = static_cast<Entry *>(qemMallocF(static_cast<size_t>(size), QEM_MEMCLASS_LIBRARY, 0, __FILE__, __LINE__));
    if (e == nullptr)
        ZUB_LEAVE(ZUB_CALLOC_FAILURE);
    char *text = reinterpret_cast<char *>(e + 1);
    std::memcpy(text, key, key_length + 1);
    e->key = text;
    e->value = text + key_length + 1;
    e->length = value_length;
    e->stored = static_cast<int64_t>(plat_time());
    std::memcpy(e->value, value, static_cast<size_t>(value_length));
    if (qemCntrInsert(g_cache.tree, 0, e->key, e, 0) != 0) {
        qemFreeF(e, __FILE__, __LINE__);
        ZUB_LEAVE(ZUB_CACHE_FAILURE);
    }
    g_cache.size += size;
    ZUB_LEAVE(0);
}

int ZUB_MemCacheGet(const char *key, int max_age, uint64_t buffer_size, void *buffer, uint64_t *value_length)
{
    ZUB_FRAME("ZUB_MemCacheGet");
    if (ready() != 0)
        ZUB_LEAVE(ZUB_CACHE_FAILURE);
    if (key == nullptr || (buffer_size > 0 && buffer == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (key[0] == '\0')
        ZUB_LEAVE(ZUB_BAD_PARMS);
    if (g_cache.daemon)
        ZUB_LEAVE(ZUB_CACHE_NOT_FOUND);

    Locked lock;
    void *found = nullptr;
    if (qemCntrFind(g_cache.tree, key, 0, &found, nullptr) != 0 || found == nullptr)
        ZUB_LEAVE(ZUB_CACHE_NOT_FOUND);
    auto *e = static_cast<Entry *>(found);
    const int64_t age = static_cast<int64_t>(plat_time()) - e->stored;
    if (age >= max_age) {
        remove_key(key);
        ZUB_LEAVE(ZUB_CACHE_NOT_FOUND);
    }
    if (value_length != nullptr)
        *value_length = e->length;
    if (buffer == nullptr && buffer_size == 0)
        ZUB_LEAVE(0);
    if (buffer_size < e->length)
        ZUB_LEAVE(ZUB_CACHE_BUFFER_SMALL);
    std::memcpy(buffer, e->value, static_cast<size_t>(e->length));
    ZUB_LEAVE(0);
}

int ZUB_MemCacheSyscallResultsSet(const zub_syscall_parms *p, const zub_syscall_results *r)
{
    ZUB_FRAME("ZUB_MemCacheSyscallResultsSet");
    if (p == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    char key[64];
    if (!results_key(0, p, key, sizeof key))
        ZUB_LEAVE(ZUB_BAD_PARMS);
    ZUB_LEAVE(ZUB_MemCacheSet(key, 0, sizeof *r, r));
}

int ZUB_MemCacheSyscallResultsGet(uint16_t code, int max_age, const zub_syscall_parms *p, zub_syscall_results *r)
{
    ZUB_FRAME("ZUB_MemCacheSyscallResultsGet");
    if (p == nullptr || r == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    char key[64];
    if (!results_key(code, p, key, sizeof key))
        ZUB_LEAVE(ZUB_BAD_PARMS);
    // The stored block carries the pointer of its first owner's external
    // buffer: the reader's own buffer stays.
    unsigned char *ext = r->ext_data_buffer;
    const uint32_t ext_size = r->ext_data_buffer_size;
    int rc = ZUB_MemCacheGet(key, max_age, sizeof *r, r, nullptr);
    r->ext_data_buffer = ext;
    r->ext_data_buffer_size = ext_size;
    ZUB_LEAVE(rc);
}

const char *get_cache_timeoffset_key(const T_ZUB_DEVICE *device, QEM_STRING *str)
{
    zub::Frame f("get_cache_timeoffset_key", __FILE__, __LINE__);
    if (f.disabled() || device == nullptr || str == nullptr || device->zelm_serial_[0] == '\0')
        return f.leave_ptr<const char>(nullptr);
    char serial[sizeof device->zelm_serial_ + 1];
    std::memcpy(serial, device->zelm_serial_, sizeof device->zelm_serial_);
    serial[sizeof device->zelm_serial_] = '\0';
    if (qemSprintf(str, "TIMEOFFSET_%s", serial) != 0)
        return f.leave_ptr<const char>(nullptr);
    return f.leave_ptr(qemStrText(str));
}

} // extern "C"
