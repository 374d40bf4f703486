// dmnzubmpcg.cpp - the multipath driver's consistency-group and suspend/
// resume requests, run by the daemon for an unprivileged process.
#include <cstring>

#include "dmnzub_client_internal.h"
#include "zub/dmnzub_xml.h"
#include "zub_internal.h"

namespace {

constexpr uint64_t kTraceLog = ZUB_DBG_DEBUG | ZUB_DBG4;
constexpr int kNameSlot = 33;
constexpr int kCgNameSlot = 65;

using Owned = DmnXmlText;
using Parsed = DmnParsed;

int clamp_count(int want, int got) { return want < 0 || got < 0 ? 0 : (want < got ? want : got); }

// Marshals rec as key; a failure traces what and is the result.
int marshal(unsigned key, const void *rec, Owned *out, const char *what)
{
    const int rc = dmn_xml_text(key, rec, &out->p, &out->len);
    if (rc != 0)
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s", what);
    return rc;
}

// One request of the family with at most one segment.
int gm_exchange(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int func, const void *seg, int len, int min_segs,
                DmnReply *reply)
{
    if (conn == nullptr)
        return ZUB_NULL_PARMS;
    QEM_IPC_MSG req;
    init_request(func, &req, seg, len);
    return dmn_exchange(ctx, conn, &req, reply, min_segs);
}

int parse(const DmnReply &reply, unsigned key, Parsed *out, const char *what)
{
    const int rc = dmn_parse_seg(&reply.msg, 0, key, &out->rec);
    if (rc != 0)
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s", what);
    return rc;
}

int finish(uint64_t ctx, int rc)
{
    log_daemon_status(ctx, rc);
    return rc;
}

// Sends a request record and takes only the result.
int result_only(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int func, unsigned key, const void *rec, const char *what)
{
    Owned xml;
    int rc = marshal(key, rec, &xml, what);
    if (rc != 0)
        return rc;
    DmnReply reply;
    return finish(ctx, gm_exchange(ctx, conn, func, xml.p, xml.len, 0, &reply));
}

// Open and create: the name text itself goes out, the handle comes back.
int open_or_create(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, va_list ap, int func, unsigned key, const char *what)
{
    const char *name = va_arg(ap, const char *);
    dmn_cg_handle *handle = va_arg(ap, dmn_cg_handle *);
    if (name == nullptr || handle == nullptr)
        return ZUB_NULL_PARMS;
    DmnReply reply;
    int rc = gm_exchange(ctx, conn, func, name, static_cast<int>(std::strlen(name) + 1), 1, &reply);
    if (rc == 0) {
        Parsed p;
        rc = parse(reply, key, &p, what);
        if (rc == 0)
            std::memcpy(handle, p.rec, sizeof *handle); // the handle is the whole reply record
    }
    return finish(ctx, rc);
}

// List volumes and list groups: names in slots of the caller's buffer.
int list_names(uint64_t ctx, T_DMNZUB_CONN_INFO *conn, int *count, char *buf, int func, unsigned req_key,
               unsigned reply_key, int slot, const char *marshal_what, const char *parse_what)
{
    if (count == nullptr || (*count > 0 && buf == nullptr))
        return ZUB_NULL_PARMS;
    static_assert(sizeof(gm_list_volumes_request) == sizeof(gm_list_cg_request), "one request form");
    gm_list_volumes_request rq;
    std::memset(&rq, 0, sizeof rq);
    rq.count = *count;
    Owned xml;
    int rc = marshal(req_key, &rq, &xml, marshal_what);
    if (rc != 0)
        return rc;
    DmnReply reply;
    rc = gm_exchange(ctx, conn, func, xml.p, xml.len, func == 31 ? 1 : 0, &reply);
    if (rc == 0) {
        Parsed p;
        rc = parse(reply, reply_key, &p, parse_what);
        if (rc == 0) {
            int got = 0;
            const void *names = nullptr;
            if (slot == kNameSlot) {
                const auto *r = static_cast<const gm_list_volumes_reply *>(p.rec);
                got = r->pNames != nullptr ? r->count : 0;
                names = r->pNames;
            } else {
                const auto *r = static_cast<const gm_list_cg_reply *>(p.rec);
                got = r->cg_names != nullptr ? r->cg_size : 0;
                names = r->cg_names;
            }
            const int n = clamp_count(*count, got);
            if (n > 0)
                std::memcpy(buf, names, static_cast<size_t>(n) * static_cast<size_t>(slot));
            *count = reply.msg.user1;
        }
    }
    return finish(ctx, rc);
}

} // namespace

