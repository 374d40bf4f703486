// zubjovan_snaplist_cache.cpp - the space the snapshot feature works on:
// the snapshot cache of each SP ("pictavo -listcache") on older arrays, the
// reserved LUN pool ("reserved -lunpool -list", then the allocations of
// "pictavo -lunpool") on newer ones.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_sys_internal.h"
#include "zubjovan_snaplist_internal.h"

namespace zub {
namespace cil {

namespace {

// Reads three listings into T_ZUB_CIL_SNAP_CACHE records. CacheParse and PoolParse build one
// record per SP name, and LunPoolParse hangs the targets of a second command on the first pool
// record. Both record-building parsers keep a Lengths vector in step with the list, because a
// printed count may disagree with the numbers that follow, and settle_counts cuts the counts
// before a list leaves the parser. The entry points close the run before they judge the result.
// The pool entry runs its second command only after a clean first one and frees everything on
// failure.
constexpr int kGroup = 2;
constexpr int kRcNoLun = -16048;
// Stands in the sp field of a record whose printed name contains "GLOBAL", which belongs to no
// single SP.
constexpr int32_t kSpPool = 5;
constexpr char kCacheParser[] = "SnapListCacheOutputParser";
constexpr char kPoolParser[] = "ReservedLunPoolListOutputParser";
constexpr char kNotSupported[] = "This version of Core Software does not support Pictavo";
constexpr char kNoCacheLun[] = "No cache LUN associated with target LUN";

// Only traces. The read state is not touched, so an unknown line does not make the listing fail.
void unknown_line(const char *op, const char *line)
{
    tracef(kTraceOpError, __FILE__, __LINE__, "%s() saw the following unknown line", op);
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
}

// A printed fraction as a whole number; what no 32-bit count holds gives 0.
uint32_t whole(double v) { return v >= 0 && v < 4294967296.0 ? static_cast<uint32_t>(v) : 0; }

// Leaves the count to the caller, who raises it after true. On false the array is unchanged and
// still owned by its record.
bool append_u32(uint32_t **array, uint32_t count, uint32_t value)
{
    uint32_t *e = grow_record(array, count);
    if (e == nullptr)
        return false;
    *e = value;
    return true;
}

// The record's arrays, with the number of entries each really holds: the
// printed counts are cut to these before the records are handed out.
struct Lengths {
    uint32_t luns = 0;
    uint32_t sessions = 0;
};

// A printed 5 with 3 numbers read becomes 3. A printed 2 with 3 read stays 2. A count of 0 beside
// an existing array takes the array's length. Either way a count does not exceed what its array
// holds.
void settle_counts(T_ZUB_CIL_SNAP_CACHE *list, int32_t count, const std::vector<Lengths> &lengths)
{
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < lengths.size(); ++i) {
        T_ZUB_CIL_SNAP_CACHE &r = list[i];
        const Lengths &l = lengths[static_cast<size_t>(i)];
        if (r.lun_count > l.luns || (r.lun_count == 0 && r.lun_numbers != nullptr))
            r.lun_count = l.luns;
        if (r.session_count > l.sessions || (r.session_count == 0 && r.session_names != nullptr))
            r.session_count = l.sessions;
    }
}

// May move the target array, so target pointers taken earlier are stale. The new target counts at
// once, and if a later step fails it is released together with its record.
T_ZUB_CIL_SNAP_CACHE_TARGET *new_target(T_ZUB_CIL_SNAP_CACHE *r)
{
    T_ZUB_CIL_SNAP_CACHE_TARGET *t = grow_record(&r->targets, r->target_count);
    if (t != nullptr)
        ++r->target_count;
    return t;
}

T_ZUB_CIL_SNAP_CACHE_TARGET *last_target(T_ZUB_CIL_SNAP_CACHE *r)
{
    return r->target_count > 0 && r->targets != nullptr ? &r->targets[r->target_count - 1] : nullptr;
}

bool add_cache_lun(T_ZUB_CIL_SNAP_CACHE_TARGET *t, uint32_t lun)
{
    if (!append_u32(&t->cache_luns, t->cache_lun_count, lun))
        return false;
    ++t->cache_lun_count;
    return true;
}

// The cursor past the next "," or blank and one more character, or NULL.
char *after_separator(char *cursor)
{
    // Numbers are expected to be parted by two characters: in "12, 15" the comma is found and the
    // result points at the 1 of 15. A separator that ends the text gives the terminator, which the
    // callers' loops take as the end.
    char *sep = std::strpbrk(cursor, ", ");
    if (sep == nullptr)
        return nullptr;
    return sep[1] != '\0' ? sep + 2 : sep + 1;
}

struct CacheParse {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_SNAP_CACHE *list = nullptr;
    int32_t count = 0;
    // One entry per record of list, added in the same step as the record.
    std::vector<Lengths> lengths;
    ListRead st;
    enum class Cont { none, luns, sessions } cont = Cont::none;
    // Set by the "Associated Cache" heading and not cleared afterwards. From then on unlabelled
    // lines are read as target rows, unless a LUN number list is open.
    bool associated = false;

