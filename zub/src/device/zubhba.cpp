// zubhba.cpp - the HBA list: the HBA API scan of the bound libraries with
// each FC port's target mappings, the operating-system scan of the SCSI
// controllers, the external HBA file, the release, and the target-mapping
// look-up over the list.
//
// Whatever a vendor library answers, the list stays consistent: counts are
// capped by what was really read (an adapter count larger than the names
// the library hands out, a port count larger than the ports it describes,
// a mapping count larger than the buffer it filled), a failing call drops
// only the adapter or port it concerns, and every count in a record equals
// the number of entries behind its pointer.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plat/plat_fs.h"
#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "zub_hba_internal.h"
#include "zub_internal.h"

namespace zub::hba {

namespace {

// Collects adapters as HbaBuild values, copies each into heap records linked in a Chain, and
// finally moves the record pointers into the caller's array. ZUB_CreateHBAList drives this: it
// reads an external file, or runs the fibre and SCSI scans, and then calls Chain::publish. The
// fibre scan ends in scan_libraries, which calls scan_adapter per adapter name, and that collects
// ports and mappings through callbacks. Ownership moves from the Chain to the caller at publish;
// before that the Chain's destructor frees everything, afterwards ZUB_DestroyHBAList does.
// ZUB_LookupTargetMapping only reads a published list and writes its answer into the caller's
// look-up record.
constexpr uint64_t kTrace = ZUB_TRACE_DEBUG1;
constexpr uint32_t kMaxAdapters = 256;  // per library
constexpr uint32_t kMaxPorts = 64;      // per adapter
constexpr uint32_t kFirstMappingTry = 64;
constexpr const char *kUnknown = "Unknown";

// Memory comes zero-filled, and Chain::append relies on that: a new node's next pointer and the
// unfilled slots of a port array are null without being set.
void *alloc(size_t n)
{
    return qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__);
}

void release(void *p)
{
    if (p != nullptr)
        qemFreeF(p, __FILE__, __LINE__);
}

// The identifier of a device identification descriptor (the LUID of a
// mapping): length at byte 3, identifier from byte 4.
void device_wwn_from_luid(const HBA_LUID &luid, T_ZUB_TARGET_MAPPING &m)
{
    const auto *b = reinterpret_cast<const uint8_t *>(luid.buffer);
    // The length byte comes from the library, so it is cut twice: first to the bytes that follow
    // the four-byte header, so that the copy stays inside the buffer, then to the room in the
    // mapping. An identifier longer than the room is shortened, not dropped.
    size_t len = b[3];
    if (len > sizeof luid.buffer - 4)
        len = sizeof luid.buffer - 4;
    if (len > ZUB_HBA_DEVICE_WWN_LEN)
        len = ZUB_HBA_DEVICE_WWN_LEN;
    std::memcpy(m.device_wwn, b + 4, len);
    m.device_wwn_len = static_cast<uint8_t>(len);
}

void mapping_from_entry(const HBA_SCSIID &s, const HBA_FCPID &f, T_ZUB_TARGET_MAPPING &m)
{
    // Clearing the whole record terminates the device name and leaves device_wwn_len at 0. For the
    // same reason device_wwn_from_luid has to run after this method; the other way round its
    // identifier would be wiped.
    std::memset(&m, 0, sizeof m);
    // The name may fill its source field without a terminating zero, hence the bounded length. One
    // byte of the target is held back for the terminator.
    size_t n = strnlen(s.OSDeviceName, sizeof s.OSDeviceName);
    if (n >= sizeof m.os_device_name)
        n = sizeof m.os_device_name - 1;
    std::memcpy(m.os_device_name, s.OSDeviceName, n);
    m.bus = static_cast<int32_t>(s.ScsiBusNumber);
    m.target = static_cast<int32_t>(s.ScsiTargetNumber);
    m.lun = static_cast<int32_t>(s.ScsiOSLun);
    m.target_fcid = f.FcId;
    std::memcpy(m.target_node_wwn, f.NodeWWN.wwn, 8);
    std::memcpy(m.target_port_wwn, f.PortWWN.wwn, 8);
    std::memcpy(&m.fcp_lun, &f.FcpLun, sizeof m.fcp_lun);
}

// A mapping call with growing buffers: first a small one, then one of the
// size the library asks for (MORE_DATA, or a count above the buffer with
// OK, which the API does not allow but libraries answer), never more than
// the setting. Kept are the entries that fit the buffer and that the
// library wrote (the buffer starts zero-filled; an entry left all zero is
// none), whatever count came back. Answers the last status.
template <class Entry>
bool all_zero(const Entry &e)
{
    const auto *b = reinterpret_cast<const uint8_t *>(&e);
    for (size_t i = 0; i < sizeof e; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

template <class Map, class Entry, class Call, class Take>
HBA_STATUS read_mappings(Call call, Take take)
{
    // The setting is at least 1, which the size calculation below depends on: with cap 0 the
    // unsigned cap - 1 would wrap around.
    const uint32_t max = max_target_mappings();
    uint32_t cap = kFirstMappingTry < max ? kFirstMappingTry : max;
    HBA_STATUS st = HBA_STATUS_ERROR;
    // Two rounds at most. With a maximum of 100, the first call offers 64 entries; if 200 are
    // reported, the second call offers 100 and the first 100 are kept, with a trace line about the
    // rest.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The Map type already contains one entry, so only cap - 1 more are added. The buffer is
        // made anew in each round, so zeros left in it mean entries that this call did not write.
        std::vector<uint8_t> buf(sizeof(Map) + (cap - 1) * sizeof(Entry), 0);
        Map *m = reinterpret_cast<Map *>(buf.data());
        // The field works in both directions: it tells the library how many entries fit, and after
        // the call it holds the library's own count.
        m->NumberOfEntries = cap;
        st = call(m);
        uint32_t reported = m->NumberOfEntries;
        bool more = st == HBA_STATUS_ERROR_MORE_DATA || st == HBA_STATUS_OK;
        // Growing is tried just once and only below the maximum. No entry has been handed to take
        // at this point, so the second round cannot store the first round's entries twice.
        if (more && reported > cap && cap < max && attempt == 0) {
            cap = reported < max ? reported : max;
            continue;
        }
        if (more) {
            uint32_t n = reported < cap ? reported : cap;
            if (reported > cap)
                tracef(kTrace, __FILE__, __LINE__,
                       "target mapping: %u entries reported, room for %u", reported, n);
            // The loop limit is the smaller of the reported count and the room, because a count
            // above the room would lead past the end of the buffer. Skipped zero entries do not
            // end the loop; later ones are still taken.
            for (uint32_t i = 0; i < n; ++i)
                if (!all_zero(m->entry[i]))
                    take(m->entry[i]);
        }
        break;
    }
    return st;
}

void mappings_v2(const Library &lib, HBA_HANDLE h, const HBA_WWN &port, PortBuild &pb,
                 HBA_STATUS &st)
{
    // The status goes back to scan_adapter, which needs it to tell "not supported" from other
    // failures. Mappings are appended to the port build as they are read, so on a failing status
    // none are added.
    st = read_mappings<HBA_FCPTARGETMAPPINGV2, HBA_FCPSCSIENTRYV2>(
        [&](HBA_FCPTARGETMAPPINGV2 *m) { return lib.fn.GetFcpTargetMappingV2Handler(h, port, m); },
        [&](const HBA_FCPSCSIENTRYV2 &e) {
            T_ZUB_TARGET_MAPPING m;
            mapping_from_entry(e.ScsiId, e.FcpId, m);
            device_wwn_from_luid(e.LUID, m);
            pb.mappings.push_back(m);
        });
}

void mappings_v1(const Library &lib, HBA_HANDLE h, PortBuild &pb)
{
    // This call takes no port, so its mappings cover the whole adapter. Its entries are used
    // without an identifier, which leaves device_wwn_len at 0; such mappings can be found later by
    // device path but not by WWN. The status is dropped, and a failure simply adds no mappings.
    read_mappings<HBA_FCPTARGETMAPPING, HBA_FCPSCSIENTRY>(
        [&](HBA_FCPTARGETMAPPING *m) { return lib.fn.GetFcpTargetMappingHandler(h, m); },
        [&](const HBA_FCPSCSIENTRY &e) {
            T_ZUB_TARGET_MAPPING m;
            mapping_from_entry(e.ScsiId, e.FcpId, m);
            pb.mappings.push_back(m);
        });
}

} // namespace

void port_from_api(const HBA_PORTATTRIBUTES &pa, T_ZUB_HBA_PORT &p)
{
    wwn_text(p.node_wwn, sizeof p.node_wwn, pa.NodeWWN.wwn);
    wwn_text(p.port_wwn, sizeof p.port_wwn, pa.PortWWN.wwn);
    set_text(p.port_os_name, sizeof p.port_os_name, pa.OSDeviceName, sizeof pa.OSDeviceName);
    p.port_type = port_type_from_api(pa.PortType);
    p.port_state = port_state_from_api(pa.PortState);
    // The flag marks the current speed, where the value 5 is a code of its own. In the supported
    // speeds 5 is a combination of the bits 4 and 1 and has to pass unchanged, so that call gives
    // false.
    p.port_speed = port_speed_from_api(pa.PortSpeed, true);
    p.supported_speed = port_speed_from_api(pa.PortSupportedSpeed, false);
    p.port_fcid = pa.PortFcId;
    p.supported_cos = pa.PortSupportedClassofService;
    std::memcpy(p.supported_fc4_types, pa.PortSupportedFc4Types.bits, ZUB_HBA_FC4_LEN);
    std::memcpy(p.active_fc4_types, pa.PortActiveFc4Types.bits, ZUB_HBA_FC4_LEN);
    p.max_frame_size = pa.PortMaxFrameSize;
}

void hba_from_api(const char *name, const HBA_ADAPTERATTRIBUTES &aa, T_ZUB_HBA &h)
{
    // The limit 256 fits the caller's buffer of 257 bytes, whose last byte stays zero. A different
    // caller must provide 256 readable bytes or a terminated name.
    set_text(h.hba_name, sizeof h.hba_name, name, 256);
    wwn_text(h.host_wwn, sizeof h.host_wwn, aa.NodeWWN.wwn);
    set_text(h.vendor_name, sizeof h.vendor_name, aa.Manufacturer, sizeof aa.Manufacturer);
    set_text(h.model, sizeof h.model, aa.Model, sizeof aa.Model);
    set_text(h.firmware_version, sizeof h.firmware_version, aa.FirmwareVersion,
             sizeof aa.FirmwareVersion);
    set_text(h.driver_version, sizeof h.driver_version, aa.DriverVersion, sizeof aa.DriverVersion);
    set_text(h.serial_number, sizeof h.serial_number, aa.SerialNumber, sizeof aa.SerialNumber);
    h.vendor_code = aa.VendorSpecificID;
    h.hba_type = ZUB_HBA_TYPE_FIBRE;
}

namespace {

// One adapter of a library, opened by name; false when it is left out.
bool scan_adapter(const Library &lib, const char *name, bool mappings, HbaBuild &hb)
{
    // The cast is needed because the API takes a non-const name. From here on each way out has to
    // close the handle, as the failure of the attribute call below does.
    HBA_HANDLE h = lib.fn.OpenAdapterHandler(const_cast<char *>(name));
    if (h == HBA_HANDLE_INVALID) {
        tracef(kTrace, __FILE__, __LINE__, "HBA %s cannot be opened", name);
        return false;
    }
    HBA_ADAPTERATTRIBUTES aa;
    std::memset(&aa, 0, sizeof aa);
    HBA_STATUS st = lib.fn.GetAdapterAttributesHandler(h, &aa);
    if (st != HBA_STATUS_OK) {
        tracef(kTrace, __FILE__, __LINE__, "HBA %s: adapter attributes: status %u", name, st);
        lib.fn.CloseAdapterHandler(h);
        return false;
    }
    hba_from_api(name, aa, hb.rec);
    // The library's port count is cut to 64, so a wild number cannot keep the loop running.
    uint32_t nports = aa.NumberOfPorts < kMaxPorts ? aa.NumberOfPorts : kMaxPorts;
    // This flag starts true when the library has no per-port mapping entry, and also turns true
    // when that entry answers "not supported". Once set, the remaining ports are not asked again
    // and the adapter-wide call after the loop takes over.
    bool v2_missing = lib.fn.GetFcpTargetMappingV2Handler == nullptr;
    for (uint32_t j = 0; j < nports; ++j) {
        HBA_PORTATTRIBUTES pa;
        std::memset(&pa, 0, sizeof pa);
        st = lib.fn.GetAdapterPortAttributesHandler(h, j, &pa);
        if (st != HBA_STATUS_OK) {
            tracef(kTrace, __FILE__, __LINE__, "HBA %s port %u: attributes: status %u", name, j,
                   st);
            // A port whose attributes cannot be read is left out, so a position in hb.ports can
            // differ from the library's index j. With port 0 failing, port 1 becomes the first
            // entry and would receive the adapter-wide mappings.
            continue;
        }
        PortBuild pb = new_port_build();
        port_from_api(pa, pb.rec);
        if (mappings && !v2_missing) {
            HBA_STATUS mst;
            mappings_v2(lib, h, pa.PortWWN, pb, mst);
            if (mst == HBA_STATUS_ERROR_NOT_SUPPORTED)
                v2_missing = true;
        }
        hb.ports.push_back(pb);
    }
    // Without the per-port call the adapter's mappings go to its first port.
    if (mappings && v2_missing && lib.fn.GetFcpTargetMappingHandler != nullptr && !hb.ports.empty())
        mappings_v1(lib, h, hb.ports.front());
    // The handle is closed after both kinds of mapping call because they use it. An adapter with
    // no readable port is still kept, with a port count of 0.
    lib.fn.CloseAdapterHandler(h);
    return true;
}

// The SCSI controllers of the host: /dev/cfg/cN links to a node whose
// minor name is "scsi" (FC ports there end in ":fc" and come from the HBA
// API). Each becomes an HBA record of type SCSI without ports, named by
// its controller and with the driver node of its path as model.
int scan_os_scsi(Chain &out)
{
    PLAT_DIR *d = plat_opendir("/dev/cfg");
    // A host without this directory yields no SCSI records and no error.
    if (d == nullptr)
        return 0;
    std::vector<std::string> names;
    while (struct plat_dirent *e = plat_readdir(d))
        names.push_back(e->d_name);
    plat_closedir(d);
    // Directory order is not defined, so sorting gives a stable list. The order is by characters:
    // c10 comes before c2.
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        std::string link = "/dev/cfg/" + n;
        char target[1024];
        // Entries that are not symbolic links, such as "." and "..", fail here and are skipped.
        if (plat_readlink(link.c_str(), target, sizeof target) < 0)
            continue;
        std::string t(target);
        // The text after the last colon must be exactly "scsi". For a target ending in
        // "/pci@1f/scsi@2:scsi" the last slash before that colon starts the node, and the model
        // becomes "scsi@2". Without a slash the node begins at the start of the target.
        size_t colon = t.rfind(':');
        if (colon == std::string::npos || t.compare(colon, std::string::npos, ":scsi") != 0)
            continue;
        size_t slash = t.rfind('/', colon);
        std::string node = t.substr(slash == std::string::npos ? 0 : slash + 1,
                                    colon - (slash == std::string::npos ? 0 : slash + 1));
        HbaBuild hb = new_hba_build();
        set_text(hb.rec.hba_name, sizeof hb.rec.hba_name, n.c_str(), n.size());
        set_text(hb.rec.model, sizeof hb.rec.model, node.c_str(), node.size());
        hb.rec.hba_type = ZUB_HBA_TYPE_SCSI;
        int rc = out.append(hb);
        if (rc != 0)
            return rc;
    }
    return 0;
}

void empty(T_ZUB_ARRAY_LIST *list)
{
    std::memset(list, 0, sizeof *list);
}

} // namespace

