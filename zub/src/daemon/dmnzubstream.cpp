// dmnzubstream.cpp - the device-list stream between a client and the base
// daemon (tagged binary, host byte order, 4-byte aligned), and the deep copy
// of a device record with its vendor sub-records.
//
// The stream comes from another process: the reader knows the received
// length and checks every read against it, and every count it allocates by
// against the bytes that remain.
#include <cstring>
#include <string>

#include "dmnzub_client_internal.h"
#include "qem/qem_mem.h"
#include "zub/zub_device.h"
#include "zub_internal.h"

namespace {

constexpr uint32_t kTagDevice = 0x12345678;
constexpr uint32_t kTagInquiry = 0x12345679;
constexpr uint32_t kTagJova = 0x1234567A;
constexpr uint32_t kTagStorwrks = 0x1234567B;
constexpr uint32_t kTagHds = 0x1234567C;
constexpr uint32_t kTagS80 = 0x1234567D;
constexpr uint32_t kTagRad = 0x1234567E;
constexpr uint32_t kTagLabel = 0x1234567F;
constexpr uint32_t kTagLoomvex = 0x12345680;
constexpr uint32_t kTagClientSd = 0x12345681;
constexpr uint32_t kTagShark = 0x12345682;
constexpr uint32_t kTagDovanti = 0x12345683;
constexpr uint32_t kTagNetapp = 0x12345684;
constexpr uint32_t kTagVmap = 0x12345685;
constexpr uint32_t kTagTpStorage = 0x12345688;
constexpr uint32_t kTagPathInfo = 0x12345689;
constexpr uint32_t kTagEnd = 0x123456AF;

constexpr size_t kHead = DMNZUB_DEVICE_HEAD_SIZE;
constexpr size_t kJovaScalar = 72;
constexpr size_t kDovantiScalar = 88;
constexpr size_t kDovantiAddr = 16;
constexpr uint64_t kTraceStream = 0x00c00040u;

static_assert(offsetof(T_ZUB_DEVICE, client_sd) >= kHead, "every pointer of the record lies past the head");
static_assert(offsetof(T_Jovantis_DEVICE, peer_count) == 68 && offsetof(T_Jovantis_DEVICE, peers) == kJovaScalar,
              "midrange record");
static_assert(offsetof(T_IDOVANTI_DEVICE, lun_name_len) == 76 && offsetof(T_IDOVANTI_DEVICE, ip_count) == 80 &&
                  offsetof(T_IDOVANTI_DEVICE, ip_addrs) == kDovantiScalar,
              "file-server record");

// What the reader builds is the daemon client's (class 56); deep copies are the library's.
void *alloc(size_t n, int cls)
{
    if (cls == QEM_MEMCLASS_DMNCLIENT)
        return dmn_memory_calloc(1, n);
    return qemMallocF(n, cls, QEM_MEM_ZERO, __FILE__, __LINE__);
}
void release(void *p) { dmn_memory_free(p); }

size_t round4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// ---- writing ------------------------------------------------------------------------------

// Writes into buf, or only counts while buf is null.
struct Writer {
    unsigned char *buf = nullptr;
    size_t pos = 0;
    void bytes(const void *p, size_t n)
    {
        if (buf != nullptr && n > 0)
            std::memcpy(buf + pos, p, n);
        pos += n;
    }
    void word(uint32_t v) { bytes(&v, 4); }
    void text(const char *s, size_t max)
    {
        const size_t n = s == nullptr ? 0 : strnlen(s, max);
        bytes(s, n);
        const char nul = 0;
        bytes(&nul, 1);
    }
    void align()
    {
        while (pos % 4 != 0) {
            if (buf != nullptr)
                buf[pos] = 0;
            ++pos;
        }
    }
    void sub(uint32_t tag, const void *p, size_t n)
    {
        word(tag);
        bytes(p, n);
        align();
    }
};

void write_jova(Writer &w, uint32_t tag, const T_Jovantis_DEVICE *j)
{
    w.word(tag);
    w.bytes(j, kJovaScalar);
    for (uint32_t i = 0; i < j->peer_count && j->peers != nullptr; ++i) {
        w.align();
        T_JOVA_PEER zero = {};
        w.bytes(j->peers[i] != nullptr ? j->peers[i] : &zero, sizeof(T_JOVA_PEER));
    }
    w.align();
}

void write_device(Writer &w, const T_ZUB_DEVICE *d, bool vendor)
{
    w.word(kTagDevice);
    w.bytes(d, kHead);
    w.text(d->dev_name, sizeof d->dev_name);
    w.text(d->os_partner, sizeof d->os_partner);
    w.text(d->mp_partner, sizeof d->mp_partner);
    w.text(d->vm_partner, sizeof d->vm_partner);
    w.text(d->identifier, 4096);
    w.align();
    if (d->client_sd != 0) {
        const int64_t sd = d->client_sd;
        w.sub(kTagClientSd, &sd, 8);
    }
    if (d->rad_state.rad_flag != 0)
        w.sub(kTagRad, &d->rad_state, sizeof d->rad_state);
    if (d->label_found != 0)
        w.sub(kTagLabel, d->label_area, sizeof d->label_area);
    if (d->inquiry_data != nullptr)
        w.sub(kTagInquiry, d->inquiry_data, ZEL_INQ_PAGE0_WIRE_LEN);
    if (!vendor)
        return;
    if (d->jova != nullptr)
        write_jova(w, kTagJova, d->jova);
    if (d->storwrks != nullptr)
        w.sub(kTagStorwrks, d->storwrks, sizeof *d->storwrks);
    if (d->hds != nullptr)
        w.sub(kTagHds, d->hds, sizeof *d->hds);
    if (d->s80 != nullptr)
        w.sub(kTagS80, d->s80, sizeof *d->s80);
    if (d->loomvex != nullptr)
        write_jova(w, kTagLoomvex, d->loomvex);
    if (d->shark != nullptr)
        w.sub(kTagShark, d->shark, sizeof *d->shark);
    if (d->dovanti != nullptr) {
        const T_IDOVANTI_DEVICE *f = d->dovanti;
        w.word(kTagDovanti);
        w.bytes(f, kDovantiScalar);
        w.align();
        if (f->ip_addrs != nullptr)
            w.bytes(f->ip_addrs, static_cast<size_t>(f->ip_count) * kDovantiAddr);
        w.align();
        if (f->lun_name != nullptr)
            w.bytes(f->lun_name, f->lun_name_len);
        w.align();
    }
    if (d->netapp != nullptr)
        w.sub(kTagNetapp, d->netapp, sizeof *d->netapp);
    if (d->tp_storage != nullptr)
        w.sub(kTagTpStorage, d->tp_storage, sizeof *d->tp_storage);
    if (d->path_info != nullptr && d->path_info_count != 0)
        w.sub(kTagPathInfo, d->path_info, static_cast<size_t>(d->path_info_count) * sizeof(T_ZUB_DEVICE_PATH_INFO));
    if (d->vmap != nullptr && d->vmap_count != 0)
        w.sub(kTagVmap, d->vmap, static_cast<size_t>(d->vmap_count) * sizeof(T_ZUB_VIRTUAL_DEVICE_MAP));
}

void write_stream(Writer &w, int count, bool vendor, T_ZUB_DEVICE *const *devices, uint32_t total)
{
    w.word(static_cast<uint32_t>(count));
    w.word(total);
    for (int i = 0; i < count; ++i)
        write_device(w, devices[i], vendor);
    w.word(kTagEnd);
}

// ---- reading ------------------------------------------------------------------------------

struct Reader {
    const unsigned char *p;
    size_t len;
    size_t pos = 0;
    size_t left() const { return len - pos; }
    bool take(void *to, size_t n)
    {
        if (n > left())
            return false;
        if (n > 0)
            std::memcpy(to, p + pos, n);
        pos += n;
        return true;
    }
    bool word(uint32_t *v) { return take(v, 4); }
    // A NUL-terminated text: its length, or -1 when it does not end in the stream.
    long text_len() const
    {
        const void *nul = std::memchr(p + pos, 0, left());
        return nul == nullptr ? -1 : static_cast<const unsigned char *>(nul) - (p + pos);
    }
    void align() { pos = round4(pos) > len ? len : round4(pos); }
};

struct Failure {
    int rc;
    const char *text;
};

const Failure kOk = {0, nullptr};

Failure fail(const char *text) { return {ZUB_DMN_UNMARSHAL_ARGS, text}; }

void free_jova(T_Jovantis_DEVICE *j)
{
    if (j == nullptr)
        return;
    if (j->peers != nullptr) {
        for (uint32_t i = 0; i < j->peer_count; ++i)
            release(j->peers[i]);
        release(j->peers);
    }
    release(j);
}

void free_dovanti(T_IDOVANTI_DEVICE *f)
{
    if (f == nullptr)
        return;
    release(f->ip_addrs);
    release(f->lun_name);
    release(f);
}

Failure read_jova(Reader &r, T_Jovantis_DEVICE **slot, const char *what)
{
    auto *j = static_cast<T_Jovantis_DEVICE *>(alloc(sizeof(T_Jovantis_DEVICE), QEM_MEMCLASS_DMNCLIENT));
    if (j == nullptr)
        return {ZUB_CALLOC_FAILURE, what};
    if (!r.take(j, kJovaScalar)) {
        release(j);
        return fail(what);
    }
    j->peers = nullptr;
    const uint32_t n = j->peer_count;
    // Each entry takes at least its 17 bytes of what is left.
    if (n > r.left() / sizeof(T_JOVA_PEER)) {
        release(j);
        return fail(what);
    }
    if (n > 0) {
        j->peers = static_cast<T_JOVA_PEER **>(alloc(n * sizeof(T_JOVA_PEER *), QEM_MEMCLASS_DMNCLIENT));
        if (j->peers == nullptr) {
            release(j);
            return {ZUB_CALLOC_FAILURE, what};
        }
        for (uint32_t i = 0; i < n; ++i) {
            r.align();
            auto *e = static_cast<T_JOVA_PEER *>(alloc(sizeof(T_JOVA_PEER), QEM_MEMCLASS_DMNCLIENT));
            if (e == nullptr || !r.take(e, sizeof(T_JOVA_PEER))) {
                const int rc = e == nullptr ? ZUB_CALLOC_FAILURE : ZUB_DMN_UNMARSHAL_ARGS;
                release(e);
                j->peer_count = i;
                free_jova(j);
                return {rc, what};
            }
            j->peers[i] = e;
        }
    }
    // A second record of this kind replaces the first, which is freed.
    free_jova(*slot);
    *slot = j;
    return kOk;
}

Failure read_dovanti(Reader &r, T_IDOVANTI_DEVICE **slot)
{
    const char *what = "Parsing T_IDOVANTI_DEVICE data";
    auto *f = static_cast<T_IDOVANTI_DEVICE *>(alloc(sizeof(T_IDOVANTI_DEVICE), QEM_MEMCLASS_DMNCLIENT));
    if (f == nullptr)
        return {ZUB_CALLOC_FAILURE, what};
    Failure out = kOk;
    if (!r.take(f, kDovantiScalar)) {
        release(f);
        return fail(what);
    }
    f->ip_addrs = nullptr;
    f->lun_name = nullptr;
    r.align();
    const uint64_t addr_bytes = static_cast<uint64_t>(f->ip_count) * kDovantiAddr;
    if (addr_bytes > r.left()) {
        out = fail(what);
    } else if (addr_bytes > 0) {
        f->ip_addrs = static_cast<unsigned char(*)[16]>(alloc(addr_bytes, QEM_MEMCLASS_DMNCLIENT));
        if (f->ip_addrs == nullptr)
            out = {ZUB_CALLOC_FAILURE, what};
        else
            r.take(f->ip_addrs, addr_bytes);
    }
    if (out.rc == 0) {
        r.align();
        if (f->lun_name_len > r.left()) {
            out = fail(what);
        } else {
            f->lun_name = static_cast<char *>(alloc(f->lun_name_len + 1u, QEM_MEMCLASS_DMNCLIENT));
            if (f->lun_name == nullptr)
                out = {ZUB_CALLOC_FAILURE, what};
            else
                r.take(f->lun_name, f->lun_name_len);
        }
    }
    if (out.rc != 0) {
        if (addr_bytes == 0 || f->ip_addrs == nullptr)
            f->ip_count = 0;
        free_dovanti(f);
        return out;
    }
    free_dovanti(*slot);
    *slot = f;
    return kOk;
}

// A plain sub-record of n bytes into a newly allocated block of size bytes.
template <class T>
Failure read_plain(Reader &r, T **slot, size_t n, size_t size, const char *what)
{
    if (*slot != nullptr)
        return fail(what); // a second one for the same device
    if (n == 0)
        return kOk;
    if (n > r.left())
        return fail(what);
    void *b = alloc(size, QEM_MEMCLASS_DMNCLIENT);
    if (b == nullptr)
        return {ZUB_CALLOC_FAILURE, what};
    r.take(b, n);
    *slot = static_cast<T *>(b);
    return kOk;
}

Failure read_device_entry(Reader &r, T_ZUB_DEVICE *d)
{
    if (!r.take(d, kHead))
        return fail("Parsing T_ZUB_DEVICE data");
    char *names[4] = {d->dev_name, d->os_partner, d->mp_partner, d->vm_partner};
    for (char *name : names) {
        const long n = r.text_len();
        if (n < 0)
            return fail("Parsing T_ZUB_DEVICE data");
        const size_t keep = static_cast<size_t>(n) < ZUB_DEV_NAME_LEN - 1 ? static_cast<size_t>(n)
                                                                           : ZUB_DEV_NAME_LEN - 1;
        std::memcpy(name, r.p + r.pos, keep);
        name[keep] = '\0';
        r.pos += static_cast<size_t>(n) + 1;
    }
    const long n = r.text_len();
    if (n < 0)
        return fail("Parsing device identifier data");
    if (n > 0) {
        d->identifier = static_cast<char *>(alloc(static_cast<size_t>(n) + 1, QEM_MEMCLASS_DMNCLIENT));
        if (d->identifier == nullptr)
            return {ZUB_CALLOC_FAILURE, "Parsing device identifier data"};
        std::memcpy(d->identifier, r.p + r.pos, static_cast<size_t>(n));
    }
    r.pos += static_cast<size_t>(n) + 1;
    r.align();
    return kOk;
}

Failure read_sub(Reader &r, uint32_t tag, T_ZUB_DEVICE *d)
{
    switch (tag) {
    case kTagClientSd: {
        int64_t sd = 0;
        if (!r.take(&sd, 8))
            return fail("Parsing client_sd data");
        d->client_sd = static_cast<int32_t>(sd);
        return kOk;
    }
    case kTagRad:
        return r.take(&d->rad_state, sizeof d->rad_state) ? kOk : fail("Parsing RAD state data");
    case kTagLabel:
        return r.take(d->label_area, sizeof d->label_area) ? kOk : fail("Parsing label data");
    case kTagInquiry:
        return read_plain(r, &d->inquiry_data, ZEL_INQ_PAGE0_WIRE_LEN, sizeof(ZEL_INQ_PAGE0),
                          "Parsing ZEL_INQ_PAGE0 data");
    case kTagJova:
        return read_jova(r, &d->jova, "Parsing T_Jovantis_DEVICE data");
    case kTagLoomvex:
        return read_jova(r, &d->loomvex, "Parsing Jovantis_DEVICE for Loomvex data");
    case kTagStorwrks:
        return read_plain(r, &d->storwrks, sizeof(T_STORWRKS_DEVICE), sizeof(T_STORWRKS_DEVICE),
                          "Parsing T_STORWRKS_DEVICE data");
    case kTagHds:
        return read_plain(r, &d->hds, sizeof(T_HDS_DEVICE), sizeof(T_HDS_DEVICE), "Parsing T_HDS_DEVICE data");
    case kTagS80:
        return read_plain(r, &d->s80, sizeof(T_S80_DEVICE), sizeof(T_S80_DEVICE), "Parsing T_S80_DEVICE data");
    case kTagShark:
        return read_plain(r, &d->shark, sizeof(T_IBM_SHARK_DEVICE), sizeof(T_IBM_SHARK_DEVICE),
                          "Parsing T_IBM_SHARK_DEVICE data");
    case kTagDovanti:
        return read_dovanti(r, &d->dovanti);
    case kTagNetapp:
        return read_plain(r, &d->netapp, sizeof(T_NETAPP_DEVICE), sizeof(T_NETAPP_DEVICE),
                          "Parsing T_NETAPP_DEVICE data");
    case kTagTpStorage:
        return read_plain(r, &d->tp_storage, sizeof(T_ZUB_TP_STORAGE_DEVICE), sizeof(T_ZUB_TP_STORAGE_DEVICE),
                          "Parsing T_ZUB_TP_STORAGE_DEVICE data");
    case kTagPathInfo: {
        const uint64_t n = static_cast<uint64_t>(d->path_info_count) * sizeof(T_ZUB_DEVICE_PATH_INFO);
        if (n > r.left())
            return fail("Parsing T_ZUB_DEVICE_PATH_INFO data");
        return read_plain(r, &d->path_info, n, n, "Parsing T_ZUB_DEVICE_PATH_INFO data");
    }
    case kTagVmap: {
        const uint64_t n = static_cast<uint64_t>(d->vmap_count) * sizeof(T_ZUB_VIRTUAL_DEVICE_MAP);
        if (n > r.left())
            return fail("Parsing T_ZUB_VIRTUAL_DEVICE_MAP data");
        return read_plain(r, &d->vmap, n, n, "Parsing T_ZUB_VIRTUAL_DEVICE_MAP data");
    }
    default:
        return fail("Unrecognized TAG");
    }
}

Failure read_stream(Reader &r, int expected, T_ZUB_DEVICE **out)
{
    uint32_t count = 0, length = 0;
    if (!r.word(&count) || static_cast<int32_t>(count) != expected)
        return fail("Incorrect device count at start of data");
    if (!r.word(&length))
        return fail("Parsing T_ZUB_DEVICE data");
    int have = 0;
    T_ZUB_DEVICE *cur = nullptr;
    for (;;) {
        uint32_t tag = 0;
        if (!r.word(&tag))
            return fail("Parsing T_ZUB_DEVICE data"); // the end tag is missing
        if (tag == kTagEnd)
            return kOk;
        if (tag == kTagDevice) {
            if (have >= expected)
                return fail("More T_ZUB_DEVICE(s) than expected");
            cur = static_cast<T_ZUB_DEVICE *>(alloc(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_DMNCLIENT));
            if (cur == nullptr)
                return {ZUB_CALLOC_FAILURE, nullptr};
            out[have++] = cur;
            Failure f = read_device_entry(r, cur);
            if (f.rc != 0)
                return f;
            continue;
        }
        if (cur == nullptr)
            return fail("First tag should be for a T_ZUB_DEVICE");
        Failure f = read_sub(r, tag, cur);
        if (f.rc != 0)
            return f;
        r.align();
    }
}

} // namespace

