// zubjovau_hw_disk.cpp - the disk inventory ("getdisk"): its command by CLI
// version and array revision, and the parser of the per-disk blocks.

#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_cil_records.h"
#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub/zub_util.h"
#include "zub_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovau_hw_internal.h"

namespace zub {
namespace cil {

namespace {

constexpr int kRcLineBuffer = -16350;
constexpr int kRcBadReplacement = -16118;
constexpr int32_t kStateRemoved = 13;
constexpr int32_t kStateBypass = 17;
constexpr int32_t kStateCopying = 19;

const char kShort[] =
    " getdisk -state -rg -lun -vendor -product -rev -serial -capacity -sectors -rs -hs -cpn -tla";
const char kLong[] =
    "getdisk -state -rg -lun -vendor -product -rev -serial -capacity -sectors -rs -hs -drivetype -cpn -tla";
const char kPowerSwitches[] = " -powersavingsdiskcapable -powersavingsdiskeligible -powersavingsstate";

const MsgRow kMessages[] = {
    {"For valid disk names, please refer to Tambrel CLI", -16070, msg_code},
    {"Invalid disk naming convention", -16070, msg_code},
    ZUB_CIL_CANNOT_ACCESS_ROW,
    {"An enclosure containing one or more of the disks is not present", -16080, msg_code},
};

struct Parse {
    T_ZUB_CCB *ccb = nullptr;
    T_ZUB_CIL_DISK *disks = nullptr;
    int count = 0;
    LineState st;
};

char *after(char *line, const char *label)
{
    char *at = cilFindSubstring(line, label);
    return at != nullptr ? at + std::strlen(label) : nullptr;
}

// Copy at most size - 1 characters: the field is never written past.
void copy_cut(char *field, size_t size, const char *value)
{
    std::snprintf(field, size, "%s", value);
}

bool replace_text(char **field, const char *value)
{
    char *copy = strdup(value);
    if (copy == nullptr)
        return false;
    std::free(*field);
    *field = copy;
    return true;
}

void read_u64(Parse &p, char *line, const char *value, size_t length, const char *what, uint64_t *out)
{
    uint64_t v = 0;
    const int rc = convert_char_uint64(value, static_cast<int>(length), ZUB_RADIX_DECIMAL, &v);
    if (rc != 0) {
        tracef(kTraceOpError, __FILE__, __LINE__, "DiskBasicOutputParser() invalid %s line \"", what);
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        tracef(kTraceOpError, __FILE__, __LINE__, "\"");
        p.st.result = rc;
        return;
    }
    *out = v;
}

void read_header(T_ZUB_CIL_DISK *d, char *line, Parse &p)
{
    char *bus = cilFindSubstring(line, "Bus");
    int b = 0, e = 0, n = 0;
    int got = 0;
    if (bus != nullptr) {
        got = std::sscanf(bus, "Bus %d Enclosure %d Disk %d", &b, &e, &n);
    } else {
        char *enc = cilFindSubstring(line, "Enclosure");
        got = 1 + std::sscanf(enc, "Enclosure %d Disk %d", &e, &n);
    }
    d->bus = b;
    d->enclosure = e;
    if (got >= 3) {
        d->disk = n;
    } else if (got == 2) {
        // The disk is named by a word, not a number.
        char *word = after(line, "Disk ");
        if (word != nullptr) {
            std::string name(word, std::strcspn(word, " \t"));
            if (!replace_text(&d->disk_name, name.c_str()))
                p.st.status = ZUB_CALLOC_FAILURE;
        }
    }
    d->drive_type = 0;
}

void read_luns(Parse &p, T_ZUB_CIL_DISK *d, const char *value)
{
    if (*value == '\0' || std::strstr(value, "Not Available") != nullptr || std::strstr(value, "Unbound") != nullptr)
        return;
    const char *cursor = value;
    while (*cursor != '\0') {
        cursor += std::strspn(cursor, " \t");
        if (*cursor == '\0')
            break;
        const size_t len = std::strcspn(cursor, " \t");
        const uint32_t lun = static_cast<uint32_t>(std::strtoul(std::string(cursor, len).c_str(), nullptr, 10));
        if (cilRealloc(reinterpret_cast<void **>(&d->luns), static_cast<int>(d->lun_count),
                       static_cast<int>(d->lun_count) + 1, sizeof(uint32_t)) != 0) {
            p.st.status = ZUB_CALLOC_FAILURE;
            return;
        }
        d->luns[d->lun_count++] = lun;
        cursor += len;
    }
}

void read_replacement(Parse &p, T_ZUB_CIL_DISK *d, char *line, const char *value)
{
    if (cilFindSubstring(line, "Inactive") != nullptr || cilFindSubstring(line, "N/A") != nullptr)
        return;
    unsigned a = 0, b = 0, c = 0;
    T_ZUB_CIL_DISK_ID id{};
    const int got = std::sscanf(value, "%u_%u_%u", &a, &b, &c);
    if (got == 3) {
        id.bus = a;
        id.enclosure = b;
        id.disk = c;
    } else if (got == 2) {
        id.enclosure = a;
        id.disk = b;
    } else {
        tracef(kTraceOpError, __FILE__, __LINE__, "DiskBasicOutputParser() invalid replacement disk ");
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", value);
        p.st.result = kRcBadReplacement;
        return;
    }
    if (d->replacement == nullptr) {
        d->replacement = static_cast<T_ZUB_CIL_DISK_ID *>(std::calloc(1, sizeof(T_ZUB_CIL_DISK_ID)));
        if (d->replacement == nullptr) {
            p.st.status = ZUB_CALLOC_FAILURE;
            return;
        }
    }
    std::free(d->replacement->name);
    *d->replacement = id;
}

void read_int(Parse &p, char *value, int32_t *out)
{
    uint32_t v = 0;
    char *cursor = value;
    const int rc = cilStrInt(p.ccb, &cursor, &v);
    if (rc != 0) {
        p.st.result = rc;
        p.st.unexplained = 0;
        return;
    }
    *out = static_cast<int32_t>(v);
}

void parse_line(Parse &p, char *line)
{
    T_ZUB_CIL_DISK *d = p.count > 0 ? &p.disks[p.count - 1] : nullptr;
    char *v = nullptr;
    if (cilFindSubstring(line, "Enclosure") != nullptr) {
        if (cilRealloc(reinterpret_cast<void **>(&p.disks), p.count, p.count + 1, sizeof(T_ZUB_CIL_DISK)) != 0) {
            p.st.status = ZUB_CALLOC_FAILURE;
            return;
        }
        read_header(&p.disks[p.count++], line, p);
        return;
    }
    const int row = op_match(kMessages, sizeof kMessages / sizeof kMessages[0], line);
    // Labels before the first disk header belong to no disk.
    if (d == nullptr && row < 0) {
        (void)parseCommonErrors(p.ccb, line, &p.st.status, &p.st.result, &p.st.unexplained);
        return;
    }
    if (d != nullptr) {
        if ((v = after(line, "Power Savings State: ")) != nullptr) {
            if (d->power_saving != nullptr)
                d->power_saving->state = enum_key(p.ccb, v, cilStrPowerSavingState);
            return;
        }
        if ((v = after(line, "State: ")) != nullptr) {
            d->state = enum_key(p.ccb, v, cilStrDiskState);
            if (d->state == kStateRemoved || d->state == kStateBypass)
                d->rg_id = -1;
            if (d->state == kStateCopying) {
                int target = 0;
                char *copy = cilFindSubstring(v, "Copying to Hot Spare (");
                if (copy != nullptr && std::sscanf(copy, "Copying to Hot Spare (%d", &target) == 1)
                    d->copy_target = target;
            }
            return;
        }
        if ((v = after(line, "Raid Group ID: ")) != nullptr) {
            if (*v == 'T')
                d->rg_id = -1;
            else
                read_int(p, v, &d->rg_id);
            return;
        }
        if ((v = after(line, "Lun: ")) != nullptr)
            return read_luns(p, d, v);
        struct Text {
            const char *label;
            size_t offset;
            size_t size;
        };
#define DISK_TEXT(label, member) {label, offsetof(T_ZUB_CIL_DISK, member), sizeof(T_ZUB_CIL_DISK::member)}
        static const Text texts[] = {
            DISK_TEXT("Vendor Id: ", vendor),
            DISK_TEXT("Product Id: ", product),
            DISK_TEXT("Product Revision: ", revision),
            DISK_TEXT("Serial Number: ", serial_number),
        };
#undef DISK_TEXT
        for (const Text &t : texts)
            if ((v = after(line, t.label)) != nullptr)
                return copy_cut(reinterpret_cast<char *>(d) + t.offset, t.size, v);
        if ((v = after(line, "Actual Capacity: ")) != nullptr)
            return read_u64(p, line, v, std::strlen(v), "actual capacity", &d->actual_capacity);
        if ((v = after(line, "Capacity: ")) != nullptr)
            return read_u64(p, line, v, std::strlen(v), "capacity", &d->capacity);
        if ((v = after(line, "Remapped Sectors: ")) != nullptr)
            return read_u64(p, line, v, std::strlen(v), "remapped sector", &d->remapped_sectors);
        if ((v = after(line, "Sectors: ")) != nullptr)
            return read_u64(p, line, v, std::strcspn(v, " "), "sectors", &d->sectors);
        if (after(line, "Hot Spare: ") != nullptr)
            return;
        if ((v = after(line, "Hot Spare Replacing: ")) != nullptr)
            return read_replacement(p, d, line, v);
        if ((v = after(line, "Drive Type: ")) != nullptr) {
            d->drive_type = enum_key(p.ccb, v, cilStrDriveType);
            return;
        }
        if ((v = after(line, "Jovantis Part Number: ")) != nullptr) {
            if (!replace_text(&d->part_number, v))
                p.st.status = ZUB_CALLOC_FAILURE;
            return;
        }
        if ((v = after(line, "Jovantis TLA Part Number:")) != nullptr) {
            if (!replace_text(&d->tla_part_number, v))
                p.st.status = ZUB_CALLOC_FAILURE;
            return;
        }
        if ((v = after(line, "Current Speed: ")) != nullptr) {
            d->current_speed = enum_key(p.ccb, v, cilStrSpeed);
            return;
        }
        if ((v = after(line, "Maximum Speed: ")) != nullptr) {
            d->max_speed = enum_key(p.ccb, v, cilStrSpeed);
            return;
        }
        if ((v = after(line, "Hardware Power Savings Qualified: ")) != nullptr) {
            // A new record: the one of an earlier block of the same disk goes.
            auto *power = static_cast<T_ZUB_CIL_DISK_POWER *>(std::calloc(1, sizeof(T_ZUB_CIL_DISK_POWER)));
            if (power == nullptr) {
                p.st.status = ZUB_CALLOC_FAILURE;
                return;
            }
            std::free(d->power_saving);
            d->power_saving = power;
            power->qualified = enum_key(p.ccb, v, cilStrPowerSavingMode);
            return;
        }
        if ((v = after(line, "Hardware Power Savings Eligible: ")) != nullptr) {
            if (d->power_saving != nullptr)
                d->power_saving->eligible = enum_key(p.ccb, v, cilStrPowerSavingMode);
            return;
        }
        if ((v = after(line, "Prct Copied: ")) != nullptr) {
            if (std::strncmp(v, "N/A", 3) == 0)
                d->percent_copied = 0;
            else
                read_int(p, v, &d->percent_copied);
            return;
        }
        if ((v = after(line, "LBA of User Space: ")) != nullptr)
            return read_u64(p, line, v, std::strlen(v), "user space", &d->user_space_lba);
    }
    if (row >= 0) {
        tracef(kTraceOpError, __FILE__, __LINE__, "%s", line);
        p.st.result = kMessages[row].code;
        p.st.unexplained = 0;
        return;
    }
    (void)parseCommonErrors(p.ccb, line, &p.st.status, &p.st.result, &p.st.unexplained);
}

} // namespace

} // namespace cil
} // namespace zub