// Fills a fixed text field so that it is always terminated and its unused bytes are zero. A null,
// empty or all-blank source becomes "Unknown". The source needs no terminator within src_size, and
// text that is too long is cut to size - 1 characters. The size must be at least 1, since size - 1
// would wrap at 0.
void set_text(char *dst, size_t size, const char *src, size_t src_size)
{
    size_t n = src == nullptr ? 0 : strnlen(src, src_size);
    bool blank = true;
    for (size_t i = 0; i < n && blank; ++i)
        blank = src[i] == ' ';
    if (blank) {
        src = kUnknown;
        n = std::strlen(kUnknown);
    }
    if (n >= size)
        n = size - 1;
    std::memmove(dst, src, n);
    std::memset(dst + n, 0, size - n);
}

// Turns each byte into two upper-case hex digits, high half first, so 0x5A becomes "5A" and eight
// bytes give 16 characters. A field needs 17 bytes to hold them uncut. An all-zero name is written
// as 16 zeros, not as "Unknown".
void wwn_text(char *dst, size_t size, const uint8_t wwn[8])
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    char t[17];
    for (int i = 0; i < 8; ++i) {
        t[2 * i] = kHex[wwn[i] >> 4];
        t[2 * i + 1] = kHex[wwn[i] & 0xF];
    }
    t[16] = '\0';
    set_text(dst, size, t, sizeof t);
}

