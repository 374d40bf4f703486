// inq_vql_older.cpp - the remote-replication reports of the earlier-level
// tool: "-vql -ping" (local arrays and the remote arrays they link to) and
// "-vql -list" (the host's remotely mirrored devices per array). One
// gatekeeper per array is opened and held under a multi-device lock while
// its array commands run.
#include "inq_vql_older.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "inq_tables.h"
#include "zub/zub_devll.h"
#include "zub/zub_elock.h"
#include "zub/zub_scsi.h"
#include "zub/zub_syscall.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub/zelm_rc.h"
#include "zub/zub_vql.h"

namespace {

// This mark, in the last byte of a remote record (31), a group record (7) or a mirror entry (7),
// says that the entry is in use; entries without it are skipped.
constexpr unsigned char kValid = 'V';
constexpr uint32_t kLockApplication = 206;
constexpr uint16_t kLockKind = 8;
constexpr int kLockTries = 2;
constexpr int kSerialChars = 12;
constexpr uint32_t kRemoteRecord = 32;   /* 0x0181 sub-order 1 */
constexpr uint32_t kGroupRecord = 8;     /* 0x0181 sub-order 2 */
constexpr uint32_t kDeviceRecord = 80;   /* 0x0116 sub-command 1 */
constexpr uint32_t kRemoteTable = 64;
constexpr uint32_t kGroupTable = 256;    /* indexed by the group byte */
// Room for 26211 whole device records of 80 bytes, with 16 bytes left over.
constexpr uint32_t kExtBufferSize = 2096896;
constexpr unsigned char kFlagR1 = 0x80;
constexpr unsigned char kFlagR2 = 0x40;

T_ZUB_DEVICE *at(const T_ZUB_ARRAY_LIST *list, int i) { return static_cast<T_ZUB_DEVICE *>(list->records[i]); }

// A null list, a null pointer array and a negative count all read as 0, so the loops built on this
// count need no checks of their own.
int list_count(const T_ZUB_ARRAY_LIST *list)
{
    return list != nullptr && list->records != nullptr && list->count > 0 ? list->count : 0;
}

// A null record gets an all-zero field of the same size as a real one, so the callers can compare
// or copy by the field's size without testing for null.
const char *serial_of(const T_ZUB_DEVICE *d)
{
    static const char kNone[sizeof d->zelm_serial_] = {};
    return d != nullptr ? d->zelm_serial_ : kNone;
}

// Two null records count as the same array, and so does a null record next to one with an empty
// serial. The comparison is bounded because a full field has no terminating NUL.
bool same_serial(const T_ZUB_DEVICE *a, const T_ZUB_DEVICE *b)
{
    return std::strncmp(serial_of(a), serial_of(b), sizeof a->zelm_serial_) == 0;
}

size_t serial_len(const T_ZUB_DEVICE *d) { return strnlen(serial_of(d), sizeof d->zelm_serial_); }

// A serial the array sent as 12 characters without an end: copied into an
// ended buffer before anything prints or compares it.
struct Serial {
    char text[kSerialChars + 1] = {};
    explicit Serial(const unsigned char *raw) { std::memcpy(text, raw, kSerialChars); }
};

Serial own_serial(const T_ZUB_DEVICE *d) { return Serial(reinterpret_cast<const unsigned char *>(serial_of(d))); }

// The value is taken in the host's byte order; memcpy is used because a record in a byte buffer
// need not be aligned for a 16-bit read.
uint16_t host16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <class T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// No constructor runs here, so T must be a type for which all-zero bytes are a valid start, as
// they are for Tables and the reply. The result is null when memory runs out, and callers test for
// that.
template <class T>
Owned<T> zeroed(size_t count = 1)
{
    return Owned<T>(static_cast<T *>(std::calloc(count, sizeof(T))));
}

// The gatekeeper of one array, opened and held under the multi-device lock.
class Gatekeeper {
public:
    Gatekeeper() = default;
    // A copy would release the same lock and free the same range twice.
    Gatekeeper(const Gatekeeper &) = delete;
    Gatekeeper &operator=(const Gatekeeper &) = delete;
    // The loops over the arrays rely on this: a continue or the end of a turn gives up the lock
    // before the next array's gatekeeper is tried.
    ~Gatekeeper() { release(); }

