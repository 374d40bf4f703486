// zubjovan_port.cpp - the front-end ports: the SP port list ("port -list
// -sp") and the initiators seen on them ("port -list -hba").

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovan_sg_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcLineBuffer = -16350;
constexpr int kRcNoGatemond = -16040;
constexpr int kRcMaskingOff = -16051;

// The text one character after label in line ("" when the line ends there),
// or NULL when the label is not in the line.
char *after_label(char *line, const char *label, size_t skip = 1)
{
    char *at = std::strstr(line, label);
    if (at == nullptr)
        return nullptr;
    char *value = at + std::strlen(label);
    for (size_t i = 0; i < skip && *value != '\0'; ++i)
        ++value;
    return value;
}

void copy_text(char *dst, size_t size, const char *src)
{
    std::snprintf(dst, size, "%s", src);
}

char *owned(const char *text)
{
    const size_t n = std::strlen(text);
    char *copy = static_cast<char *>(std::malloc(n + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, n + 1);
    return copy;
}

// Is the third character of text a colon (a WWN, not an iSCSI name).
bool wwn_form(const char *text) { return std::strlen(text) >= 3 && text[2] == ':'; }

// One zero-filled element more; the array itself grows by doubling, so
// that a long listing is not copied once per record.
template <class T>
int grow(T **array, int32_t *count, int32_t *capacity)
{
    if (*count == *capacity) {
        const int32_t more = *capacity < 8 ? 8 : *capacity * 2;
        const int rc = cilRealloc(reinterpret_cast<void **>(array), *capacity, more, static_cast<int>(sizeof(T)));
        if (rc != 0)
            return rc;
        *capacity = more;
    }
    ++*count;
    return 0;
}

template <class T>
int grow(T **array, int32_t *count)
{
    const int rc = cilRealloc(reinterpret_cast<void **>(array), *count, *count + 1, static_cast<int>(sizeof(T)));
    if (rc == 0)
        ++*count;
    return rc;
}

// ---- SP port list ---------------------------------------------------------------------------------

struct PortParse {
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_SPPORT *recs = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int status = 0;
    int result = 0;
    unsigned char unexplained = 0;
    bool stop = false;
    bool grow_failed = false;
};

void sp_port_line(PortParse &p, char *line)
{
    T_ZUB_CIL_SPPORT *cur = p.count > 0 ? &p.recs[p.count - 1] : nullptr;
    char *v;
    if ((v = after_label(line, "SP Name:")) != nullptr) {
        p.unexplained = 0;
        if (*v == '\0')
            return;
        const int rc = grow(&p.recs, &p.count, &p.capacity);
        if (rc != 0) {
            p.status = rc;
            p.grow_failed = true;
            return;
        }
        p.recs[p.count - 1].sp = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrSp0));
        return;
    }
    if ((v = after_label(line, "SP Port ID:")) != nullptr || (v = after_label(line, "SP Source ID:")) != nullptr) {
        p.unexplained = 0;
        if (*v == '\0' || cur == nullptr)
            return;
        uint32_t *field = std::strstr(line, "SP Port ID:") != nullptr ? &cur->port_id : &cur->sp_source_id;
        int error_f = 0;
        p.result = getUint32FromString(p.ccb, &v, field, &error_f);
        if (error_f != 0)
            p.stop = true;
        return;
    }
    if ((v = after_label(line, "SP UID:")) != nullptr) {
        p.unexplained = 0;
        if (*v == '\0' || cur == nullptr)
            return;
        if (wwn_form(v)) {
            cur->uid_kind = 0;
            p.result = cilStrUID(p.ccb, v, cur->uid, 16);
        } else {
            char *copy = owned(v);
            if (copy == nullptr) {
                p.status = ZUB_CALLOC_FAILURE;
                return;
            }
            std::free(cur->uid_text);
            cur->uid_text = copy;
            cur->uid_kind = 1;
        }
        return;
    }
    struct EnumLabel {
        const char *label;
        uint32_t T_ZUB_CIL_SPPORT::*field;
        const T_ZUB_ENUM_TEXT *table;
    };
    static const EnumLabel kEnums[] = {
        {"Link Status:", &T_ZUB_CIL_SPPORT::link_status, cilStrLinkSts},
        {"Port Status:", &T_ZUB_CIL_SPPORT::port_status, cilStrPortSts},
        {"Switch Present:", &T_ZUB_CIL_SPPORT::switch_present, cilStrYesNo},
    };
    for (const EnumLabel &e : kEnums)
        if ((v = after_label(line, e.label)) != nullptr) {
            p.unexplained = 0;
            if (*v != '\0' && cur != nullptr)
                cur->*e.field = static_cast<uint32_t>(enum_key(p.ccb, v, e.table));
            return;
        }
    if ((v = after_label(line, "Switch UID:")) != nullptr) {
        p.unexplained = 0;
        if (*v != '\0' && cur != nullptr)
            p.result = cilStrUID(p.ccb, v, cur->switch_uid, 16);
        return;
    }
    if ((v = after_label(line, "MAC Address:")) != nullptr) {
        p.unexplained = 0;
        if (cur != nullptr && wwn_form(v)) {
            std::snprintf(cur->mac_address, sizeof cur->mac_address, "%.17s", v);
            if (cur->uid_kind == 0)
                cur->uid_kind = 4;
        }
        return;
    }
    // These two values start right at the colon: the number follows a blank.
    if ((v = after_label(line, "I/O Module Slot:", 0)) != nullptr) {
        if (cur == nullptr)
            return;
        while (*v == ' ')
            ++v;
        std::free(cur->module_slot_text);
        cur->module_slot_text = nullptr;
        if (std::strstr(line, "Onboard") != nullptr) {
            cur->module_slot_text = owned("Onboard");
            if (cur->module_slot_text == nullptr)
                p.status = ZUB_CALLOC_FAILURE;
            cur->module_slot = -1;
        } else {
            uint32_t slot = 0;
            p.result = cilStrInt(p.ccb, &v, &slot);
            cur->module_slot = static_cast<int32_t>(slot);
        }
        return;
    }
    if ((v = after_label(line, "Physical Port ID:", 0)) != nullptr) {
        while (*v == ' ')
            ++v;
        if (cur != nullptr)
            p.result = cilStrInt(p.ccb, &v, &cur->physical_port_id);
        return;
    }
    if (std::strstr(line, "Information about each SPPORT:") != nullptr)
        return;
    if (std::strstr(line, "does not support Gatemond") != nullptr) {
        p.unexplained = 0;
        p.result = kRcNoGatemond;
        return;
    }
    if (std::strstr(line, "Data Access control disabled") != nullptr) {
        p.unexplained = 0;
        p.result = kRcMaskingOff;
        return;
    }
    if (parseCommonErrors(p.ccb, line, &p.status, &p.result, &p.unexplained) != 0)
        return;
    tracef(kTraceOpError, __FILE__, __LINE__, "%s read the following unknown line:", "ZUB_CilSpPort_na");
    tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
}