// Reads back what wwn_text writes, and also accepts lower case, a leading 0x and separators.
// Exactly 16 digits are required. The "Unknown" placeholder is refused at its first letter, and
// wwn keeps its old content on any failure because the result is built in a local array.
bool wwn_from_text(const char *text, uint8_t wwn[8])
{
    if (text == nullptr)
        return false;
    const char *p = text;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    int digits = 0;
    uint8_t out[8] = {0};
    for (; *p != '\0'; ++p) {
        char c = *p;
        int v;
        // A colon or hyphen is accepted only after a complete byte: "50:06" goes on, while "5:006"
        // and a leading colon are refused.
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else if ((c == ':' || c == '-') && digits % 2 == 0 && digits > 0)
            continue;
        else
            return false;
        if (digits >= 16)
            return false;
        // The first digit of a pair is shifted up when the second one arrives: for "5A" the byte
        // is first 0x05, then 0x5A.
        out[digits / 2] = static_cast<uint8_t>(out[digits / 2] << 4 | v);
        ++digits;
    }
    if (digits != 16)
        return false;
    std::memcpy(wwn, out, 8);
    return true;
}

// Presets each text field to "Unknown", so a source that knows only part of an adapter still gives
// a complete record. The SCSI scan, for example, sets just the name, the model and the type.
HbaBuild new_hba_build()
{
    HbaBuild b;
    std::memset(&b.rec, 0, sizeof b.rec);
    T_ZUB_HBA &h = b.rec;
    for (auto *t : {h.hba_name, h.vendor_name, h.model, h.firmware_version, h.driver_version,
                    h.serial_number})
        set_text(t, ZUB_HBA_TEXT_LEN, nullptr, 0);
    set_text(h.host_wwn, sizeof h.host_wwn, nullptr, 0);
    return b;
}