    // Tries the devices of the run [first, end) in order; true when one is held.
    bool take(const T_ZUB_ARRAY_LIST *gk, int first, int end)
    {
        for (int i = first; i < end; ++i) {
            T_ZUB_DEVICE *d = at(gk, i);
            // Parent records of either relation are passed over, as are null records and those not
            // flagged is_QRV_device. In a list sorted by capacity the smallest device left is
            // therefore tried first.
            if (d == nullptr || !d->is_QRV_device || d->mp_relation == ZUB_REL_PARENT ||
                d->vm_relation == ZUB_REL_PARENT)
                continue;
            if (try_device(d))
                return true;
        }
        return false;
    }

    T_ZUB_DEVICE *device() const { return dev_; }

    void release()
    {
        // A second release does nothing, so a caller may release early and still let the
        // destructor run.
        if (dev_ == nullptr)
            return;
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        // The lock goes first: the call needs the device open and passes req_, which still points
        // to the range that drop() frees.
        multidevPerformLockFunction(dev_, ZUB_MDEL_FN_RELEASE, &req_, &p);
        drop(dev_);
        dev_ = nullptr;
    }

private:
    bool try_device(T_ZUB_DEVICE *d)
    {
        if (ZUB_open_device(d, nullptr) != 0)
            return false;
        uint16_t owner[2] = {0, 0};
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        // The owner value is needed for the lock request. At this point no range is allocated, so
        // closing the device is all the cleanup a failure takes.
        if (zelmGetLockHolderIDX(d, d->dev_name, kLockApplication, owner, &p) != 0) {
            ZUB_close_device(d, nullptr);
            return false;
        }
        range_ = static_cast<uint16_t *>(std::calloc(2, sizeof(uint16_t)));
        if (range_ == nullptr) {
            ZUB_close_device(d, nullptr);
            return false;
        }
        // The request covers one pair, this device's number and 1; device 0xF0 gives {0x00F0, 1}.
        // The pair is on the heap because req_ points to it until the release, long after this
        // method has returned.
        range_[0] = static_cast<uint16_t>(d->zelm_dev_num);
        range_[1] = 1;
        std::memset(&req_, 0, sizeof req_);
        req_.lock_byte1 = 0;
        req_.lock_half2 = kLockKind;
        // The two 16-bit halves go into the one word just as they lie in memory, with no change of
        // byte order.
        std::memcpy(&req_.lock_word4, owner, sizeof req_.lock_word4);
        req_.pairs = range_;
        req_.pair_count = 1;
        for (int t = 0; t < kLockTries; ++t) {
            std::memset(&p, 0, sizeof p);
            if (multidevPerformLockFunction(d, ZUB_MDEL_FN_ACQUIRE, &req_, &p) == 0) {
                // dev_ is set only once the lock is held, so release() never tries to unlock a
                // device that was merely opened.
                dev_ = d;
                return true;
            }
            // The pause follows each failed try, the last one included, so a device that stays
            // locked costs two pauses before the next candidate is opened.
            ZUB_sleep(1);
        }
        drop(d);
        return false;
    }

    // Shared by a failed acquire and by release(). It clears the pointer in req_ too, so that the
    // request does not keep an address that has been freed.
    void drop(T_ZUB_DEVICE *d)
    {
        std::free(range_);
        range_ = nullptr;
        req_.pairs = nullptr;
        ZUB_close_device(d, nullptr);
    }

    T_ZUB_DEVICE *dev_ = nullptr;
    uint16_t *range_ = nullptr;
    T_ZUB_MDEL_REQUEST req_{};
};

// The end of the run of devices with the serial of gk[first].
int run_end(const T_ZUB_ARRAY_LIST *gk, int first)
{
    // The list must be sorted by serial, or one array would show up as several runs. With serials
    // A, A, B the run from 0 ends at 2 and the run from 2 ends at 3. The result is at least first
    // + 1, so a loop that steps by it always ends.
    int end = first + 1;
    while (end < list_count(gk) && same_serial(at(gk, first), at(gk, end)))
        ++end;
    return end;
}

// Records of a reply's data area: what the count says, within the data received.
uint32_t data_records(const zub_syscall_results &r, uint32_t size, uint32_t table)
{
    // The smallest of three limits wins. With a count of 100, 640 bytes received and records of 32
    // bytes, 20 fit; a table of 64 rows leaves that at 20. A length larger than the data area is
    // first cut to the area, so the callers' copies stay inside both the reply and the table.
    uint64_t n = r.number_of_records;
    const uint64_t received = r.data_length < sizeof r.data ? r.data_length : sizeof r.data;
    if (n > received / size)
        n = received / size;
    return static_cast<uint32_t>(n < table ? n : table);
}

// The 0x0181 table of a sub-order into a zeroed reply: 0 or the query's failure.
int vql_table(T_ZUB_DEVICE *dev, uint16_t sub_order, zub_syscall_results *r)
{
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    p.entry_count = 0xFFFF;
    uint16_t sub = sub_order;
    return PSCsysvqltb(dev, &p, &sub, r);
}

// Free the gatekeeper list's pointer array (the records stay the device list's).
void free_gk_list(T_ZUB_ARRAY_LIST *gk)
{
    // This also works after create_gk_list has failed, since that function zeroes the list before
    // it allocates, and free() accepts null.
    std::free(gk->records);
    gk->records = nullptr;
    gk->count = 0;
}

// Allocated through zeroed(), so the zeros come from calloc and not from these initialisers. Only
// the rows below each count were received from the array.
struct Tables {
    unsigned char remote[kRemoteTable][kRemoteRecord] = {};
    uint32_t remote_count = 0;
    unsigned char group[kGroupTable][kGroupRecord] = {};
    uint32_t group_count = 0;

