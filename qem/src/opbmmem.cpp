// opbmmem: the tracked allocator, the internal and wrapper families, memory stacks and mappings.
//
// Every tracked block carries a 32-byte header in front of the caller's bytes.  The set of live blocks
// is kept apart, so that a pointer the allocator never handed out is recognised without reading the
// memory in front of it.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "plat/plat_fs.h"
#include "qem_int.h"

namespace
{

enum Family : uint8_t { kTracked = 1, kInternal = 2, kWrapper = 3 };

struct BlockHdr {
    uint32_t eye;     // QEM_EYE_MEMBLK
    uint16_t cls;     // memory class
    uint8_t family;   // Family
    uint8_t guarded;  // guard bytes follow the caller's bytes
    uint64_t size;    // caller's size
    const char *file; // allocation site
    int32_t line;
    uint32_t spare;
};
static_assert(sizeof(BlockHdr) == 32, "block header is 32 bytes");

constexpr size_t kGuard = 16;
constexpr unsigned char kGuardByte = 0xFD;
constexpr unsigned char kAllocFill = 0xCD;
constexpr unsigned char kFreeFill = 0xDD;

// The live set and the class counters, in shards by block address, so that
// threads allocating at once seldom meet on one lock. A shard covers a 64 MiB
// window: the C library gives each thread its own heap of that size and
// alignment, so a thread's blocks keep to its own shard, whose lock and table
// then stay in that thread's cache instead of moving between CPUs on every
// allocation. (The main thread's heap and large mapped blocks spread over a
// few shards.)
constexpr unsigned kShards = 64;
constexpr unsigned kShardWindowBits = 26;
// A shard's live blocks: an open-addressed table of block addresses with
// linear probing, so that recording a block allocates nothing beyond the
// table's occasional growth (a node per block would cost every tracked
// allocation a second one). Zero-filled it is empty; it is never freed:
// blocks may be freed during exit.
class LiveSet {
public:
    // False when the table cannot grow.
    bool insert(void *p)
    {
        if ((used_ + 1) * 2 > cap_ && !grow())
            return false;
        size_t i = slot(p);
        size_t tomb = cap_;
        for (;; i = (i + 1) & (cap_ - 1)) {
            if (t_[i] == p)
                return true;
            if (t_[i] == nullptr)
                break;
            if (t_[i] == kTomb && tomb == cap_)
                tomb = i;
        }
        if (tomb != cap_) {
            t_[tomb] = p; // a tombstone reused: used_ already counts it
        } else {
            t_[i] = p;
            ++used_;
        }
        ++live_;
        return true;
    }

    // True when p was in the set.
    bool erase(void *p)
    {
        size_t i = find(p);
        if (i == cap_)
            return false;
        t_[i] = kTomb;
        --live_;
        return true;
    }

    bool contains(void *p) const { return find(p) != cap_; }

    template <class F> void each(F f) const
    {
        for (size_t i = 0; i < cap_; ++i)
            if (t_[i] != nullptr && t_[i] != kTomb)
                f(t_[i]);
    }

private:
    static inline void *const kTomb = reinterpret_cast<void *>(uintptr_t{1});

    size_t slot(const void *p) const
    {
        const uint64_t h = (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) >> 4) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & (cap_ - 1);
    }

    size_t find(const void *p) const
    {
        if (cap_ == 0 || p == nullptr || p == kTomb)
            return cap_;
        for (size_t i = slot(p);; i = (i + 1) & (cap_ - 1)) {
            if (t_[i] == p)
                return i;
            if (t_[i] == nullptr)
                return cap_;
        }
    }

    // A table twice the live blocks' need, tombstones dropped.
    bool grow()
    {
        size_t cap = cap_ == 0 ? 1024 : cap_;
        while ((live_ + 1) * 4 > cap)
            cap *= 2;
        void **t = static_cast<void **>(calloc(cap, sizeof(void *)));
        if (t == nullptr)
            return false;
        void **old = t_;
        const size_t old_cap = cap_;
        t_ = t;
        cap_ = cap;
        used_ = live_;
        for (size_t i = 0; i < old_cap; ++i)
            if (old[i] != nullptr && old[i] != kTomb) {
                size_t j = slot(old[i]);
                while (t_[j] != nullptr)
                    j = (j + 1) & (cap_ - 1);
                t_[j] = old[i];
            }
        free(old);
        return true;
    }