// ---- initiators -----------------------------------------------------------------------------------

struct ConnectParse {
    T_ZUB_CCB *ccb = nullptr;
    const char *hba_filter = nullptr;
    const char *server_filter = nullptr;
    T_ZUB_CIL_SPPORT_CONNECT *recs = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int status = 0;
    int result = 0;
    unsigned char unexplained = 0;
    bool collecting = false;
    bool keep = false;
    bool grow_failed = false;
    char identifier[256] = {0};

    T_ZUB_CIL_SPPORT_CONNECT *cur() { return count > 0 ? &recs[count - 1] : nullptr; }
    T_ZUB_CIL_SPPORT_CONNECT_PORT *port()
    {
        T_ZUB_CIL_SPPORT_CONNECT *r = cur();
        return r != nullptr && r->port_count > 0 ? &r->ports[r->port_count - 1] : nullptr;
    }
};

void release_connect(T_ZUB_CIL_SPPORT_CONNECT &r)
{
    std::free(r.uid_text);
    std::free(r.server_name);
    std::free(r.ports);
}

void server_name_line(ConnectParse &p, const char *value)
{
    if ((p.hba_filter != nullptr && std::strcmp(p.hba_filter, p.identifier) != 0) ||
        (p.server_filter != nullptr && std::strcmp(p.server_filter, value) != 0))
        p.keep = false;
    if (!p.keep) {
        p.collecting = false;
        return;
    }
    const int rc = grow(&p.recs, &p.count, &p.capacity);
    if (rc != 0) {
        p.status = rc;
        p.grow_failed = true;
        return;
    }
    T_ZUB_CIL_SPPORT_CONNECT &r = p.recs[p.count - 1];
    r.uid_kind = 3;
    if (wwn_form(p.identifier)) {
        r.uid_kind = 0;
        p.result = cilStrUID(p.ccb, p.identifier, r.uid, 16);
    } else {
        r.uid_text = owned(p.identifier);
        if (r.uid_text == nullptr) {
            p.status = ZUB_CALLOC_FAILURE;
            return;
        }
        r.uid_kind = 1;
    }
    if (*value != '\0') {
        r.server_name = owned(value);
        if (r.server_name == nullptr)
            p.status = ZUB_CALLOC_FAILURE;
    }
}

