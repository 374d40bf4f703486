// dmnzubgksel.cpp - gatekeepers through the daemon: the gatekeeper header
// synthesized from its topology, pooled and found-and-opened gatekeepers,
// and gate selection.
//
// None of these requests is on the no-resend list: a find-and-open that
// reached the daemon before the connection broke is sent again, and the
// gatekeeper the first one opened stays open at the daemon.
#include <cstring>
#include <string>

#include "dmnzub_client_internal.h"
#include "dmnzub_xml_internal.h"
#include "qem/qem_mem.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_device.h"
#include "zub_internal.h"

static_assert(sizeof(dmn_local_zelms) == 88, "local-array record");

namespace {

constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;
constexpr int kFuncGatekeepers = 18;
constexpr int kFuncFindAndOpen = 19;
constexpr int kFuncPooled = 22;
constexpr int kFuncGate = 41;
constexpr int kFuncPooledVql = 44;
constexpr unsigned kXmlGkGet = 0;
constexpr unsigned kXmlFindOpen = 2;
constexpr unsigned kXmlFindOpenReply = 3;
constexpr unsigned kXmlArrayInfo = 6;
constexpr unsigned kXmlArrayInfoReply = 7;
constexpr unsigned kXmlTopology = 46;
constexpr int kPooled = 101;
constexpr int kNamed = 102;

using Owned = DmnXmlText;
using Parsed = DmnParsed;

char *stack_text(QEM_MEM_STACK *stack, const char *t)
{
    const size_t n = std::strlen(t) + 1;
    auto *p = static_cast<char *>(qemMemStackAlloc(stack, n, 0));
    if (p != nullptr)
        std::memcpy(p, t, n);
    return p;
}

int populate_gatekeepers(QEM_MEM_STACK *stack, const dmn_zelms *z, dmn_local_zelms *rec)
{
    const int n = get_num_gatekeepers(z);
    zub::tracef(kTraceLog, __FILE__, __LINE__, "Populating %d gatekeepers for local zelm %s", n, rec->zelid);
    if (n <= 0)
        return 0;
    rec->gatekeeper_list = static_cast<char **>(qemMemStackAlloc(stack, sizeof(char *) * static_cast<size_t>(n), QEM_MEM_ZERO));
    if (rec->gatekeeper_list == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to allocate memory for gatekeeper_list");
        return ZUB_CALLOC_FAILURE;
    }
    rec->gatekeeper_lockname_list =
        static_cast<char **>(qemMemStackAlloc(stack, sizeof(char *) * static_cast<size_t>(n), QEM_MEM_ZERO));
    if (rec->gatekeeper_lockname_list == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to allocate memory for gatekeeper_lockname_list");
        return ZUB_CALLOC_FAILURE;
    }
    for (int i = 0; i < n; ++i) {
        const char *why = nullptr;
        const dmn_pdevs *p = get_gatekeeper(z, i, &why);
        if (p == nullptr || p->dev_name == nullptr) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to access gatekeeper # %d: %s", i,
                        why != nullptr ? why : "no device name");
            return ZUB_INTERNAL_ERROR;
        }
        rec->gatekeeper_list[i] = stack_text(stack, p->dev_name);
        if (rec->gatekeeper_list[i] == nullptr) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to allocate memory for devname");
            return ZUB_CALLOC_FAILURE;
        }
        rec->gatekeeper_lockname_list[i] = stack_text(stack, p->lock_name != nullptr ? p->lock_name : p->dev_name);
        if (rec->gatekeeper_lockname_list[i] == nullptr) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to allocate memory for lockname");
            return ZUB_CALLOC_FAILURE;
        }
    }
    rec->gatekeeper_list_count = static_cast<uint32_t>(n);
    return 0;
}

int populate_ra_dir_maps(QEM_MEM_STACK *stack, const dmn_zelms *z, dmn_local_zelms *rec)
{
    uint32_t n = 0;
    for (uint32_t r = 0; z->remote_zelms != nullptr && r < z->remote_zelms_count; ++r)
        n += z->remote_zelms[r].paths != nullptr ? z->remote_zelms[r].paths_count : 0;
    zub::tracef(kTraceLog, __FILE__, __LINE__, "Populating %u RA_DIR_MAPS for local zelm %s", n, rec->zelid);
    if (n == 0)
        return 0;
    rec->ra_dir_maps = static_cast<dmn_ra_dir_maps *>(qemMemStackAlloc(stack, sizeof(dmn_ra_dir_maps) * n, QEM_MEM_ZERO));
    if (rec->ra_dir_maps == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to allocate memory for ra_dir_maps");
        return ZUB_CALLOC_FAILURE;
    }
    uint32_t k = 0;
    for (uint32_t r = 0; r < z->remote_zelms_count; ++r) {
        const dmn_topo_remote_zelms &rz = z->remote_zelms[r];
        for (uint32_t p = 0; rz.paths != nullptr && p < rz.paths_count; ++p, ++k) {
            rec->ra_dir_maps[k].ra_group = rz.paths[p].ra_group;
            rec->ra_dir_maps[k].director_number =
                rz.paths[p].links != nullptr && rz.paths[p].links_count > 0 ? static_cast<uint32_t>(rz.paths[p].links[0].dir_num) : 0;
        }
    }
    rec->ra_dir_maps_count = n;
    return 0;
}