PortBuild new_port_build()
{
    PortBuild b;
    std::memset(&b.rec, 0, sizeof b.rec);
    set_text(b.rec.node_wwn, sizeof b.rec.node_wwn, nullptr, 0);
    set_text(b.rec.port_wwn, sizeof b.rec.port_wwn, nullptr, 0);
    set_text(b.rec.port_os_name, sizeof b.rec.port_os_name, nullptr, 0);
    return b;
}

// Releases from the inside out: a port's mappings are one block, each port is its own block, then
// come the pointer array and the record. It also takes half-built records from Chain::append,
// which is why null pointers are expected here.
void free_hba(T_ZUB_HBA *hba)
{
    if (hba == nullptr)
        return;
    if (hba->ports != nullptr) {
        for (int32_t i = 0; i < hba->port_count; ++i) {
            T_ZUB_HBA_PORT *p = hba->ports[i];
            if (p == nullptr)
                continue;
            release(p->mappings);
            release(p);
        }
        release(hba->ports);
    }
    release(hba);
}

// Frees whatever publish has not handed over. After a successful publish the chain is empty and
// nothing happens, so the caller's records stay valid.
Chain::~Chain()
{
    while (head_ != nullptr) {
        T_ZUB_HBA_L_LIST *n = head_;
        head_ = n->next;
        free_hba(n->hba);
        release(n);
    }
}

