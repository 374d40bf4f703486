// zubjovan_host_map.cpp - questions to a host's agent rather than the
// array's SPs: the LUNs the host sees ("lunmapinfo"), its rescan, and the
// host's registration records ("register -list").

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcLineBuffer = -16350;
constexpr int kRcParameter = -16070;
constexpr int kRcNoConfig = -16453;

bool has(const char *line, const char *text) { return std::strstr(line, text) != nullptr; }

// The value after a label: past the blank that follows it.
char *value_of(char *line, const char *label)
{
    char *at = std::strstr(line, label);
    if (at == nullptr)
        return nullptr;
    char *v = at + std::strlen(label);
    if (*v == ' ')
        ++v;
    return v;
}

// The first blank-free word of text, cut to size - 1 characters.
std::string first_word(const char *text)
{
    const char *end = text;
    while (*end != '\0' && *end != ' ' && *end != '\t')
        ++end;
    return std::string(text, static_cast<size_t>(end - text));
}

void put_text(char *dst, size_t size, const std::string &text) { std::snprintf(dst, size, "%s", text.c_str()); }

const MsgRow kMapRows[] = {
    {"Too many parameters", kRcParameter, msg_code},
    {"No configuration information could be loaded", kRcNoConfig, msg_code},
};

const MsgRow kRescanRows[] = {
    {"Too many parameters", kRcParameter, msg_code},
    {"No such host", -16038, msg_code},
    {"No configuration information could be loaded", kRcNoConfig, msg_code},
};

const MsgRow kRegisterRows[] = {
    {"Too many parameters", kRcParameter, msg_code},
};

struct MapParse {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_LUN_MAP *recs = nullptr;
    int32_t count = 0;
};

// "Logical Drives:": a word appended, or the list emptied: false when the
// word cannot be stored.
bool drive_line(T_ZUB_CIL_LUN_MAP &r, const char *value)
{
    const std::string word = first_word(value);
    if (word.empty()) {
        for (uint32_t i = 0; i < r.drive_count; ++i)
            std::free(r.drives[i]);
        std::free(r.drives);
        r.drives = nullptr;
        r.drive_count = 0;
        return true;
    }
    char **grown = static_cast<char **>(std::realloc(r.drives, (r.drive_count + 1) * sizeof(char *)));
    if (grown == nullptr)
        return false;
    r.drives = grown;
    char *copy = static_cast<char *>(std::malloc(word.size() + 1));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, word.c_str(), word.size() + 1);
    r.drives[r.drive_count++] = copy;
    return true;
}

bool map_line(void *context, char *line, LineState *st)
{
    auto *p = static_cast<MapParse *>(context);
    char *v;
    if ((v = value_of(line, "LOGICAL UNIT NUMBER")) != nullptr) {
        if (cilRealloc(reinterpret_cast<void **>(&p->recs), p->count, p->count + 1,
                       static_cast<int>(sizeof(T_ZUB_CIL_LUN_MAP))) != 0) {
            st->status = ZUB_CALLOC_FAILURE;
            return true;
        }
        ++p->count;
        (void)cilStrInt(p->ccb, &v, &p->recs[p->count - 1].lun_number);
        return true;
    }
    if (has(line, "No storage systems were found."))
        return true;
    T_ZUB_CIL_LUN_MAP *r = p->count > 0 ? &p->recs[p->count - 1] : nullptr;
    if ((v = value_of(line, "LOGICAL UNIT WWN:")) != nullptr) {
        uint8_t uid[16];
        if (r != nullptr && cilStrUID(p->ccb, v, uid, 16) == 0)
            std::memcpy(r->uid, uid, 16);
        return true;
    }
    if ((v = value_of(line, "Current owner:")) != nullptr) {
        if (r != nullptr)
            r->current_owner = static_cast<uint32_t>(enum_key(p->ccb, v, cilStrSp0));
        return true;
    }
    if ((v = value_of(line, "Default Owner:")) != nullptr) {
        if (r != nullptr)
            r->default_owner = static_cast<uint32_t>(enum_key(p->ccb, v, cilStrSp0));
        return true;
    }
    if ((v = value_of(line, "Trespassed:")) != nullptr) {
        if (r != nullptr)
            r->trespassed = static_cast<uint8_t>(enum_key(p->ccb, v, cilStrYesNo));
        return true;
    }
    if ((v = value_of(line, "Logical Drives:")) != nullptr) {
        if (r != nullptr && !drive_line(*r, v))
            st->status = ZUB_CALLOC_FAILURE;
        return true;
    }
    if ((v = value_of(line, "Physical Device:")) != nullptr) {
        if (r != nullptr)
            put_text(r->device, sizeof r->device, first_word(v));
        return true;
    }
    return false;
}

struct RegisterParse {
    T_ZUB_CCB *ccb;
    T_ZUB_CIL_ARRAY_REGISTER *recs = nullptr;
    int32_t count = 0;
    bool current = false;
};