int populate_local_zelm(uint64_t ctx, QEM_MEM_STACK *stack, const dmn_zelms *z, const topology_reply *topo, int sel,
                        dmn_local_zelms *rec)
{
    std::memcpy(rec->zelid, z->zelm_id, 12);
    zub::tracef(kTraceLog, __FILE__, __LINE__, "Populating local zelm %s", rec->zelid);
    rec->zelm_model = z->zelm_model;
    rec->ucode_level = z->ucode_level;
    rec->ucode_date = z->ucode_date;
    rec->checksum = z->checksum;
    rec->rsv_28[0] = z->feature_level;
    rec->rsv_28[1] = static_cast<unsigned char>(get_zelmorant_hints(z));
    int rc = populate_gatekeepers(stack, z, rec);
    if (rc == 0)
        rc = populate_ra_dir_maps(stack, z, rec);
    if (rc == 0)
        rc = populate_remote_zelms(stack, rec, topo, sel, ctx);
    return rc;
}

bool name_ok(const char *n)
{
    const size_t len = std::strlen(n);
    return len >= 1 && len <= 79;
}

int bad(const char *what)
{
    zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s", what);
    return ZUB_BAD_PARMS;
}

// The two ways of find-and-open; vql marks DMNZUB_GKandVQLInfoGet.
int find_gate(int gk_type, uint32_t flags, const char *array_id, const T_ZUB_OPEN_INFO *info,
              const gatekeeper_get_request *opts, T_ZUB_DEVICE **out, uint64_t ctx, T_DMNZUB_CONN_INFO *conn,
              const char *text, DMNZUB_HOP_INFO *hops, bool vql)
{
    int rc = DMNZUB_OpenConnection(ctx, conn);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "Failed to find a gatekeeper - could not open a connection to the %s", dmn_nick(conn));
        return rc;
    }
    Owned xml;
    QEM_IPC_MSG req;
    if (gk_type == 1) {
        if (info != nullptr && info->create_client)
            return bad("create_client must be FALSE when a POOLED Gatekeeper is requested");
        get_array_info_request r;
        std::memset(&r, 0, sizeof r);
        r.array_id = const_cast<char *>(array_id);
        r.flags = flags;
        if ((rc = dmn_xml_text(kXmlArrayInfo, &r, &xml.p, &xml.len)) != 0) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the get_array_info arguments");
            return rc;
        }
        if (vql && text != nullptr)
            init_request(kFuncPooledVql, &req, xml.p, xml.len, text, static_cast<int>(std::strlen(text) + 1));
        else
            init_request(vql ? kFuncPooledVql : kFuncPooled, &req, xml.p, xml.len);
    } else if (gk_type == 2) {
        gatekeeper_find_and_open_request r;
        std::memset(&r, 0, sizeof r);
        r.gk_type = 2;
        r.flags = flags;
        r.array_id = const_cast<char *>(array_id);
        r.dev_name = vql ? nullptr : const_cast<char *>(text);
        r.opts = vql ? nullptr : const_cast<gatekeeper_get_request *>(opts);
        r.dev_info = const_cast<T_ZUB_OPEN_INFO *>(info);
        if ((rc = dmn_xml_text(kXmlFindOpen, &r, &xml.p, &xml.len)) != 0) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the find_and_open_gk arguments");
            return rc;
        }
        init_request(kFuncFindAndOpen, &req, xml.p, xml.len);
    } else {
        return bad("Unknown gk_type");
    }
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 1);
    if (rc == 0) {
        Parsed p;
        const dmn_array_info *ai = nullptr;
        T_ZUB_DEVICE *dev = nullptr;
        if (gk_type == 1) {
            rc = dmn_parse_seg(&reply.msg, 0, kXmlArrayInfoReply, &p.rec);
            if (rc != 0) {
                zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to parse XML response for get_array_info");
                return rc;
            }
            ai = static_cast<const dmn_array_info *>(p.rec);
            const char *id = vql && ai->gk_zelid != nullptr ? ai->gk_zelid : array_id;
            dev = new_zub_device(ctx, conn, kPooled, vql ? flags | 0x1 : flags, id, info, opts, "/dev/pooled", 0, 0, 0, 0,
                                 0, ai);
        } else {
            rc = dmn_parse_seg(&reply.msg, 0, kXmlFindOpenReply, &p.rec);
            if (rc != 0) {
                zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to parse XML response for find_and_open_gate");
                return rc;
            }
            const auto *r = static_cast<const gatekeeper_find_and_open_response *>(p.rec);
            ai = &r->array_info;
            const char *id = vql && ai->gk_zelid != nullptr ? ai->gk_zelid : array_id;
            dev = new_zub_device(ctx, conn, kNamed, flags, id, info, opts, r->dev_name ? r->dev_name : "", r->client_sd,
                                 r->gkmgt_id, static_cast<int32_t>(r->zelm_dev_num), r->zelm_director, r->zelm_port, ai);
        }
        if (dev == nullptr)
            return ZUB_CALLOC_FAILURE;
        *out = dev;
        if (hops != nullptr) {
            const uint32_t n = ai->num_hops;
            hops->num_hops = static_cast<int32_t>(n);
            const uint32_t c = n < 8 ? n : 8;
            if (gk_type == 1 && n != 0)
                std::memset(hops->ra_group_nums, 0, sizeof hops->ra_group_nums);
            if (ai->ra_group_nums != nullptr && c > 0)
                std::memcpy(hops->ra_group_nums, ai->ra_group_nums, c);
            else if (gk_type == 2)
                std::memset(hops->ra_group_nums, 0, sizeof hops->ra_group_nums);
        }
    }
    return rc;
}

} // namespace

