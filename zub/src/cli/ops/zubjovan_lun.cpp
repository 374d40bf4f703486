// zubjovan_lun.cpp - LUN creation ("bind", "thinlun -create", "lun -create")
// with the naming of the new LUNs, and LUN destruction ("unbind"). Both run
// their CLI under the device-load mutex so that a full device load never
// sees a half-made change.

#include <cctype>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub_internal.h"
#include "zubjova_devinfo_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovan_lun_internal.h"

namespace zub {
namespace cil {

namespace {

// The text of the first row with key (the tables end with their name row).
const char *row_text(const T_ZUB_ENUM_TEXT *table, uint32_t key)
{
    for (const T_ZUB_ENUM_TEXT *row = table; row->key != ZUB_CIL_ENUM_END; ++row)
        if (static_cast<uint32_t>(row->key) == key && row->text != nullptr)
            return row->text;
    return nullptr;
}

constexpr uint32_t kNotGiven = 0x7FFFFFFFu;
constexpr uint32_t kAnyNumber = 0xFFFFFFFFu;
constexpr uint64_t kNotGiven64 = ~0ull;
constexpr uint32_t kRev7_30 = 0x071E00u;
constexpr uint32_t kRev7_32 = 0x072000u;
constexpr int kRcBadParam = -16070;
constexpr int kRcNoBuffer = -16350;
// The change record's name holds 67 characters and its end.
constexpr size_t kNameMax = 67;

struct CreateMsg {
    const char *text;
    const char *also;
    int code;
};
const CreateMsg kCreateRows[] = {
#define LUN_CREATE_MSG(text, also, code) {text, also, code},
#include "zubjovan_lun.def"
};
const MsgRow kDestroyRows[] = {
#define LUN_DESTROY_MSG(text, code) {text, code, msg_code},
#include "zubjovan_lun.def"
};

bool kind_in_pool(uint32_t kind) { return kind == 3 || kind == 4; }

bool upper_text(const T_ZUB_ENUM_TEXT *table, uint32_t key, std::string *out)
{
    const char *t = row_text(table, key);
    if (t == nullptr)
        return false;
    out->clear();
    for (const char *p = t; *p != '\0'; ++p)
        *out += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return true;
}

// A policy word of the tiering tables; NULL for a code they do not hold.
const char *policy_text(const char *(*lookup)(int), uint32_t code)
{
    if (code > 0x7FFFFFFEu)
        return nullptr;
    const char *t = lookup(static_cast<int>(code));
    return std::strcmp(t, "Unknown") == 0 ? nullptr : t;
}

bool converts_units(int32_t model) { return model == 20 || (model >= 22 && model <= 28) || (model >= 42 && model <= 47); }

std::string text_of(const char *field, size_t size) { return std::string(field, strnlen(field, size)); }

// The settings of the size record: 0 or the code of a refused setting.
int append_size(T_ZUB_CCB *ccb, const T_ZUB_CIL_LUN_CREATE *r, T_ZUB_CIL_LUN_CREATE_SIZE *s, const std::string &name,
                Line *cmd)
{
    const uint32_t kind = r->lun_kind;
    const uint32_t rev = ccb->array_revision;
    if (s->placement != kNotGiven) {
        const char *t = row_text(cilStrLunPlacement, s->placement);
        if (t == nullptr)
            return kRcBadParam;
        cmd->lit(" -pl ").lit(t);
    }
    if (s->size_qualifier != kNotGiven) {
        if (converts_units(ccb->model)) {
            if (s->size_qualifier == 2) {
                if (s->capacity != kNotGiven64) {
                    // A capacity the conversion would wrap is no capacity at all.
                    if (s->capacity > kNotGiven64 / 1024)
                        return kRcBadParam;
                    s->capacity *= 1024;
                }
                s->size_qualifier = 1;
            } else if (s->size_qualifier == 4) {
                if (s->capacity != kNotGiven64) {
                    if (s->capacity < 2048) {
                        op_trace_failure("LunCreateConstructCmd", kRcBadParam, kTraceOpGate);
                        return kRcBadParam;
                    }
                    s->capacity /= 2048;
                }
                s->size_qualifier = 0;
            }
        }
        const char *t = row_text(cilStrLunSizeQualifier, s->size_qualifier);
        if (t == nullptr)
            return kRcBadParam;
        cmd->lit(" -sq ").lit(t);
    }
    if (s->capacity != kNotGiven64)
        cmd->litf(kind_in_pool(kind) ? " -capacity %" PRIu64 : " -cap %" PRIu64, s->capacity);
    if (s->offset != kNotGiven64)
        cmd->litf(" -offset %" PRIu64, s->offset);
    if (s->kirn_cache == 1)
        cmd->lit(" -kirncache 1");
    else if (s->kirn_cache == 2)
        cmd->lit(" -kirncache 0");
    if (s->tiering_policy != 0) {
        const char *t = policy_text(cilStringAutoTierPolicy, s->tiering_policy);
        if (t == nullptr)
            return kRcBadParam;
        cmd->lit(" -tieringPolicy ").lit(t);
    }
    if (s->initial_tier != 0) {
        const char *t = policy_text(cilStringInitTierPref, s->initial_tier);
        if (t == nullptr)
            return kRcBadParam;
        cmd->lit(" -initialTier ").lit(t);
    }
    if (s->allocation_policy == 3)
        cmd->lit(" -allocationPolicy ").lit(cilStringAllocPolicy(3));
    const bool provider = ccb->provider_mode != 0;
    if (ccb->extended_syntax != 0) {
        if (!kind_in_pool(kind) && !name.empty()) {
            if (kind == 2 || kind == 5 || (name.find('-') == std::string::npos && s->lun_count > 1))
                cmd->lit(" -name ").word(name.c_str());
        }
        if (r->lun_number == kAnyNumber) {
            if (kind != 5 && s->count_mode == 1) {
                cmd->litf(" -cnt %d", s->lun_count);
                if (!provider)
                    cmd->lit(" -continue");
            }
            if (!provider)
                cmd->lit(" -verboseStatus");
        }
    }
    if (r->file_system_lun == 1 && s->count_mode != 1) {
        if (!provider)
            cmd->lit(" -verboseStatus");
        cmd->lit(" -cnt 1");
    }
    if (const T_ZUB_CIL_LUN_CREATE_SNAP *snap = s->snapshot) {
        if (rev < kRev7_32)
            return ZUB_CIL_RC_BAD_VALUE;
        if (kind == 5) {
            const char *p = snap->primary_lun;
            if (p == nullptr || !std::isdigit(static_cast<unsigned char>(p[0])))
                return kRcBadParam;
            char *end = nullptr;
            const unsigned long long n = std::strtoull(p, &end, 10);
            if (n > 0xFFFFFFFFull)
                return kRcBadParam;
            cmd->litf(" -primaryLun %u", static_cast<unsigned>(n));
            if (snap->inband_attach == 1)
                cmd->lit(" -allowInbandSnapAttach yes");
            else if (snap->inband_attach == 2)
                cmd->lit(" -allowInbandSnapAttach no");
        }
    }
    if (s->auto_delete != 0) {
        if (rev < kRev7_32)
            return ZUB_CIL_RC_BAD_VALUE;
        if (s->auto_delete == 1)
            cmd->lit(" -allowSnapAutoDelete yes");
        else if (s->auto_delete == 2)
            cmd->lit(" -allowSnapAutoDelete no");
    }
    if (s->ignore_thresholds == 1) {
        if (rev < kRev7_32 || kind == 5)
            return ZUB_CIL_RC_BAD_VALUE;
        cmd->lit(" -ignoreThresholds");
    }
    return 0;
}

// The RAID parameters of a bind, each only when given.
int append_raid_params(const T_ZUB_CIL_LUN_CREATE *r, Line *cmd)
{
    const auto &p = r->raid_params.std;
    std::string prio;
    auto cache = [&](const char *format, uint32_t v) {
        if (v != kNotGiven)
            cmd->litf(format, v);
    };
    auto rebuild = [&](uint32_t v) -> bool {
        if (v == kNotGiven)
            return true;
        if (!upper_text(cilStrRaidPriority, v, &prio))
            return false;
        cmd->lit(" -r ").lit(prio);
        return true;
    };
    auto element = [&](uint64_t v) {
        if (v != kNotGiven64)
            cmd->litf(" -elsz %" PRIu64, v);
    };
    switch (r->raid_type) {
    case 2:
    case 6:
        element(p.element_size);
        cache(" -rc %u", p.cache_a);
        cache(" -wc  %u", p.cache_b);
        return rebuild(p.rebuild_priority) ? 0 : kRcBadParam;
    case 3:
        // RAID3 keeps its rebuild priority first.
        if (!rebuild(p.cache_a))
            return kRcBadParam;
        cache(" -rc %u", p.cache_b);
        return 0;
    case 4:
        cache(" -rc %u", p.cache_a);
        cache(" -wc %u", p.cache_b);
        return rebuild(p.rebuild_priority) ? 0 : kRcBadParam;
    case 5:
        cache(" -rc %u", r->raid_params.r0.cache_a);
        cache(" -wc %u", r->raid_params.r0.cache_b);
        element(r->raid_params.r0.element_size);
        return 0;
    case 7:
        cache(" -rc %u", p.cache_a);
        cache(" -wc %u", p.cache_b);
        return 0;
    case 10:
        cache(" -rc %u", p.cache_a);
        cache(" -wc  %u", p.cache_b);
        return rebuild(p.rebuild_priority) ? 0 : kRcBadParam;
    default:
        return 0;
    }
}

int construct(T_ZUB_CCB *ccb, T_ZUB_CIL_LUN_CREATE *r, Line *cmd)
{
    const uint32_t kind = r->lun_kind;
    const uint32_t rev = ccb->array_revision;
    const std::string name = text_of(r->name, sizeof r->name);
    T_ZUB_CIL_LUN_CREATE_OPTIONS *o = r->options;
    T_ZUB_CIL_LUN_CREATE_SIZE *s = o != nullptr ? o->size : nullptr;
    const bool number_given = r->lun_number != kAnyNumber;

    if (kind_in_pool(kind)) {
        if (kind == 4 && rev < kRev7_30)
            return ZUB_CIL_RC_NOT_SUPPORTED;
        const char *start = kind == 3 ? (rev < kRev7_30 ? "thinlun -create" : "lun -create -type Thin")
                                      : "lun -create -type NonThin";
        cmd->lit(start).lit(" ");
        cmd->lit(" -poolName ").word(text_of(r->pool_name, sizeof r->pool_name).c_str());
        if (number_given)
            cmd->litf(" -l %u", r->lun_number);
        if (!name.empty()) {
            const bool prefix = !number_given && rev >= kRev7_32 && s != nullptr && s->lun_count > 1;
            cmd->lit(prefix ? " -prefix " : " -name ").word(name.c_str());
        }
        if (r->file_system_lun == 1) {
            if (rev < kRev7_32)
                return ZUB_CIL_RC_BAD_VALUE;
            cmd->lit(" -enclosedfs");
        }
    } else if (kind == 5) {
        if (rev < kRev7_32)
            return ZUB_CIL_RC_NOT_SUPPORTED;
        cmd->lit("lun -create -type Snap ");
        if (number_given)
            cmd->litf(" -l %u", r->lun_number);
    } else {
        if (r->file_system_lun == 1)
            return ZUB_CIL_RC_BAD_VALUE;
        cmd->lit("bind ");
    }

    // Types 1 and 9 have no bind word, and nothing above 10 has a text.
    if (r->raid_type == 1 || r->raid_type == 9 || r->raid_type > 10) {
        op_trace_failure("LunCreateConstructCmd", kRcBadParam, kTraceOpGate);
        tracef(kTraceOpGate, __FILE__, __LINE__, "Invalid RAID type %d", static_cast<int>(r->raid_type));
        return kRcBadParam;
    }

    const bool bind = !kind_in_pool(kind) && kind != 5;
    if (bind) {
        if (r->raid_type != 0) {
            const char *t = row_text(cilStrRaidType2, r->raid_type);
            if (t == nullptr)
                return kRcBadParam;
            cmd->lit(" ").lit(t);
        }
        if (number_given)
            cmd->litf(" %u", r->lun_number);
        if (ccb->model >= 42 && ccb->model <= 47 && r->raid_type == 8 && ccb->integration_f == 1)
            cmd->lit(" ").word(text_of(r->hot_spare_disk, sizeof r->hot_spare_disk).c_str());
        else
            cmd->litf(" -rg %u", r->rg_id);
    }

    if (s != nullptr) {
        int rc = append_size(ccb, r, s, name, cmd);
        if (rc != 0)
            return rc;
    }
    if (o != nullptr) {
        std::string prio;
        if (bind && o->verify_priority != kNotGiven) {
            if (!upper_text(cilStrRaidPriority, o->verify_priority, &prio))
                return kRcBadParam;
            cmd->lit(" -v ").lit(prio);
        }
        if (o->default_sp != kNotGiven) {
            const char *sp = o->default_sp == 2 || o->default_sp == 3 ? row_text(cilStrSp1, o->default_sp) : nullptr;
            if (sp == nullptr)
                return kRcBadParam;
            cmd->lit(" -sp ").lit(sp);
        } else if (rev >= kRev7_32 && r->file_system_lun != 1) {
            return ZUB_CIL_RC_BAD_VALUE;
        }
        if (o->auto_assign != kNotGiven)
            cmd->litf(" -aa %u", o->auto_assign);
        if (bind && o->no_initial_verify == 1)
            cmd->lit(" -noinitialverify");
    }
    return bind ? append_raid_params(r, cmd) : 0;
}

void free_numbers(T_ZUB_CIL_LUN_NUMBERS *list)
{
    if (list == nullptr)
        return;
    std::free(list->numbers);
    std::free(list);
}

// The created-LUN line: 0 (the list taken), -16015 (no record: the read
// ends) or the list's conversion code.
int created_line(T_ZUB_CCB *ccb, char *list_text, T_ZUB_CIL_LUN_NUMBERS **created, bool *stop)
{
    auto *list = static_cast<T_ZUB_CIL_LUN_NUMBERS *>(std::calloc(1, sizeof(T_ZUB_CIL_LUN_NUMBERS)));
    if (list == nullptr) {
        *stop = true;
        return ZUB_CIL_RC_NULL_ARG;
    }
    int n = 0;
    int32_t *numbers = nullptr;
    const int rc = getArrayGeneric(ccb, list_text, &n, &numbers);
    list->numbers = numbers;
    list->count = n > 0 && numbers != nullptr ? static_cast<uint32_t>(n) : 0;
    if (rc != 0) {
        free_numbers(list);
        return rc;
    }
    free_numbers(*created);
    *created = list;
    return 0;
}

T_ZUB_CIL_LUN_ATTRIBUTES unchanged_attributes(const char *name)
{
    T_ZUB_CIL_LUN_ATTRIBUTES a;
    std::memset(&a, 0, sizeof a);
    std::snprintf(a.name, sizeof a.name, "%s", name);
    a.cache_flags = a.switch_pf = a.rebuild_priority = a.switch_rt = kNotGiven;
    a.switch_t = a.switch_i = a.switch_mp = a.switch_pc = a.switch_pd = a.switch_pm = a.switch_sm = a.switch_w =
        kAnyNumber;
    return a;
}

// Give one new LUN its name: the change's code.
int name_lun(T_ZUB_CCB *ccb, uint32_t number, const std::string &name, int poll_value)
{
    int rc;
    if (name.size() > kNameMax) {
        // Cutting would give a name nobody asked for.
        rc = kRcBadParam;
    } else {
        T_ZUB_CIL_LUN_ATTRIBUTES a = unchanged_attributes(name.c_str());
        T_ZUB_CIL_LUN_CHANGE change;
        std::memset(&change, 0, sizeof change);
        change.attributes = &a;
        change.verify_priority = change.default_owner = change.auto_assign = kNotGiven;
        rc = ZUB_CilLunChange_na(ccb, number, &change, poll_value);
    }
    if (rc != 0)
        tracef(kTraceOpError, __FILE__, __LINE__, "ZUB_CilLunChange_na() could not set name and failed with status %d",
               rc);
    return rc;
}

} // namespace
} // namespace cil
} // namespace zub