extern "C" {

int DMNZUB_eXgmListVolumes(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmListVolumes");
    int *count = va_arg(ap, int *);
    char *buf = va_arg(ap, char *);
    ZUB_LEAVE(list_names(ctx, conn, count, buf, 27, 26, 27, kNameSlot, "Failed to XML marshall the list volumes structure",
                         "Failed to parse XML response for Glimmark list volumes"));
}

int DMNZUB_eXgmGetListCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmListCG");
    int *count = va_arg(ap, int *);
    char *buf = va_arg(ap, char *);
    ZUB_LEAVE(list_names(ctx, conn, count, buf, 31, 31, 32, kCgNameSlot,
                         "Failed to XML marshall the get CG list request structure",
                         "Failed to parse XML response for Glimmark list cgNames"));
}

int DMNZUB_eXgmGetVersion(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmGetVersion");
    char *buf = va_arg(ap, char *);
    if (buf == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    DmnReply reply;
    int rc = gm_exchange(ctx, conn, 28, nullptr, 0, 1, &reply);
    if (rc == 0) {
        // The caller's buffer is DMNZUB_GM_VERSION_SIZE bytes; the text may be longer or unterminated.
        const QEM_IPC_SEG &g = reply.msg.segs[0];
        size_t n = 0;
        if (g.pData != nullptr && g.nRecvLen > 0)
            n = strnlen(static_cast<const char *>(g.pData),
                        static_cast<size_t>(g.nRecvLen) < DMNZUB_GM_VERSION_SIZE - 1 ? static_cast<size_t>(g.nRecvLen)
                                                                                     : DMNZUB_GM_VERSION_SIZE - 1);
        std::memcpy(buf, g.pData, n);
        buf[n] = '\0';
    }
    ZUB_LEAVE(finish(ctx, rc));
}

int DMNZUB_eXgmSuspendIO(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmSuspendIO");
    gm_suspend_rqst rq;
    std::memset(&rq, 0, sizeof rq);
    rq.sr_type = va_arg(ap, int);
    rq.drain_timeout = static_cast<uint32_t>(va_arg(ap, int));
    rq.resume_timeout = static_cast<uint32_t>(va_arg(ap, int));
    uint64_t *handle = va_arg(ap, uint64_t *);
    rq.num_devices = static_cast<uint32_t>(va_arg(ap, int));
    rq.device_list = va_arg(ap, char **);
    const bool classic = rq.sr_type == DMNZUB_GM_SR_CLASSIC;
    if (classic && handle == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (rq.device_list == nullptr)
        rq.num_devices = 0;
    Owned xml;
    int rc = marshal(28, &rq, &xml, "Failed to XML marshall the suspend IO request structure");
    if (rc != 0)
        ZUB_LEAVE(rc);
    // Not on the no-resend list: a suspend that reached the daemon before the
    // connection broke is sent once more, and the first handle is lost until
    // its resume_timeout lapses.
    DmnReply reply;
    rc = gm_exchange(ctx, conn, 29, xml.p, xml.len, classic ? 1 : 0, &reply);
    if (rc == 0 && classic) {
        Parsed p;
        rc = parse(reply, 29, &p, "Failed to parse XML response for Glimmark Suspend IO");
        if (rc == 0)
            *handle = static_cast<const gm_suspend_resp *>(p.rec)->handle;
    }
    if (rc == 0)
        zub::tracef(kTraceLog, __FILE__, __LINE__, "Successfully suspended the Glimmark IO");
    ZUB_LEAVE(finish(ctx, rc));
}

int DMNZUB_exgmResumeIO(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmResumeIO");
    gm_resume_rqst rq;
    std::memset(&rq, 0, sizeof rq);
    rq.sr_type = va_arg(ap, int);
    rq.handle = va_arg(ap, uint64_t);
    rq.num_files = va_arg(ap, int);
    rq.fs_list = va_arg(ap, char **);
    if (rq.fs_list == nullptr)
        rq.num_files = 0;
    Owned xml;
    int rc = marshal(30, &rq, &xml, "Failed to XML marshall the resume IO request structure");
    if (rc != 0)
        ZUB_LEAVE(rc);
    DmnReply reply;
    rc = gm_exchange(ctx, conn, 30, xml.p, xml.len, 0, &reply);
    if (rc == 0)
        zub::tracef(kTraceLog, __FILE__, __LINE__, "Successfully resumed the Glimmark IO");
    ZUB_LEAVE(finish(ctx, rc));
}

int DMNZUB_eXgmOpenCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmOpenCG");
    ZUB_LEAVE(open_or_create(ctx, conn, ap, 32, 34, "Failed to parse XML response for Glimmark open CG"));
}

int DMNZUB_eXgmCreateCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmCreateCG");
    ZUB_LEAVE(open_or_create(ctx, conn, ap, 33, 36, "Failed to parse XML response for Glimmark create CG"));
}

int DMNZUB_eXgmCloseCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmCloseCG");
    const dmn_cg_handle *h = va_arg(ap, const dmn_cg_handle *);
    if (h == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    gm_close_cg_request rq;
    rq.cg_handle = *h;
    ZUB_LEAVE(result_only(ctx, conn, 34, 37, &rq, "Failed to XML marshall the close CG request structure"));
}