// Makes a deep copy of the build and links it at the tail, which keeps the scan order. The node is
// linked only when all allocations have succeeded, so a failure leaves the chain as it was.
int Chain::append(const HbaBuild &b)
{
    auto *node = static_cast<T_ZUB_HBA_L_LIST *>(alloc(sizeof(T_ZUB_HBA_L_LIST)));
    auto *h = static_cast<T_ZUB_HBA *>(alloc(sizeof(T_ZUB_HBA)));
    if (node == nullptr || h == nullptr) {
        release(node);
        release(h);
        return ZUB_CALLOC_FAILURE;
    }
    *h = b.rec;
    // The copied record must not keep counts or pointers from the build. They are set again below,
    // each count only after the memory it describes exists.
    h->port_count = 0;
    h->ports = nullptr;
    node->hba = h;
    bool ok = true;
    if (!b.ports.empty()) {
        h->ports = static_cast<T_ZUB_HBA_PORT **>(alloc(b.ports.size() * sizeof(T_ZUB_HBA_PORT *)));
        ok = h->ports != nullptr;
        for (size_t i = 0; ok && i < b.ports.size(); ++i) {
            auto *p = static_cast<T_ZUB_HBA_PORT *>(alloc(sizeof(T_ZUB_HBA_PORT)));
            if (p == nullptr) {
                ok = false;
                break;
            }
            *p = b.ports[i].rec;
            p->mapping_count = 0;
            p->mappings = nullptr;
            h->ports[i] = p;
            // The count is raised as soon as the port is attached and before its mappings are
            // allocated. If that allocation fails, free_hba still reaches this port; raising the
            // count later would leak it.
            h->port_count = static_cast<int32_t>(i + 1);
            const auto &maps = b.ports[i].mappings;
            if (!maps.empty()) {
                p->mappings = static_cast<T_ZUB_TARGET_MAPPING *>(
                    alloc(maps.size() * sizeof(T_ZUB_TARGET_MAPPING)));
                if (p->mappings == nullptr) {
                    ok = false;
                    break;
                }
                std::memcpy(p->mappings, maps.data(), maps.size() * sizeof(T_ZUB_TARGET_MAPPING));
                p->mapping_count = static_cast<int32_t>(maps.size());
            }
        }
    }
    if (!ok) {
        free_hba(h);
        release(node);
        return ZUB_CALLOC_FAILURE;
    }
    if (tail_ == nullptr)
        head_ = node;
    else
        tail_->next = node;
    tail_ = node;
    ++count_;
    return 0;
}