    void grown_fail()
    {
        st.result = ZUB_CALLOC_FAILURE;
        st.stop = true;
    }

    // The kind names the printed unit for cilStrBytesToBlocks: the labels below pass 1 for disk
    // blocks, 2 for MB and 3 for GB. A size line also ends an open LUN or session list.
    void size(char *v, int kind, uint64_t *field)
    {
        st.result = cilStrBytesToBlocks(ccb, v, kind, field);
        cont = Cont::none;
    }

    void target_line(T_ZUB_CIL_SNAP_CACHE *r, const char *line)
    {
        unsigned a = 0, b = 0;
        double x = 0, y = 0;
        // Three numbers start a target: "12 45 3.70" gives target 12, cache LUN 45 and 3 percent,
        // since the fraction is cut off.
        if (std::sscanf(line, "%u %lf %lf", &a, &x, &y) == 3 && y <= 4294967295.0) {
            T_ZUB_CIL_SNAP_CACHE_TARGET *t = new_target(r);
            if (t == nullptr || !add_cache_lun(t, whole(x)))
                return grown_fail();
            t->target_lun = a;
            t->percent_used = whole(y);
        } else if (std::strchr(line, '.') != nullptr) {
            T_ZUB_CIL_SNAP_CACHE_TARGET *t = last_target(r);
            if (std::sscanf(line, "%u %lf", &a, &x) == 2 && x <= 4294967295.0 && t != nullptr) {
                if (!add_cache_lun(t, a))
                    return grown_fail();
                t->percent_used = whole(x);
            }
        } else if (std::sscanf(line, "%u %u", &a, &b) == 2) {
            T_ZUB_CIL_SNAP_CACHE_TARGET *t = new_target(r);
            if (t == nullptr || !add_cache_lun(t, b))
                return grown_fail();
            t->target_lun = a;
        } else if (std::sscanf(line, "%u", &a) == 1) {
            if (T_ZUB_CIL_SNAP_CACHE_TARGET *t = last_target(r))
                if (!add_cache_lun(t, a))
                    return grown_fail();
        }
    }