void not_known_line(ConnectParse &p)
{
    T_ZUB_CIL_SPPORT_CONNECT *r = p.cur();
    if (r == nullptr)
        return;
    if (r->port_count > 0)
        --r->port_count;
    if (r->port_count == 0) {
        release_connect(*r);
        std::memset(r, 0, sizeof *r);
        --p.count;
        if (p.count == 0) {
            std::free(p.recs);
            p.recs = nullptr;
            p.capacity = 0;
        }
        p.collecting = false;
    }
}

void connect_line(ConnectParse &p, char *line)
{
    char *v;
    if (std::strstr(line, "Information about each HBA:") != nullptr) {
        p.unexplained = 0;
        p.collecting = p.keep = true;
        return;
    }
    if (p.collecting && (v = after_label(line, "HBA UID:")) != nullptr) {
        p.unexplained = 0;
        copy_text(p.identifier, sizeof p.identifier, v);
        return;
    }
    if (p.collecting && (v = after_label(line, "Server Name:")) != nullptr) {
        p.unexplained = 0;
        server_name_line(p, v);
        return;
    }
    struct TextLabel {
        const char *label;
        size_t offset, size;
    };
    static const TextLabel kHbaTexts[] = {
        {"Server IP Address:", offsetof(T_ZUB_CIL_SPPORT_CONNECT, server_ip), 16},
        {"HBA Model Description:", offsetof(T_ZUB_CIL_SPPORT_CONNECT, model_description), 80},
        {"HBA Vendor Description:", offsetof(T_ZUB_CIL_SPPORT_CONNECT, vendor_description), 65},
        {"HBA Device Driver Name:", offsetof(T_ZUB_CIL_SPPORT_CONNECT, driver_name), 48},
    };
    if (p.collecting)
        for (const TextLabel &t : kHbaTexts)
            if ((v = after_label(line, t.label)) != nullptr) {
                p.unexplained = 0;
                if (*v != '\0' && p.cur() != nullptr)
                    copy_text(reinterpret_cast<char *>(p.cur()) + t.offset, t.size, v);
                return;
            }
    if (std::strstr(line, "Information about each port of this HBA:") != nullptr) {
        p.unexplained = 0;
        return;
    }
    if (p.collecting && (v = after_label(line, "SP Name:")) != nullptr) {
        p.unexplained = 0;
        T_ZUB_CIL_SPPORT_CONNECT *r = p.cur();
        if (*v == '\0' || r == nullptr)
            return;
        int32_t n = static_cast<int32_t>(r->port_count);
        const int rc = grow(&r->ports, &n);
        if (rc != 0) {
            p.status = rc;
            p.grow_failed = true;
            return;
        }
        r->port_count = static_cast<uint32_t>(n);
        r->ports[n - 1].sp = static_cast<uint32_t>(enum_key(p.ccb, v, cilStrSp0));
        return;
    }
    struct NumberLabel {
        const char *label;
        uint32_t T_ZUB_CIL_SPPORT_CONNECT_PORT::*field;
    };
    // "SP Port ID:" before "Source ID:" and "Failover mode:" among the numbers.
    static const NumberLabel kNumbers[] = {
        {"SP Port ID:", &T_ZUB_CIL_SPPORT_CONNECT_PORT::sp_port_id},
        {"Source ID:", &T_ZUB_CIL_SPPORT_CONNECT_PORT::source_id},
        {"Initiator Type:", &T_ZUB_CIL_SPPORT_CONNECT_PORT::initiator_type},
    };
    if (p.collecting)
        for (const NumberLabel &n : kNumbers)
            if ((v = after_label(line, n.label)) != nullptr) {
                if (*v == '\0')
                    return;
                p.unexplained = 0;
                if (T_ZUB_CIL_SPPORT_CONNECT_PORT *e = p.port())
                    p.result = cilStrInt(p.ccb, &v, &(e->*n.field));
                return;
            }
    struct EnumLabel {
        const char *label;
        uint32_t T_ZUB_CIL_SPPORT_CONNECT_PORT::*field;
        const T_ZUB_ENUM_TEXT *table;
    };
    static const EnumLabel kEnums[] = {
        {"Trusted:", &T_ZUB_CIL_SPPORT_CONNECT_PORT::trusted, cilStrYesNo},
        {"Logged In:", &T_ZUB_CIL_SPPORT_CONNECT_PORT::logged_in, cilStrYesNo},
        {"Defined:", &T_ZUB_CIL_SPPORT_CONNECT_PORT::defined, cilStrYesNo},
        {"ArrayCommPath:", &T_ZUB_CIL_SPPORT_CONNECT_PORT::comm_path, cilStrCommPathType},
        {"Unit serial number:", &T_ZUB_CIL_SPPORT_CONNECT_PORT::unit_serial, cilStrUnitSerType},
    };
    if (p.collecting) {
        if ((v = after_label(line, "HBA Devicename:")) != nullptr) {
            p.unexplained = 0;
            if (*v != '\0' && p.port() != nullptr)
                copy_text(p.port()->hba_device_name, sizeof p.port()->hba_device_name, v);
            return;
        }
        for (const EnumLabel &e : kEnums)
            if ((v = after_label(line, e.label)) != nullptr) {
                p.unexplained = 0;
                if (*v != '\0' && p.port() != nullptr)
                    p.port()->*e.field = static_cast<uint32_t>(enum_key(p.ccb, v, e.table));
                return;
            }
        if ((v = after_label(line, "StorageGroup Name:")) != nullptr) {
            p.unexplained = 0;
            if (*v != '\0' && p.port() != nullptr)
                copy_text(p.port()->storage_group, sizeof p.port()->storage_group,
                          std::strcmp(v, "None") == 0 ? "" : v);
            return;
        }
        if ((v = after_label(line, "Failover mode:")) != nullptr) {
            if (*v == '\0')
                return;
            p.unexplained = 0;
            if (T_ZUB_CIL_SPPORT_CONNECT_PORT *e = p.port())
                p.result = cilStrInt(p.ccb, &v, &e->failover_mode);
            return;
        }
        if (std::strstr(line, "HBA UID specified is not known") != nullptr) {
            p.unexplained = 0;
            not_known_line(p);
            return;
        }
    }
    if (std::strstr(line, "does not support Gatemond") != nullptr) {
        p.unexplained = 0;
        p.result = kRcNoGatemond;
        return;
    }
    if (std::strstr(line, "Data Access control disabled") != nullptr) {
        p.unexplained = 0;
        p.result = kRcMaskingOff;
        return;
    }
    (void)parseCommonErrors(p.ccb, line, &p.status, &p.result, &p.unexplained);
}