extern "C" {

int synthesize_gk_hdr(uint64_t ctx, const topology_reply *topo, int sel, ZUB_ZELMORANT_GK_HDR **out)
{
    zub::Frame frame("synthesize_gk_hdr", __FILE__, __LINE__);
    *out = nullptr;
    int rc = 0;
    void *block = dmn_block_new(sizeof(gatekeeper_get_response), QEM_MEMCLASS_DMNCLIENT, __FILE__, __LINE__, &rc);
    if (block == nullptr) {
        // dmn_block_new answers -109 when the memory stack could not be made, -101 for the block
        if (rc == ZUB_INTERNAL_ERROR) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to create memstack");
            return frame.leave(ZUB_INTERNAL_ERROR);
        }
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to allocate memory for ZUB_ZELMORANT_GK_HDR + memstack prefix");
        return frame.leave(ZUB_CALLOC_FAILURE);
    }
    auto *hdr = static_cast<gatekeeper_get_response *>(block);
    QEM_MEM_STACK *stack = dmn_block_stack(block);
    uint32_t n = 0;
    for (uint32_t i = 0; topo != nullptr && topo->zelms != nullptr && i < topo->zelms_count; ++i)
        n += is_local_zelm(&topo->zelms[i], sel, nullptr) ? 1 : 0;
    if (n == 0) {
        zub::tracef(kTraceLog, __FILE__, __LINE__, "No local zelms were found");
        *out = hdr;
        return frame.leave(0);
    }
    zub::tracef(kTraceLog, __FILE__, __LINE__, "There are %u local zelms", n);
    hdr->local_zelms = static_cast<dmn_local_zelms *>(qemMemStackAlloc(stack, sizeof(dmn_local_zelms) * n, QEM_MEM_ZERO));
    if (hdr->local_zelms == nullptr) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to allocate memory for ZUB_LOCAL_ZELMORANT_INFO array");
        rc = ZUB_CALLOC_FAILURE;
    }
    uint32_t filled = 0;
    for (uint32_t i = 0; rc == 0 && i < topo->zelms_count; ++i) {
        if (!is_local_zelm(&topo->zelms[i], sel, nullptr))
            continue;
        rc = populate_local_zelm(ctx, stack, &topo->zelms[i], topo, sel, &hdr->local_zelms[filled]);
        if (rc == 0)
            ++filled;
    }
    hdr->local_zelms_count = filled;
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to synthesize gk_hdr from topology");
        void *b = block;
        DMNZUB_free(&b);
        return frame.leave(rc);
    }
    *out = hdr;
    return frame.leave(0);
}