    // The remote serial that a mirror's group leads to, or null when the
    // group or the remote array is not valid (or lies past what arrived).
    const unsigned char *remote_of(unsigned group_no) const
    {
        if (group_no >= group_count || group[group_no][7] != kValid)
            return nullptr;
        // The first byte of a group record is a row of the remote table: if group 3 holds 5 there,
        // the answer is remote[5], whose first 12 bytes are the serial. The row is checked against
        // remote_count because it comes from the array's reply.
        const unsigned idx = group[group_no][0];
        if (idx >= remote_count || remote[idx][31] != kValid)
            return nullptr;
        return remote[idx];
    }
};

// The device cell of a record: the first visible device of this array with
// its number, or null.
const T_ZUB_DEVICE *visible_device(const T_ZUB_ARRAY_LIST *devices, const T_ZUB_DEVICE *gk, uint16_t number)
{
    for (int i = 0; i < list_count(devices); ++i) {
        const T_ZUB_DEVICE *d = at(devices, i);
        // The number alone is not enough, because two arrays can use the same device number; the
        // serial must match the gatekeeper's as well. The cheap tests come first since this scan
        // runs for each mirrored record.
        if (d != nullptr && d->zelm_dev_num == number && d->is_QRV_device && same_serial(d, gk))
            return d;
    }
    return nullptr;
}

// Text longer than the width is kept whole, so a long name pushes its line to the right and is not
// cut. For example, "---" filled with '-' to 8 gives eight dashes.
std::string padded(const char *text, int width, char fill)
{
    std::string cell(text);
    if (cell.size() < static_cast<size_t>(width))
        cell.append(static_cast<size_t>(width) - cell.size(), fill);
    return cell;
}

void print_device_view(const T_ZUB_ARRAY_LIST *devices, const T_ZUB_DEVICE *gk, const Tables &t,
                       const zub_syscall_results &r, int width, bool all)
{
    inq_out("\n");
    inq_out("          Local Device View  \n");
    inq_out("%s------------------------------\n", padded("---", width, '-').c_str());
    inq_out("%s  Zel         VQL   \n", padded("  ", width, ' ').c_str());
    inq_out("%s  Dev   RDev  Typ:G   Remote SID \n", padded("Pdev", width, ' ').c_str());
    inq_out("%s  ----  ----  -----  ------------\n", padded("---", width, '-').c_str());

    // Without a buffer the report consists of the headings alone.
    if (r.ext_data_buffer == nullptr)
        return;
    // The count is held to the whole records that arrived and fit the buffer: 8000 bytes allow at
    // most 100, whatever the reply's count says.
    uint64_t n = r.number_of_records;
    const uint64_t received = r.ext_data_length < r.ext_data_buffer_size ? r.ext_data_length : r.ext_data_buffer_size;
    if (n > received / kDeviceRecord)
        n = received / kDeviceRecord;
    for (uint64_t i = 0; i < n; ++i) {
        const unsigned char *rec = r.ext_data_buffer + i * kDeviceRecord;
        const unsigned char flags = rec[2];
        // Below 0x40 neither of the two top bits is set, so the device is neither R1 nor R2 and
        // gets no line.
        if (flags < kFlagR2)
            continue;
        const uint16_t number = host16(rec);
        const T_ZUB_DEVICE *d = visible_device(devices, gk, number);
        // A device missing from the host's list is left out unless all is set; then it is printed
        // as "Not Visible".
        if (d == nullptr && !all)
            continue;
        std::string line = padded(d != nullptr ? d->dev_name : "Not Visible", width, ' ');
        char cell[64];
        std::snprintf(cell, sizeof cell, "  %04X", static_cast<unsigned>(number));
        line += cell;
        // Of the four 8-byte mirror entries, at offsets 16, 24, 32 and 40, the first valid one
        // supplies the remote device and group. The group byte is printed plus one, so 0 shows as
        // 01. If both role bits are set, R2 is printed.
        for (int m = 0; m < 4; ++m) {
            const unsigned char *e = rec + 16 + 8 * m;
            if (e[7] != kValid)
                continue;
            std::snprintf(cell, sizeof cell, "  %04X%s%02X", static_cast<unsigned>(host16(e)),
                          (flags & kFlagR2) ? "  R2:" : (flags & kFlagR1) ? "  R1:" : "",
                          static_cast<unsigned>(e[2]) + 1);
            line += cell;
            break;
        }
        const unsigned char *remote = nullptr;
        // Unlike the loop above, this one goes on past a valid mirror whose group leads to no
        // remote array, and it stops at the first that yields a serial. The line ends in N/A when
        // none does.
        for (int m = 0; m < 4 && remote == nullptr; ++m) {
            const unsigned char *e = rec + 16 + 8 * m;
            if (e[7] == kValid)
                remote = t.remote_of(e[2]);
        }
        if (remote != nullptr) {
            const Serial s(remote);
            std::snprintf(cell, sizeof cell, "  %12s", s.text);
            line += cell;
        } else {
            line += "  N/A";
        }
        inq_out("%s\n", line.c_str());
    }
}

} // namespace