    void **t_;
    size_t cap_;  // a power of two, or 0
    size_t used_; // slots not empty: live blocks and tombstones
    size_t live_;
};

struct alignas(64) Shard {
    pthread_mutex_t mtx;
    LiveSet live;
    size_t blocks[QEM_MEMCLASS_MAX + 1];
    size_t bytes[QEM_MEMCLASS_MAX + 1];
};
Shard g_shards[kShards]; // zero-filled: a zero pthread mutex is an unlocked default mutex

Shard &shardOf(const void *p)
{
    uint64_t a = reinterpret_cast<uintptr_t>(p) >> kShardWindowBits;
    return g_shards[(a * 0x9E3779B97F4A7C15ull) >> 58];
}
static_assert(kShards == 64, "shardOf takes the top 6 bits of the hash");
std::atomic<int> g_debug{-1}; // -1 not yet read

const char *kDebugMemFile = "/var/zelapi/config/qemdebugmem";

bool debugOn()
{
    int d = g_debug.load(std::memory_order_relaxed);
    if (d < 0) {
        const char *v = getenv("QEM_DEBUG_MEM");
        d = (v && *v && strcmp(v, "0") != 0) || plat_access(kDebugMemFile, F_OK) == 0 ? 1 : 0;
        int expected = -1;
        if (!g_debug.compare_exchange_strong(expected, d))
            d = expected;
    }
    return d == 1;
}

unsigned classIndex(int cls)
{
    return (unsigned)cls <= QEM_MEMCLASS_MAX ? (unsigned)cls : 0u;
}

BlockHdr *hdrOf(void *p)
{
    return reinterpret_cast<BlockHdr *>(static_cast<unsigned char *>(p) - sizeof(BlockHdr));
}

void *noMemory(const char *file, int line, const char *func)
{
    iqemFail(QEM_MOD_MEM, file, line, func, QEM_RC_MAIN_NOMEM, "Unable to allocate memory");
    return nullptr;
}

const char *familyName(uint8_t f)
{
    return f == kTracked ? "qemMallocF" : f == kInternal ? "qemMalloc_int" : "qemMallocWrapper";
}

/* Test seam (iqemMemFailNth): allocations left until the one that fails; 0 disarmed. */
std::atomic<long> g_failCountdown{0};

void *headerAlloc(size_t size, int cls, bool zero, uint8_t family, bool guarded, const char *file, int line,
                  const char *func)
{
    if (g_failCountdown.load(std::memory_order_relaxed) > 0 && g_failCountdown.fetch_sub(1) == 1)
        return noMemory(file, line, func);
    if (size == 0 || size > QEM_MEM_MAX_SIZE)
        return noMemory(file, line, func);
    size_t total = sizeof(BlockHdr) + size + (guarded ? kGuard : 0);
    auto *h = static_cast<BlockHdr *>(malloc(total));
    if (h == nullptr)
        return noMemory(file, line, func);
    h->eye = QEM_EYE_MEMBLK;
    h->cls = (uint16_t)classIndex(cls);
    h->family = family;
    h->guarded = guarded ? 1 : 0;
    h->size = size;
    h->file = file;
    h->line = line;
    h->spare = 0;
    unsigned char *user = reinterpret_cast<unsigned char *>(h + 1);
    if (zero)
        memset(user, 0, size);
    else if (guarded)
        memset(user, kAllocFill, size);
    if (guarded)
        memset(user + size, kGuardByte, kGuard);
    Shard &sh = shardOf(user);
    pthread_mutex_lock(&sh.mtx);
    const bool ok = sh.live.insert(user);
    if (ok) {
        sh.blocks[h->cls] += 1;
        sh.bytes[h->cls] += size;
    }
    pthread_mutex_unlock(&sh.mtx);
    if (!ok) {
        free(h);
        return noMemory(file, line, func);
    }
    return user;
}