bool register_line(void *context, char *line, LineState *st)
{
    auto *p = static_cast<RegisterParse *>(context);
    char *v;
    if ((v = value_of(line, "Devicename:")) != nullptr) {
        // The array grows for every such line; a record without a name is
        // not counted and takes no fields.
        p->current = false;
        if (cilRealloc(reinterpret_cast<void **>(&p->recs), p->count, p->count + 1,
                       static_cast<int>(sizeof(T_ZUB_CIL_ARRAY_REGISTER))) != 0) {
            st->result = ZUB_CIL_RC_NULL_ARG;
            return true;
        }
        if (*v == '\0')
            return true;
        put_text(p->recs[p->count].device_name, sizeof p->recs[p->count].device_name, v);
        ++p->count;
        p->current = true;
        return true;
    }
    if (has(line, "Device Driver Name:") || has(line, "Model Description:") || has(line, "Vendor Description:"))
        return true;
    T_ZUB_CIL_ARRAY_REGISTER *r = p->current ? &p->recs[p->count - 1] : nullptr;
    if ((v = value_of(line, "Serial Number:")) != nullptr) {
        if (r != nullptr && *v != '\0') {
            const char *sp = std::strstr(v, "SP");
            r->sp = sp != nullptr ? static_cast<uint32_t>(enum_key(p->ccb, sp, cilStrSp2)) : 0;
            put_text(r->serial_number, sizeof r->serial_number,
                     std::string(v, sp != nullptr ? static_cast<size_t>(sp - v) : std::strlen(v)));
        }
        return true;
    }
    if ((v = value_of(line, "Server Name:")) != nullptr) {
        if (r != nullptr && *v != '\0')
            put_text(r->server_name, sizeof r->server_name, v);
        return true;
    }
    if ((v = value_of(line, "Server IP Address:")) != nullptr) {
        if (r != nullptr && *v != '\0')
            put_text(r->server_ip, sizeof r->server_ip, v);
        return true;
    }
    if ((v = value_of(line, "Has Register Attempted:")) != nullptr) {
        if (r != nullptr && *v != '\0')
            r->register_attempted = static_cast<uint8_t>(enum_key(p->ccb, v, cilStrYesNo));
        return true;
    }
    if ((v = value_of(line, "Register Error:")) != nullptr) {
        if (r != nullptr && *v != '\0')
            r->register_error = static_cast<uint8_t>(enum_key(p->ccb, v, cilStrYesNo));
        return true;
    }
    return false;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilLunMapInfo_na(T_ZUB_CCB *ccb, const char *host, int argument_count, char **arguments, void **records,
                         int32_t *count)
{
    static const char name[] = "ZUB_CilLunMapInfo_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        const bool host_model = ccb->model == 4 || ccb->model == 5;
        if ((arguments == nullptr && argument_count != 0) || host == nullptr)
            rc = ZUB_CIL_RC_NULL_ARG;
        else if (arguments != nullptr && argument_count == 0)
            rc = kRcParameter;
        else if ((argument_count != 0) == host_model)
            rc = ZUB_CIL_RC_NOT_AVAILABLE;
        for (int i = 0; rc == 0 && i < argument_count; ++i)
            if (arguments[i] == nullptr)
                rc = ZUB_CIL_RC_NULL_ARG;
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        Line cmd;
        cmd.lit("lunmapinfo");
        if (!host_model)
            for (int i = 0; i < argument_count; ++i)
                cmd.lit(" ").word(arguments[i]);
        // The host's agent answers; the address stays for later commands.
        ccb->address_override = host;
        MapParse p{ccb};
        OpDesc op;
        op.name = name;
        op.poll = Poll::none;
        op.rows = kMapRows;
        op.row_count = sizeof kMapRows / sizeof kMapRows[0];
        op.hook = map_line;
        op.hook_context = &p;
        op.hook_first = true;
        op.trace_result = false;
        rc = op_run(ccb, op, cmd);
        // A record or drive that cannot be stored ends the reading; what was
        // read is handed over with that code. Any other code withholds it.
        const bool classified = rc == 0 || rc == ZUB_CALLOC_FAILURE;
        if (!classified) {
            op_trace_failure(name, rc, kTraceOpError);
            ZUB_CilLunMapFreeInfo(ccb, p.recs, p.count);
            return rc;
        }
        *records = p.recs;
        *count = p.count;
        return rc;
    });
}

int ZUB_CilLunMapInfoRescan_na(T_ZUB_CCB *ccb, const char *host)
{
    static const char name[] = "ZUB_CilLunMapInfoRescan_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        if (host == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpError);
            return ZUB_CIL_RC_NULL_ARG;
        }
        Line cmd;
        cmd.lit("lunmapinfo  -update -o");
        ccb->address_override = host;
        OpDesc op;
        op.name = name;
        op.poll = Poll::change;
        op.rows = kRescanRows;
        op.row_count = sizeof kRescanRows / sizeof kRescanRows[0];
        op.hook = [](void *, char *line, LineState *) { return has(line, "No storage systems were found."); };
        op.hook_first = true;
        return op_run(ccb, op, cmd);
    });
}

int ZUB_CilArrayRegisterGet_na(T_ZUB_CCB *ccb, const char *host, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilArrayRegisterGet_na";
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (host == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        int rc = op_version_gate(ccb, name);
        if (rc != 0) {
            *records = nullptr;
            *count = 0;
            return rc;
        }
        *count = 0;
        if (host[0] == '\0') {
            *records = nullptr;
            return 0;
        }
        Line cmd;
        cmd.lit("register -list");
        ccb->address_override = host;
        RegisterParse p{ccb};
        OpDesc op;
        op.name = name;
        op.poll = Poll::none;
        op.rows = kRegisterRows;
        op.row_count = sizeof kRegisterRows / sizeof kRegisterRows[0];
        op.hook = register_line;
        op.hook_context = &p;
        op.hook_first = true;
        RunOut run;
        rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        rc = op_read(ccb, op, &run);
        if (rc != 0) {
            ZUB_CilArrayRegisterFree(ccb, p.recs, p.count);
            *records = nullptr;
            *count = 0;
            return rc;
        }
        *records = p.recs;
        *count = p.count;
        return 0;
    });
}

} // extern "C"