extern "C" {

// The elements are pointers, so each argument is a pointer to a device pointer.
int subsort_device_capacity(const void *a, const void *b)
{
    const T_ZUB_DEVICE *x = *static_cast<const T_ZUB_DEVICE *const *>(a);
    const T_ZUB_DEVICE *y = *static_cast<const T_ZUB_DEVICE *const *>(b);
    // Null records sort behind all others: the difference is 1 when only x is null, -1 when only y
    // is, and 0 for two nulls.
    if (x == nullptr || y == nullptr)
        return (x == nullptr) - (y == nullptr);
    const int c = std::strncmp(x->zelm_serial_, y->zelm_serial_, sizeof x->zelm_serial_);
    if (c != 0)
        return c;
    // Two comparisons are used in place of a subtraction, whose result might not fit an int for
    // large capacities.
    return (x->capacity_kb > y->capacity_kb) - (x->capacity_kb < y->capacity_kb);
}

// The library's test hook reaches this function as it reaches the
// library's own: disabled, it sorts nothing and answers -114.
int sort_device_capacity(T_ZUB_ARRAY_LIST *gk_list)
{
    constexpr const char *kName = "sort_device_capacity";
    if (ZUB_isdisabled(kName)) {
        ZUB_disablereturn(kName);
        return ZUB_FUNCTION_DISABLED;
    }
    const int n = list_count(gk_list);
    int rc = 0;
    // A list of fewer than two records is already in order and answers 0.
    if (n >= 2)
        rc = eXZUB_qsort(gk_list->records, static_cast<size_t>(n), sizeof(void *), subsort_device_capacity, 0);
    // The name is reported to the test hook on both ways out, so a new return needs this call as
    // well.
    ZUB_disablereturn(kName);
    return rc;
}

int create_gk_list(T_ZUB_ARRAY_LIST *devices, T_ZUB_ARRAY_LIST *gk_list)
{
    std::memset(gk_list, 0, sizeof *gk_list);
    const int n = list_count(devices);
    // At least one slot is requested, because calloc may return null for a size of zero and an
    // empty list would then look like a failed allocation.
    gk_list->records = static_cast<void **>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(void *)));
    if (gk_list->records == nullptr) {
        std::fputs("Cannot calloc\n", stdout);
        return -1;
    }
    if (n > 0)
        std::memcpy(gk_list->records, devices->records, static_cast<size_t>(n) * sizeof(void *));
    gk_list->count = n;
    // If the sort fails the pointer array stays allocated, and the caller frees it.
    return sort_device_capacity(gk_list);
}