// The parse without its outputs: the result; *handed says whether the
// records are to be handed out (success, or a failed growth).
int parse_connect(ConnectParse &p, char *text, FILE *stream, int kind, bool *handed)
{
    *handed = false;
    if (!for_each_answer_line(
            p.ccb, text, stream, kind, &p.status, [&p](char *line) { connect_line(p, line); },
            [&p] { return p.grow_failed; }))
        return kRcLineBuffer;
    if (p.status != 0)
        p.result = p.status;
    if (p.unexplained == 1)
        p.result = ZUB_CIL_RC_NO_DATA;
    *handed = p.result == 0 || p.grow_failed;
    return p.result;
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int ZUB_CilSpPort_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilSpPort_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        const int cli = client_rev2int(ccb);
        const char *command = cli > 627 && ccb->array_revision > 0x61BFFu    ? "port -list -sp -mac -physical"
                              : cli > 618 && ccb->array_revision >= 0x61300u ? "port -list -sp -mac"
                                                                             : "port -list -sp";
        Line cmd;
        cmd.lit(command);
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = 0;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        PortParse p;
        p.ccb = ccb;
        if (!for_each_answer_line(
                ccb, run.text, run.stream, run.kind, &p.status, [&p](char *line) { sp_port_line(p, line); },
                [&p] { return p.stop || p.grow_failed; })) {
            op_release(ccb, &run);
            return kRcLineBuffer;
        }
        if (p.status != 0)
            p.result = p.status;
        if (p.unexplained == 1)
            p.result = ZUB_CIL_RC_NO_DATA;
        if (run.kind == ZUB_CIL_SOURCE_TEXT) {
            std::free(run.text);
        } else {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, p.status, &exit_status) != 0 && p.status == 0)
                p.result = check_and_set_for_signals(exit_status, p.result);
        }
        if (p.result != 0) {
            op_trace_failure(name, p.result, kTraceOpError);
            if (!p.grow_failed) {
                ZUB_CilFreeSpPort(ccb, p.recs, p.count);
                return p.result;
            }
        }
        *records = p.recs;
        *count = p.count;
        return p.result;
    });
}

int SpPortConnectOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, const char *hba_filter,
                              const char *server_filter, T_ZUB_CIL_SPPORT_CONNECT **records, int32_t *count, int kind)
{
    if (ccb == nullptr || records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    *records = nullptr;
    *count = 0;
    ConnectParse p;
    p.ccb = ccb;
    p.hba_filter = hba_filter;
    p.server_filter = server_filter;
    bool handed = false;
    const int rc = parse_connect(p, text, stream, kind == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM,
                                 &handed);
    if (!handed) {
        ZUB_CilFreeSpPortConnect(ccb, p.recs, p.count);
        return rc;
    }
    *records = p.recs;
    *count = p.count;
    return rc;
}

int ZUB_CilSpPortConnect_na(T_ZUB_CCB *ccb, const char *hba_filter, const char *server_filter, int32_t filter_mode,
                            void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilSpPortConnect_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        *records = nullptr;
        *count = 0;
        Line cmd;
        cmd.lit(client_rev2int(ccb) > 501 && ccb->array_revision > 0x501FFu ? "port -list -hba -all"
                                                                               : "port -list -hba");
        if (filter_mode == 1) {
            int rc;
            if (server_filter != nullptr) {
                rc = check_quotable(server_filter, "Failed to quote argument hostname %s - qemStrEscape_c failed with %d");
                if (rc != 0)
                    return rc;
                cmd.lit(" -servername ").word(server_filter);
            }
            if (hba_filter != nullptr) {
                rc = check_quotable(hba_filter,
                                    "Failed to quote argument hbauid_or_iscsiname %s - qemStrEscape_c failed with %d");
                if (rc != 0)
                    return rc;
                cmd.lit(" -hbauid ").word(hba_filter);
            }
        }
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = 0;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_SPPORT_CONNECT *recs = nullptr;
        int32_t n = 0;
        rc = SpPortConnectOutputParser(ccb, run.text, run.stream, hba_filter, server_filter, &recs, &n, run.kind);
        if (run.kind == ZUB_CIL_SOURCE_TEXT) {
            std::free(run.text);
        } else {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0) {
                const int signal_rc = check_and_set_for_signals(exit_status, 0);
                if (signal_rc != 0) {
                    ZUB_CilFreeSpPortConnect(ccb, recs, n);
                    op_trace_failure(name, signal_rc, kTraceOpError);
                    return signal_rc;
                }
            }
        }
        *records = recs;
        *count = n;
        return rc;
    });
}

} // extern "C"
