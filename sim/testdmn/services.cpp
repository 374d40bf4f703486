// services.cpp - locks, client states and log messages of the test daemon.
#include "services.h"

#include <cstring>
#include <sstream>

#include "qem/qem_file.h"
#include "qem/qem_str.h"
#include "zub/dmnzub_schema.h"
#include "zub/dmnzub_xml.h"

namespace testdmn {

namespace {
constexpr int kLockConflict = QEM_FILE_RC_LOCK_CONFLICT;
constexpr int kNotHeld = 1; // release of a lock this connection does not hold
} // namespace

std::string seg_text(const QEM_IPC_SEG &g)
{
    const char *p = static_cast<const char *>(g.pData);
    return p == nullptr || g.nRecvLen <= 0 ? std::string()
                                           : std::string(p, strnlen(p, static_cast<size_t>(g.nRecvLen)));
}

bool parse_seg(const QEM_IPC_SEG &g, unsigned key, void **rec)
{
    const std::string text = seg_text(g);
    *rec = nullptr;
    if (DMNZUB_parse_xmlF(key, rec, text.c_str(), __FILE__, __LINE__) != 0) {
        if (*rec != nullptr)
            DMNZUB_free(rec);
        return false;
    }
    return true;
}

bool xml_seg(unsigned key, const void *rec, std::string *out)
{
    QEM_STRING s;
    qemStrInit(&s);
    const bool ok = DMNZUB_generate_xml(key, rec, &s) == 0;
    if (ok)
        out->assign(qemStrText(&s), std::strlen(qemStrText(&s)) + 1);
    qemStrFree(&s);
    return ok;
}

bool Services::handles(int func)
{
    switch (func) {
    case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 25:
        return true;
    case 27: case 28: case 29: case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38:
    case 39:
        return true;
    case 18: case 19: case 22: case 41: case 44:
        return true;
    case 16: case 17: case 21: case 23: case 26: case 40: case 43: case 45: case 46: case 47:
        return true;
    default:
        return false;
    }
}

int Services::serve(const void *conn, const QEM_IPC_MSG &m, Reply &out, int raw)
{
    if (m.funcId >= 27 && m.funcId <= 39)
        return multipath(m, out, raw);
    if (m.funcId == 18 || m.funcId == 19 || m.funcId == 22 || m.funcId == 41 || m.funcId == 44)
        return gatekeepers(m, out);
    if (m.funcId == 16 || m.funcId == 17 || m.funcId == 21 || m.funcId == 23 || m.funcId == 26 || m.funcId >= 40)
        return service_processor(m, out, raw);
    switch (m.funcId) {
    case 4:
        return log_message(m);
    case 5:
        log("transfer locks words=" + std::to_string(m.user1) + "," + std::to_string(m.user2));
        return 0;
    case 6:
        log("client cleanup word=" + std::to_string(m.user1) + " unique_id=" + std::to_string(m.user2));
        return 0;
    case 7:
        return acquire(conn, m, out);
    case 8:
        return release(conn, m, out);
    case 10:
        return start_state(m);
    case 11:
        log("end state state=" + std::to_string(m.user1));
        return 0;
    case 25:
        return lock_info(m, out);
    default:
        return -562;
    }
}

void Services::dropped(const void *conn)
{
    for (auto it = locks_.begin(); it != locks_.end();)
        it = it->second.holder == conn ? locks_.erase(it) : std::next(it);
}

int Services::acquire(const void *conn, const QEM_IPC_MSG &m, Reply &out)
{
    if (m.numSegs < 1)
        return -560;
    const std::string name = seg_text(m.segs[0]);
    auto it = locks_.find(name);
    if (it == locks_.end())
        locks_[name] = Lock{conn, m.user1};
    out.user1 = it == locks_.end() || it->second.holder == conn ? 0 : kLockConflict;
    log("lock acquire name=" + name + " word=" + std::to_string(m.user1) + " result=" + std::to_string(out.user1));
    return 0;
}

int Services::release(const void *conn, const QEM_IPC_MSG &m, Reply &out)
{
    if (m.numSegs < 1)
        return -560;
    const std::string name = seg_text(m.segs[0]);
    auto it = locks_.find(name);
    out.user1 = kNotHeld;
    if (it != locks_.end() && it->second.holder == conn) {
        locks_.erase(it);
        out.user1 = 0;
    }
    log("lock release name=" + name + " result=" + std::to_string(out.user1));
    return 0;
}

int Services::start_state(const QEM_IPC_MSG &m)
{
    std::ostringstream l;
    l << "start state state=" << m.user1;
    const int len = m.numSegs > 0 ? m.segs[0].nRecvLen : 0;
    if (m.user1 == 4 || m.user1 == 8) {
        void *rec = nullptr;
        if (m.numSegs < 1 || !parse_seg(m.segs[0], 21, &rec))
            return -580;
        const auto *s = static_cast<const start_state_request *>(rec);
        l << " form=xml state_flags=" << s->state_flags << " zelid="
          << std::string(s->zelid, strnlen(s->zelid, sizeof s->zelid));
        DMNZUB_free(&rec);
    } else {
        l << " form=raw bytes=" << len;
    }
    log(l.str());
    return 0;
}

int Services::log_message(const QEM_IPC_MSG &m)
{
    if (m.numSegs < 2)
        return -560;
    log_message_request rec;
    std::memset(&rec, 0, sizeof rec);
    std::string form;
    if (m.segs[1].nRecvLen == static_cast<int32_t>(sizeof rec)) {
        std::memcpy(&rec, m.segs[1].pData, sizeof rec);
        form = "raw";
    } else {
        void *p = nullptr;
        if (!parse_seg(m.segs[1], 22, &p))
            return -580;
        rec = *static_cast<const log_message_request *>(p);
        DMNZUB_free(&p);
        form = "xml";
    }
    std::ostringstream l;
    l << "log form=" << form << " now=" << rec.now << " dated_name=" << rec.dated_name
      << " max_num_rb_logs=" << rec.max_num_rb_logs << " retention=" << rec.log_file_retention
      << " check=" << rec.check_for_expired_logfiles << " text=" << seg_text(m.segs[0]);
    log(l.str());
    return 0;
}

// The daemon's full record of every lock it holds, whatever the client asked for.
int Services::lock_info(const QEM_IPC_MSG &m, Reply &out)
{
    if (m.numSegs < 1)
        return -560;
    void *rec = nullptr;
    if (!parse_seg(m.segs[0], 18, &rec))
        return -580;
    const uint32_t asked = static_cast<const lock_info_request *>(rec)->lock_list_count;
    DMNZUB_free(&rec);
    std::vector<lock_record> all(locks_.size());
    size_t i = 0;
    for (const auto &kv : locks_) {
        lock_record &r = all[i];
        std::memset(&r, 0, sizeof r);
        r.format = 1;
        r.lock_type = kv.second.word;
        r.lock_number = static_cast<uint16_t>(i + 1);
        r.lock_holder = static_cast<uint32_t>(i + 100);
        std::snprintf(r.username, sizeof r.username, "%s", kv.first.c_str());
        std::snprintf(r.quintad_name, sizeof r.quintad_name, "%s", daemon_name.c_str());
        r.device_range_start = static_cast<uint32_t>(i);
        r.device_range_end = static_cast<uint32_t>(i + 15);
        ++i;
    }
    lock_info_request reply;
    std::memset(&reply, 0, sizeof reply);
    reply.lock_list_count = static_cast<uint32_t>(all.size());
    reply.lock_list = all.empty() ? nullptr : all.data();
    std::string seg;
    if (!xml_seg(18, &reply, &seg))
        return -580;
    out.segs.push_back(seg);
    log("lock info asked=" + std::to_string(asked) + " text=" + (m.numSegs > 1 ? seg_text(m.segs[1]) : "") +
        " returned=" + std::to_string(all.size()));
    return 0;
}

} // namespace testdmn