using namespace zub::cil;
using zub::tracef;

extern "C" {

int LunCreateConstructCmd(T_ZUB_CCB *ccb, T_ZUB_CIL_LUN_CREATE *request, char *command, size_t size)
{
    if (command == nullptr || size == 0)
        return ZUB_CIL_RC_NULL_ARG;
    std::memset(command, 0, size);
    if (ccb == nullptr || request == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    Line cmd;
    int rc = construct(ccb, request, &cmd);
    if (rc != 0)
        return rc;
    // A command cut short would ask the array for something else.
    if (cmd.shell().size() >= size)
        return kRcBadParam;
    std::memcpy(command, cmd.shell().c_str(), cmd.shell().size() + 1);
    return 0;
}

int LunCreateOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, int output_mode,
                          const T_ZUB_CIL_LUN_CREATE *request, T_ZUB_CIL_LUN_NUMBERS **created)
{
    static const char kNumberLabel[] =
        "The LUN number was not specified in the CLI command. The LUN was created with LUN number: ";
    static const char kCreatedLabel[] = "LUNs Created:";
    if (created != nullptr)
        *created = nullptr;
    T_ZUB_CIL_LUN_NUMBERS *list = nullptr;
    const bool pool_kind = request != nullptr && kind_in_pool(request->lun_kind);
    const int kind = output_mode == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    int status = 0;
    int result = 0;
    unsigned char unexplained = 0;
    bool stop = false;
    const bool read = for_each_answer_line(
        ccb, text, stream, kind, &status,
        [&](char *line) {
            if (cilFindSubstring(line, "Command is not supported") != nullptr) {
                result = ZUB_CIL_RC_NOT_AVAILABLE;
                return;
            }
            char *at = cilFindSubstring(line, kNumberLabel);
            size_t skip = sizeof kNumberLabel - 1;
            if (at == nullptr) {
                at = cilFindSubstring(line, kCreatedLabel);
                skip = sizeof kCreatedLabel - 1;
            }
            if (at != nullptr) {
                result = created_line(ccb, at + skip, &list, &stop);
                return;
            }
            for (const CreateMsg &m : kCreateRows) {
                if (op_found(line, m.text) && (m.also == nullptr || op_found(line, m.also))) {
                    result = m.code;
                    unexplained = 0;
                    return;
                }
            }
            if (parseCommonErrors(ccb, line, &status, &result, &unexplained) != 0)
                return;
            if (pool_kind && result == 0)
                unexplained = 1;
            tracef(kTraceOpError, __FILE__, __LINE__, "LunCreateOutputParser read the following unknown line:");
            tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        },
        [&] { return stop; });
    if (created != nullptr)
        *created = list;
    else
        free_numbers(list);
    if (!read)
        return kRcNoBuffer;
    if (unexplained == 1)
        return ZUB_CIL_RC_NO_DATA;
    return result != 0 ? result : status;
}

int ZUB_CilLunCreate_na(T_ZUB_CCB *ccb, void *request, int poll_value, void *created)
{
    static const char name[] = "ZUB_CilLunCreate_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        auto **out = static_cast<T_ZUB_CIL_LUN_NUMBERS **>(created);
        if (out != nullptr)
            *out = nullptr;
        auto *r = static_cast<T_ZUB_CIL_LUN_CREATE *>(request);
        if (r == nullptr) {
            op_trace_failure(name, ZUB_CIL_RC_NULL_ARG, kTraceOpGate);
            return ZUB_CIL_RC_NULL_ARG;
        }
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        const std::string lun_name = text_of(r->name, sizeof r->name);
        char command[2048];
        // A name the change record cannot hold would be cut when named.
        rc = lun_name.size() > kNameMax ? kRcBadParam : LunCreateConstructCmd(ccb, r, command, sizeof command);
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpGate);
            tracef(kTraceOpGate, __FILE__, __LINE__, "Invalid RAID type %d", static_cast<int>(r->raid_type));
            return rc;
        }
        OpDesc op;
        op.name = name;
        op.poll = Poll::caller;
        op.poll_value = poll_value;
        Line cmd;
        cmd.raw(command);
        RunOut run;
        {
            // Only the run is serialised against a device load.
            DevLoadGuard guard("locked dev_info_load_mutex in ZUB_CilLunCreate_na",
                               "unlocked dev_info_load_mutex in ZUB_CilLunCreate_na");
            rc = op_execute(ccb, op, cmd, &run);
        }
        if (rc != 0)
            return rc;

        T_ZUB_CIL_LUN_NUMBERS *list = nullptr;
        const int parsed = LunCreateOutputParser(ccb, run.text, run.stream, run.kind, r, &list);
        auto hand_over = [&] {
            if (out != nullptr)
                *out = list;
            else
                ZUB_CilLunCreateFreeLun_ids(list);
        };
        if (run.kind == ZUB_CIL_SOURCE_TEXT) {
            std::free(run.text);
        } else {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, parsed, &exit_status) != 0 && parsed == 0) {
                const int sig = check_and_set_for_signals(exit_status, 0);
                if (sig != 0) {
                    op_trace_failure(name, sig, kTraceOpError);
                    hand_over();
                    return sig;
                }
            }
        }

        int naming = 0;
        const T_ZUB_CIL_LUN_CREATE_SIZE *s = r->options != nullptr ? r->options->size : nullptr;
        const bool carried = ccb->extended_syntax == 1 && lun_name.find('-') == std::string::npos && s != nullptr &&
                             s->lun_count >= 2;
        if (parsed == 0 && !(r->lun_kind >= 2 && r->lun_kind <= 5) && !lun_name.empty() && !carried) {
            if (list != nullptr) {
                for (uint32_t i = 0; i < list->count; ++i) {
                    const uint32_t number = static_cast<uint32_t>(list->numbers[i]);
                    const std::string each =
                        list->count == 1 ? lun_name : lun_name + "_" + std::to_string(number);
                    (void)name_lun(ccb, number, each, poll_value);
                }
            } else if (r->lun_number != kAnyNumber) {
                naming = name_lun(ccb, r->lun_number, lun_name, poll_value);
                if (naming != 0)
                    (void)ZUB_CilLunDestroy_na(ccb, r->lun_number, poll_value);
            }
        }
        hand_over();
        return naming != 0 ? naming : parsed;
    });
}

int ZUB_CilLunDestroy_na(T_ZUB_CCB *ccb, uint32_t lun_number, int poll_value)
{
    static const char name[] = "ZUB_CilLunDestroy_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int rc = op_version_gate(ccb, name);
        if (rc != 0)
            return rc;
        Line cmd;
        cmd.litf("unbind %u -o", lun_number);
        OpDesc op;
        op.name = name;
        op.poll = Poll::caller;
        op.poll_value = poll_value;
        op.rows = kDestroyRows;
        op.row_count = sizeof kDestroyRows / sizeof kDestroyRows[0];
        op.close = Close::zero;
        RunOut run;
        {
            DevLoadGuard guard("locked dev_info_load_mutex in ZUB_CilLunDestroy_na",
                               "unlocked dev_info_load_mutex in ZUB_CilLunDestroy_na");
            rc = op_execute(ccb, op, cmd, &run);
        }
        if (rc != 0)
            return rc;
        return op_read(ccb, op, &run);
    });
}

} // extern "C"