    void line(char *line)
    {
        // Taken before a new record can be added. Growing the list or the vector may move both, so
        // the branch for a new SP uses only its own pointer.
        T_ZUB_CIL_SNAP_CACHE *r = count > 0 ? &list[count - 1] : nullptr;
        Lengths *len = count > 0 ? &lengths[static_cast<size_t>(count - 1)] : nullptr;
        char *v = nullptr;
        if ((v = label_value(line, "Name of the SP: ")) != nullptr) {
            T_ZUB_CIL_SNAP_CACHE *n = grow_record(&list, static_cast<uint32_t>(count));
            if (n == nullptr) {
                st.status = ZUB_CALLOC_FAILURE;
                st.stop = true;
                return;
            }
            ++count;
            lengths.emplace_back();
            n->sp = cilStrEnum(ccb, v, cilStrSp0);
            cont = Cont::none;
        } else if (op_found(line, "LUN does not exist")) {
            st.result = kRcNoLun;
            // Clears the mark so that listing_ok reports this code and not the no-data one.
            st.no_data = 0;
        } else if (op_found(line, kNotSupported)) {
            st.result = ZUB_CIL_RC_NOT_AVAILABLE;
            st.no_data = 0;
        } else if (r == nullptr) {
            // Before the first SP there is no record to fill, so the line can only be an error
            // text or unknown.
            other(line, nullptr, nullptr);
        } else if ((v = label_value(line, "Count of Logical Units added in the cache pool: ")) != nullptr) {
            // The printed count is provisional: settle_counts lowers it when fewer numbers follow.
            st.result = cilStrInt(ccb, &v, &r->lun_count);
        } else if ((v = label_value(line, "Logical Unit Numbers: ")) != nullptr) {
            // A repeated label replaces the earlier list, so the old array is freed and its length
            // reset before the first number goes in.
            std::free(r->lun_numbers);
            r->lun_numbers = nullptr;
            len->luns = 0;
            uint32_t first = 0;
            st.result = cilStrInt(ccb, &v, &first);
            if (!append_u32(&r->lun_numbers, 0, first))
                return grown_fail();
            len->luns = 1;
            cont = Cont::luns;
        } else if ((v = label_value(line, "Count of active sessions using the cache pool ")) != nullptr ||
                   (v = label_value(line, "Count of sessions using the cache pool: ")) != nullptr) {
            st.result = cilStrInt(ccb, &v, &r->session_count);
        } else if ((v = label_value(line, "Session Names using the cache pool: ")) != nullptr) {
            // add_session raises this count with each name. Without the reset, a printed 2
            // followed by two names would end at 4.
            r->session_count = 0;
            std::free(r->session_names);
            r->session_names = nullptr;
            len->sessions = 0;
            add_session(r, len, v);
            cont = Cont::sessions;
        } else if ((v = label_value(line, "Cache chunk size in disk blocks: ")) != nullptr) {
            size(v, 1, &r->chunk_size);
        } else if ((v = label_value(line, "Cache size in GB: ")) != nullptr) {
            size(v, 3, &r->size);
        } else if ((v = label_value(line, "Cache size in MB: ")) != nullptr) {
            size(v, 2, &r->size);
        } else if ((v = label_value(line, "Cache Used in GB: ")) != nullptr) {
            size(v, 3, &r->used);
        } else if ((v = label_value(line, "Cache Used in MB: ")) != nullptr) {
            size(v, 2, &r->used);
        } else if ((v = label_value(line, "Cache % Used ")) != nullptr ||
                   (v = label_value(line, "Cache % Used: ")) != nullptr) {
            st.result = cilStrPercent(ccb, v, &r->percent_used);
            cont = Cont::none;
        } else if (op_found(line, "Associated Cache")) {
            // Closes an open LUN or session list, so that the rows below the heading reach
            // target_line.
            cont = Cont::none;
            associated = true;
        } else {
            other(line, r, len);
        }
    }

    void add_session(T_ZUB_CIL_SNAP_CACHE *r, Lengths *len, const char *name)
    {
        void *a = r->session_names;
        char *e = static_cast<char *>(grow_one(&a, len->sessions, sizeof r->session_names[0]));
        // Written back before the NULL test. After a failure grow_one has left the pointer as it
        // was, so the names already stored stay with the record.
        r->session_names = static_cast<char(*)[257]>(a);
        if (e == nullptr)
            return grown_fail();
        copy_bounded(e, sizeof r->session_names[0], name);
        ++len->sessions;
        ++r->session_count;
    }