// Hands the records to the caller and keeps none. The array is allocated before any node is
// touched, so on failure the list is empty and the chain still owns everything. An empty chain is
// a success with null records and count 0.
int Chain::publish(T_ZUB_ARRAY_LIST *list)
{
    empty(list);
    if (count_ == 0)
        return 0;
    auto **arr = static_cast<void **>(alloc(static_cast<size_t>(count_) * sizeof(void *)));
    if (arr == nullptr)
        return ZUB_CALLOC_FAILURE;
    int32_t i = 0;
    while (head_ != nullptr) {
        T_ZUB_HBA_L_LIST *n = head_;
        head_ = n->next;
        arr[i++] = n->hba;
        release(n);
    }
    tail_ = nullptr;
    list->records = arr;
    list->count = count_;
    count_ = 0;
    return 0;
}

int scan_libraries(Binding &b, bool mappings, Chain &out)
{
    for (const Library &lib : b.libraries) {
        // The mapping entries are not part of this test because scan_adapter checks them itself. A
        // library that lacks one of the entries named here is passed over without an error.
        if (!lib.loaded || lib.fn.GetNumberOfAdaptersHandler == nullptr ||
            lib.fn.GetAdapterNameHandler == nullptr || lib.fn.OpenAdapterHandler == nullptr ||
            lib.fn.CloseAdapterHandler == nullptr || lib.fn.GetAdapterAttributesHandler == nullptr ||
            lib.fn.GetAdapterPortAttributesHandler == nullptr)
            continue;
        uint32_t n = lib.fn.GetNumberOfAdaptersHandler();
        if (n > kMaxAdapters) {
            tracef(kTrace, __FILE__, __LINE__, "%s reports %u adapters, %u read", lib.path.c_str(),
                   n, kMaxAdapters);
            n = kMaxAdapters;
        }
        for (uint32_t i = 0; i < n; ++i) {
            char name[257];
            std::memset(name, 0, sizeof name);
            HBA_STATUS st = lib.fn.GetAdapterNameHandler(i, name);
            if (st != HBA_STATUS_OK || name[0] == '\0') {
                tracef(kTrace, __FILE__, __LINE__, "%s adapter %u: name: status %u",
                       lib.path.c_str(), i, st);
                continue;
            }
            HbaBuild hb = new_hba_build();
            if (!scan_adapter(lib, name, mappings, hb))
                continue;
            int rc = out.append(hb);
            // Only running out of memory ends the scan. Adapters already appended stay in the
            // chain.
            if (rc != 0)
                return rc;
        }
    }
    return 0;
}

} // namespace zub::hba