int DMNZUB_eXgmDeleteCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmDeleteCG");
    const dmn_cg_handle *h = va_arg(ap, const dmn_cg_handle *);
    const int flags = va_arg(ap, int);
    if (h == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    gm_delete_cg_request rq;
    std::memset(&rq, 0, sizeof rq);
    rq.cg_handle = *h;
    rq.cg_flags = flags;
    ZUB_LEAVE(result_only(ctx, conn, 35, 38, &rq, "Failed to XML marshall the delete CG request structure"));
}

int DMNZUB_eXgmAddToCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmAddToCG");
    gm_add_to_cg_request rq;
    std::memset(&rq, 0, sizeof rq);
    const dmn_cg_handle *h = va_arg(ap, const dmn_cg_handle *);
    rq.cg_volume = va_arg(ap, char *);
    rq.cg_zelm_id = va_arg(ap, char *);
    rq.cg_zelm_dev = va_arg(ap, int);
    rq.cg_ra_group = va_arg(ap, int);
    rq.cg_gate_dev = va_arg(ap, int);
    rq.cg_flags = va_arg(ap, int);
    if (h == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    rq.cg_handle = *h;
    ZUB_LEAVE(result_only(ctx, conn, 36, 39, &rq, "Failed to XML marshall the Add To CG request structure"));
}

int DMNZUB_eXgmRemoveFromCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmRemoveFromCG");
    gm_remove_from_cg_request rq;
    std::memset(&rq, 0, sizeof rq);
    rq.func_type = va_arg(ap, int);
    const dmn_cg_handle *h = va_arg(ap, const dmn_cg_handle *);
    rq.cg_volume = va_arg(ap, char *);
    rq.cg_zelm_id = va_arg(ap, char *);
    rq.cg_zelm_dev = va_arg(ap, int);
    if (h == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    rq.cg_handle = *h;
    ZUB_LEAVE(result_only(ctx, conn, 37, 40, &rq, "Failed to XML marshall the remove from CG request structure"));
}

int DMNZUB_eXgmQueryCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmQueryCG");
    gm_query_cg_request rq;
    std::memset(&rq, 0, sizeof rq);
    rq.func_type = va_arg(ap, int);
    rq.cg_name = va_arg(ap, char *);
    int *vol_count = va_arg(ap, int *);
    char *vols = va_arg(ap, char *);
    int *meta_count = va_arg(ap, int *);
    dmn_cg_meta_volumes *metas = va_arg(ap, dmn_cg_meta_volumes *);
    int *state = va_arg(ap, int *);
    if (vol_count == nullptr || state == nullptr || (*vol_count > 0 && vols == nullptr) ||
        (meta_count != nullptr && *meta_count > 0 && metas == nullptr))
        ZUB_LEAVE(ZUB_NULL_PARMS);
    rq.cg_size = *vol_count;
    rq.cg_meta_size = meta_count != nullptr ? *meta_count : 0;
    Owned xml;
    int rc = marshal(41, &rq, &xml, "Failed to XML marshall the query CG request structure");
    if (rc != 0)
        ZUB_LEAVE(rc);
    DmnReply reply;
    rc = gm_exchange(ctx, conn, 38, xml.p, xml.len, 0, &reply);
    if (rc == 0) {
        Parsed p;
        rc = parse(reply, 42, &p, "Failed to parse XML response for Glimmark query CG");
        if (rc == 0) {
            const auto *r = static_cast<const gm_query_cg_reply *>(p.rec);
            *state = r->cg_status.cgs_state;
            const int nv = clamp_count(*vol_count, r->cg_volumes != nullptr ? r->cg_size : 0);
            if (nv > 0)
                std::memcpy(vols, r->cg_volumes, static_cast<size_t>(nv) * kNameSlot);
            *vol_count = reply.msg.user1;
            if (meta_count != nullptr) {
                const int nm = clamp_count(*meta_count, r->cg_meta_volumes != nullptr ? r->cg_meta_size : 0);
                if (nm > 0)
                    std::memcpy(metas, r->cg_meta_volumes, static_cast<size_t>(nm) * sizeof *metas);
                *meta_count = reply.msg.user2;
            }
        }
    }
    ZUB_LEAVE(finish(ctx, rc));
}

int DMNZUB_eXgmSetTimeoutCG(T_DMNZUB_CONN_INFO *conn, uint64_t ctx, va_list ap)
{
    ZUB_FRAME("DMNZUB_eXgmSetTimeoutCG");
    gm_set_timeout_request rq;
    std::memset(&rq, 0, sizeof rq);
    rq.cg_name = va_arg(ap, char *);
    rq.cg_timeout = va_arg(ap, int);
    rq.cg_action = va_arg(ap, int);
    ZUB_LEAVE(result_only(ctx, conn, 39, 43, &rq, "Failed to XML marshall the set timeout CG request structure"));
}

} // extern "C"