int dmnzub_unmarshall_zub_devices_n(int trace, int expected, T_ZUB_DEVICE **devices, const void *data, size_t len,
                                    const char **why)
{
    if (why != nullptr)
        *why = nullptr;
    Failure f = kOk;
    if (data == nullptr)
        f = fail("Input data is NULL");
    else if (expected < 0 || devices == nullptr)
        f = fail("Incorrect device count at start of data");
    else {
        for (int i = 0; i < expected; ++i)
            devices[i] = nullptr;
        Reader r{static_cast<const unsigned char *>(data), len};
        f = read_stream(r, expected, devices);
    }
    if (f.rc != 0 && f.rc != ZUB_CALLOC_FAILURE && trace)
        zub::tracef(kTraceStream, __FILE__, __LINE__, "Error unmarshalling T_ZUB_DEVICE(s) data: %s", f.text);
    if (why != nullptr)
        *why = f.text;
    return f.rc;
}

extern "C" {

int DMNZUB_marshall_zub_devices(int count, int vendor, T_ZUB_DEVICE **devices, void **out, int *out_len)
{
    if (out == nullptr || out_len == nullptr || count < 0 || (count > 0 && devices == nullptr))
        return ZUB_NULL_PARMS;
    *out = nullptr;
    *out_len = 0;
    for (int i = 0; i < count; ++i)
        if (devices[i] == nullptr)
            return ZUB_NULL_PARMS;
    Writer measure;
    write_stream(measure, count, vendor != 0, devices, 0);
    if (measure.pos > static_cast<size_t>(INT32_MAX))
        return ZUB_CALLOC_FAILURE;
    auto *buf = static_cast<unsigned char *>(dmn_runtime_alloc(measure.pos, QEM_MEMCLASS_DMNCLIENT, 0));
    if (buf == nullptr)
        return ZUB_CALLOC_FAILURE;
    Writer w;
    w.buf = buf;
    write_stream(w, count, vendor != 0, devices, static_cast<uint32_t>(measure.pos));
    *out = buf;
    *out_len = static_cast<int>(w.pos);
    return 0;
}

int DMNZUB_unmarshall_zub_devices(int trace, int expected, T_ZUB_DEVICE **devices, const void *data, int len)
{
    if (len < 0)
        return ZUB_DMN_UNMARSHAL_ARGS;
    return dmnzub_unmarshall_zub_devices_n(trace, expected, devices, data, static_cast<size_t>(len), nullptr);
}

void free_zubdevcpy(T_ZUB_DEVICE *d)
{
    if (d == nullptr)
        return;
    release(d->inquiry_data);
    d->inquiry_data = nullptr;
    free_jova(d->jova);
    d->jova = nullptr;
    free_jova(d->loomvex);
    d->loomvex = nullptr;
    release(d->storwrks);
    d->storwrks = nullptr;
    release(d->hds);
    d->hds = nullptr;
    release(d->s80);
    d->s80 = nullptr;
    release(d->shark);
    d->shark = nullptr;
    release(d->identifier);
    d->identifier = nullptr;
    free_dovanti(d->dovanti);
    d->dovanti = nullptr;
    void **more[] = {reinterpret_cast<void **>(&d->netapp), reinterpret_cast<void **>(&d->compaq),
                     reinterpret_cast<void **>(&d->tp_storage), reinterpret_cast<void **>(&d->aix_vdisk),
                     reinterpret_cast<void **>(&d->vmap), reinterpret_cast<void **>(&d->path_info)};
    for (void **p : more) {
        release(*p);
        *p = nullptr;
    }
}

int DMNZUB_zubdevcpy(T_ZUB_DEVICE *to, const T_ZUB_DEVICE *from)
{
    if (to == nullptr || from == nullptr)
        return 0;
    std::memcpy(to, from, sizeof *to);
    // Nothing the source owns is shared with the copy.
    to->inquiry_data = nullptr;
    to->jova = to->loomvex = nullptr;
    to->storwrks = nullptr;
    to->hds = nullptr;
    to->s80 = nullptr;
    to->shark = nullptr;
    to->dovanti = nullptr;
    to->identifier = nullptr;
    to->netapp = nullptr;
    to->compaq = nullptr;
    to->tp_storage = nullptr;
    to->aix_vdisk = nullptr;
    to->vmap = nullptr;
    to->vmap_count = 0;
    to->path_info = nullptr;
    to->path_info_count = 0;
    to->cmd_pair_lock = nullptr;
    to->emulation_link = nullptr;
    to->deferred_opts = nullptr;
    auto dup = [](const void *p, size_t n) -> void * {
        void *b = alloc(n, QEM_MEMCLASS_LIBRARY);
        if (b != nullptr)
            std::memcpy(b, p, n);
        return b;
    };
    bool ok = true;
    if (from->inquiry_status == 1 && from->inquiry_data != nullptr)
        ok = (to->inquiry_data = static_cast<ZEL_INQ_PAGE0 *>(dup(from->inquiry_data, sizeof(ZEL_INQ_PAGE0)))) !=
             nullptr;
    for (int k = 0; k < 2 && ok; ++k) {
        const T_Jovantis_DEVICE *src = k == 0 ? from->jova : from->loomvex;
        T_Jovantis_DEVICE **dst = k == 0 ? &to->jova : &to->loomvex;
        if (src == nullptr)
            continue;
        auto *j = static_cast<T_Jovantis_DEVICE *>(dup(src, sizeof *src));
        ok = j != nullptr;
        if (!ok)
            break;
        j->peers = nullptr;
        const uint32_t n = src->peers != nullptr ? src->peer_count : 0;
        j->peer_count = 0;
        *dst = j;
        if (n > 0) {
            j->peers = static_cast<T_JOVA_PEER **>(alloc(n * sizeof(T_JOVA_PEER *), QEM_MEMCLASS_LIBRARY));
            ok = j->peers != nullptr;
            for (uint32_t i = 0; ok && i < n; ++i) {
                j->peers[i] = src->peers[i] != nullptr
                                  ? static_cast<T_JOVA_PEER *>(dup(src->peers[i], sizeof(T_JOVA_PEER)))
                                  : static_cast<T_JOVA_PEER *>(alloc(sizeof(T_JOVA_PEER), QEM_MEMCLASS_LIBRARY));
                ok = j->peers[i] != nullptr;
                j->peer_count = ok ? i + 1 : i;
            }
        }
    }
    if (ok && from->storwrks != nullptr)
        ok = (to->storwrks = static_cast<T_STORWRKS_DEVICE *>(dup(from->storwrks, sizeof *from->storwrks))) != nullptr;
    if (ok && from->hds != nullptr)
        ok = (to->hds = static_cast<T_HDS_DEVICE *>(dup(from->hds, sizeof *from->hds))) != nullptr;
    if (ok && from->s80 != nullptr)
        ok = (to->s80 = static_cast<T_S80_DEVICE *>(dup(from->s80, sizeof *from->s80))) != nullptr;
    if (ok && from->shark != nullptr)
        ok = (to->shark = static_cast<T_IBM_SHARK_DEVICE *>(dup(from->shark, sizeof *from->shark))) != nullptr;
    if (ok && from->identifier != nullptr)
        ok = (to->identifier = static_cast<char *>(dup(from->identifier, std::strlen(from->identifier) + 1))) !=
             nullptr;
    if (ok && from->dovanti != nullptr) {
        auto *f = static_cast<T_IDOVANTI_DEVICE *>(dup(from->dovanti, sizeof(T_IDOVANTI_DEVICE)));
        ok = f != nullptr;
        if (ok) {
            f->ip_addrs = nullptr;
            f->lun_name = nullptr;
            to->dovanti = f;
            if (from->dovanti->ip_addrs != nullptr && f->ip_count > 0)
                ok = (f->ip_addrs = static_cast<unsigned char(*)[16]>(
                          dup(from->dovanti->ip_addrs, static_cast<size_t>(f->ip_count) * kDovantiAddr))) != nullptr;
            else
                f->ip_count = 0;
            if (ok && from->dovanti->lun_name != nullptr) {
                f->lun_name = static_cast<char *>(alloc(f->lun_name_len + 1u, QEM_MEMCLASS_LIBRARY));
                ok = f->lun_name != nullptr;
                if (ok)
                    std::memcpy(f->lun_name, from->dovanti->lun_name, f->lun_name_len);
            }
        }
    }
    // The records the other vendors' decoders leave are duplicated too: the
    // copy must not share them with its source, and the reports need them.
    if (ok && from->netapp != nullptr)
        ok = (to->netapp = static_cast<T_NETAPP_DEVICE *>(dup(from->netapp, sizeof *from->netapp))) != nullptr;
    if (ok && from->compaq != nullptr)
        ok = (to->compaq = static_cast<T_COMPAQ_HSV_DEVICE *>(dup(from->compaq, sizeof *from->compaq))) != nullptr;
    if (ok && from->tp_storage != nullptr)
        ok = (to->tp_storage = static_cast<T_ZUB_TP_STORAGE_DEVICE *>(dup(from->tp_storage, sizeof *from->tp_storage))) !=
             nullptr;
    if (ok && from->aix_vdisk != nullptr)
        ok = (to->aix_vdisk = static_cast<T_ZUB_AIX_VDISK_DEVICE *>(dup(from->aix_vdisk, sizeof *from->aix_vdisk))) !=
             nullptr;
    if (ok && from->vmap != nullptr && from->vmap_count != 0) {
        to->vmap = static_cast<T_ZUB_VIRTUAL_DEVICE_MAP *>(
            dup(from->vmap, static_cast<size_t>(from->vmap_count) * sizeof(T_ZUB_VIRTUAL_DEVICE_MAP)));
        ok = to->vmap != nullptr;
        to->vmap_count = ok ? from->vmap_count : 0;
    }
    if (ok && from->path_info != nullptr && from->path_info_count != 0) {
        to->path_info = static_cast<T_ZUB_DEVICE_PATH_INFO *>(
            dup(from->path_info, static_cast<size_t>(from->path_info_count) * sizeof(T_ZUB_DEVICE_PATH_INFO)));
        ok = to->path_info != nullptr;
        to->path_info_count = ok ? from->path_info_count : 0;
    }
    if (!ok) {
        free_zubdevcpy(to);
        return ZUB_CALLOC_FAILURE;
    }
    return 0;
}

} // extern "C"