int add_zelm(T_INQ_ZELM_ENTRY *table, char *text)
{
    if (text[0] == '\0')
        return 2;
    for (int i = 0; i < INQ_ZELM_TABLE_SIZE; ++i) {
        T_INQ_ZELM_ENTRY &e = table[i];
        // Used entries lie together at the front, so the first unused one ends the walk and takes
        // whatever text is being carried.
        if (!e.used) {
            std::memcpy(e.text, text, INQ_ZELM_TEXT_LEN);
            e.text[INQ_ZELM_TEXT_LEN - 1] = '\0';
            e.used = 1;
            return 1;
        }
        const int c = std::strncmp(e.text, text, INQ_ZELM_TEXT_LEN);
        if (c == 0)
            return 0;
        // The new text takes this place and the old one moves on in the caller's buffer. Inserting
        // B into A, C passes A, swaps B with C, and puts C into the next free entry. The table
        // stays sorted without a separate shift.
        if (c > 0) {
            char carried[INQ_ZELM_TEXT_LEN];
            std::memcpy(carried, e.text, INQ_ZELM_TEXT_LEN);
            std::memcpy(e.text, text, INQ_ZELM_TEXT_LEN);
            e.text[INQ_ZELM_TEXT_LEN - 1] = '\0';
            std::memcpy(text, carried, INQ_ZELM_TEXT_LEN);
        }
    }
    // With all 64 entries in use, the greatest text is the one left in the caller's buffer. It may
    // be an entry that was displaced, so 3 does not mean that the given text is absent from the
    // table.
    return 3;
}

int do_vql_ping_output(const T_INQ_ZELM_ENTRY *local, const T_INQ_ZELM_ENTRY *remote)
{
    inq_out("       Z E L M O R A N T\n");
    inq_out("\n");
    inq_out("    ZelmID       Attachment\n");
    inq_out("\n");
    for (int i = 0; i < INQ_ZELM_TABLE_SIZE; ++i)
        if (local[i].used)
            inq_out("    %12s Local\n", local[i].text);
    for (int i = 0; i < INQ_ZELM_TABLE_SIZE; ++i) {
        if (!remote[i].used)
            continue;
        // Printed only when an unused local entry is reached first: with
        // every local entry in use no remote one shows.
        bool print = false;
        for (int k = 0; k < INQ_ZELM_TABLE_SIZE; ++k) {
            if (!local[k].used) {
                print = true;
                break;
            }
            // An array that is also local has already been printed, so it gets no Remote line.
            if (std::strncmp(local[k].text, remote[i].text, INQ_ZELM_TEXT_LEN) == 0)
                break;
        }
        if (print)
            inq_out("    %12s Remote\n", remote[i].text);
    }
    inq_out("\n");
    return 0;
}

int do_vql_ping(T_ZUB_ARRAY_LIST *devices)
{
    T_ZUB_ARRAY_LIST gk;
    if (create_gk_list(devices, &gk) != 0) {
        inq_out("ERROR: do_vql_ping - Create GK List Failed\n");
        free_gk_list(&gk);
        return -1;
    }
    T_INQ_ZELM_ENTRY local[INQ_ZELM_TABLE_SIZE] = {};
    T_INQ_ZELM_ENTRY remote[INQ_ZELM_TABLE_SIZE] = {};
    for (int first = 0; first < list_count(&gk); first = run_end(&gk, first)) {
        const T_ZUB_DEVICE *head = at(&gk, first);
        char text[INQ_ZELM_TEXT_LEN] = {};
        std::memcpy(text, serial_of(head), serial_len(head));
        // The array is entered before its gatekeeper is tried, so it shows as Local even when it
        // cannot be opened. An empty serial adds nothing.
        add_zelm(local, text);

        Gatekeeper g;
        if (!g.take(&gk, first, run_end(&gk, first))) {
            // Records with no serial, or with one of a single character, are passed over without a
            // message.
            if (serial_len(head) > 1)
                inq_out("ERROR: do_vql_ping - Cannot Open GK For SID %12s\n", own_serial(head).text);
            continue;
        }
        Owned<zub_syscall_results> r = zeroed<zub_syscall_results>();
        if (r == nullptr || vql_table(g.device(), 1, r.get()) != 0) {
            inq_out("ERROR: do_vql_ping - Syscall 181 Failed\n");
            continue;
        }
        // No fixed table is filled here, so only the data received limits the count.
        const uint32_t n = data_records(*r, kRemoteRecord, UINT32_MAX);
        for (uint32_t k = 0; k < n; ++k) {
            const unsigned char *rec = r->data + k * kRemoteRecord;
            if (rec[31] != kValid)
                continue;
            const Serial s(rec);
            // add_zelm writes displaced entries into the buffer it is given, so each insert gets a
            // fresh one of full size. A remote array that several local ones link to is entered
            // once.
            char carried[INQ_ZELM_TEXT_LEN] = {};
            std::memcpy(carried, s.text, sizeof s.text);
            add_zelm(remote, carried);
        }
    }
    do_vql_ping_output(local, remote);
    free_gk_list(&gk);
    return 0;
}