    void other(char *line, T_ZUB_CIL_SNAP_CACHE *r, Lengths *len)
    {
        // An open LUN list comes first: until another label closes it, an unlabelled line must be
        // a number, and anything else sets the no-data result and is traced. Target rows are tried
        // next, then session names, and only what is left goes to the common error check.
        if (r != nullptr && cont == Cont::luns) {
            if (cilIsNumber(ccb, line) == 0) { // 0: digits only
                uint32_t n = 0;
                char *cursor = line;
                st.result = cilStrInt(ccb, &cursor, &n);
                if (!append_u32(&r->lun_numbers, len->luns, n))
                    return grown_fail();
                ++len->luns;
            } else {
                st.result = ZUB_CIL_RC_NO_DATA;
                tracef(kTraceOpError, __FILE__, __LINE__,
                       "ZUB_CilSnapListCache_na() parsing error expected integer, see next line");
                tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
            }
            return;
        }
        if (r != nullptr && associated)
            return target_line(r, line);
        if (r != nullptr && cont == Cont::sessions)
            return add_session(r, len, line);
        if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.no_data) == 0 && !op_found(line, kNoCacheLun))
            unknown_line("ZUB_CilSnapListCache_na", line);
    }
};

struct PoolParse {
    T_ZUB_CCB *ccb;
    // May start with records the caller passed in. The new ones are appended behind them.
    T_ZUB_CIL_SNAP_CACHE *list;
    int32_t count;
    std::vector<Lengths> lengths;
    ListRead st;

    void unallocated(T_ZUB_CIL_SNAP_CACHE *r, Lengths *len, char *v, const char *line)
    {
        // The array is sized by the printed number of unallocated LUNs, so that line has to come
        // before this one. With a count of 0 no numbers are read.
        std::free(r->lun_numbers);
        r->lun_numbers = nullptr;
        len->luns = 0;
        if (std::strcmp(v, "None") == 0) {
            r->lun_count = 0;
            return;
        }
        // Tested before the allocation, so that a printed number cannot ask for an unlimited
        // block.
        if (r->lun_count > kPrintedCountCap) {
            st.result = ZUB_CIL_RC_NO_DATA;
            tracef(kTraceOpError, __FILE__, __LINE__,
                   "ZUB_CilReservedLunPoolList_na() %u unallocated LUNs are more than a listing holds", r->lun_count);
            r->lun_count = 0;
            return;
        }
        // Asks for at least one element, because calloc may return NULL for a size of zero and
        // that would look like a lack of memory.
        r->lun_numbers = static_cast<uint32_t *>(std::calloc(r->lun_count != 0 ? r->lun_count : 1, sizeof(uint32_t)));
        if (r->lun_numbers == nullptr) {
            st.result = ZUB_CALLOC_FAILURE;
            st.stop = true;
            return;
        }
        // The block holds this many entries even when the text runs short. Entries not read stay
        // 0.
        len->luns = r->lun_count;
        char *cursor = v;
        for (uint32_t i = 0; i < r->lun_count; ++i) {
            unsigned n = 0;
            if (std::sscanf(cursor, "%u", &n) == 1)
                r->lun_numbers[i] = n;
            char *next = after_separator(cursor);
            if (next == nullptr) {
                // With a count of 3, "7, 8, 9" ends at i = 2 without complaint. "7, 8" runs out at
                // i = 1, and since 2 is below 3 the result becomes no data.
                if (i + 1 < r->lun_count) {
                    st.result = ZUB_CIL_RC_NO_DATA;
                    tracef(kTraceOpError, __FILE__, __LINE__,
                           "ZUB_CilReservedLunPoolList_na() parsing error inconsistent Number of Unallocated Luns");
                    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
                }
                break;
            }
            cursor = next;
        }
    }

