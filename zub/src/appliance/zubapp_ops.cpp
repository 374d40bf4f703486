// zubapp_ops.cpp - the appliance operations that talk to the appliance:
// one CLI command each, its printed lines turned into fields or library
// codes by the line tables below.

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubapp_internal.h"
#include "zubjova_internal.h"

namespace {

#define TRACE_DEBUG(...) zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, __VA_ARGS__)
#define TRACE_ERROR(...) zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, __VA_ARGS__)

bool has(const char *line, const char *text) { return std::strstr(line, text) != nullptr; }

bool has_any(const char *line, std::initializer_list<const char *> texts)
{
    for (const char *t : texts)
        if (has(line, t))
            return true;
    return false;
}

// The text after label in line.
const char *after(const char *line, const char *label) { return std::strstr(line, label) + std::strlen(label); }

// Copy at most n characters; the field is terminated when room is left.
void put_field(char *field, size_t width, const char *text, size_t n)
{
    std::memset(field, 0, width);
    size_t len = std::strlen(text);
    if (len > n)
        len = n;
    std::memcpy(field, text, len);
}

// One run of the CLI and the reading of its lines.
class Run {
public:
    explicit Run(T_ZUB_FCB *fcb) : fcb_(fcb) {}
    int start(const char *command)
    {
        return ZUB_FilExecute(fcb_, command, fcb_->classic_cli, &stream_, &text_, &mode_);
    }
    // The next non-empty line; false at the end or on a read error.
    bool next()
    {
        for (;;) {
            int end = 0;
            cursor_ = text_ != nullptr && cursor_ == nullptr ? text_ : cursor_;
            read_rc_ = filGetPackedLineFromStringOrFile(fcb_, &cursor_, stream_, line_, sizeof line_, &end, mode_);
            if (read_rc_ != 0 || end != 0)
                return false;
            if (line_[0] != '\0')
                return true;
        }
    }
    const char *line() const { return line_; }
    char *line() { return line_; }
    // Release the output; the status when set, else the reader's result.
    int finish(int status)
    {
        int rc = read_rc_;
        if (mode_ == ZUB_FIL_OUTPUT_TEXT) {
            std::free(text_);
            text_ = nullptr;
        } else if (stream_ != nullptr) {
            // The close drains the rest; the reader's result stands whatever it answers.
            int code = 0;
            ZUB_FilPclose(fcb_, stream_, rc, &code);
            stream_ = nullptr;
        }
        return status != 0 ? status : rc;
    }
    void set_read_rc(int rc) { read_rc_ = rc; }

private:
    T_ZUB_FCB *fcb_;
    FILE *stream_ = nullptr;
    char *text_ = nullptr;
    char *cursor_ = nullptr;
    int mode_ = 0;
    int read_rc_ = 0;
    char line_[ZUB_FIL_LINE_MAX];
};

struct LineRule {
    std::initializer_list<const char *> texts;
    int status; // 0: ignored; 1: error flag
};

constexpr int kFlag = 1;

int version_query(T_ZUB_FCB *fcb, char **version, bool java, const char *name)
{
    if (version != nullptr)
        *version = nullptr;
    Run run(fcb);
    int rc = run.start("-help");
    if (rc != 0)
        return rc;
    int status = 0;
    bool error = false;
    char *found = nullptr;
    const char *banners[2] = {java ? "QuilCLI " : "@(#)Tambrel CLI Revision ",
                              java ? "TambCLI " : "@(#)Quillar CLI Revision "};
    while (run.next()) {
        const char *l = run.line();
        const char *hit = nullptr;
        for (const char *b : banners)
            if (hit == nullptr && has(l, b))
                hit = after(l, b);
        if (hit != nullptr) {
            size_t n = std::strcspn(hit, " \t");
            found = static_cast<char *>(std::malloc(n + 1));
            if (found == nullptr) {
                status = ZUB_FIL_RC_NO_MEMORY;
            } else {
                std::memcpy(found, hit, n);
                found[n] = '\0';
            }
            break;
        }
        if (has(l, "Command is not supported")) {
            status = ZUB_FIL_RC_NOT_SUPPORTED;
            break;
        }
        if (has(l, "Error")) {
            error = true;
        } else if (!java) {
            TRACE_ERROR("%s read the following unknown line:", name);
            TRACE_ERROR("%s", l);
        }
    }
    if (error)
        status = ZUB_FIL_RC_NO_DATA;
    rc = run.finish(status);
    if (rc != 0) {
        std::free(found);
        found = nullptr;
        TRACE_ERROR("%s() failed with status %d", name, rc);
    }
    if (version != nullptr)
        *version = found;
    else
        std::free(found);
    return rc;
}

} // namespace