using namespace zub::cil;

extern "C" {

int DiskBasicConstructCmd(T_ZUB_CCB *ccb, uint8_t *long_form, char *buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    std::memset(buffer, 0, static_cast<size_t>(size));
    const uint32_t rev = ccb != nullptr ? ccb->array_revision : 0;
    const int cli = ccb != nullptr ? client_rev2int(ccb) : 0;
    const bool is_long = cli >= 604 && rev >= CIL_REV(6, 4, 0);
    std::string cmd = is_long ? kLong : kShort;
    if (rev >= CIL_REV(6, 29, 0))
        cmd += kPowerSwitches;
    if (is_long) {
        if (cli > 621 && rev >= CIL_REV(6, 22, 0))
            cmd += "  -speeds";
        if (rev >= CIL_REV(7, 33, 0))
            cmd += " -cppct -actualcapacity -userlba";
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s", cmd.c_str());
    if (long_form != nullptr)
        *long_form = is_long ? 1 : 0;
    return 0;
}

int DiskBasicOutputParser(T_ZUB_CCB *ccb, char *text, FILE *stream, T_ZUB_CIL_DISK **disks, int32_t *count,
                          int mode)
{
    if (disks != nullptr)
        *disks = nullptr;
    if (count != nullptr)
        *count = 0;
    if (ccb == nullptr || disks == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    Parse p;
    p.ccb = ccb;
    const int kind = mode == ZUB_CIL_SOURCE_TEXT ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    if (!for_each_answer_line(
            ccb, text, stream, kind, &p.st.status, [&p](char *line) { parse_line(p, line); },
            [] { return false; }))
        return kRcLineBuffer;
    if (p.st.unexplained == 1)
        p.st.status = ZUB_CIL_RC_NO_DATA;
    if (p.st.result != 0 || p.st.status != 0) {
        ZUB_CilFreeDisk(ccb, p.disks, p.count);
        return p.st.result != 0 ? p.st.result : p.st.status;
    }
    *disks = p.disks;
    *count = p.count;
    return 0;
}

int ZUB_CilDiskBasic_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    static const char name[] = "ZUB_CilDiskBasic_na";
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (ccb == nullptr || records == nullptr || count == nullptr)
            return ZUB_CIL_RC_NULL_ARG;
        char text[512];
        DiskBasicConstructCmd(ccb, nullptr, text, sizeof text);
        *records = nullptr;
        *count = 0;
        Line cmd;
        cmd.lit(text);
        OpDesc op;
        op.name = name;
        op.poll = Poll::query;
        op.group = 0;
        RunOut run;
        int rc = op_execute(ccb, op, cmd, &run);
        if (rc != 0)
            return rc;
        T_ZUB_CIL_DISK *disks = nullptr;
        int32_t n = 0;
        rc = DiskBasicOutputParser(ccb, run.text, run.stream, &disks, &n, run.kind);
        if (run.kind != ZUB_CIL_SOURCE_TEXT) {
            int exit_status = 0;
            if (ZUB_CilPclose(ccb, run.stream, rc, &exit_status) != 0 && rc == 0) {
                const int sig = check_and_set_for_signals(exit_status, 0);
                if (sig != 0) {
                    ZUB_CilFreeDisk(ccb, disks, n);
                    disks = nullptr;
                    n = 0;
                    rc = sig;
                }
            }
        }
        std::free(run.text);
        if (rc != 0) {
            op_trace_failure(name, rc, kTraceOpError);
            return rc;
        }
        *records = disks;
        *count = n;
        return 0;
    });
}

} // extern "C"
