// Release of the midrange-array result records: hand-built records of each
// ownership shape go back to the heap exactly, members that a record does
// not own survive, and the framed releases answer to their trace names.
//
// The heap in use is read from the allocator itself (the sanitizer's
// counters, else glibc's), so a leak shows at once as bytes left over and a
// double free is caught by the allocator.

#include <gtest/gtest.h>

#include <malloc.h>
#include <cstdio>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Address and thread sanitizers both put an allocator of their own in place
// of glibc's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZER_HEAP 1
#endif
#endif
#if defined(SANITIZER_HEAP)
extern "C" size_t __sanitizer_get_current_allocated_bytes(void); /* the sanitizer runtime's */
#endif

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"

namespace {

#if !defined(SANITIZER_HEAP)
// glibc's per-thread cache keeps freed chunks that its counters report as in
// use, so the binary starts again once with the cache off. glibc hands the
// program's arguments to constructors.
__attribute__((constructor)) void without_thread_cache(int, char **argv, char **)
{
    // The new setting doubles as the mark that the restart has happened: the second run finds this
    // text in GLIBC_TUNABLES and returns, so the binary cannot restart without end.
    static const char kOff[] = "glibc.malloc.tcache_count=0";
    const char *now = std::getenv("GLIBC_TUNABLES");
    if (argv == nullptr || (now != nullptr && std::strstr(now, kOff) != nullptr))
        return;
    // Tunables are a colon-separated list, so a value that is already set is kept and extended:
    // "a=1" becomes "a=1:glibc.malloc.tcache_count=0". An unset or empty variable gets the bare
    // setting, without a leading colon.
    std::string tunables = now != nullptr && *now != '\0' ? std::string(now) + ":" + kOff : std::string(kOff);
    // execv passes on the current environment, so setenv has to succeed first. /proc/self/exe
    // names this same binary whatever argv[0] says. execv returns only on failure, and the tests
    // then run on with the cache still on.
    if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) == 0)
        execv("/proc/self/exe", argv);
}
#endif

// Only differences between two readings mean anything here, since gtest and the C++ runtime hold
// heap memory of their own. A reading should be stored in a variable before any expectation runs,
// because reporting a failure allocates too.
size_t heap_in_use()
{
#if defined(SANITIZER_HEAP)
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks sums the chunks in use, including malloc's rounding and headers, so it is not the
    // sum of the requested sizes. Blocks big enough to be served by mmap are counted in another
    // field; the records built here are small.
    return mallinfo2().uordblks;
#endif
}

// The copy comes from malloc, so a release may pass it to free; a string literal put into a record
// directly could not be freed.
char *txt(const char *s) { return strdup(s); }

// Zeroed storage is what lets the builders set only some members: each pointer left alone is null
// and each count left alone is 0. It also ends linked lists and the SP asset array without further
// code.
template <class T>
T *zarr(size_t n)
{
    return static_cast<T *>(std::calloc(n, sizeof(T)));
}

// Makes n + 1 blocks, the array and one name per entry, so a release that frees the array but
// forgets the names leaves bytes behind.
T_ZUB_CIL_DISK_POS *disks(size_t n)
{
    auto *d = zarr<T_ZUB_CIL_DISK_POS>(n);
    for (size_t i = 0; i < n; ++i)
        d[i].name = txt("A1");
    return d;
}

// Makes n + 1 blocks like disks(). The array has no null at its end, so the record must carry n in
// its matching count.
char **texts(size_t n)
{
    auto **t = zarr<char *>(n);
    for (size_t i = 0; i < n; ++i)
        t[i] = txt("text");
    return t;
}

// Treats the record as a plain run of ZUB_CIL_RESUME_TEXTS char pointers starting at its first
// byte. A member of another type placed among them would be overwritten here, so the record's
// layout and that constant have to change together.
void fill_resume(T_ZUB_CIL_RESUME &r)
{
    char **slot = reinterpret_cast<char **>(&r);
    for (int i = 0; i < ZUB_CIL_RESUME_TEXTS; ++i)
        slot[i] = txt("resume");
}

// Three blocks: the record and two separately owned readings. Freeing an env without its two
// readings shows as a leak.
T_ZUB_CIL_ENV *env()
{
    auto *e = zarr<T_ZUB_CIL_ENV>(1);
    e->power = zarr<T_ZUB_CIL_ENV_READING>(1);
    e->temperature = zarr<T_ZUB_CIL_ENV_READING>(1);
    return e;
}

// Builds a doubly linked log by appending, so items are in the order they were made. The optional
// vector receives the item pointers in that order, which lets a test unlink a chosen one. With n =
// 0 the log is empty, with both ends null.
T_ZUB_CIL_LOG *log_of(int n, std::vector<T_ZUB_CIL_LOG_ITEM *> *items = nullptr)
{
    auto *log = zarr<T_ZUB_CIL_LOG>(1);
    for (int i = 0; i < n; ++i) {
        auto *it = zarr<T_ZUB_CIL_LOG_ITEM>(1);
        it->device = txt("SP A");
        it->description = txt("event");
        // Must come before last moves on: at this point last is still the preceding item, or null
        // for the first one.
        it->previous = log->last;
        if (log->last != nullptr)
            log->last->next = it;
        else
            log->first = it;
        log->last = it;
        ++log->item_count;
        if (items != nullptr)
            items->push_back(it);
    }
    return log;
}

// Each clone gets a policy and a state buffer, and with_luns adds a third with its count. Two
// releases treat that third buffer differently: ZUB_CilFreeCloneGroupList frees it,
// ZUB_CilCloneGroupFreeGroup leaves it.
T_ZUB_CIL_CLONE *clones(size_t n, bool with_luns)
{
    auto *c = zarr<T_ZUB_CIL_CLONE>(n);
    for (size_t i = 0; i < n; ++i) {
        c[i].policy = zarr<T_ZUB_CIL_CLONE_POLICY>(1);
        c[i].state = zarr<T_ZUB_CIL_CLONE_STATE>(1);
        if (with_luns) {
            c[i].clone_luns = zarr<int32_t>(3);
            c[i].clone_lun_count = 3;
        }
    }
    return c;
}