    void line(char *line)
    {
        T_ZUB_CIL_SNAP_CACHE *r = count > 0 ? &list[count - 1] : nullptr;
        Lengths *len = count > 0 ? &lengths[static_cast<size_t>(count - 1)] : nullptr;
        char *v = nullptr;
        struct Size {
            const char *label;
            int kind;
            uint64_t T_ZUB_CIL_SNAP_CACHE::*field;
        };
        // Two printed wordings can fill the same field, for instance "Total size in GB: " and
        // "Cache size in MB: ". The kind tells the conversion which unit was printed, and the
        // member pointer says where the blocks go.
        static const Size kSizes[] = {
            {"Chunk size in disk blocks: ", 1, &T_ZUB_CIL_SNAP_CACHE::chunk_size},
            {"Total size in GB: ", 3, &T_ZUB_CIL_SNAP_CACHE::size},
            {"Cache size in MB: ", 2, &T_ZUB_CIL_SNAP_CACHE::size},
            {"Used LUN Pool in GB: ", 3, &T_ZUB_CIL_SNAP_CACHE::used},
            {"Cache Used in MB: ", 2, &T_ZUB_CIL_SNAP_CACHE::used},
        };
        if ((v = label_value(line, "Name of the SP: ")) != nullptr) {
            T_ZUB_CIL_SNAP_CACHE *n = grow_record(&list, static_cast<uint32_t>(count));
            if (n == nullptr) {
                st.status = ZUB_CALLOC_FAILURE;
                st.stop = true;
                return;
            }
            ++count;
            lengths.emplace_back();
            n->sp = std::strstr(v, "GLOBAL") != nullptr ? kSpPool : cilStrEnum(ccb, v, cilStrSp0);
            return;
        }
        if (op_found(line, "LUN does not exist")) {
            st.result = kRcNoLun;
            st.no_data = 0;
            return;
        }
        if (op_found(line, kNotSupported)) {
            st.result = ZUB_CIL_RC_NOT_AVAILABLE;
            st.no_data = 0;
            return;
        }
        if (r != nullptr) {
            if ((v = label_value(line, "Total Number of LUNs in Pool: ")) != nullptr) {
                // The total has no field in the record. It is parsed only so that an unreadable
                // number shows up in the result.
                uint32_t ignored = 0;
                st.result = cilStrInt(ccb, &v, &ignored);
                return;
            }
            if ((v = label_value(line, "Number of Unallocated LUNs in Pool: ")) != nullptr) {
                st.result = cilStrInt(ccb, &v, &r->lun_count);
                return;
            }
            if ((v = label_value(line, "Unallocated LUNs: ")) != nullptr)
                return unallocated(r, len, v, line);
            for (const Size &s : kSizes)
                if ((v = label_value(line, s.label)) != nullptr) {
                    st.result = cilStrBytesToBlocks(ccb, v, s.kind, &(r->*s.field));
                    return;
                }
            if ((v = label_value(line, "% Used of LUN Pool: ")) != nullptr ||
                (v = label_value(line, "Cache % Used: ")) != nullptr) {
                st.result = cilStrPercent(ccb, v, &r->percent_used);
                return;
            }
        }
        if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.no_data) == 0 && !op_found(line, kNoCacheLun))
            unknown_line("ZUB_CilReservedLunPoolList_na", line);
    }
};

struct LunPoolParse {
    T_ZUB_CCB *ccb;
    // Borrowed from the caller and possibly NULL. All targets are attached to this one record, and
    // without it only error texts are recognised.
    T_ZUB_CIL_SNAP_CACHE *first;
    ListRead st;