extern "C" {

int ZUB_FilVolChange_na(T_ZUB_FCB *fcb, uint32_t vol, const char *name)
{
    static const char *kName = "ZUB_FilVolChange_na";
    return zub::framed(kName, __FILE__, __LINE__, [&]() -> int {
        if (name == nullptr) {
            TRACE_ERROR("ZUB_FilVolChange_na() failed with status %d", ZUB_FIL_RC_NULL_ARG);
            return ZUB_FIL_RC_NULL_ARG;
        }
        zub::cil::Line command;
        command.litf("%s %u", "chgvol -vol", vol);
        if (name[0] != '\0')
            command.lit(" -name ").word(name);
        fcb->classic_poll[0] = fcb->classic_poll[1] = 1;
        Run run(fcb);
        int rc = run.start(command.shell().c_str());
        if (rc != 0)
            return rc;
        static const LineRule kRules[] = {
            {{"Command not Supported"}, ZUB_FIL_RC_NOT_SUPPORTED},
            {{"Caller not privileged"}, -18017},
            {{"Too few parameters", "Too many parameters", "Invalid command line parameters", "Inaccessible command",
              "This switch needs a value associated with it", "Parse - invalid parameter"},
             -18070},
            {{"Invalid Vol number"}, -18072},
            {{"Valid Virtual Volume numbers are 100 or greater", "Valid value is a positive integer"}, 0},
            {{"Cannot access device"}, -18071},
            {{"Vol does not exist"}, -18048},
            {{"Invalid name specified"}, -18083},
            {{"Valid name has no more than 64 characters"}, 0},
            {{"Agent not running"}, -18073},
            {{"Error returned from Agent"}, -18074},
            {{"An attempt was made to consume/delete an already consumed object"}, -18019},
            {{"Error:"}, kFlag},
            {{"Unit not bound"}, -18113},
        };
        int status = 0;
        bool error = false;
        while (run.next()) {
            const char *l = run.line();
            if (has(l, "Command is not supported")) {
                status = ZUB_FIL_RC_NOT_SUPPORTED;
                error = false;
            }
            const LineRule *hit = nullptr;
            for (const auto &r : kRules)
                if (has_any(l, r.texts)) {
                    hit = &r;
                    break;
                }
            if (hit == nullptr) {
                if (!has(l, "Command is not supported")) {
                    TRACE_ERROR("ZUB_FilVolChange_na read the following unknown line:");
                    TRACE_ERROR("%s", l);
                }
            } else if (hit->status == kFlag) {
                error = true;
            } else if (hit->status != 0) {
                status = hit->status;
                error = false;
            }
        }
        if (error)
            status = ZUB_FIL_RC_NO_DATA;
        rc = run.finish(status);
        if (status != 0)
            TRACE_ERROR("ZUB_FilVolChange_na() failed with status %d", status);
        return rc;
    });
}

int ZUB_FilGetLomxcliVersion_na(T_ZUB_FCB *fcb, char **version)
{
    return zub::framed("ZUB_FilGetLomxcliVersion_na", __FILE__, __LINE__, [&]() -> int {
        return version_query(fcb, version, false, "ZUB_FilGetLomxcliVersion_na");
    });
}

int ZUB_FilGetLomxcliJavaVersion_na(T_ZUB_FCB *fcb, char **version)
{
    return zub::framed("ZUB_FilGetLomxcliJavaVer_na", __FILE__, __LINE__, [&]() -> int {
        fcb->cli_choice = 1;
        fcb->command_kind = ZUB_FIL_KIND_VERSION;
        int rc = version_query(fcb, version, true, "ZUB_FilGetLomxcliJavaVer_na");
        fcb->cli_choice = 0;
        fcb->output_kind = 0;
        return rc;
    });
}

int ZUB_FilSpList_na(T_ZUB_FCB *fcb, T_ZUB_FIL_SP_INFO **list, int32_t *count)
{
    return zub::framed("ZUB_FilSpList_na", __FILE__, __LINE__, [&]() -> int {
        if (list == nullptr || count == nullptr)
            return ZUB_FIL_RC_NULL_ARG;
        *list = nullptr;
        *count = 0;
        Run run(fcb);
        int rc = run.start("getsp");
        if (rc != 0)
            return rc;
        T_ZUB_FIL_SP_INFO *sps = nullptr;
        int n = 0, status = 0;
        bool error = false;
        static const LineRule kErrors[] = {
            {{"Agent not running"}, -18073},           {{"Error returned from Agent"}, -18074},
            {{"Invalid command line parameters"}, -18004}, {{"Cannot access device"}, -18071},
            {{"usage:"}, -18004},                      {{"Error:"}, kFlag},
        };
        while (run.next()) {
            char *l = run.line();
            T_ZUB_FIL_SP_INFO *last = n > 0 ? &sps[n - 1] : nullptr;
            if (has(l, "SP ")) {
                void *grown = sps;
                int g = filRealloc(&grown, n, n + 1, sizeof(T_ZUB_FIL_SP_INFO));
                if (g != 0) {
                    run.set_read_rc(g);
                    break;
                }
                sps = static_cast<T_ZUB_FIL_SP_INFO *>(grown);
                sps[n].sp_identity = filStrEnum(fcb, std::strstr(l, "SP "), filStrSp0);
                ++n;
            } else if (has(l, "Signature For The SP: ")) {
                if (last != nullptr) {
                    char *c = const_cast<char *>(after(l, "Signature For The SP: "));
                    status = filStrInt(fcb, &c, &last->signature);
                    error = false;
                }
            } else if (has(l, "Revision Number For The SP: ")) {
                if (last != nullptr)
                    put_field(last->revision, sizeof last->revision, after(l, "Revision Number For The SP: "), 16);
            } else if (has(l, "Serial Number For The SP: ")) {
                if (last != nullptr)
                    put_field(last->serial_number, sizeof last->serial_number,
                              after(l, "Serial Number For The SP: "), 16);
            } else if (has(l, "Memory Size For The SP: ")) {
                if (last != nullptr) {
                    char *c = const_cast<char *>(after(l, "Memory Size For The SP: "));
                    status = filStrInt(fcb, &c, &last->memory_size);
                    error = false;
                }
            } else {
                const LineRule *hit = nullptr;
                for (const auto &r : kErrors)
                    if (has_any(l, r.texts)) {
                        hit = &r;
                        break;
                    }
                if (hit == nullptr) {
                    if (status == 0) {
                        TRACE_DEBUG("ZUB_FilSpList_na read the following unknown line:");
                        TRACE_DEBUG("%s", l);
                    }
                    continue;
                }
                if (!has(l, "usage:"))
                    TRACE_ERROR("%s", l);
                if (hit->status == kFlag) {
                    error = true;
                } else {
                    status = hit->status;
                    error = false;
                }
            }
        }
        if (error)
            status = ZUB_FIL_RC_NO_DATA;
        rc = run.finish(status);
        if (status != 0) {
            std::free(sps);
            return rc;
        }
        // Handed over also when reading stopped with a failure code.
        *list = sps;
        *count = n;
        return rc;
    });
}

int ZUB_FilSpNetworkInfoGet_na(T_ZUB_FCB *fcb, T_ZUB_FIL_SP_NETWORK **network)
{
    return zub::framed("ZUB_FilSpNetworkInfoGet_na", __FILE__, __LINE__, [&]() -> int {
        if (network == nullptr) {
            TRACE_ERROR("ZUB_FilSpNetworkInfoGet_na() failed with status %d", ZUB_FIL_RC_NULL_ARG);
            return ZUB_FIL_RC_NULL_ARG;
        }
        *network = nullptr;
        fcb->classic_poll[0] = fcb->classic_poll[1] = 0;
        Run run(fcb);
        int rc = run.start("networkadmin -get -name -address -gateway -subnetmask");
        if (rc != 0)
            return rc;
        T_ZUB_FIL_SP_NETWORK *rec = nullptr;
        int status = 0;
        bool error = false;
        static const LineRule kErrors[] = {
            {{"Command is not supported", "Command not Supported"}, ZUB_FIL_RC_NOT_SUPPORTED},
            {{"Too few parameters", "First option must be a subcommand", "Multiple subcommands specified",
              "Too many parameters", "Invalid command line parameters", "Valid values for sp option are a and b",
              "Network admin not configured"},
             -18070},
            {{"Cannot access device"}, -18071},
            {{"Agent not running"}, -18073},
            {{"Error returned from Agent"}, -18074},
            {{"The specified server not found"}, -18073},
            {{"Error:", "usage:", "Usage:"}, kFlag},
        };
        struct Field {
            const char *label;
            size_t offset, width, max;
        };
        static const Field kFields[] = {
            {"Storage Processor Network Name:", offsetof(T_ZUB_FIL_SP_NETWORK, network_name), 48, 47},
            {"Storage Processor IP Address:", offsetof(T_ZUB_FIL_SP_NETWORK, address), 16, 15},
            {"Storage Processor Gateway Address:", offsetof(T_ZUB_FIL_SP_NETWORK, gateway), 16, 15},
            {"Storage Processor Subnet Mask:", offsetof(T_ZUB_FIL_SP_NETWORK, subnet_mask), 16, 15},
        };
        while (run.next()) {
            const char *l = run.line();
            if (has(l, "Storage Processor:")) {
                std::free(rec);
                rec = static_cast<T_ZUB_FIL_SP_NETWORK *>(std::calloc(1, sizeof *rec));
                if (rec == nullptr) {
                    status = ZUB_FIL_RC_NO_MEMORY;
                    error = false;
                    continue;
                }
                const char *v = after(l, "Storage Processor:");
                rec->sp_identity = filStrEnum(fcb, *v != '\0' ? v + 1 : v, filStrSp0);
                status = 0;
                error = false;
                continue;
            }
            const Field *f = nullptr;
            for (const auto &k : kFields)
                if (has(l, k.label)) {
                    f = &k;
                    break;
                }
            if (f != nullptr) {
                if (rec != nullptr) {
                    const char *v = after(l, f->label);
                    put_field(reinterpret_cast<char *>(rec) + f->offset, f->width, *v != '\0' ? v + 1 : v, f->max);
                }
                continue;
            }
            const LineRule *hit = nullptr;
            for (const auto &r : kErrors)
                if (has_any(l, r.texts)) {
                    hit = &r;
                    break;
                }
            if (hit == nullptr) {
                TRACE_ERROR("ZUB_FilSpNetworkInfoGet_na read the following unknown line:");
                TRACE_ERROR("%s", l);
            } else if (hit->status == kFlag) {
                error = true;
            } else {
                status = hit->status;
                error = false;
            }
        }
        if (error)
            status = ZUB_FIL_RC_NO_DATA;
        rc = run.finish(status);
        if (status != 0) {
            TRACE_ERROR("ZUB_FilSpNetworkInfoGet_na() failed with status %d", status);
            ZUB_FilSpFreeNetworkInfo(fcb, rec);
            return rc;
        }
        *network = rec;
        return rc;
    });
}

int ZUB_FilGetAgent_na(T_ZUB_FCB *fcb, T_ZUB_FIL_AGENT **agents, int32_t *count)
{
    return zub::framed("ZUB_FilGetAgent_na", __FILE__, __LINE__, [&]() -> int {
        if (agents == nullptr || count == nullptr)
            return ZUB_FIL_RC_NULL_ARG;
        *agents = nullptr;
        *count = 0;
        Run run(fcb);
        int rc = run.start("getagent");
        if (rc != 0)
            return rc;
        T_ZUB_FIL_AGENT *list = nullptr;
        int n = 0, status = 0;
        bool error = false;
        auto int_field = [&](const char *l, const char *label, uint32_t *out) {
            // "SCSI Id:" has no blank of its own: the number starts after the blanks.
            char *c = const_cast<char *>(after(l, label));
            while (*c == ' ')
                ++c;
            status = filStrInt(fcb, &c, out);
            error = false;
        };
        while (run.next()) {
            char *l = run.line();
            T_ZUB_FIL_AGENT *a = n > 0 ? &list[n - 1] : nullptr;
            if (has(l, "Agent Rev: ")) {
                void *grown = list;
                int g = filRealloc(&grown, n, n + 1, sizeof(T_ZUB_FIL_AGENT));
                if (g != 0) {
                    run.set_read_rc(g);
                    break;
                }
                list = static_cast<T_ZUB_FIL_AGENT *>(grown);
                a = &list[n++];
                put_field(a->agent_revision, sizeof a->agent_revision, after(l, "Agent Rev: "), 15);
            } else if (has_any(l, {"Name:", "Desc:", "Peer Signature:"})) {
            } else if (has(l, "SCSI Id:")) {
                if (a != nullptr)
                    int_field(l, "SCSI Id:", &a->scsi_id);
            } else if (has(l, "Err")) {
                run.set_read_rc(ZUB_FIL_RC_PIPE);
                break;
            } else if (has(l, "This agent currently is not managing any device")) {
                if (n > 0) {
                    std::free(list[n - 1].model_text);
                    void *shrunk = list;
                    if (filRealloc(&shrunk, n, n - 1, sizeof(T_ZUB_FIL_AGENT)) == 0) {
                        list = static_cast<T_ZUB_FIL_AGENT *>(shrunk);
                        --n;
                    } else {
                        std::memset(&list[n - 1], 0, sizeof list[n - 1]);
                    }
                }
            } else if (has(l, "Signature: ")) {
                if (a != nullptr)
                    int_field(l, "Signature: ", &a->signature);
            } else if (has(l, "Revision: ")) {
                if (a != nullptr)
                    put_field(a->revision, sizeof a->revision, after(l, "Revision: "), 16);
            } else if (has(l, "Model: ")) {
                if (a != nullptr) {
                    const char *v = after(l, "Model: ");
                    a->model_number = filStrEnum(fcb, v, filStrModelNum);
                    std::free(a->model_text);
                    a->model_text = static_cast<char *>(std::malloc(std::strlen(v) + 1));
                    if (a->model_text != nullptr)
                        std::memcpy(a->model_text, v, std::strlen(v) + 1);
                }
            } else if (has(l, "Prom Rev: ")) {
                if (a != nullptr)
                    put_field(a->prom_revision, sizeof a->prom_revision, after(l, "Prom Rev: "), 10);
            } else if (has(l, "SP Memory: ")) {
                if (a != nullptr)
                    int_field(l, "SP Memory: ", &a->sp_memory);
            } else if (has(l, "Serial No: ")) {
                if (a != nullptr)
                    put_field(a->serial_number, sizeof a->serial_number, after(l, "Serial No: "), 15);
            } else if (has(l, "SP Identifier: ")) {
                if (a != nullptr)
                    a->sp_identity = filStrEnum(fcb, after(l, "SP Identifier: "), filStrSp1);
            } else if (has(l, "Cabinet: ")) {
                if (a != nullptr)
                    a->cabinet_type = filStrEnum(fcb, after(l, "Cabinet: "), filStrSpType);
            } else {
                int code = 0;
                if (has_any(l, {"Unable to obtain storage system information", "Unsupported subsystem"}))
                    code = ZUB_FIL_RC_PIPE;
                else if (has(l, "Agent not running"))
                    code = -18073;
                else if (has(l, "Command not Supported"))
                    code = -18368;
                else if (has_any(l, {"usage:", "Usage:"}))
                    code = kFlag;
                else if (has(l, "Cannot access device"))
                    code = -18071;
                if (code == 0) {
                    if (status == 0) {
                        TRACE_DEBUG("ZUB_FilGetAgent_na read the following unknown line:");
                        TRACE_DEBUG("%s", l);
                    }
                } else if (code == kFlag) {
                    error = true;
                } else {
                    TRACE_ERROR("%s", l);
                    status = code;
                    error = false;
                }
            }
        }
        if (error)
            status = ZUB_FIL_RC_NO_DATA;
        rc = run.finish(status);
        if (status != 0) {
            ZUB_FilFreeAgent(fcb, list, n);
            return rc;
        }
        *agents = list;
        *count = n;
        return rc;
    });
}

} // extern "C"