// Removes p from the live set.  Answers its header, or null when p is not a live block.
BlockHdr *unlink(void *p)
{
    Shard &sh = shardOf(p);
    pthread_mutex_lock(&sh.mtx);
    BlockHdr *h = nullptr;
    if (sh.live.erase(p)) {
        h = hdrOf(p);
        sh.blocks[h->cls] -= 1;
        sh.bytes[h->cls] -= h->size;
    }
    pthread_mutex_unlock(&sh.mtx);
    return h;
}

bool isLive(void *p)
{
    Shard &sh = shardOf(p);
    pthread_mutex_lock(&sh.mtx);
    bool live = sh.live.contains(p);
    pthread_mutex_unlock(&sh.mtx);
    return live;
}

void release(BlockHdr *h, const char *file, int line, const char *func)
{
    unsigned char *user = reinterpret_cast<unsigned char *>(h + 1);
    if (h->guarded) {
        for (size_t i = 0; i < kGuard; ++i)
            if (user[h->size + i] != kGuardByte)
                iqemFatal(
                    file, line, func,
                    "guard bytes of the block %p (%llu bytes, class %u, allocated at %s:%d) are damaged",
                    (void *)user, (unsigned long long)h->size, (unsigned)h->cls, h->file ? h->file : "?",
                    (int)h->line);
        memset(user, kFreeFill, h->size);
    }
    h->eye = 0;
    free(h);
}

// Frees a header block of the expected family; a foreign pointer or another family is fatal.
void headerFree(void *p, uint8_t family, const char *file, int line, const char *func)
{
    BlockHdr *h = unlink(p);
    if (h == nullptr)
        iqemFatal(file, line, func, "%p is not a block of the runtime's allocator", p);
    if (h->family != family)
        iqemFatal(file, line, func, "%p was allocated by %s at %s:%d, not by %s", p, familyName(h->family),
                  h->file ? h->file : "?", (int)h->line, familyName(family));
    release(h, file, line, func);
}

// The internal and wrapper families: native allocation unless debug memory is on.
// Only sizes above 256 MB are refused here; an empty request gets a block of one byte, as native calloc
// would.
void *familyAlloc(size_t size, int cls, bool zero, uint8_t family, const char *file, int line,
                  const char *func)
{
    if (size > QEM_MEM_MAX_SIZE)
        return noMemory(file, line, func);
    if (size == 0)
        size = 1;
    if (debugOn())
        return headerAlloc(size, cls, zero, family, true, file, line, func);
    void *p = zero ? calloc(1, size) : malloc(size);
    if (p == nullptr)
        return noMemory(file, line, func);
    return p;
}

void familyFree(void *p, uint8_t family, const char *file, int line, const char *func)
{
    if (p == nullptr)
        return;
    // A block made while debug memory was on is in the live set, whatever the setting is now.
    if (isLive(p)) {
        headerFree(p, family, file, line, func);
        return;
    }
    free(p);
}

// ---- memory stack --------------------------------------------------------------------------------
struct Segment {
    Segment *next;
    size_t size; // usable bytes
    size_t used;
    size_t pad_;
    // data follows, 16-aligned (32-byte segment header)
    unsigned char *data() { return reinterpret_cast<unsigned char *>(this + 1); }
};
static_assert(sizeof(Segment) == 32, "segment header keeps 16-byte alignment");

} // namespace

struct QEM_MEM_STACK {
    uint32_t eye;
    int cls;
    size_t segSize;
    Segment *head;
    const char *file;
    int line;
};

