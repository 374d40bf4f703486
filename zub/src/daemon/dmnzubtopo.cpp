// dmnzubtopo.cpp - the remote arrays reachable from a local array within two
// hops with every combination of VQL groups along the way, and the two
// topology requests.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dmnzub_client_internal.h"
#include "qem/qem_cntr.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_xml.h"
#include "zub_internal.h"

// Finds the arrays a local array reaches in one or two hops, and sends two topology requests to
// the daemon. populate_remote_zelms drives the search: it grows comma-separated id paths, turns a
// path into texts of group numbers, turns those into fixed-size records, and copies the records
// into a table on the caller's memory stack. The steps hand work over through QEM_CNTR lists that
// one step fills and the next drains, so a drained list can serve the next path. The two request
// functions work on a daemon connection and do not touch those lists.
static_assert(sizeof(dmn_gkresp_remote_zelms) == 40, "remote-array record");
static_assert(sizeof(DMNZUB_TOPO_RECORD) == 56, "topology-service record");

namespace {

constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;
constexpr int kIdLen = 12;
// Group lists of up to 10 entries keep the order of the topology reply; sorting starts at 11.
constexpr int kSortAbove = 10;
constexpr int kFuncTopoState = 21;
constexpr int kFuncTopoService = 43;
constexpr unsigned kXmlTopoState = 5;
// Fixed head of a service entry on the wire: two 8-byte values, one 4-byte value and three 4-byte
// part lengths, 8 + 8 + 4 + 12 = 32. The parts follow directly.
constexpr int kEntryHead = 32;
constexpr int kMemClass = 56;
// Bytes 28 and 29 of the remote-array record: not carried by the schema.
constexpr size_t kFeatureAt = 28;
constexpr size_t kHintsAt = 29;
// Group numbers are written through a byte pointer from this offset, one byte per hop.
constexpr size_t kGroupsAt = offsetof(dmn_gkresp_remote_zelms, ra_group_nums);

void fail(int rc, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void fail(int rc, const char *fmt, ...)
{
    // Longer messages are cut to 255 characters by vsnprintf, so an id or path in the arguments
    // cannot overrun the buffer.
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    dmn_trace_status(text, rc);
}

// Destroys its list at scope end, which is what cleans up on the many early returns. A List must
// not be copied: both copies would hold the same pointer and destroy it twice.
struct List {
    QEM_CNTR *c = nullptr;
    ~List() { destroy_list(&c, nullptr); }
};

int append_text(QEM_CNTR *c, const std::string &t)
{
    // QEM_CNTR_COPY is needed because callers pass temporaries and local buffers that are gone
    // after the call. Inserts with flag 0 elsewhere hand over the pointer itself.
    return qemCntrInsert(c, QEM_CNTR_APPEND, nullptr, const_cast<char *>(t.c_str()), QEM_CNTR_COPY);
}

// The first entry, now the caller's; 700010003 at the end.
int take_front(QEM_CNTR *c, void **entry) { return qemCntrAccess(c, 0, QEM_CNTR_REMOVE, entry); }

// Id fields are read with a length bound, since a fixed-size field that is completely filled has
// no terminator.
std::string id_of(const char *p, size_t n) { return std::string(p, strnlen(p, n)); }

// Answers -1 when the size cannot be read, so a caller can tell a failure from an empty list.
int text_count(QEM_CNTR *c)
{
    int n = 0;
    return qemCntrGetSize(c, &n) == 0 ? n : -1;
}

// The distinct VQL groups from src to tgt as "0x%x" texts.
int get_rags(const char *src, const char *tgt, const topology_reply *topo, QEM_CNTR *out, uint64_t ctx)
{
    if (src == nullptr || tgt == nullptr) {
        fail(ZUB_NULL_PARMS, "Either src_zelid or tgt_zelid is NULL");
        return ZUB_NULL_PARMS;
    }
    // Ids must be exactly 12 characters; a shorter or longer piece of a path is refused here,
    // before the lookup.
    if (std::strlen(src) != kIdLen || std::strlen(tgt) != kIdLen) {
        fail(ZUB_BAD_PARMS, "Either src_zelid or tgt_zelid has an invalid length");
        return ZUB_BAD_PARMS;
    }
    const dmn_zelms *z = find_zelm(src, topo, ctx);
    if (z == nullptr) {
        fail(ZUB_GKMGT_UNKNOWN_ARRAY, "Uknown src_zelid detected: %s", src);
        return ZUB_GKMGT_UNKNOWN_ARRAY;
    }
    const dmn_topo_remote_zelms *rz = nullptr;
    // Stops at the first remote entry with the target's id. A null remote table is treated as
    // empty and ends in the "not remote" error below.
    for (uint32_t i = 0; z->remote_zelms != nullptr && i < z->remote_zelms_count && rz == nullptr; ++i)
        if (id_of(z->remote_zelms[i].zelm_id, sizeof z->remote_zelms[i].zelm_id) == tgt)
            rz = &z->remote_zelms[i];
    if (rz == nullptr) {
        fail(ZUB_BAD_PARMS, "Array %s is not remote to array %s", tgt, src);
        return ZUB_BAD_PARMS;
    }
    // A remote array without paths yields no groups and still returns 0.
    const uint32_t np = rz->paths != nullptr ? rz->paths_count : 0;
    std::vector<unsigned char> groups(np);
    for (uint32_t i = 0; i < np; ++i)
        groups[i] = rz->paths[i].ra_group;
    if (np > kSortAbove)
        std::qsort(groups.data(), groups.size(), 1, ragcmp);
    std::vector<unsigned char> seen;
    // Several paths may use the same group, so a group is kept at its first appearance: 0x3, 0x1,
    // 0x3 gives the texts "0x3" and "0x1". Without this, the cross product would repeat whole
    // records.
    for (unsigned char g : groups) {
        bool dup = false;
        for (unsigned char s : seen)
            dup = dup || s == g;
        if (dup)
            continue;
        seen.push_back(g);
        char t[8];
        std::snprintf(t, sizeof t, "0x%x", g);
        if (append_text(out, t) != 0) {
            fail(ZUB_INTERNAL_ERROR, "Could not insert RA group into list");
            return ZUB_INTERNAL_ERROR;
        }
    }
    zub::tracef(kTraceLog, __FILE__, __LINE__, "All RA groups from zelm %s to %s are:", src, tgt);
    // Lists the result by position; the first access that fails marks the end. The entries stay in
    // the list.
    for (int i = 0;; ++i) {
        void *e = nullptr;
        if (qemCntrAccess(out, i, 0, &e) != 0)
            break;
        zub::tracef(kTraceLog, __FILE__, __LINE__, "   %s", static_cast<const char *>(e));
    }
    return 0;
}

// out = out x hop (out's entries vary fastest).
int cross(QEM_CNTR *out, QEM_CNTR *hop, uint64_t ctx)
{
    // The first hop has nothing to combine with, so its entries are moved over and hop is left
    // empty. In the other case hop keeps its entries and its owner destroys them.
    if (text_count(out) == 0)
        return move_list(hop, out, ctx);
    List next;
    if (init_list(&next.c, "cross product", ctx) != 0)
        return ZUB_INTERNAL_ERROR;
    // Builds the product in a second list because out is read once per entry of hop. With out =
    // {0x1, 0x2} and hop = {0x3, 0x4} the result is "0x1,0x3", "0x2,0x3", "0x1,0x4", "0x2,0x4".
    for (int j = 0;; ++j) {
        void *y = nullptr;
        if (qemCntrAccess(hop, j, 0, &y) != 0)
            break;
        for (int i = 0;; ++i) {
            void *x = nullptr;
            if (qemCntrAccess(out, i, 0, &x) != 0)
                break;
            if (append_text(next.c, std::string(static_cast<char *>(x)) + "," + static_cast<char *>(y)) != 0) {
                fail(ZUB_INTERNAL_ERROR, "Could not perform RA group cross product");
                return ZUB_INTERNAL_ERROR;
            }
        }
    }
    // The old, shorter texts must go before the new ones move in, or out would mix combinations of
    // different lengths.
    qemCntrClear(out);
    return move_list(next.c, out, ctx);
}

// Drains hops and appends one record per text to records. All records of a path describe its last
// array and differ only in their group numbers, so the common part is prepared once as a template.
int save_hop_list(const char *path, const topology_reply *topo, QEM_CNTR *hops, QEM_CNTR *records, uint64_t ctx)
{
    char last[16];
    extract_last_hop(path, last);
    const dmn_zelms *z = find_zelm(last, topo, ctx);
    if (z == nullptr) {
        fail(ZUB_BAD_PARMS, "Unknown zelm_id: %s", last);
        return ZUB_BAD_PARMS;
    }
    dmn_gkresp_remote_zelms tpl;
    std::memset(&tpl, 0, sizeof tpl);
    std::memcpy(tpl.remote_zelid, z->zelm_id, kIdLen);
    tpl.zelm_model = z->zelm_model;
    tpl.ucode_level = z->ucode_level;
    tpl.ucode_date = z->ucode_date;
    tpl.checksum = z->checksum;
    tpl.num_hops = get_num_hops(path);
    // These two bytes are set by offset, after the named members.
    auto *raw = reinterpret_cast<unsigned char *>(&tpl);
    raw[kFeatureAt] = z->feature_level;
    raw[kHintsAt] = static_cast<unsigned char>(get_zelmorant_hints(z));
    for (;;) {
        void *e = nullptr;
        const int rc = take_front(hops, &e);
        if (rc == QEM_CNTR_RC_END)
            return 0;
        if (rc != 0) {
            fail(ZUB_INTERNAL_ERROR, "Failed to remove first item from hoplist (1)");
            return ZUB_INTERNAL_ERROR;
        }
        // The text is copied first so that the list entry can be freed at once, whatever happens
        // in the rest of the loop.
        std::string text = static_cast<char *>(e);
        qemFreeF(e, __FILE__, __LINE__);
        auto *rec = static_cast<unsigned char *>(qemMallocF(sizeof tpl, kMemClass, QEM_MEM_ZERO, __FILE__, __LINE__));
        if (rec == nullptr) {
            fail(ZUB_CALLOC_FAILURE, "Failed to allocate memory for ZUB_REMOTE_ZELMORANT_PATH_T");
            return ZUB_CALLOC_FAILURE;
        }
        std::memcpy(rec, &tpl, sizeof tpl);
        const char *p = text.c_str();
        // Reads one hex number per hop, at most two. For "0x1,0x3" with two hops, strtoul stops at
        // the comma, byte 0 becomes 1, the comma is skipped and byte 1 becomes 3. A text with
        // fewer numbers than hops is an error.
        for (int h = 0; h < tpl.num_hops && h < 2; ++h) {
            char *end = nullptr;
            const unsigned long v = std::strtoul(p, &end, 16);
            if (end == p) {
                qemFreeF(rec, __FILE__, __LINE__);
                fail(ZUB_INTERNAL_ERROR, "Failed to extract string token (path: %s, token# %d", path, h);
                return ZUB_INTERNAL_ERROR;
            }
            rec[kGroupsAt + static_cast<size_t>(h)] = static_cast<unsigned char>(v);
            p = *end == ',' ? end + 1 : end;
        }
        // Once inserted, the record belongs to the list; it is freed here only when the insert
        // fails.
        if (qemCntrInsert(records, QEM_CNTR_APPEND, nullptr, rec, 0) != 0) {
            qemFreeF(rec, __FILE__, __LINE__);
            fail(ZUB_INTERNAL_ERROR, "Failed to insert item into hoplist_list");
            return ZUB_INTERNAL_ERROR;
        }
    }
}

// Tells whether an array may not be part of a path. Removed arrays are always left out, while
// avoided and offline ones can be let in by their bits in sel.
bool skip_zelm(const dmn_zelms *r, int sel)
{
    const std::string id = id_of(r->zelm_id, sizeof r->zelm_id);
    if (r->flags & DMNZUB_ZELM_REMOVED) {
        zub::tracef(kTraceLog, __FILE__, __LINE__, "Skipping over path: ZelmId %s has been removed", id.c_str());
        return true;
    }
    if ((r->flags & DMNZUB_ZELM_AVOIDED) && !(sel & DMNZUB_SEL_AVOIDED)) {
        zub::tracef(kTraceLog, __FILE__, __LINE__, "Skipping over path: ZelmId %s is in the zelavoid file", id.c_str());
        return true;
    }
    if (!is_zelm_online(r) && !(sel & DMNZUB_SEL_OFFLINE)) {
        zub::tracef(kTraceLog, __FILE__, __LINE__, "Skipping over path: ZelmId %s is offline", id.c_str());
        return true;
    }
    return false;
}

} // namespace

extern "C" {

int init_list(QEM_CNTR **slot, const char *name, uint64_t)
{
    const int rc = qemCntrInit3F(QEM_CNTR_LIST, QEM_CNTR_OWNER, 0, 0, nullptr, slot, __FILE__, __LINE__);
    if (rc != 0)
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to initialize the %s list: runtime status %d", name, rc);
    return rc;
}

// Hands the entries themselves from one list to the other, in order and without copying, and
// leaves from empty on success. After a failure part of them may already be in to.
int move_list(QEM_CNTR *from, QEM_CNTR *to, uint64_t)
{
    for (;;) {
        void *e = nullptr;
        int rc = take_front(from, &e);
        if (rc == QEM_CNTR_RC_END)
            return 0;
        if (rc == 0)
            rc = qemCntrInsert(to, QEM_CNTR_APPEND, nullptr, e, 0);
        if (rc != 0) {
            qemFreeF(e, __FILE__, __LINE__);
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to move list");
            return ZUB_INTERNAL_ERROR;
        }
    }
}

// A null slot or an empty one is accepted, which lets List clean up a list that was never
// initialized. The optional callback sees the entries in order, before the container is destroyed.
void destroy_list(QEM_CNTR **slot, void (*each)(void *))
{
    if (slot == nullptr || *slot == nullptr)
        return;
    if (each != nullptr)
        for (int i = 0;; ++i) {
            void *e = nullptr;
            if (qemCntrAccess(*slot, i, 0, &e) != 0)
                break;
            each(e);
        }
    qemCntrDestroy(slot);
    *slot = nullptr;
}

// Counts commas, so a lone id has 0 hops and "A,B,C" has 2. A null path counts as 0.
int get_num_hops(const char *path)
{
    int n = 0;
    for (const char *p = path; p != nullptr && *p != '\0'; ++p)
        n += *p == ',';
    return n;
}

// The caller's buffer must hold at least 16 bytes; an id longer than 15 characters is cut. A path
// without a comma is itself the last hop.
void extract_last_hop(const char *path, char *out)
{
    const char *c = path != nullptr ? std::strrchr(path, ',') : nullptr;
    const char *from = c != nullptr ? c + 1 : (path != nullptr ? path : "");
    std::snprintf(out, 16, "%s", from);
}

// Appends to list the paths that extend path by one array. A last array that is unknown or has no
// remotes adds nothing and is not an error.
int generate_remote_paths(const char *path, const topology_reply *topo, int sel, int, QEM_CNTR *list, uint64_t ctx)
{
    char last[16];
    extract_last_hop(path, last);
    const dmn_zelms *z = find_zelm(last, topo, ctx);
    if (z == nullptr || z->remote_zelms == nullptr)
        return 0;
    for (uint32_t i = 0; i < z->remote_zelms_count; ++i) {
        const std::string id = id_of(z->remote_zelms[i].zelm_id, sizeof z->remote_zelms[i].zelm_id);
        const dmn_zelms *r = find_zelm(id.c_str(), topo, ctx);
        // Remote arrays without an entry of their own in the topology are dropped, as are those
        // already on the path: from "A,B" the way back to A is not taken, which keeps paths free
        // of loops.
        if (r == nullptr || std::strstr(path, id.c_str()) != nullptr || skip_zelm(r, sel))
            continue;
        if (append_text(list, std::string(path) + "," + id) != 0)
            return ZUB_INTERNAL_ERROR;
    }
    return 0;
}

// Writes into out one text per combination of groups along the path. out must be empty on entry,
// because cross combines the new hops with whatever it finds there.
int convert_path_to_hoplist(const char *path, const topology_reply *topo, QEM_CNTR *out, uint64_t ctx)
{
    zub::Frame frame("convert_path_to_hop_list", __FILE__, __LINE__);
    if (path == nullptr || topo == nullptr) {
        fail(ZUB_NULL_PARMS, path == nullptr ? "NULL parameter detected (path)" : "NULL parameter detected (p_topology)");
        return frame.leave(ZUB_NULL_PARMS);
    }
    zub::tracef(kTraceLog, __FILE__, __LINE__, "Converting path %s to a hoplist", path);
    const int n = get_num_hops(path);
    // A single id has no hop and therefore no groups; out stays as it was.
    if (n == 0)
        return frame.leave(0);
    std::vector<std::string> ids;
    for (const char *p = path;;) {
        const char *c = std::strchr(p, ',');
        const size_t len = c != nullptr ? static_cast<size_t>(c - p) : std::strlen(p);
        // Cut at 15 characters like extract_last_hop; an id that long still fails the length check
        // in get_rags.
        ids.emplace_back(p, len < 15 ? len : 15);
        if (c == nullptr)
            break;
        p = c + 1;
    }
    // Sized once and never grown, since moving List elements would destroy their containers twice.
    // There is one list per hop, so n hops need the n + 1 ids collected above.
    std::vector<List> hops(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (init_list(&hops[static_cast<size_t>(i)].c, "rags", ctx) != 0)
            return frame.leave(ZUB_INTERNAL_ERROR);
        const int rc = get_rags(ids[static_cast<size_t>(i)].c_str(), ids[static_cast<size_t>(i) + 1].c_str(), topo,
                                hops[static_cast<size_t>(i)].c, ctx);
        if (rc != 0)
            return frame.leave(rc);
    }
    // Hops are combined from left to right, so the position of a number in a text is the position
    // of its hop in the path.
    for (int j = 0; j < n; ++j) {
        const int rc = cross(out, hops[static_cast<size_t>(j)].c, ctx);
        if (rc != 0) {
            fail(rc, "Could not perform RA group cross product");
            return frame.leave(rc);
        }
    }
    return frame.leave(0);
}

// Fills the remote table of local. The table comes from stack and lives as long as it, while the
// lists and their entries are temporary.
int populate_remote_zelms(QEM_MEM_STACK *stack, dmn_local_zelms *local, const topology_reply *topo, int sel,
                          uint64_t ctx)
{
    if (stack == nullptr || local == nullptr || topo == nullptr)
        return ZUB_NULL_PARMS;
    const std::string me = id_of(local->zelid, sizeof local->zelid);
    zub::tracef(kTraceLog, __FILE__, __LINE__, "Populating remote_zelms for local zelm %s", me.c_str());
    List paths, finals, records;
    if (init_list(&paths.c, "path_list", ctx) != 0 || init_list(&finals.c, "final_path_list", ctx) != 0 ||
        init_list(&records.c, "hoplist_list", ctx) != 0)
        return ZUB_INTERNAL_ERROR;
    // Breadth first: every path of one and two hops, no array twice.
    int rc = generate_remote_paths(me.c_str(), topo, sel, 0, paths.c, ctx);
    for (;;) {
        void *e = nullptr;
        if (rc != 0)
            break;
        const int t = take_front(paths.c, &e);
        if (t == QEM_CNTR_RC_END)
            break;
        if (t != 0) {
            rc = ZUB_INTERNAL_ERROR;
            break;
        }
        // The entry moves from paths to finals as the same pointer, so from here on it is freed
        // only if the insert fails.
        const std::string p = static_cast<char *>(e);
        if (qemCntrInsert(finals.c, QEM_CNTR_APPEND, nullptr, e, 0) != 0) {
            qemFreeF(e, __FILE__, __LINE__);
            rc = ZUB_INTERNAL_ERROR;
            break;
        }
        // Paths of one hop are extended and those of two are final, which ends the search. "A,B"
        // may add "A,B,C" at the back of the queue, so all one-hop paths come out first.
        if (get_num_hops(p.c_str()) <= 1)
            rc = generate_remote_paths(p.c_str(), topo, sel, 0, paths.c, ctx);
    }
    if (rc != 0) {
        fail(rc, "Could not generate paths from zelm id %s", me.c_str());
        return rc;
    }
    zub::tracef(kTraceLog, __FILE__, __LINE__, "All zelms remote to zelm %s are:", me.c_str());
    // One list serves all paths; it is empty again for the next one because save_hop_list drains
    // it before returning 0.
    List hoplist;
    if (init_list(&hoplist.c, "hoplist", ctx) != 0)
        return ZUB_INTERNAL_ERROR;
    for (;;) {
        void *e = nullptr;
        const int t = take_front(finals.c, &e);
        if (t == QEM_CNTR_RC_END)
            break;
        if (t != 0) {
            fail(ZUB_INTERNAL_ERROR, "Failed to remove first item from final_path_list (1)");
            return ZUB_INTERNAL_ERROR;
        }
        const std::string p = static_cast<char *>(e);
        qemFreeF(e, __FILE__, __LINE__);
        zub::tracef(kTraceLog, __FILE__, __LINE__, "   %s", p.c_str());
        rc = convert_path_to_hoplist(p.c_str(), topo, hoplist.c, ctx);
        if (rc == 0)
            rc = save_hop_list(p.c_str(), topo, hoplist.c, records.c, ctx);
        if (rc != 0)
            return rc;
    }
    zub::tracef(kTraceLog, __FILE__, __LINE__, "All hoplists from local zelm %s are:\n", me.c_str());
    const int n = text_count(records.c);
    if (n < 0) {
        fail(ZUB_INTERNAL_ERROR, "Failed to get size of hoplist_list");
        return ZUB_INTERNAL_ERROR;
    }
    // Cleared before the empty case and the allocation, so no result and a failed allocation both
    // leave a count of 0 with a null table. Earlier failures leave local as it was.
    local->remote_zelms_count = 0;
    local->remote_zelms = nullptr;
    if (n == 0)
        return 0;
    auto *table = static_cast<dmn_gkresp_remote_zelms *>(
        qemMemStackAlloc(stack, sizeof(dmn_gkresp_remote_zelms) * static_cast<size_t>(n), QEM_MEM_ZERO));
    if (table == nullptr) {
        fail(ZUB_CALLOC_FAILURE, "Failed to allocate memory for ZUB_REMOTE_ZELMORANT_PATH_T array");
        return ZUB_CALLOC_FAILURE;
    }
    for (int i = 0; i < n; ++i) {
        void *e = nullptr;
        if (take_front(records.c, &e) != 0) {
            fail(ZUB_INTERNAL_ERROR, "Failed to remove first item from hoplist_list");
            return ZUB_INTERNAL_ERROR;
        }
        std::memcpy(&table[i], e, sizeof table[i]);
        qemFreeF(e, __FILE__, __LINE__);
        const auto *g = reinterpret_cast<const unsigned char *>(&table[i]) + kGroupsAt;
        std::string groups;
        // Bounds the hop count by the size of the group array before the log text is built; the
        // record itself is not changed.
        const int hops = table[i].num_hops < 0 ? 0 : std::min<int>(table[i].num_hops, sizeof table[i].ra_group_nums);
        for (int h = 0; h < hops; ++h) {
            char one[8];
            std::snprintf(one, sizeof one, "%s0x%x", h > 0 ? "," : "", g[h]);
            groups += one;
        }
        zub::tracef(kTraceLog, __FILE__, __LINE__, "   Remote Zelm: %s, Hoplist: %s", table[i].remote_zelid,
                    groups.c_str());
    }
    // Count and table are published together after all records are copied, so a failure in the
    // loop does not expose a partly filled table.
    local->remote_zelms_count = static_cast<uint32_t>(n);
    local->remote_zelms = table;
    return 0;
}

int DMNZUB_GetTopologyState(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, uint32_t *flags)
{
    ZUB_FRAME("DMNZUB_GetTopologyState");
    if (flags == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    // Without a connection the answer is 0 and *flags is not written, so a caller must set it
    // beforehand to tell the cases apart. No attempt to connect is made here.
    if (!DMNZUB_IsConnected(ctx, conn))
        ZUB_LEAVE(0);
    QEM_IPC_MSG req;
    init_request(kFuncTopoState, &req);
    DmnReply reply;
    int rc = dmn_exchange(ctx, conn, &req, &reply, 1);
    if (rc == 0) {
        void *rec = nullptr;
        rc = dmn_parse_seg(&reply.msg, 0, kXmlTopoState, &rec);
        if (rc != 0) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to parse XML response");
        } else {
            *flags = static_cast<const get_topology_state_response *>(rec)->flags;
            DMNZUB_free(&rec);
        }
    }
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_TopologyService(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const char *text, int word, int *count,
                           DMNZUB_TOPO_RECORD **records)
{
    ZUB_FRAME("DMNZUB_TopologyService");
    if (conn == nullptr || count == nullptr || records == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    // Unlike the state request, this one tries to open a missing connection first.
    if (!DMNZUB_IsConnected(ctx, conn) && DMNZUB_OpenConnection(ctx, conn) != 0)
        ZUB_LEAVE(ZUB_DMN_NOT_RUNNING);
    // The token from the previous reply goes out with the request, and the one in this reply
    // replaces it below. That links successive calls on the same connection.
    uint64_t token = conn->topology_id;
    QEM_IPC_MSG req;
    // The text segment is optional and includes its terminator: "abc" travels as 4 bytes.
    if (text != nullptr)
        init_request(kFuncTopoService, &req, &token, 8, text, static_cast<int>(std::strlen(text) + 1));
    else
        init_request(kFuncTopoService, &req, &token, 8);
    req.user1 = word;
    DmnReply reply;
    int rc = dmn_exchange(ctx, conn, &req, &reply, 2);
    // A daemon that does not know the function is reported like one that is not running.
    if (rc == ZUB_DMN_INV_FUNC_ID)
        rc = ZUB_DMN_NOT_RUNNING;
    const QEM_IPC_SEG &s0 = reply.msg.segs[0];
    const QEM_IPC_SEG &s1 = reply.msg.segs[1];
    if (rc == 0 && (s0.pData == nullptr || s0.nRecvLen < 8)) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Topology token of %d bytes", s0.nRecvLen);
        rc = ZUB_DMN_UNMARSHAL_ARGS;
    }
    // Stored before the entries are checked, so the new token stays in conn even if the entries
    // are then refused.
    if (rc == 0)
        std::memcpy(&conn->topology_id, s0.pData, 8);
    const int64_t n = reply.msg.user1;
    const int64_t len = s1.pData != nullptr && s1.nRecvLen > 0 ? s1.nRecvLen : 0;
    if (rc == 0 && n < 0)
        rc = ZUB_DMN_UNMARSHAL_ARGS;
    // With no entries the call returns 0 and leaves *count and *records untouched; the same holds
    // after an error.
    if (rc == 0 && n > 0) {
        // Every entry, head and parts, must lie inside segment 1 before anything is copied.
        const auto *b = static_cast<const unsigned char *>(s1.pData);
        int64_t at = 0;
        for (int64_t i = 0; i < n && rc == 0; ++i) {
            // An entry needs at least its 32-byte head, so a huge n runs out of data here, and
            // this also limits n before it enters the size calculation. A missing segment has len
            // 0 and fails before b is read.
            if (len - at < kEntryHead) {
                rc = ZUB_DMN_UNMARSHAL_ARGS;
                break;
            }
            uint32_t pl[3];
            // Copied rather than read in place, because parts of any length precede later heads
            // and leave them unaligned.
            std::memcpy(pl, b + at + 20, sizeof pl);
            at += kEntryHead;
            for (uint32_t l : pl) {
                // Compares with what remains instead of adding first. With len 40, a head leaves 8
                // bytes: parts of 5 and 3 fit, parts of 5 and 4 do not.
                if (static_cast<int64_t>(l) > len - at) {
                    rc = ZUB_DMN_UNMARSHAL_ARGS;
                    break;
                }
                at += l;
            }
        }
        // Covers n + 1 records of 56 bytes, the part data and up to 7 bytes of padding after each
        // part. That is at most 56 + 56 + 21 bytes for the first entry and 77 for each further
        // one, within the 120 per entry plus 120.
        const uint64_t size = static_cast<uint64_t>(len) + 120u * static_cast<uint64_t>(n) + 120u;
        unsigned char *block = nullptr;
        if (rc == 0) {
            block = static_cast<unsigned char *>(qemMallocF(static_cast<size_t>(size), kMemClass, QEM_MEM_ZERO, __FILE__,
                                                           __LINE__));
            if (block == nullptr)
                rc = ZUB_CALLOC_FAILURE;
        } else {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Topology service reply: entries past segment 1");
        }
        if (rc == 0) {
            // Records and their parts share one zeroed block, so a single free releases
            // everything. The extra record after the last one stays all zero.
            auto *recs = reinterpret_cast<DMNZUB_TOPO_RECORD *>(block);
            // Parts start behind the record table: for n = 2 at 3 * 56 = 168.
            uint64_t put = (static_cast<uint64_t>(n + 1) * sizeof(DMNZUB_TOPO_RECORD) + 7) & ~uint64_t(7);
            at = 0;
            for (int64_t i = 0; i < n; ++i) {
                DMNZUB_TOPO_RECORD &r = recs[i];
                std::memcpy(&r.value1, b + at, 8);
                std::memcpy(&r.value2, b + at + 8, 8);
                std::memcpy(&r.value3, b + at + 16, 4);
                std::memcpy(r.part_len, b + at + 20, 12);
                at += kEntryHead;
                for (int k = 0; k < 3; ++k) {
                    // An empty part keeps the null pointer from the zeroed block.
                    if (r.part_len[k] == 0)
                        continue;
                    std::memcpy(block + put, b + at, r.part_len[k]);
                    r.part[k] = block + put;
                    at += r.part_len[k];
                    // Rounds up so the next part starts on a multiple of 8: a part of 5 bytes at
                    // 168 ends at 173, and the next goes to 176. The source offset is not rounded,
                    // as parts are packed on the wire.
                    put = (put + r.part_len[k] + 7) & ~uint64_t(7);
                }
            }
            *count = static_cast<int>(n);
            *records = recs;
        }
    }
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

} // extern "C"