int DMNZUB_GatekeeperGet(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, const gatekeeper_get_request *rq,
                         ZUB_ZELMORANT_GK_HDR **out, const DMNZUB_GK_SELECTION *sel)
{
    ZUB_FRAME("DMNZUB_GatekeeperGet");
    if (out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    *out = nullptr;
    int flags = 0;
    if (sel != nullptr) {
        char text[64];
        if (sel->format != DMNZUB_GK_SELECTION_FORMAT) {
            std::snprintf(text, sizeof text, "Unknown reserved struct format (0x%x)", sel->format);
            dmn_trace_status(text, ZUB_BAD_PARMS);
            ZUB_LEAVE(ZUB_BAD_PARMS);
        }
        if (sel->flags & ~static_cast<uint32_t>(DMNZUB_SEL_OFFLINE | DMNZUB_SEL_AVOIDED)) {
            std::snprintf(text, sizeof text, "Invalid reserved struct flags detected (0x%x)", sel->flags);
            dmn_trace_status(text, ZUB_BAD_PARMS);
            ZUB_LEAVE(ZUB_BAD_PARMS);
        }
        flags = static_cast<int>(sel->flags);
    }
    Owned xml;
    if (rq != nullptr) {
        const int m = dmn_xml_text(kXmlGkGet, rq, &xml.p, &xml.len);
        if (m != 0) {
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to marshall the gk_get request");
            ZUB_LEAVE(m);
        }
    }
    int rc = DMNZUB_OpenConnection(ctx, conn);
    if (rc != 0) {
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__,
                    "Failed to get gatekeeper list - could not open a connection to the %s", dmn_nick(conn));
        ZUB_LEAVE(rc);
    }
    static const char kNull[] = "NULL";
    QEM_IPC_MSG req;
    if (xml.p != nullptr)
        init_request(kFuncGatekeepers, &req, xml.p, xml.len);
    else
        init_request(kFuncGatekeepers, &req, kNull, static_cast<int>(sizeof kNull));
    DmnReply reply;
    rc = dmn_exchange(ctx, conn, &req, &reply, 1);
    if (rc == 0) {
        Parsed p;
        rc = dmn_parse_seg(&reply.msg, 0, kXmlTopology, &p.rec);
        if (rc != 0)
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to parse XML topology response");
        else if ((rc = synthesize_gk_hdr(ctx, static_cast<const topology_reply *>(p.rec), flags, out)) != 0)
            zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "Failed to synthesize gk_hdr");
    }
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_FindAndOpenGate(int gk_type, uint32_t flags, const char *array_id, const T_ZUB_OPEN_INFO *info,
                           const gatekeeper_get_request *opts, T_ZUB_DEVICE **out, uint64_t ctx,
                           T_DMNZUB_CONN_INFO *conn, const char *dev_name)
{
    ZUB_FRAME("DMNZUB_FindAndOpenGate");
    if (array_id == nullptr || out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (dev_name != nullptr) {
        if ((flags & 0x10060u) != 0x10060u || (flags & 0x8000u) || gk_type != 2 || !name_ok(dev_name))
            ZUB_LEAVE(bad("Invalid arguments for a named gatekeeper"));
    } else if ((flags & 0x10000u) || ((flags & 0x8000u) && gk_type != 2)) {
        ZUB_LEAVE(bad("Invalid flags for a gatekeeper without a name"));
    }
    const int rc = find_gate(gk_type, flags, array_id, info, opts, out, ctx, conn, dev_name, nullptr, false);
    if (rc != ZUB_BAD_PARMS)
        log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_GKandVQLInfoGet(int gk_type, uint32_t flags, const char *array_id, const T_ZUB_OPEN_INFO *info,
                           const gatekeeper_get_request *opts, T_ZUB_DEVICE **out, uint64_t ctx,
                           T_DMNZUB_CONN_INFO *conn, const char *extra, DMNZUB_HOP_INFO *hops)
{
    ZUB_FRAME("DMNZUB_GKandVQLInfoGet");
    if (array_id == nullptr || out == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const int rc = find_gate(gk_type, flags, array_id, info, opts, out, ctx, conn, extra, hops, true);
    if (rc != ZUB_BAD_PARMS)
        log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

int DMNZUB_GateSelect(int op, const char *dev_name, uint64_t ctx, T_DMNZUB_CONN_INFO *conn)
{
    ZUB_FRAME("DMNZUB_GateSelect");
    if (op != DMNZUB_GATE_SELECT && op != DMNZUB_GATE_UNSELECT)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    if (dev_name == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    const char *what = op == DMNZUB_GATE_SELECT ? "select" : "unselect";
    const int state = DMNZUB_IsConnected2(ctx, conn);
    if (state <= 0) {
        const int rc = state == 0 ? dmn_not_connected_status(conn) : dmn_comm_failure_status(conn);
        char text[160];
        std::snprintf(text, sizeof text, "Failed to %s device %s", what, dev_name);
        dmn_trace_status(text, rc);
        ZUB_LEAVE(rc);
    }
    QEM_IPC_MSG req;
    init_request(kFuncGate, &req, dev_name, static_cast<int>(std::strlen(dev_name) + 1));
    req.user1 = op;
    DmnReply reply;
    int rc = dmn_exchange(ctx, conn, &req, &reply, 0);
    if (rc == 0)
        rc = reply.msg.user1;
    log_daemon_status(ctx, rc);
    ZUB_LEAVE(rc);
}

} // extern "C"