extern "C" {

const char *qemMemErrorToStr(int n)
{
    (void)n;
    return nullptr;
}

void *qemMallocF(size_t size, int memClass, int flags, const char *file, int line)
{
    return headerAlloc(size, memClass, (flags & QEM_MEM_ZERO) != 0, kTracked, debugOn(), file, line,
                       "qemMallocF");
}

int qemFreeF(void *block, const char *file, int line)
{
    if (block == nullptr)
        return 0;
    headerFree(block, kTracked, file, line, "qemFreeF");
    return 0;
}

void *qemReallocF(void *block, size_t newSize, int memClass, const char *file, int line)
{
    if (block == nullptr) {
        if (newSize == 0)
            return nullptr;
        return headerAlloc(newSize, memClass, true, kTracked, debugOn(), file, line, "qemReallocF");
    }
    if (!isLive(block))
        iqemFatal(file, line, "qemReallocF", "%p is not a block of the runtime's allocator", block);
    if (newSize == 0) {
        headerFree(block, kTracked, file, line, "qemReallocF");
        return nullptr;
    }
    void *nb = headerAlloc(newSize, memClass, true, kTracked, debugOn(), file, line, "qemReallocF");
    if (nb == nullptr)
        return nullptr; // the old block stays valid
    size_t oldSize = hdrOf(block)->size;
    memcpy(nb, block, oldSize < newSize ? oldSize : newSize);
    headerFree(block, kTracked, file, line, "qemReallocF");
    return nb;
}

void *qemMalloc_int(size_t size, int memClass, const char *file, int line)
{
    return familyAlloc(size, memClass, false, kInternal, file, line, "qemMalloc_int");
}

void *qemCalloc_int(size_t count, size_t size, int memClass, const char *file, int line)
{
    size_t total;
    if (__builtin_mul_overflow(count, size, &total))
        return noMemory(file, line, "qemCalloc_int");
    return familyAlloc(total, memClass, true, kInternal, file, line, "qemCalloc_int");
}

void qemFree_int(void *block, const char *file, int line)
{
    familyFree(block, kInternal, file, line, "qemFree_int");
}

void *qemMallocWrapper(size_t size, int memClass, const char *file, int line)
{
    return familyAlloc(size, memClass, false, kWrapper, file, line, "qemMallocWrapper");
}

void *qemCallocWrapper(size_t count, size_t size, int memClass, const char *file, int line)
{
    size_t total;
    if (__builtin_mul_overflow(count, size, &total))
        return noMemory(file, line, "qemCallocWrapper");
    return familyAlloc(total, memClass, true, kWrapper, file, line, "qemCallocWrapper");
}

void qemFreeWrapper(void *block, const char *file, int line)
{
    familyFree(block, kWrapper, file, line, "qemFreeWrapper");
}

void qemAddSizesSafely(size_t a, size_t b, size_t c, size_t *sum, const char *caller)
{
    size_t ab, abc;
    if (__builtin_add_overflow(a, b, &ab) || __builtin_add_overflow(ab, c, &abc))
        iqemFatal(nullptr, 0, caller ? caller : "qemAddSizesSafely", "size overflow adding %zu + %zu + %zu",
                  a, b, c);
    if (sum)
        *sum = abc;
}

void qemMemClear(void *buffer, size_t len)
{
    if (buffer == nullptr || len == 0)
        return;
    explicit_bzero(buffer, len);
}

// ---- internals -----------------------------------------------------------------------------------
void iqemMemSetDebug(int on)
{
    g_debug.store(on ? 1 : 0);
}
int iqemMemGetDebug(void)
{
    return debugOn() ? 1 : 0;
}

int iqemMemIsTracked(const void *p)
{
    void *q = const_cast<void *>(p);
    Shard &sh = shardOf(q);
    pthread_mutex_lock(&sh.mtx);
    bool tracked = sh.live.contains(q) && hdrOf(q)->family == kTracked;
    pthread_mutex_unlock(&sh.mtx);
    return tracked ? 1 : 0;
}

void iqemMemUsage(int memClass, size_t *blocks, size_t *bytes)
{
    size_t nb = 0, ny = 0;
    for (Shard &sh : g_shards) {
        pthread_mutex_lock(&sh.mtx);
        if (memClass < 0) {
            for (unsigned i = 0; i <= QEM_MEMCLASS_MAX; ++i) {
                nb += sh.blocks[i];
                ny += sh.bytes[i];
            }
        } else {
            nb += sh.blocks[classIndex(memClass)];
            ny += sh.bytes[classIndex(memClass)];
        }
        pthread_mutex_unlock(&sh.mtx);
    }
    if (blocks)
        *blocks = nb;
    if (bytes)
        *bytes = ny;
}

size_t iqemMemTraceLeaks(void)
{
    size_t n = 0;
    for (Shard &sh : g_shards) {
        std::vector<std::string> lines;
        pthread_mutex_lock(&sh.mtx);
        sh.live.each([&lines](void *p) {
            BlockHdr *h = hdrOf(p);
            std::string t;
            qem::format(t, "not freed: %p, %llu bytes, class %u, allocated at %s:%d", p,
                        (unsigned long long)h->size, (unsigned)h->cls, h->file ? h->file : "?",
                        (int)h->line);
            lines.push_back(std::move(t));
        });
        pthread_mutex_unlock(&sh.mtx);
        n += lines.size();
        for (const std::string &t : lines)
            iqemTraceWrite(QEM_TRC_WARN, nullptr, 0, "qemMemLeaks", t.c_str());
    }
    return n;
}

void iqemMemPostFork(void)
{
    for (Shard &sh : g_shards) {
        pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
        sh.mtx = fresh;
    }
    g_debug.store(0);
}

// ---- memory stack --------------------------------------------------------------------------------
int qemMemStackCreateF(size_t segSize, int memClass, int flags, QEM_MEM_STACK **stack, const char *file,
                       int line)
{
    (void)flags;
    if (stack == nullptr)
        return iqemFail(QEM_MOD_MAIN, file, line, "qemMemStackCreateF", QEM_RC_MAIN_INVALID_ARG,
                        "null stack slot");
    *stack = nullptr;
    auto *s =
        static_cast<QEM_MEM_STACK *>(qemMallocF(sizeof(QEM_MEM_STACK), memClass, QEM_MEM_ZERO, file, line));
    if (s == nullptr)
        return QEM_RC_MAIN_NOMEM;
    s->eye = QEM_EYE_MEMSTACK;
    s->cls = memClass;
    s->segSize = segSize < QEM_MEM_STACK_MIN_SEGMENT ? QEM_MEM_STACK_MIN_SEGMENT : segSize;
    s->head = nullptr;
    s->file = file;
    s->line = line;
    *stack = s;
    return 0;
}

void *qemMemStackAlloc(QEM_MEM_STACK *stack, size_t size, int flags)
{
    if (stack == nullptr || stack->eye != QEM_EYE_MEMSTACK || size == 0 || size > QEM_MEM_MAX_SIZE) {
        iqemThrdSetErrMsg(size == 0 || size > QEM_MEM_MAX_SIZE ? QEM_RC_MAIN_NOMEM : QEM_RC_MAIN_INVALID_ARG,
                          "qemMemStackAlloc");
        return nullptr;
    }
    size_t need = (size + 15u) & ~static_cast<size_t>(15u);
    Segment *seg = stack->head;
    if (seg == nullptr || seg->size - seg->used < need) {
        size_t usable = need > stack->segSize ? need : stack->segSize;
        auto *ns = static_cast<Segment *>(
            qemMallocF(sizeof(Segment) + usable, stack->cls, 0, stack->file, stack->line));
        if (ns == nullptr)
            return nullptr;
        ns->size = usable;
        ns->used = 0;
        ns->pad_ = 0;
        if (need > stack->segSize && stack->head != nullptr) {
            // An oversize block gets a segment of its own; the current one keeps serving small blocks.
            ns->next = stack->head->next;
            stack->head->next = ns;
        } else {
            ns->next = stack->head;
            stack->head = ns;
        }
        seg = ns;
    }
    unsigned char *p = seg->data() + seg->used;
    seg->used += need;
    if (flags & QEM_MEM_ZERO)
        memset(p, 0, size);
    return p;
}

int qemMemStackFree(QEM_MEM_STACK *stack)
{
    if (stack == nullptr || stack->eye != QEM_EYE_MEMSTACK)
        return iqemThrdSetErrMsg(QEM_RC_MAIN_INVALID_ARG, "qemMemStackFree: invalid stack");
    Segment *s = stack->head;
    while (s != nullptr) {
        Segment *n = s->next;
        qemFreeF(s, __FILE__, __LINE__);
        s = n;
    }
    stack->head = nullptr;
    return 0;
}

int qemMemStackDestroy(QEM_MEM_STACK **stack)
{
    if (stack == nullptr || *stack == nullptr)
        return 0;
    int rc = qemMemStackFree(*stack);
    if (rc != 0)
        return rc;
    (*stack)->eye = 0;
    qemFreeF(*stack, __FILE__, __LINE__);
    *stack = nullptr;
    return 0;
}

// ---- mappings -------------------------------------------------------------------------------------
int qemMemMap(const char *path, off_t offset, size_t length, int flags, QEM_MEM_MAP **map)
{
    if (map == nullptr || length == 0 || offset < 0)
        return iqemThrdSetErrMsg(QEM_RC_MAIN_INVALID_ARG, "qemMemMap: argument");
    *map = nullptr;
    bool rw = (flags & QEM_MEMMAP_RW) != 0;
    int prot = PROT_READ | (rw ? PROT_WRITE : 0);
    int fd = -1;
    void *addr;
    if (path == nullptr) {
        addr = mmap(nullptr, length, prot, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    } else {
        int oflags = (rw ? O_RDWR : O_RDONLY) | O_CLOEXEC;
        mode_t mode = 0666;
        if (flags & (QEM_MEMMAP_CREATE1 | QEM_MEMMAP_CREATE2 | QEM_MEMMAP_CREATE4)) {
            oflags = O_RDWR | O_CREAT | O_CLOEXEC;
            mode = (flags & QEM_MEMMAP_CREATE4) ? 0600 : (flags & QEM_MEMMAP_CREATE2) ? 0644 : 0666;
        }
        fd = open(path, oflags, mode);
        if (fd < 0)
            return iqemThrdSetErrMsg(errno, path);
        struct stat st;
        if (fstat(fd, &st) != 0) {
            int e = errno;
            close(fd);
            return iqemThrdSetErrMsg(e, path);
        }
        off_t end = offset + (off_t)length;
        if (st.st_size < end && (oflags & (O_RDWR)) && ftruncate(fd, end) != 0) {
            int e = errno;
            close(fd);
            return iqemThrdSetErrMsg(e, path);
        }
        addr = mmap(nullptr, length, prot, MAP_SHARED, fd, offset);
    }
    if (addr == MAP_FAILED) {
        int e = errno;
        if (fd >= 0)
            close(fd);
        return iqemThrdSetErrMsg(e == ENODEV ? QEM_RC_MAIN_NOT_PLATFORM : e, "mmap");
    }
    auto *m = static_cast<QEM_MEM_MAP *>(
        qemMallocF(sizeof(QEM_MEM_MAP), QEM_MEMCLASS_RUNTIME, QEM_MEM_ZERO, __FILE__, __LINE__));
    if (m == nullptr) {
        munmap(addr, length);
        if (fd >= 0)
            close(fd);
        return QEM_RC_MAIN_NOMEM;
    }
    m->addr = addr;
    m->length = length;
    m->eye = QEM_EYE_MEMMAP;
    m->fd = fd;
    *map = m;
    return 0;
}

int qemMemUnmap(QEM_MEM_MAP *map)
{
    if (map == nullptr || map->eye != QEM_EYE_MEMMAP)
        return iqemThrdSetErrMsg(QEM_RC_MAIN_INVALID_ARG, "qemMemUnmap: invalid mapping");
    munmap(map->addr, map->length);
    if (map->fd >= 0)
        close(map->fd);
    map->eye = 0;
    qemFreeF(map, __FILE__, __LINE__);
    return 0;
}

} // extern "C"

void iqemMemFailNth(long n) { g_failCountdown.store(n > 0 ? n : 0); }