using namespace zub::hba;

extern "C" {

int ZUB_CreateHBAList(T_ZUB_ARRAY_LIST *list, T_ZUB_HBA_LIST_OPTIONS *options,
                      void *broker_context)
{
    (void)broker_context;
    return zub::framed("ZUB_CreateHBAList", __FILE__, __LINE__, [&]() -> int {
        if (list == nullptr)
            return ZUB_NULL_PARMS;
        // Done before any other work, so the caller finds an empty list even if nothing is
        // collected. Earlier content is not freed here; a list still holding records has to go
        // through ZUB_DestroyHBAList first.
        empty(list);
        T_ZUB_HBA_LIST_OPTIONS defaults;
        std::memset(&defaults, 0, sizeof defaults);
        if (options == nullptr)
            options = &defaults;
        char file[ZUB_HBA_FILE_NAME_LEN + 1];
        // The option's name may fill its field without a terminator. The local copy is one byte
        // longer and zeroed, so it is always terminated.
        std::memset(file, 0, sizeof file);
        std::memcpy(file, options->external_file_name, ZUB_HBA_FILE_NAME_LEN);
        Chain chain;
        int rc = 0;
        if (options->use_external_file == 1) {
            rc = read_hba_file(file, chain);
        } else {
            // A kind is scanned when asked for, or when the other one is not. With both options 0
            // both scans run; with fibre 1 and scsi 0 only the fibre scan runs; with both 1 both
            // run again. The hba_api_only option switches the SCSI scan off in each case.
            bool fibre = options->fibre == 1 || options->scsi != 1;
            bool scsi = (options->scsi == 1 || options->fibre != 1) && options->hba_api_only != 1;
            if (fibre)
                rc = scan_fibre((options->target_mapping & ZUB_HBA_TARGET_MAPPING) != 0, chain);
            if (rc == 0 && scsi)
                rc = scan_os_scsi(chain);
            if (rc == 0 && options->create_external_file == 1)
                rc = write_hba_file(file, chain.head());
        }
        // Publishing also happens after a failed step, so the list can hold records although the
        // call answers an error, and the caller still has to destroy it. The first error wins over
        // that of publish.
        int prc = chain.publish(list);
        return rc != 0 ? rc : prc;
    });
}

int ZUB_DestroyHBAList(T_ZUB_ARRAY_LIST *list)
{
    ZUB_FRAME("ZUB_DestroyHBAList");
    if (list == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (list->records != nullptr) {
        for (int32_t i = 0; i < list->count; ++i)
            free_hba(static_cast<T_ZUB_HBA *>(list->records[i]));
        release(list->records);
    }
    // Clearing the list makes a second call harmless: it finds null records and answers 0.
    empty(list);
    ZUB_LEAVE(0);
}

int ZUB_LookupTargetMapping(T_ZUB_ARRAY_LIST *list, T_ZUB_TARGET_MAPPING_LOOKUP *lookup)
{
    ZUB_FRAME("ZUB_LookupTargetMapping");
    if (list == nullptr || lookup == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    // The answer fields are cleared first, so they are zero on each failure that follows.
    std::memset(lookup->hba_port_wwn, 0, sizeof lookup->hba_port_wwn);
    std::memset(lookup->target_port_wwn, 0, sizeof lookup->target_port_wwn);
    size_t path_len = strnlen(lookup->device_path, sizeof lookup->device_path);
    // A path that fills its whole field has no terminator and does not count as a path. An
    // all-zero device WWN likewise counts as not given. With neither, the parameters are rejected.
    bool by_path = path_len > 0 && path_len < sizeof lookup->device_path;
    size_t wlen = lookup->device_wwn_len;
    if (wlen > ZUB_HBA_DEVICE_WWN_LEN)
        wlen = ZUB_HBA_DEVICE_WWN_LEN;
    bool by_wwn = false;
    for (size_t i = 0; i < wlen; ++i)
        by_wwn = by_wwn || lookup->device_wwn[i] != 0;
    if (!by_path && !by_wwn)
        ZUB_LEAVE(ZUB_BAD_PARMS);

    const T_ZUB_HBA_PORT *hit_port = nullptr;
    const T_ZUB_TARGET_MAPPING *hit = nullptr;
    int matches = 0;
    for (int32_t i = 0; list->records != nullptr && i < list->count; ++i) {
        const auto *h = static_cast<const T_ZUB_HBA *>(list->records[i]);
        if (h == nullptr || h->ports == nullptr)
            continue;
        for (int32_t j = 0; j < h->port_count; ++j) {
            const T_ZUB_HBA_PORT *p = h->ports[j];
            if (p == nullptr || p->mappings == nullptr)
                continue;
            for (int32_t k = 0; k < p->mapping_count; ++k) {
                const T_ZUB_TARGET_MAPPING &m = p->mappings[k];
                bool path_eq = by_path && strnlen(m.os_device_name, sizeof m.os_device_name) ==
                                              path_len &&
                               std::memcmp(m.os_device_name, lookup->device_path, path_len) == 0;
                // Only the first wlen bytes are compared, so an 8-byte search value matches a
                // 16-byte identifier that begins with it. Bus, target and LUN must agree as well.
                bool wwn_eq = by_wwn && m.device_wwn_len >= wlen &&
                              std::memcmp(m.device_wwn, lookup->device_wwn, wlen) == 0 &&
                              m.bus == lookup->bus && m.target == lookup->target &&
                              m.lun == lookup->lun;
                // An entry that matches both by path and by WWN counts once.
                if (path_eq || wwn_eq) {
                    ++matches;
                    hit = &m;
                    hit_port = p;
                }
            }
        }
    }
    // The answer must be unique. Two matching mappings, for instance one device seen through two
    // HBA ports, give "not found" just as none does.
    if (matches != 1)
        ZUB_LEAVE(ZUB_TARGET_MAPPING_NOT_FOUND);
    // The record stores the port's WWN as text. A port that still has "Unknown" there cannot be
    // answered and yields the separate bad-WWN code, before either answer field is written.
    uint8_t port_wwn[8];
    if (!wwn_from_text(hit_port->port_wwn, port_wwn))
        ZUB_LEAVE(ZUB_TARGET_MAPPING_BAD_WWN);
    std::memcpy(lookup->hba_port_wwn, port_wwn, 8);
    std::memcpy(lookup->target_port_wwn, hit->target_port_wwn, 8);
    ZUB_LEAVE(0);
}

} // extern "C"