    void line(char *line)
    {
        char *v = nullptr;
        // Looked up again for each line, since adding a target may move the array.
        T_ZUB_CIL_SNAP_CACHE_TARGET *t = first != nullptr ? last_target(first) : nullptr;
        if (first != nullptr && (v = label_value(line, "Target LUN: ")) != nullptr) {
            T_ZUB_CIL_SNAP_CACHE_TARGET *n = new_target(first);
            if (n == nullptr) {
                st.status = ZUB_CALLOC_FAILURE;
                st.stop = true;
                return;
            }
            st.result = cilStrInt(ccb, &v, &n->target_lun);
        } else if (op_found(line, "LUN does not exist")) {
            st.result = kRcNoLun;
            st.no_data = 0;
        } else if (op_found(line, kNotSupported)) {
            st.result = ZUB_CIL_RC_NOT_AVAILABLE;
            st.no_data = 0;
        } else if (t != nullptr && (v = label_value(line, "Allocated LUNs: ")) != nullptr) {
            // A second "Allocated LUNs" line for the same target replaces the first one's list.
            std::free(t->cache_luns);
            t->cache_luns = nullptr;
            t->cache_lun_count = 0;
            char *cursor = v;
            // "7, 8" adds two LUNs and then gets NULL for want of a separator. A word such as
            // "None" fails the scan and adds nothing, which leaves the target with an empty list.
            while (cursor != nullptr && *cursor != '\0') {
                unsigned n = 0;
                if (std::sscanf(cursor, "%u", &n) == 1 && !add_cache_lun(t, n)) {
                    st.result = ZUB_CALLOC_FAILURE;
                    st.stop = true;
                    return;
                }
                cursor = after_separator(cursor);
            }
        } else if (t != nullptr && (v = label_value(line, "Lun Pool LUN % Used: ")) != nullptr) {
            st.result = cilStrPercent(ccb, v, &t->percent_used);
        } else if (parseCommonErrors(ccb, line, &st.status, &st.result, &st.no_data) == 0 &&
                   !op_found(line, kNoCacheLun) && !op_found(line, "No LUN in LUN Pool associated with target LUN")) {
            // Also what comes before the pool's record or the first target.
            unknown_line("ZUB_CilReservedLunPoolList_na", line);
        }
    }
};

// The parsers take mode 1 together with the run's text and mode 0 with its stream. mode_of and
// text_of must be used on the same run, before close_after_parse resets it.
int mode_of(const RunOut &run) { return run.kind == ZUB_CIL_SOURCE_TEXT ? 1 : 0; }
char *text_of(const RunOut &run) { return run.kind == ZUB_CIL_SOURCE_TEXT ? run.text : nullptr; }

// Starts out with Poll::query. The pool listing changes its copy to Poll::untouched for the second
// command, after poll_from_bit has set the request.
OpDesc cache_op(const char *name)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::query;
    op.group = kGroup;
    return op;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int SnapListCacheOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_CACHE **list, int32_t *count,
                              int mode)
{
    return zub::framed(kCacheParser, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || list == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *list = nullptr;
        *count = 0;
        CacheParse p;
        p.ccb = ccb;
        if (!read_listing(ccb, text, stream, mode, &p.st, [&](char *line, int) { p.line(line); }))
            return kRcListLineBuffer;
        // Comes before the list is either handed out or freed, so that whoever walks the records
        // finds counts that fit the arrays.
        settle_counts(p.list, p.count, p.lengths);
        if (listing_ok(&p.st, kCacheParser)) {
            *list = p.list;
            *count = p.count;
        } else {
            (void)ZUB_CilFreeSnapCache(ccb, p.list, p.count);
        }
        return listing_rc(p.st);
    });
}

int ReservedLunPoolListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_CACHE **list,
                                    int32_t *count, int mode)
{
    return zub::framed(kPoolParser, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || list == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        // Appends to *list when it holds records, so both *list and *count are inputs and must be
        // set before the call.
        PoolParse p{ccb, *list, *list != nullptr && *count > 0 ? *count : 0, {}, {}};
        // Records given here hold what they hold: only new ones are cut.
        p.lengths.resize(static_cast<size_t>(p.count));
        const int32_t given = p.count;
        if (!read_listing(ccb, text, stream, mode, &p.st, [&](char *line, int) { p.line(line); }))
            return kRcListLineBuffer;
        // Both the list and the vector are shifted by the number of records given, so that entry i
        // of each still belongs to the same record.
        if (p.count > given)
            settle_counts(p.list + given, p.count - given,
                          std::vector<Lengths>(p.lengths.begin() + given, p.lengths.end()));
        // On failure the records the caller passed in are freed along with the new ones, and both
        // outputs are cleared.
        if (listing_ok(&p.st, kPoolParser)) {
            *list = p.list;
            *count = p.count;
        } else {
            (void)ZUB_CilFreeSnapCache(ccb, p.list, p.count);
            *list = nullptr;
            *count = 0;
        }
        return listing_rc(p.st);
    });
}