/* A release under test: builds its record when called and answers the
 * closure that releases it. */
struct Case {
    const char *name;
    // Two steps are needed so that the heap can be read between them: the outer call allocates the
    // record, the closure it returns frees it. Nothing may be allocated while the table of cases
    // itself is set up, or it would fall outside the readings.
    std::function<std::function<int()>()> build;
};

/* The test hook armed for every framed function but those listed. */
class Hook {
public:
    // The list of names is handed over as a bare pointer into allowed_, so the object has to live
    // as long as the hook is armed, and the vector must not grow after that.
    explicit Hook(std::vector<const char *> allowed) : allowed_(std::move(allowed))
    {
        // The null marks the end of the list for its reader. It is added before data() is taken,
        // as push_back may move the storage.
        allowed_.push_back(nullptr);
        function_list = allowed_.data();
        disable_all_functions = 1;
    }
    ~Hook()
    {
        // Undone in the reverse order of arming, and before allowed_ is destroyed, so
        // function_list never points at freed storage. Leaving the scope is enough to let later
        // tests run with the framed functions enabled.
        disable_all_functions = 0;
        function_list = nullptr;
        current_function = nullptr;
    }

private:
    std::vector<const char *> allowed_;
};

} // namespace

// Every owned part of a fully populated record of each shape is freed, and
// nothing else: the heap returns to what it held before the record was made.
TEST(CilRelease, EachShapeFreesExactlyWhatItOwns)
{
    // The table holds builders, not records; each record is made inside the loop below, after the
    // first heap reading.
    const std::vector<Case> cases = {
        {"buffers, sub-records and nested disk arrays (storage pools)",
         [] {
             // One pool owns 19 blocks: thin, the operation and its text, the status, 3 for
             // disks(2), the LUN numbers, the tier array, and 5 for each of two tiers (name plus
             // disks(3)). With the pool array that makes 39 for two pools, and missing one shows
             // as a difference.
             auto *p = zarr<T_ZUB_CIL_POOL>(2);
             for (int i = 0; i < 2; ++i) {
                 p[i].thin = zarr<T_ZUB_CIL_POOL_THIN>(1);
                 p[i].current_op = zarr<T_ZUB_CIL_POOL_OP>(1);
                 p[i].current_op->operation_status = txt("Expanding");
                 p[i].status = txt("OK");
                 p[i].disks = disks(2);
                 p[i].disk_count = 2;
                 p[i].lun_numbers = zarr<int32_t>(4);
                 p[i].lun_count = 4;
                 p[i].tiers = zarr<T_ZUB_CIL_POOL_TIER>(2);
                 p[i].tier_count = 2;
                 for (int t = 0; t < 2; ++t) {
                     p[i].tiers[t].tier_name = txt("Performance");
                     p[i].tiers[t].disks = disks(3);
                     p[i].tiers[t].disk_count = 3;
                 }
             }
             return std::function<int()>([p] { return ZUB_CilFreeStoragePoolList(nullptr, p, 2); });
         }},
        {"linked list and text array (pool LUNs)",
         [] {
             auto *l = zarr<T_ZUB_CIL_POOLLUN>(1);
             l->name = txt("LUN 7");
             l->pool_name = txt("Pool 0");
             l->status = txt("OK");
             l->current_op = zarr<T_ZUB_CIL_POOL_OP>(1);
             l->current_op->operation_status = txt("None");
             // Each tier is put in front of the list. No count is stored, so the release has to
             // follow next until the null left in the node made first.
             for (int i = 0; i < 3; ++i) {
                 auto *t = zarr<T_ZUB_CIL_POOLLUN_TIER>(1);
                 t->tier_name = txt("Capacity");
                 t->next = l->tiers;
                 l->tiers = t;
             }
             l->snapshot = zarr<T_ZUB_CIL_POOLLUN_SNAP>(1);
             l->snapshot->consistency_group = txt("cg1");
             // The mount points need two levels of freeing, the texts by their count and then the
             // array, before the snapshot that holds the pointer goes.
             l->snapshot->mount_points = texts(2);
             l->snapshot->mount_point_count = 2;
             l->snapshot->primary_lun = txt("5");
             l->snapshot->attached_snapshot = txt("snap1");
             return std::function<int()>([l] { return ZUB_CilPoollunListFree(nullptr, l, 1); });
         }},
        {"sub-record holding arrays of arrays (metaLUNs)",
         [] {
             // Ownership is four levels deep: metaLUN, detail, components, members. The release
             // has to work from the inside out, because each level holds the only pointers to the
             // next. Two metaLUNs make 13 blocks: the array and 6 for each.
             auto *m = zarr<T_ZUB_CIL_METALUN>(2);
             for (int i = 0; i < 2; ++i) {
                 m[i].settings = zarr<T_ZUB_CIL_METALUN_SETTINGS>(1);
                 m[i].presets = zarr<T_ZUB_CIL_METALUN_PRESETS>(1);
                 m[i].detail = zarr<T_ZUB_CIL_METALUN_DETAIL>(1);
                 m[i].detail->components = zarr<T_ZUB_CIL_METALUN_COMPONENT>(2);
                 m[i].detail->component_count = 2;
                 for (int c = 0; c < 2; ++c) {
                     m[i].detail->components[c].members = zarr<T_ZUB_CIL_METALUN_MEMBER>(3);
                     m[i].detail->components[c].member_count = 3;
                 }
             }
             return std::function<int()>([m] { return ZUB_CilMetalunListFree(nullptr, m, 2); });
         }},
        {"hardware tree with held resume texts (array assets)",
         [] {
             auto *e = zarr<T_ZUB_CIL_ENCLOSURE>(2);
             for (int i = 0; i < 2; ++i) {
                 T_ZUB_CIL_ENCLOSURE &x = e[i];
                 x.fans = zarr<T_ZUB_CIL_FAN>(2);
                 x.fan_count = 2;
                 // No count is set for the power supplies and the SP states, so the release can
                 // treat each only as one flat buffer.
                 x.power_supplies = zarr<T_ZUB_CIL_POWER_SUPPLY>(2);
                 x.sp_states = zarr<T_ZUB_CIL_SP_STATE>(2);
                 x.lccs = zarr<T_ZUB_CIL_LCC>(2);
                 x.lcc_count = 2;
                 x.lccs[0].revision = txt("1.1");
                 x.lccs[1].revision = txt("1.2");
                 x.spss = zarr<T_ZUB_CIL_SPS>(1);
                 x.sps_count = 1;
                 // An SPS owns an env of its own and so does each of its batteries; the enclosure
                 // and the array have further ones. That is five per enclosure with the BBU's,
                 // plus one for the array.
                 x.spss[0].env = env();
                 x.spss[0].batteries = zarr<T_ZUB_CIL_BATTERY>(2);
                 x.spss[0].battery_count = 2;
                 x.spss[0].batteries[0].env = env();
                 x.spss[0].batteries[1].env = env();
                 x.bbus = zarr<T_ZUB_CIL_BBU>(1);
                 x.bbu_count = 1;
                 x.bbus[0].env = env();
                 x.resume_units = zarr<T_ZUB_CIL_RESUME_UNIT>(2);
                 x.resume_unit_count = 2;
                 // The resume is embedded in its unit, not pointed to: its texts are freed one by
                 // one, but its storage goes with the array of units.
                 fill_resume(x.resume_units[0].resume);
                 fill_resume(x.resume_units[1].resume);
                 x.mgmt_modules = zarr<T_ZUB_CIL_MGMT_MODULE>(1);
                 x.mgmt_module_count = 1;
                 fill_resume(x.mgmt_modules[0].resume);
                 x.cpu_modules = zarr<T_ZUB_CIL_CPU_MODULE>(1);
                 x.cpu_module_count = 1;
                 fill_resume(x.cpu_modules[0].resume);
                 x.io_modules = zarr<T_ZUB_CIL_IO_MODULE>(2);
                 x.io_module_count = 2;
                 fill_resume(x.io_modules[0].resume);
                 fill_resume(x.io_modules[1].resume);
                 // Only the first module has a name, so the release also meets a null one.
                 x.io_modules[0].name = txt("Onboard");
                 x.io_carriers = zarr<T_ZUB_CIL_IO_CARRIER>(1);
                 x.io_carrier_count = 1;
                 fill_resume(x.io_carriers[0].resume);
                 x.env = env();
             }
             // The array's own env hangs on no enclosure. It travels as a separate argument, and
             // the release has to free it together with the enclosures.
             T_ZUB_CIL_ENV *array_env = env();
             return std::function<int()>([e, array_env] { return ZUB_CilFreeArrayAssets(nullptr, e, 2, array_env); });
         }},
        {"entries owning text arrays (auto-tiering schedules and pools)",
         [] {
             auto *a = zarr<T_ZUB_CIL_AUTOTIER>(1);
             a->schedules = zarr<T_ZUB_CIL_AT_SCHEDULE>(2);
             a->schedule_count = 2;
             for (int i = 0; i < 2; ++i) {
                 a->schedules[i].name = txt("Default");
                 // Each schedule owns an array and three texts besides its name, so the inner
                 // count has to be taken from the schedule, not from the record.
                 a->schedules[i].pool_names = texts(3);
                 a->schedules[i].pool_count = 3;
             }
             a->pools = zarr<T_ZUB_CIL_AT_POOL>(1);
             a->pool_count = 1;
             a->pools[0].name = txt("Pool 0");
             return std::function<int()>([a] { return ZUB_CilAutoTierInfoFree(nullptr, a); });
         }},
        {"list of nodes carrying records (LUN list)",
         [] {
             // The list's head pointer lives in a heap cell of its own, because the release takes
             // the address of the head and sets it to null.
             auto **head = zarr<T_ZUB_CIL_LUN_NODE *>(1);
             for (int i = 0; i < 3; ++i) {
                 auto *n = zarr<T_ZUB_CIL_LUN_NODE>(1);
                 n->lun = zarr<T_ZUB_CIL_LUN>(1);
                 n->lun->disks = disks(2);
                 n->lun->disk_count = 2;
                 n->next = *head;
                 *head = n;
             }
             return std::function<int()>([head] {
                 int rc = ZUB_CilFreeLunList(nullptr, head);
                 // Read before the cell is freed. A head that was not cleared turns into the
                 // result 1, so the check for 0 in the loop below fails although the release
                 // itself reported success.
                 bool cleared = *head == nullptr;
                 std::free(head);
                 return cleared ? rc : 1;
             });
         }},
        {"three text arrays with their own counts (pool snapshots)",
         [] {
             auto *k = zarr<T_ZUB_CIL_KTZ_SNAP>(2);
             for (int i = 0; i < 2; ++i) {
                 k[i].name = txt("s");
                 k[i].description = txt("d");
                 k[i].last_modified_by = txt("admin");
                 k[i].source_group = txt("cg");
                 k[i].status = txt("OK");
                 // The three counts differ on purpose of the check: 2, 1 and 3. A release that
                 // used the first count for all three would read past the single primary LUN and
                 // leave one attached text behind.
                 k[i].source_luns = texts(2);
                 k[i].source_lun_count = 2;
                 k[i].primary_luns = texts(1);
                 k[i].primary_lun_count = 1;
                 k[i].attached_luns = texts(3);
                 k[i].attached_lun_count = 3;
             }
             return std::function<int()>([k] { return ZUB_CilKTZSnapListFree(nullptr, k, 2); });
         }},
        {"array entries owning lists of nodes (domain configuration)",
         [] {
             auto *d = zarr<T_ZUB_CIL_DOMAIN_CONFIG>(1);
             d->domain_name = txt("domain");
             d->master = txt("10.0.0.1");
             d->systems = zarr<T_ZUB_CIL_DOMAIN_SYSTEM>(2);
             d->system_count = 2;
             for (int i = 0; i < 2; ++i) {
                 T_ZUB_CIL_DOMAIN_SYSTEM &s = d->systems[i];
                 s.name = txt("n");
                 s.address1 = txt("a1");
                 s.address2 = txt("a2");
                 s.role = txt("member");
                 // Systems are array entries, but their members are linked nodes, so the release
                 // must loop by count outside and follow next inside, reading next before it frees
                 // a node.
                 for (int j = 0; j < 2; ++j) {
                     auto *node = zarr<T_ZUB_CIL_ADDRESS_NODE>(1);
                     node->address = txt("10.0.0.2");
                     node->name = txt("peer");
                     node->next = s.members;
                     s.members = node;
                 }
             }
             return std::function<int()>([d] { return ZUB_CilFreeDomainConfig(nullptr, d); });
         }},
        {"sub-record with its own text (disks)",
         [] {
             auto *d = zarr<T_ZUB_CIL_DISK>(2);
             for (int i = 0; i < 2; ++i) {
                 // The replacement is a separate block with a text of its own, so freeing just the
                 // pointer in the disk record would leave "B3" behind.
                 d[i].replacement = zarr<T_ZUB_CIL_DISK_ID>(1);
                 d[i].replacement->name = txt("B3");
                 d[i].part_number = txt("005048");
                 d[i].luns = zarr<uint32_t>(2);
                 d[i].lun_count = 2;
                 d[i].tla_part_number = txt("005049");
                 d[i].power_saving = zarr<T_ZUB_CIL_DISK_POWER>(1);
                 d[i].disk_name = txt("A0");
             }
             return std::function<int()>([d] { return ZUB_CilFreeDisk(nullptr, d, 2); });
         }},
        {"every list of a RAID group",
         [] {
             auto *r = zarr<T_ZUB_CIL_RG>(1);
             // Each list needs a count above 0 to be freed; with a count of 0 the release leaves
             // the array alone, as a case of the next test shows.
             r->legal_raid_types = zarr<uint32_t>(2);
             r->legal_raid_type_count = 2;
             r->lun_numbers = zarr<uint32_t>(3);
             r->lun_count = 3;
             r->disk_list = disks(4);
             r->disk_count = 4;
             r->expansion_disk_list = disks(1);
             r->expansion_disk_count = 1;
             r->power_saving = zarr<T_ZUB_CIL_RG_POWER>(1);
             return std::function<int()>([r] { return ZUB_CilFreeRg(nullptr, r, 1); });
         }},
        {"three buffers per clone entry (clone groups)",
         [] {
             auto *g = zarr<T_ZUB_CIL_CLONE_GROUP>(2);
             for (int i = 0; i < 2; ++i) {
                 g[i].source = zarr<T_ZUB_CIL_CLONE_SOURCE>(1);
                 g[i].source_luns = zarr<int32_t>(2);
                 // This release frees all three buffers of a clone entry. One group makes 11
                 // blocks: source, source LUNs, the clone array and 4 for each... counted per
                 // clone as policy, state and LUN list.
                 g[i].clones = clones(2, true);
                 g[i].clone_count = 2;
             }
             return std::function<int()>([g] { return ZUB_CilFreeCloneGroupList(nullptr, g, 2); });
         }},
        {"statistics records with per-SP and flash-cache parts",
         [] {
             auto *s = zarr<T_ZUB_CIL_LUN_STAT>(3);
             for (int i = 0; i < 3; ++i) {
                 s[i].per_sp = zarr<T_ZUB_CIL_LUN_STAT_SP>(1);
                 s[i].kirn_cache = zarr<T_ZUB_CIL_LUN_KIRN_CACHE>(1);
             }
             // This release takes no control block, just the array and its count. A wrong count
             // would miss the two parts of the records at the end.
             return std::function<int()>([s] { return ZUB_CilFreeLunStat(s, 3); });
         }},
        {"snapshot caches with target LUN lists",
         [] {
             auto *c = zarr<T_ZUB_CIL_SNAP_CACHE>(2);
             for (int i = 0; i < 2; ++i) {
                 c[i].lun_numbers = zarr<uint32_t>(2);
                 // The names are one block of 2 * 257 = 514 bytes, fixed-width rows rather than
                 // separate texts, so a single free releases them.
                 c[i].session_names = static_cast<char(*)[257]>(std::calloc(2, 257));
                 c[i].targets = zarr<T_ZUB_CIL_SNAP_CACHE_TARGET>(2);
                 c[i].target_count = 2;
                 // Each target owns a LUN list of its own, which has to be freed before the target
                 // array.
                 c[i].targets[0].cache_luns = zarr<uint32_t>(1);
                 c[i].targets[1].cache_luns = zarr<uint32_t>(1);
             }
             return std::function<int()>([c] { return ZUB_CilFreeSnapCache(nullptr, c, 2); });
         }},
        {"mirror groups and the extra buffer",
         [] {
             auto *g = zarr<T_ZUB_CIL_MIRROR_GROUP>(1);
             g->members = zarr<T_ZUB_CIL_MIRROR_GROUP_MEMBER>(2);
             g->member_count = 2;
             g->members[0].name = txt("m0");
             g->members[1].name = txt("m1");
             g->remote_members = zarr<T_ZUB_CIL_MIRROR_GROUP_MEMBER>(1);
             g->remote_member_count = 1;
             g->remote_members[0].name = txt("r0");
             g->name = txt("group");
             g->description = txt("d");
             // The extra buffer belongs to no group: it is passed beside the array and freed by
             // the same call.
             void *extra = std::malloc(32);
             return std::function<int()>([g, extra] { return ZUB_CilFreeMirrorGroupList(nullptr, g, 1, extra); });
         }},
        {"mirror information: the first record's lists, whatever the count",
         [] {
             // Just one record is allocated, yet the release is told 5. It passes only if the
             // count is not used to walk the array, since a second record would lie beyond the
             // block.
             auto *m = zarr<T_ZUB_CIL_MIRROR_INFO>(1);
             m->mirrorable_luns = zarr<int32_t>(2);
             m->primary_luns = zarr<int32_t>(2);
             m->secondary_luns = zarr<int32_t>(2);
             m->remote_arrays = zarr<T_ZUB_CIL_MIRROR_REMOTE_ARRAY>(1);
             m->enabled_uids = static_cast<uint8_t(*)[16]>(std::calloc(2, 16));
             m->extra_a = std::malloc(8);
             m->extra_b = std::malloc(8);
             m->extra_b_count = 1;
             return std::function<int()>([m] { return ZUB_CilFreeMirrorInfo(nullptr, m, 5); });
         }},
        {"mirrors with image details and their extra buffer",
         [] {
             auto *m = zarr<T_ZUB_CIL_MIRROR>(1);
             m->images = zarr<T_ZUB_CIL_MIRROR_IMAGE>(2);
             m->image_count = 2;
             // The first image keeps a null detail, so the release has to test each image before
             // it reaches for the extra buffer inside the detail.
             m->images[1].detail = zarr<T_ZUB_CIL_MIRROR_IMAGE_DETAIL>(1);
             m->images[1].detail->extra = std::malloc(16);
             return std::function<int()>([m] { return ZUB_CilFreeMirrorList(nullptr, m, 1); });
         }},
        {"event log of three items",
         [] {
             // Here the release frees the items, their texts and the log record itself, unlike
             // ZUB_CilLogItemFree, which leaves the log standing.
             T_ZUB_CIL_LOG *log = log_of(3);
             return std::function<int()>([log] { return ZUB_CilLogFree(nullptr, log); });
         }},
        {"user arrays that are set (agent configuration change)",
         [] {
             auto *a = zarr<T_ZUB_CIL_AGENT_CONFIG_CHANGE>(1);
             a->contact_person = txt("ops");
             a->description = txt("lab");
             a->filename = txt("/tmp/cfg");
             // Both arrays have counts above 0, so texts and arrays are freed. The next test
             // covers the counts -1 and 0, where they are left alone.
             a->users_to_add = texts(2);
             a->add_count = 2;
             a->users_to_remove = texts(1);
             a->remove_count = 1;
             return std::function<int()>([a] { return ZUB_CilAgentConfigFreeDefaultConfig(a); });
         }},
        {"attribute records with their descriptor lists",
         [] {
             // Two nested linked lists, both built by putting new nodes in front: records through
             // next, and in each record its descriptors with a text apiece.
             T_ZUB_ATTR_RECORD *first = nullptr;
             for (int i = 0; i < 2; ++i) {
                 auto *r = zarr<T_ZUB_ATTR_RECORD>(1);
                 for (int j = 0; j < 2; ++j) {
                     auto *d = zarr<T_ZUB_OBJ_DESC>(1);
                     d->text = txt("5");
                     d->next = r->descriptors;
                     r->descriptors = d;
                 }
                 r->descriptor_count = 2;
                 r->text_value = txt("Bound");
                 r->next = first;
                 first = r;
             }
             return std::function<int()>([first] { return ZUB_CilFreeObjAttrGet(nullptr, first); });
         }},
        {"SP assets: every record's sixteen texts, up to the zeroed end record",
         [] {
             // The release gets no count. Three records are allocated and two filled; the third
             // stays zeroed and ends the walk. The first has texts but an empty sp_name, so an
             // empty name alone must not be taken for the end.
             auto *s = zarr<T_ZUB_CIL_SP_RESUME>(3);
             fill_resume(s[0].resume);
             std::snprintf(s[1].sp_name, sizeof s[1].sp_name, "B");
             fill_resume(s[1].resume);
             return std::function<int()>([s] { return ZUB_CilSpFreeAssetInfo(s); });
         }},
        {"LUN creation request from its builder",
         [] {
             T_ZUB_CIL_LUN_CREATE *c = nullptr;
             int rc = ZUB_CilLunCreateBuildDefaultLun(2, &c);
             // A builder that failed passes its own code on, and the release is not called; the
             // loop then reports that code as a result other than 0.
             return std::function<int()>([c, rc] { return rc != 0 ? rc : ZUB_CilLunCreateFreeDefaultLun(c); });
         }},
        {"clone request from its builder",
         [] {
             T_ZUB_CIL_CLONE_REQUEST *c = nullptr;
             int rc = ZUB_CilCloneBuildDefaultClone(&c);
             // The request starts from the builder's defaults and gets two heap texts, which the
             // release has to free along with the request.
             c->lun_text = txt("7");
             c->clone_id = txt("0100000000000000");
             return std::function<int()>([c, rc] { return rc != 0 ? rc : ZUB_CilCloneFreeClone(c); });
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read after SCOPED_TRACE, so that whatever the trace stores is part of the starting value
        // and does not look like a leak.
        size_t before = heap_in_use();
        std::function<int()> release = c.build();
        size_t built = heap_in_use();
        int rc = release();
        // A std::function may keep its captures on the heap, so the closure is dropped before the
        // last reading.
        release = nullptr;
        size_t after = heap_in_use();
        // Guards the equality below: if a builder allocated nothing, or the counter did not move,
        // before and after would agree without proving anything.
        EXPECT_GT(built, before);
        EXPECT_EQ(0, rc);
        EXPECT_EQ(before, after) << "bytes left over";
    }
}

// Members a record does not own under its counts and kinds are left alone;
// the test frees them itself afterwards (a double free would abort).
TEST(CilRelease, MembersNotOwnedSurvive)
{
    // The builder fills keep with the blocks that the release must leave, and release with the
    // call under test. keep has to name every such block, since one left out would count as bytes
    // left over.
    struct Survivor {
        const char *name;
        std::function<void(std::vector<void *> &keep, std::function<int()> &release)> build;
    };
    const std::vector<Survivor> cases = {
        {"initiator text of an entry whose kind is not 1",
         [](std::vector<void *> &keep, std::function<int()> &release) {
             auto *g = zarr<T_ZUB_CIL_SG>(1);
             g->hbas = zarr<T_ZUB_CIL_SG_HBA>(3);
             g->hba_count = 3;
             g->hbas[0].kind = 1;
             g->hbas[0].name = txt("iqn.1992-04.test:host");
             g->hbas[1].kind = 0;
             g->hbas[1].name = txt("borrowed");
             g->hbas[2].kind = 4;
             g->hbas[2].name = txt("borrowed too");
             // The texts' addresses are copied out now, because the release frees the array that
             // holds them. Of the kinds 1, 0 and 4 only the entry with 1 owns its text.
             keep = {g->hbas[1].name, g->hbas[2].name};
             g->hlus = zarr<T_ZUB_CIL_SG_HLU>(2);
             g->slus = zarr<T_ZUB_CIL_SG_SLU>(1);
             release = [g] { return ZUB_CilFreeSgs(nullptr, g, 1); };
         }},
        {"initiators of a group whose count is 0",
         [](std::vector<void *> &keep, std::function<int()> &release) {
             auto *g = zarr<T_ZUB_CIL_SG>(1);
             g->hbas = zarr<T_ZUB_CIL_SG_HBA>(1);
             // hba_count is still 0 from the zeroed storage. The array pointer is set all the
             // same, and the release goes by the count.
             keep = {g->hbas};
             release = [g] { return ZUB_CilFreeSgs(nullptr, g, 1); };
         }},
        {"port text identifier of a port whose kind is not 1",
         [](std::vector<void *> &keep, std::function<int()> &release) {
             auto *p = zarr<T_ZUB_CIL_SPPORT>(2);
             p[0].uid_kind = 1;
             p[0].uid_text = txt("iqn.port");
             p[1].uid_kind = 0;
             p[1].uid_text = txt("borrowed");
             // This text is not in keep: the release frees it although the port's kind is 0, so
             // the kind governs uid_text alone.
             p[1].module_slot_text = txt("Onboard");
             keep = {p[1].uid_text};
             release = [p] { return ZUB_CilFreeSpPort(nullptr, p, 2); };
         }},
        {"RAID-group lists whose counts are 0",
         [](std::vector<void *> &keep, std::function<int()> &release) {
             auto *r = zarr<T_ZUB_CIL_RG>(1);
             r->legal_raid_types = zarr<uint32_t>(2);
             r->lun_numbers = zarr<uint32_t>(2);
             // Only the LUN numbers get a count, so they alone are freed. Each list is judged by
             // its own count, not by a neighbour's.
             r->lun_count = 2;
             r->disk_list = zarr<T_ZUB_CIL_DISK_POS>(1);
             keep = {r->legal_raid_types, r->disk_list};
             release = [r] { return ZUB_CilFreeRg(nullptr, r, 1); };
         }},
        {"LUN disks whose count is 0",
         [](std::vector<void *> &keep, std::function<int()> &release) {
             auto *l = zarr<T_ZUB_CIL_LUN>(1);
             l->disks = zarr<T_ZUB_CIL_DISK_POS>(1);
             keep = {l->disks};
             release = [l] { return ZUB_CilFreeLun(nullptr, l, 1); };
         }},
        {"user arrays with the counts -1 (not set) and 0",
         [](std::vector<void *> &keep, std::function<int()> &release) {
             T_ZUB_CIL_AGENT_CONFIG_CHANGE *a = nullptr;
             // The builder is used for its starting counts: add_count stays as the builder set it,
             // while remove_count is put to 0 below, so both ways of having no users are tried in
             // one record.
             ZUB_CilAgentConfigBuildDefaultConfig(&a);
             a->users_to_add = texts(1);
             a->users_to_remove = texts(1);
             a->remove_count = 0;
             // Neither the texts nor the arrays are freed by the release, so all four blocks are
             // handed to the test.
             keep = {a->users_to_add[0], a->users_to_add, a->users_to_remove[0], a->users_to_remove};
             release = [a] { return ZUB_CilAgentConfigFreeDefaultConfig(a); };
         }},
        {"LUN lists of the clones of a built group (two buffers per entry)",
         [](std::vector<void *> &keep, std::function<int()> &release) {
             T_ZUB_CIL_CLONE_GROUP *g = nullptr;
             ZUB_CilCloneGroupBuildDefaultGroup(&g);
             g->clones = clones(2, true);
             g->clone_count = 2;
             // The policies and states are not kept, so this release must free them while it
             // leaves the LUN lists. The same clones under ZUB_CilFreeCloneGroupList lose all
             // three buffers.
             keep = {g->clones[0].clone_luns, g->clones[1].clone_luns};
             release = [g] { return ZUB_CilCloneGroupFreeGroup(g); };
         }},
        {"the control block's second text and cached results",
         [](std::vector<void *> &keep, std::function<int()> &release) {
             auto *ccb = zarr<T_ZUB_CCB>(1);
             auto *t = zarr<T_ZUB_CIL_OWNED_TEXTS>(1);
             t->first = txt("one");
             t->second = txt("borrowed");
             t->third = txt("three");
             ccb->owned_texts = t;
             ccb->password = txt("scrambled");
             // Any block will do, as the test only needs an address that the release must leave
             // alone.
             ccb->cache = reinterpret_cast<T_ZUB_CIL_CACHE *>(std::malloc(64));
             // The control block itself is kept too; the closure below reads it after the first
             // release and passes it in again.
             keep = {t->second, ccb->cache, ccb};
             release = [ccb] {
                 int rc = ZUB_CilFreeCCBNotCILCache(ccb);
                 // The pointers have to be null after the first call, otherwise the second one
                 // would free the same blocks again.
                 if (ccb->owned_texts != nullptr || ccb->password != nullptr)
                     return 1;
                 /* A second release finds nothing left to free. */
                 return rc != 0 ? rc : ZUB_CilFreeCCBNotCILCache(ccb);
             };
         }},
        {"I/O-card assets for a count of 0: not even the array",
         [](std::vector<void *> &keep, std::function<int()> &release) {
             auto *cards = zarr<T_ZUB_CIL_PCARD_RESUME>(1);
             fill_resume(cards[0].resume);
             char **slot = reinterpret_cast<char **>(&cards[0].resume);
             // Copies the text pointers out of the record, then adds the array, because with a
             // count of 0 the release frees nothing at all.
             keep.assign(slot, slot + ZUB_CIL_RESUME_TEXTS);
             keep.push_back(cards);
             release = [cards] { return ZUB_CilPcardFreeAssetInfo(cards, 0); };
         }},
    };
    for (const Survivor &c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = heap_in_use();
        std::vector<void *> keep;
        std::function<int()> release;
        c.build(keep, release);
        int rc = release();
        release = nullptr;
        for (void *p : keep)
            std::free(p); /* aborts if the release had freed it */
        // clear() would keep the vector's capacity allocated. Swapping with an empty temporary
        // gives the storage back, so the last reading does not count it.
        std::vector<void *>().swap(keep);
        size_t end = heap_in_use();
        EXPECT_EQ(0, rc);
        EXPECT_EQ(before, end) << "bytes left over";
    }
}

// A NULL record or array answers 0 (the change options' release: -16015);
// the mirror-group release still frees its extra buffer.
TEST(CilRelease, NullArguments)
{
    // Where a call takes a count, it is above 0 here, so the null pointer itself has to be
    // noticed; a loop run by the count would read through it.
    const std::vector<std::pair<const char *, std::function<int()>>> zero = {
        {"ZUB_CilFreeMemory", [] { return ZUB_CilFreeMemory(nullptr); }},
        {"ZUB_CilFreeLunStat", [] { return ZUB_CilFreeLunStat(nullptr, 3); }},
        {"ZUB_CilEfdCacheInfoFree", [] { return ZUB_CilEfdCacheInfoFree(nullptr, nullptr); }},
        {"ZUB_CilAutoTierInfoFree", [] { return ZUB_CilAutoTierInfoFree(nullptr, nullptr); }},
        {"ZUB_CilPoolInfoFree", [] { return ZUB_CilPoolInfoFree(nullptr, nullptr); }},
        {"ZUB_CilFreeStoragePoolList", [] { return ZUB_CilFreeStoragePoolList(nullptr, nullptr, 2); }},
        {"ZUB_CilLunCreateFreeDefaultLun", [] { return ZUB_CilLunCreateFreeDefaultLun(nullptr); }},
        {"ZUB_CilFreeSgs", [] { return ZUB_CilFreeSgs(nullptr, nullptr, 1); }},
        {"ZUB_CilPcardFreeAssetInfo", [] { return ZUB_CilPcardFreeAssetInfo(nullptr, 2); }},
        {"ZUB_CilSpFreeAssetInfo", [] { return ZUB_CilSpFreeAssetInfo(nullptr); }},
        {"ZUB_CilLogItemFree", [] { return ZUB_CilLogItemFree(nullptr, nullptr, nullptr); }},
        {"ZUB_CilAgentConfigFreeDefaultConfig", [] { return ZUB_CilAgentConfigFreeDefaultConfig(nullptr); }},
        {"ZUB_CilFreeRg", [] { return ZUB_CilFreeRg(nullptr, nullptr, 1); }},
        {"ZUB_CilFreeMirrorInfo", [] { return ZUB_CilFreeMirrorInfo(nullptr, nullptr, 1); }},
        {"ZUB_CilFreeLunList", [] { return ZUB_CilFreeLunList(nullptr, nullptr); }},
        {"ZUB_CilFreeArrayAssets", [] { return ZUB_CilFreeArrayAssets(nullptr, nullptr, 2, nullptr); }},
        {"ZUB_CilLogFree", [] { return ZUB_CilLogFree(nullptr, nullptr); }},
        {"ZUB_CilFreeDomainLite", [] { return ZUB_CilFreeDomainLite(nullptr, nullptr); }},
        {"ZUB_CilFreeObjAttrGet", [] { return ZUB_CilFreeObjAttrGet(nullptr, nullptr); }},
    };
    for (const auto &z : zero) {
        SCOPED_TRACE(z.first);
        EXPECT_EQ(0, z.second());
    }
    EXPECT_EQ(-16015, ZUB_CilLunChangeFreeDefaultOptions(nullptr));

    size_t before = heap_in_use();
    // With no groups and a count of 0 the release still owns this buffer, so the heap must return
    // to its earlier level.
    void *extra = std::malloc(40);
    int rc = ZUB_CilFreeMirrorGroupList(nullptr, nullptr, 0, extra);
    size_t after = heap_in_use();
    EXPECT_EQ(0, rc);
    EXPECT_EQ(before, after);

    // The array of pointers is on the stack and ends with a null. The function frees the sessions
    // and clears their entries, but must not free the array.
    T_ZUB_CIL_SNAP_SESSION_STAT *pair[2] = {zarr<T_ZUB_CIL_SNAP_SESSION_STAT>(1), nullptr};
    FreeAllSessions(pair);
    EXPECT_EQ(nullptr, pair[0]);
    EXPECT_EQ(nullptr, pair[1]);
    // Passes by returning at all, as the function gives no result to compare.
    FreeAllSessions(nullptr);
}

// Unlinking an item keeps the log's ends, its links and its count right.
TEST(CilRelease, LogItemUnlinks)
{
    std::vector<T_ZUB_CIL_LOG_ITEM *> it;
    T_ZUB_CIL_LOG *log = log_of(3, &it);
    // Copied now because the middle item is freed first, and its neighbours are then checked
    // through these two pointers.
    T_ZUB_CIL_LOG_ITEM *a = it[0], *c = it[2];

    EXPECT_EQ(0, ZUB_CilLogItemFree(nullptr, log, nullptr)); /* a NULL item changes nothing */
    EXPECT_EQ(3, log->item_count);

    EXPECT_EQ(0, ZUB_CilLogItemFree(nullptr, log, it[1])); /* middle */
    // Both directions are checked, since a list mended in one direction only would still look
    // right when walked that way.
    EXPECT_EQ(c, a->next);
    EXPECT_EQ(a, c->previous);
    EXPECT_EQ(a, log->first);
    EXPECT_EQ(c, log->last);
    EXPECT_EQ(2, log->item_count);

    // The first item has no predecessor, so the log's first pointer has to move instead of a
    // neighbour's next.
    EXPECT_EQ(0, ZUB_CilLogItemFree(nullptr, log, a)); /* first */
    EXPECT_EQ(c, log->first);
    EXPECT_EQ(nullptr, c->previous);
    EXPECT_EQ(1, log->item_count);

    // The count is made wrong by hand while one item is still linked. Subtracting without a test
    // would give -1 when that item goes.
    log->item_count = 0; /* a count already 0 stays 0 */
    EXPECT_EQ(0, ZUB_CilLogItemFree(nullptr, log, c)); /* last and only */
    EXPECT_EQ(nullptr, log->first);
    EXPECT_EQ(nullptr, log->last);
    EXPECT_EQ(0, log->item_count);
    // Unlinking the last item empties the log but leaves its record, which the test has to free.
    std::free(log);
}

// The framed releases answer -114 and free nothing while the test hook
// holds them; each is known to the hook by its trace name.
TEST(CilRelease, FramedReleasesAnswerToTheirTraceNames)
{
    // make returns a fresh record as a plain pointer, so that one loop can serve different types;
    // call casts it back. The two must agree on the type, as the compiler cannot check it.
    struct Row {
        const char *trace_name;
        std::function<int(void *)> call;
        std::function<void *()> make;
    };
    // In the first two rows the trace name differs from the function called: ZUB_CilFreeLunList
    // answers to "ZUB_CilFreeElementList" and ZUB_CilFreePelvikPdevnames to
    // "ZUB_CilFreePelvikPdevs". In the last two both names are the same.
    const std::vector<Row> rows = {
        {"ZUB_CilFreeElementList",
         [](void *p) { return ZUB_CilFreeLunList(nullptr, static_cast<T_ZUB_CIL_LUN_NODE **>(p)); },
         [] {
             auto **head = zarr<T_ZUB_CIL_LUN_NODE *>(1);
             *head = zarr<T_ZUB_CIL_LUN_NODE>(1);
             return static_cast<void *>(head);
         }},
        {"ZUB_CilFreePelvikPdevs",
         [](void *p) { return ZUB_CilFreePelvikPdevnames(nullptr, static_cast<T_ZUB_CIL_PELVIK_DEVICE_NAME *>(p)); },
         [] { return static_cast<void *>(zarr<T_ZUB_CIL_PELVIK_DEVICE_NAME>(2)); }},
        {"ZUB_CilFreeRg", [](void *p) { return ZUB_CilFreeRg(nullptr, static_cast<T_ZUB_CIL_RG *>(p), 1); },
         [] { return static_cast<void *>(zarr<T_ZUB_CIL_RG>(1)); }},
        {"ZUB_CilLogFree", [](void *p) { return ZUB_CilLogFree(nullptr, static_cast<T_ZUB_CIL_LOG *>(p)); },
         [] { return static_cast<void *>(log_of(2)); }},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.trace_name);
        void *rec = r.make();
        // Read after the record is made and before a hook exists, so the hook's own list of names
        // is not part of the value.
        size_t held = heap_in_use();
        int rc;
        {
            Hook hook({"ZUB_CilFreeLunList", "ZUB_CilFreePelvikPdevnames"}); /* the entry names do not free them */
            rc = r.call(rec);
        }
        // Read outside the block above, once the hook has given its list back; inside it that list
        // would show as extra bytes.
        size_t after_disabled = heap_in_use();
        EXPECT_EQ(-114, rc);
        EXPECT_EQ(held, after_disabled);
        {
            // The same record is released again, now with its trace name allowed. That works
            // because the refused call left it whole.
            Hook hook({r.trace_name});
            rc = r.call(rec);
        }
        EXPECT_EQ(0, rc);
        // Less than, not equal to an earlier value: this test asks only whether the release did
        // run. In the first row the head's cell is still allocated at this point.
        EXPECT_LT(heap_in_use(), held);
        // The LUN list release takes the address of the head and does not free the cell itself; in
        // the other rows the record goes with the release.
        if (std::string(r.trace_name) == "ZUB_CilFreeElementList")
            std::free(rec); /* the head's own storage */
    }

    /* Unframed releases ignore the hook. */
    Hook hook({});
    // The hook above allows no names and stays armed to the end of the test, so a result of 0
    // instead of -114 shows that this release does not consult it.
    auto *g = zarr<T_ZUB_CIL_SG>(1);
    EXPECT_EQ(0, ZUB_CilFreeSgs(nullptr, g, 1));
}