int do_vql_list(T_ZUB_ARRAY_LIST *devices, T_INQUIRY_OPTIONS *opts)
{
    T_ZUB_ARRAY_LIST gk;
    if (create_gk_list(devices, &gk) != 0) {
        inq_out("ERROR: do_vql_list - Create GK List Failed\n");
        free_gk_list(&gk);
        return -1;
    }
    // The name column starts at 8, and calc_maximums gets the address so that it can set the width
    // used for all arrays.
    int width = 8;
    calc_maximums(devices, &width, nullptr);
    const bool all = opts != nullptr && opts->display_mode == 1;

    for (int first = 0; first < list_count(&gk); first = run_end(&gk, first)) {
        const T_ZUB_DEVICE *head = at(&gk, first);
        // The heading comes before the gatekeeper is tried, so that an error message stands under
        // the array it belongs to.
        if (serial_len(head) > 1)
            inq_out("Zelmorant ID: %s\n", own_serial(head).text);
        Gatekeeper g;
        if (!g.take(&gk, first, run_end(&gk, first))) {
            if (serial_len(head) > 1)
                inq_out("ERROR: do_vql_list - Cannot Open GK For SID %12s\n", own_serial(head).text);
            continue;
        }
        T_ZUB_DEVICE *dev = g.device();
        Owned<Tables> t = zeroed<Tables>();
        Owned<zub_syscall_results> r = zeroed<zub_syscall_results>();
        if (t == nullptr || r == nullptr) {
            g.release();
            free_gk_list(&gk);
            return -1;
        }
        // The block runs once. A break ends this array's report early but still reaches the blank
        // line below, and the next array is then tried.
        do {
            if (vql_table(dev, 1, r.get()) != 0) {
                inq_out("ERROR: do_vql_list - Syscall 181 Sub 1 Failed\n");
                break;
            }
            // The rows are copied out because the same reply structure is cleared and used again
            // for the next query.
            t->remote_count = data_records(*r, kRemoteRecord, kRemoteTable);
            std::memcpy(t->remote, r->data, static_cast<size_t>(t->remote_count) * kRemoteRecord);

            std::memset(r.get(), 0, sizeof *r);
            if (vql_table(dev, 2, r.get()) != 0) {
                inq_out("ERROR: do_vql_list - Syscall 181 Sub 2 Failed\n");
                break;
            }
            t->group_count = data_records(*r, kGroupRecord, kGroupTable);
            std::memcpy(t->group, r->data, static_cast<size_t>(t->group_count) * kGroupRecord);

            Owned<unsigned char> ext(static_cast<unsigned char *>(std::calloc(kExtBufferSize, 1)));
            if (ext == nullptr) {
                inq_out("ERROR: do_vql_list - Couldn't allocate ext_data_buffer for 116\n");
                g.release();
                free_gk_list(&gk);
                return -1;
            }
            std::memset(r.get(), 0, sizeof *r);
            // The buffer is attached after the clearing, which would otherwise wipe its address
            // and size.
            r->ext_data_buffer = ext.get();
            r->ext_data_buffer_size = kExtBufferSize;
            zub_syscall_parms p;
            std::memset(&p, 0, sizeof p);
            p.entry_count = 0xFFFF;
            p.sys_f6_sub_command = 1;
            p.use_ext_data_buff_f = 1;
            if (PSCrdvqlstt(dev, dev->dev_name, &p, r.get(), 0) != 0) {
                inq_out("ERROR: do_vql_list - Syscall 116 Failed\n");
                break;
            }
            // The lookup uses the caller's list in its own order, not the sorted copy. The
            // external buffer must live until this returns, since the records are read from it
            // directly.
            print_device_view(devices, dev, *t, *r, width, all);
        } while (false);
        inq_out("\n");
    }
    free_gk_list(&gk);
    return 0;
}

} // extern "C"