// Fills the first record of a list it does not own. Nothing is freed on failure, so the caller
// keeps the list, including targets added before the error.
int LunPoolListOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_SNAP_CACHE *list, int32_t count,
                            int mode)
{
    return zub::framed("LunPoolListOutputParser", __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        LunPoolParse p{ccb, list != nullptr && count > 0 ? &list[0] : nullptr, {}};
        if (!read_listing(ccb, text, stream, mode, &p.st, [&](char *line, int) { p.line(line); }))
            return kRcListLineBuffer;
        // This parser does not go through listing_ok, so it turns the no-data mark into its code
        // itself, and no failure trace is written here.
        if (p.st.no_data == 1)
            return ZUB_CIL_RC_NO_DATA;
        return listing_rc(p.st);
    });
}

int ZUB_CilSnapListCache_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilSnapListCache_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        Line cmd;
        cmd.lit("pictavo -listcache");
        RunOut run;
        int rc = op_execute(ccb, cache_op(name), cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SNAP_CACHE *list = nullptr;
        int32_t n = 0;
        const int parsed = SnapListCacheOutputParser(ccb, text_of(run), run.stream, &list, &n, mode_of(run));
        // Closed before any result is judged, so the run is released on each path from here.
        const int code = close_after_parse(ccb, &run, parsed);
        if (code != 0) {
            op_trace_failure(name, code, kTraceOpError);
            (void)ZUB_CilFreeSnapCache(ccb, list, n);
            return code;
        }
        *records = list;
        *count = n;
        // A failed parse has already freed its records and left list NULL and n 0, so the caller
        // gets an empty result with the parser's code.
        return parsed;
    });
}

int ZUB_CilReservedLunPoolList_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilReservedLunPoolList_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        Line cmd;
        cmd.lit("reserved -lunpool -list");
        OpDesc op = cache_op(name);
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SNAP_CACHE *list = nullptr;
        int32_t n = 0;
        int parsed = ReservedLunPoolListOutputParser(ccb, text_of(run), run.stream, &list, &n, mode_of(run));
        int code = close_after_parse(ccb, &run, parsed);
        // The allocations belong to the pool record, so they are asked for only when the first
        // listing was read and closed without error.
        if (parsed == 0 && code == 0) {
            // The second command sets its poll request from the polled bit, and set_group_bit
            // records the bit once the command has run. Each early return on the way frees the
            // first listing, which the caller has not seen yet.
            if (!poll_from_bit(ccb, kGroup)) {
                (void)ZUB_CilFreeSnapCache(ccb, list, n);
                return ZUB_BAD_PARMS;
            }
            Line allocations;
            allocations.lit("pictavo -lunpool");
            op.poll = Poll::untouched;
            rc = op_execute(ccb, op, allocations, &run);
            if (rc != 0) {
                (void)ZUB_CilFreeSnapCache(ccb, list, n);
                return rc;
            }
            set_group_bit(ccb, kGroup);
            parsed = LunPoolListOutputParser(ccb, text_of(run), run.stream, list, n, mode_of(run));
            code = close_after_parse(ccb, &run, parsed);
        }
        // Covers both commands: a failure of the first skips the block above and arrives here with
        // its own codes. A partly filled list is not handed out, and *records and *count keep the
        // NULL and 0 set at the start.
        if (parsed != 0 || code != 0) {
            op_trace_failure(name, code, kTraceOpError);
            (void)ZUB_CilFreeSnapCache(ccb, list, n);
            // The code from closing the run takes precedence, and the parser's own is returned
            // only when closing gave 0.
            return code != 0 ? code : parsed;
        }
        *records = list;
        *count = n;
        return 0;
    });
}

} // extern "C"
