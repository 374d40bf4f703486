// zubjovan_ferlin.cpp - the copy feature (Ferlin) of the midrange array:
// its records' allocation and release, the query builders and parsers,
// the copy-error lookup and the three queries.

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zub/zub_rc.h"
#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubjovan_ferlin_internal.h"
#include "zubjovan_frame_internal.h"

namespace zub {
namespace cil {
namespace ferlin {

namespace {

constexpr int kNotAvailable = -16454;
constexpr int kOther = -16809;
constexpr uint32_t kAll32 = 0xFFFFFFFFu;
constexpr uint64_t kAll64 = ~0ull;

void trace_error(const char *format, ...) __attribute__((format(printf, 1, 2)));
void trace_error(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vtracef(kTraceOpError, __FILE__, __LINE__, format, ap);
    va_end(ap);
}

bool counts(int code, Lookup mode)
{
    if (code == 0 || code == ZUB_CIL_ENUM_END || code == kOther)
        return false;
    return !(mode == Lookup::parser && code == kNotAvailable);
}

// The data token of a line (text after the first ':' and its blanks), or NULL.
char *token_of(char *line)
{
    char *t = cilAdvanceToDataToken(line);
    return t != nullptr && *t != '\0' ? t : nullptr;
}

bool holds(const char *text, const char *what) { return text != nullptr && std::strstr(text, what) != nullptr; }

// A whole decimal token by cilStrInt; anything else leaves the field.
int read_u32(T_ZUB_CCB *ccb, char *token, uint32_t *field)
{
    if (token == nullptr || cilIsWholeDecimalStr(token) != 1)
        return 0;
    char *cursor = token;
    int rc = cilStrInt(ccb, &cursor, field);
    if (rc != 0)
        trace_error("cilStrInt() failed with status %d", rc);
    return rc;
}

int read_u64(T_ZUB_CCB *ccb, char *token, uint64_t *field)
{
    if (token == nullptr || cilIsWholeDecimalStr(token) != 1)
        return 0;
    char *cursor = token;
    int rc = cilStrLL(ccb, &cursor, field);
    if (rc != 0)
        trace_error("cilStrLL() failed with status %d", rc);
    return rc;
}

// A time block attached to *field, read from token; N/A or none: nothing.
int read_time(char *token, int64_t **field)
{
    if (token == nullptr || holds(token, "N/A"))
        return 0;
    if (*field == nullptr) {
        *field = static_cast<int64_t *>(std::calloc(1, sizeof(int64_t)));
        if (*field == nullptr) {
            trace_error("calloc() failed");
            return ZUB_CALLOC_FAILURE;
        }
    }
    int rc = cilStrTime(token, *field);
    if (rc != 0)
        trace_error("cilStrTime() failed with status %d", rc);
    return rc;
}

// Mbps text to kbps: a real value x1000 truncated to its low 32 bits, all
// ones from 4294967295 on; an integer x1000 in 32 bits.
int read_bandwidth(T_ZUB_CCB *ccb, char *token, uint32_t *field)
{
    if (token == nullptr)
        return 0;
    if (std::strchr(token, '.') != nullptr) {
        double x = 0;
        if (std::sscanf(token, "%lf", &x) != 1)
            return 0;
        if (std::isnan(x) || x >= 4294967295.0) {
            *field = kAll32;
            return 0;
        }
        const double k = std::trunc(x * 1000.0);
        *field = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(std::fmod(k, 18446744073709551616.0))));
        return 0;
    }
    char *cursor = token;
    int rc = cilStrInt(ccb, &cursor, field);
    if (rc != 0) {
        trace_error("cilStrInt() failed with status %d", rc);
        return rc;
    }
    *field *= 1000u;
    return 0;
}

int read_latency(T_ZUB_CCB *ccb, char *token, int32_t *field)
{
    if (token == nullptr)
        return 0;
    if (std::strchr(token, '.') != nullptr) {
        double x = 0;
        if (std::sscanf(token, "%lf", &x) == 1 && !std::isnan(x) && x > -2147483648.0 && x < 2147483648.0)
            *field = static_cast<int32_t>(x);
        return 0;
    }
    uint32_t v = static_cast<uint32_t>(*field);
    char *cursor = token;
    int rc = cilStrInt(ccb, &cursor, &v);
    if (rc != 0) {
        trace_error("cilStrInt() failed with status %d", rc);
        return rc;
    }
    *field = static_cast<int32_t>(v);
    return 0;
}

// "1 hr 2 min 3 sec" and its shorter forms, in seconds.
uint32_t read_duration(const char *token)
{
    if (token == nullptr || holds(token, "N/A"))
        return kAll32;
    int n[3] = {0, 0, 0};
    char w[3][16] = {{0}, {0}, {0}};
    (void)std::sscanf(token, "%d %15s %d %15s %d %15s", &n[0], w[0], &n[1], w[1], &n[2], w[2]);
    uint32_t s = 0;
    if (std::strcmp(w[0], "hr") == 0)
        s += static_cast<uint32_t>(n[0]) * 3600u;
    else if (std::strcmp(w[0], "min") == 0)
        s += static_cast<uint32_t>(n[0]) * 60u;
    else if (std::strcmp(w[0], "sec") == 0)
        s += static_cast<uint32_t>(n[0]);
    if (std::strcmp(w[1], "min") == 0)
        s += static_cast<uint32_t>(n[1]) * 60u;
    else if (std::strcmp(w[1], "sec") == 0)
        s += static_cast<uint32_t>(n[1]);
    if (std::strcmp(w[2], "sec") == 0)
        s += static_cast<uint32_t>(n[2]);
    return s;
}

void copy_name(char (&name)[65], const char *token)
{
    std::memset(name, 0, sizeof name);
    if (token != nullptr)
        std::strncpy(name, token, sizeof name - 1);
}

// The reading loop every parser shares: each non-empty line to on_line,
// which answers 0 to go on or a code that ends the parse. The reader's
// failure ends it too. A parser may read a further line through next().
struct Reader {
    T_ZUB_CCB *ccb;
    char *cursor;
    FILE *stream;
    int kind;
    char *line = nullptr;
    int size = kCliLineStart;
    int end = 0;
    Reader(T_ZUB_CCB *c, char *text, FILE *s, int k) : ccb(c), cursor(text), stream(s), kind(k) {}
    ~Reader() { std::free(line); }
    bool open()
    {
        line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
        return line != nullptr;
    }
    // 0 with a line (end set at the end of the answer), or the reader's code.
    int next()
    {
        int rc = cilGetPackedLineFromStrOrFileDyn2(ccb, &cursor, stream, &line, &size, &end, kind);
        if (rc != 0)
            trace_error("cilGetPackedLineFromStrOrFileDyn2() failed with status %d", rc);
        return rc;
    }
};

template <class OnLine>
int read_all(Reader &r, Codes *codes, OnLine on_line)
{
    if (!r.open())
        return kLineBufferFailure;
    while (r.end == 0) {
        int rc = r.next();
        if (rc != 0)
            return rc;
        if (r.line[0] == '\0')
            continue;
        bool claimed = false;
        rc = on_line(r.line, &claimed);
        if (rc != 0)
            return rc;
        if (!claimed)
            codes->line(lookup(r.ccb, r.line, Lookup::parser));
    }
    return 0;
}

T_ZUB_CIL_FERLIN_INCRINFO *incremental_of(T_ZUB_CIL_FERLIN_COPYINFO *s, int *rc)
{
    if (s->incremental == nullptr) {
        s->incremental = static_cast<T_ZUB_CIL_FERLIN_INCRINFO *>(std::calloc(1, sizeof *s->incremental));
        if (s->incremental == nullptr) {
            trace_error("calloc() failed");
            *rc = ZUB_CALLOC_FAILURE;
        }
    }
    return s->incremental;
}

// Sentinel of "the parse ends here, result 0, nothing handed out".
constexpr int kEndEmpty = 1;

} // namespace

int (*felvik_version)(T_ZUB_CCB *ccb, char **text) = nullptr;

int lookup(T_ZUB_CCB *ccb, char *line, Lookup mode)
{
    ::zub::tracef(kTraceOpDebug, __FILE__, __LINE__, "unknown text string:");
    ::zub::tracef(kTraceOpDebug, __FILE__, __LINE__, "%s", line);
    char *token = nullptr;
    if (mode == Lookup::create) {
        token = std::strchr(line, ':') != nullptr ? cilAdvanceToDataToken(line) : line;
        char *paren = token != nullptr ? std::strchr(token, '(') : nullptr;
        if (paren != nullptr && paren > token)
            paren[-1] = '\0';
        else if (paren != nullptr)
            paren[0] = '\0';
    } else {
        token = cilAdvanceToDataToken(line);
    }
    int code = token != nullptr && *token != '\0' ? cilStrEnum(ccb, token, cilStrFerlinErr) : ZUB_CIL_ENUM_END;
    if (counts(code, mode))
        return code;
    code = cilStrEnum(ccb, line, cilStrFerlinErr);
    return counts(code, mode) ? code : 0;
}

namespace {
std::string info_command(T_ZUB_CCB *ccb, const char *verb, int peer_flags, int reserved)
{
    std::string cmd = verb;
    if (reserved == 1)
        cmd += "-reserved ";
    if (ccb->show_all == 1)
        cmd += "-showall ";
    if (client_rev2int(ccb) > 605 && ccb->array_revision > 0x605FFu)
        cmd += "-all ";
    if ((peer_flags & 1) != 0)
        cmd += "-peer ";
    if (addGMTOffset(ccb) != 0) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " -GMTOFF %d", getGMTOffset());
        cmd += buf;
    }
    return cmd;
}
} // namespace

std::string copy_info_command(T_ZUB_CCB *ccb, int peer_flags, int reserved)
{
    return info_command(ccb, "ferlin -info ", peer_flags, reserved);
}

std::string dest_info_command(T_ZUB_CCB *ccb, int peer_flags, int reserved)
{
    return info_command(ccb, "ferlin -destinfo ", peer_flags, reserved);
}

int alloc_wwns(T_ZUB_CCB *ccb, uint8_t (**wwns)[16], uint32_t *count)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinAllocWWNs", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (wwns == nullptr || count == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    const uint32_t n = *wwns == nullptr ? 1 : *count + 1;
    void *grown = std::realloc(*wwns, static_cast<size_t>(n) * 16);
    if (grown == nullptr) {
        trace_error("realloc() failed");
        std::free(*wwns);
        *wwns = nullptr;
        *count = 0;
        return f.leave(ZUB_CALLOC_FAILURE);
    }
    *wwns = static_cast<uint8_t(*)[16]>(grown);
    std::memset((*wwns)[n - 1], 0, 16);
    *count = n;
    return f.leave(0);
}

int alloc_dests(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_DEST **dests, uint32_t *count)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinAllocLuns", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (dests == nullptr || count == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    const uint32_t n = *dests == nullptr ? 1 : *count + 1;
    void *grown = std::realloc(*dests, static_cast<size_t>(n) * sizeof(T_ZUB_CIL_FERLIN_DEST));
    if (grown == nullptr) {
        trace_error("realloc() failed");
        for (uint32_t i = 0; *dests != nullptr && i < *count; ++i)
            std::free((*dests)[i].failure_time);
        std::free(*dests);
        *dests = nullptr;
        *count = 0;
        return f.leave(ZUB_CALLOC_FAILURE);
    }
    *dests = static_cast<T_ZUB_CIL_FERLIN_DEST *>(grown);
    T_ZUB_CIL_FERLIN_DEST &d = (*dests)[n - 1];
    std::memset(&d, 0, sizeof d);
    d.failure_transfer_count = kAll64;
    d.failure_percent = kAll32;
    *count = n;
    return f.leave(0);
}

int parse_copy_info(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_COPYINFO **out, int32_t *count, int peer_flags,
                    int reserved, char *text, FILE *stream, int kind)
{
    if (ccb == nullptr || out == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    const bool sp_a = ccb->sp_index == 0;
    const int32_t owner = ((peer_flags & 1) != 0) == sp_a ? 3 : 2;
    void *records = nullptr;
    int32_t n = 0;
    Codes codes;
    Reader r(ccb, text, stream, kind);
    auto last = [&]() { return n > 0 ? &static_cast<T_ZUB_CIL_FERLIN_COPYINFO *>(records)[n - 1] : nullptr; };
    int rc = read_all(r, &codes, [&](char *line, bool *claimed) -> int {
        *claimed = true;
        char *token = token_of(line);
        if (holds(line, "Copy Descriptor Name:")) {
            int grow = ZUB_CilFerlinAllocCopyInfo_na(ccb, &records, &n);
            if (grow != 0) {
                trace_error("ZUB_CilFerlinAllocCopyInfo_na() failed with sts = %d", grow);
                return grow;
            }
            T_ZUB_CIL_FERLIN_COPYINFO *s = last();
            s->owner_sp = owner;
            copy_name(s->descriptor_name, token);
            if (reserved == 1 || reserved == 0)
                s->is_reserved = reserved;
            return 0;
        }
        T_ZUB_CIL_FERLIN_COPYINFO *s = last();
        if (s == nullptr) {
            // Lines before the first record's opening line belong to none.
            *claimed = false;
            return 0;
        }
        int irc = 0;
        if (holds(line, "Copy Descriptor ID:"))
            return read_u32(ccb, token, &s->descriptor_id);
        if (holds(line, "Owner:")) {
            s->owner_sp = cilStrEnum(ccb, token, cilStrSp2);
            return 0;
        }
        if (holds(line, "Copy Descriptor Type:")) {
            s->descriptor_type = token != nullptr && std::strncmp(token, "Full", 4) == 0 ? 0 : 1;
            if (s->descriptor_type == 1)
                (void)incremental_of(s, &irc);
            return irc;
        }
        struct IncrLabel {
            const char *label;
            int what;
        };
        static const IncrLabel kIncr[] = {
            {"Copy Whole LUN:", 0}, {"Size of source LUN:", 1}, {"Marked:", 2}, {"Mark Time:", 3},
            {"Blocks modified since mark:", 4}, {"Link Bandwidth (Mbps):", 5}, {"Effective Bandwidth (Mbps):", 6},
            {"Measured Latency (msec):", 7}, {"Latency (msec):", 8},
        };
        for (const IncrLabel &l : kIncr) {
            if (!holds(line, l.label))
                continue;
            if (l.what == 3 && (token == nullptr || holds(token, "N/A")))
                return 0;
            T_ZUB_CIL_FERLIN_INCRINFO *in = incremental_of(s, &irc);
            if (in == nullptr)
                return irc;
            switch (l.what) {
            case 0: in->copy_whole_lun = cilStrEnum(ccb, token, cilStrYesNo); return 0;
            case 1: return read_u64(ccb, token, &in->source_size);
            case 2: in->marked = cilStrEnum(ccb, token, cilStrYesNo); return 0;
            case 3: return read_time(token, &in->mark_time);
            case 4:
                if (holds(std::strstr(line, l.label), "N/A")) {
                    in->blocks_modified = kAll64;
                    return 0;
                }
                return read_u64(ccb, token, &in->blocks_modified);
            case 5: return read_bandwidth(ccb, token, &in->link_bandwidth_kbps);
            case 6: return read_bandwidth(ccb, token, &in->effective_bandwidth_kbps);
            case 7: return read_latency(ccb, token, &in->measured_latency_ms);
            default:
                if (token == nullptr || holds(token, "Auto")) {
                    in->latency_ms = -1;
                    return 0;
                }
                return read_latency(ccb, token, &in->latency_ms);
            }
        }
        if (holds(line, "Duration:")) {
            s->duration_seconds = read_duration(token);
            return 0;
        }
        if (holds(line, "Start Time:"))
            return read_time(token, &s->start_time);
        if (holds(line, "Number of Blocks to Copy:"))
            return read_u64(ccb, token, &s->blocks_to_copy);
        if (holds(line, "Number Of Destinations:"))
            return read_u32(ccb, token, &s->destination_count);
        if (holds(line, "Session Status:")) {
            s->session_status = cilStrEnum(ccb, token, cilStrFerlinSessStat);
            return 0;
        }
        if (holds(line, "Initial Throttle:"))
            return read_u32(ccb, token, &s->initial_throttle);
        if (holds(line, "Current Throttle:"))
            return read_u32(ccb, token, &s->current_throttle);
        if (holds(line, "Transfer Count:"))
            return read_u64(ccb, token, &s->transfer_count);
        if (holds(line, "Percent Complete:"))
            return read_u32(ccb, token, &s->percent_complete);
        if (holds(line, "Failure Status:")) {
            s->failure_status = cilStrEnum(ccb, token, cilStrFerlinStatus);
            return 0;
        }
        if (holds(line, "Destination LUN WWN:")) {
            const uint32_t want = s->destination_count;
            uint32_t have = 0;
            std::string piece = token != nullptr ? token : "";
            for (uint32_t j = 0; j < want; ++j) {
                int grow = alloc_wwns(ccb, &s->destination_wwns, &have);
                if (grow != 0) {
                    trace_error("ZUB_CilFerlinAllocWWNs() failed with sts = %d", grow);
                    s->destination_count = 0;
                    return grow;
                }
                std::string rest;
                if (ccb->array_revision >= 0x61800u) {
                    const size_t comma = piece.find(", ");
                    if (comma != std::string::npos) {
                        rest = piece.substr(comma + 2);
                        piece.resize(comma);
                    } else if (j < want - 1) {
                        trace_error("FerlinGetCopyInfoOutputParser(): Less number of Descriptor WWN found than "
                                    "expected.");
                        return kEndEmpty;
                    }
                } else if (j > 0) {
                    int next = r.next();
                    if (next != 0)
                        return next;
                    if (r.end != 0 && r.line[0] == '\0') {
                        trace_error("unexpected eof_seen == 1 returned from cilGetPackedLineFromStringOrFile()");
                        return kEndEmpty;
                    }
                    piece = r.line;
                }
                if (piece.find("N/A") == std::string::npos && !piece.empty()) {
                    int uid = cilStrUID(ccb, piece.c_str(), s->destination_wwns[j], 16);
                    if (uid != 0) {
                        trace_error("cilStrUID() failed with status %d", uid);
                        return uid;
                    }
                }
                piece = rest;
            }
            return 0;
        }
        if (holds(line, "Source LUN WWN:")) {
            if (token == nullptr || holds(std::strstr(line, "Source LUN WWN:"), "N/A"))
                return 0;
            int uid = cilStrUID(ccb, token, s->source_wwn, 16);
            if (uid != 0)
                trace_error("cilStrUID() failed with status %d", uid);
            return uid;
        }
        if (holds(line, "Completion Time:"))
            return read_time(token, &s->completion_time);
        if (holds(line, "Is Reserved:")) {
            s->is_reserved = cilStrEnum(ccb, token, cilStrNoYes);
            return 0;
        }
        *claimed = false;
        return 0;
    });
    if (rc != 0) {
        if (records != nullptr && ZUB_CilFerlinFreeCopyInfo_na(ccb, records, n) != 0)
            trace_error("ZUB_CilFerlinFreeCopyInfo_na() failed");
        // A destination list that falls short hands out nothing: that is no success.
        return rc == kEndEmpty ? ZUB_CIL_RC_NO_DATA : rc;
    }
    *out = static_cast<T_ZUB_CIL_FERLIN_COPYINFO *>(records);
    *count = n;
    return codes.result();
}

int parse_dest_info(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_DESTINFO **out, int32_t *count, char *text, FILE *stream,
                    int kind)
{
    if (ccb == nullptr || out == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    void *records = nullptr;
    int32_t n = 0;
    Codes codes;
    Reader r(ccb, text, stream, kind);
    int rc = read_all(r, &codes, [&](char *line, bool *claimed) -> int {
        *claimed = true;
        char *token = token_of(line);
        if (holds(line, "Copy Descriptor Name:")) {
            int grow = ZUB_CilFerlinAllocDestInfo_na(ccb, &records, &n);
            if (grow != 0) {
                trace_error("ZUB_CilFerlinAllocDestInfo_na() failed with sts = %d", grow);
                return grow;
            }
            copy_name(static_cast<T_ZUB_CIL_FERLIN_DESTINFO *>(records)[n - 1].descriptor_name, token);
            return 0;
        }
        T_ZUB_CIL_FERLIN_DESTINFO *d = n > 0 ? &static_cast<T_ZUB_CIL_FERLIN_DESTINFO *>(records)[n - 1] : nullptr;
        if (d == nullptr) {
            *claimed = false;
            return 0;
        }
        if (holds(line, "Copy Descriptor ID:"))
            return read_u32(ccb, token, &d->descriptor_id);
        if (holds(line, "Destination LUN WWN:")) {
            int grow = alloc_dests(ccb, &d->destinations, &d->destination_count);
            if (grow != 0) {
                trace_error("ZUB_CilFerlinAllocLuns() failed with sts = %d", grow);
                return grow;
            }
            if (token == nullptr || holds(token, "N/A"))
                return 0;
            int uid = cilStrUID(ccb, token, d->destinations[d->destination_count - 1].wwn, 16);
            if (uid != 0)
                trace_error("cilStrUID() failed with status %d", uid);
            return uid;
        }
        T_ZUB_CIL_FERLIN_DEST *e = d->destination_count > 0 ? &d->destinations[d->destination_count - 1] : nullptr;
        struct DestLabel {
            const char *label;
            int what;
        };
        static const DestLabel kDest[] = {{"Transfer Count at Failure:", 0}, {"Failure Status:", 1},
                                          {"Sync State:", 2},                {"Percent Complete at Failure:", 3},
                                          {"Failure Time:", 4}};
        for (const DestLabel &l : kDest) {
            if (!holds(line, l.label))
                continue;
            if (e == nullptr) // before the first destination: no entry to fill
                return 0;
            switch (l.what) {
            case 0: return read_u64(ccb, token, &e->failure_transfer_count);
            case 1: e->failure_status = cilStrEnum(ccb, token, cilStrFerlinStatus); return 0;
            case 2: e->sync_state = cilStrEnum(ccb, token, cilStrFerlinSyncState); return 0;
            case 3: return read_u32(ccb, token, &e->failure_percent);
            default: return read_time(token, &e->failure_time);
            }
        }
        *claimed = false;
        return 0;
    });
    if (rc != 0) {
        if (records != nullptr && ZUB_CilFerlinFreeDestInfo_na(ccb, records, n) != 0)
            trace_error("ZUB_CilFerlinFreeDestInfo_na() failed");
        return rc;
    }
    *out = static_cast<T_ZUB_CIL_FERLIN_DESTINFO *>(records);
    *count = n;
    return codes.result();
}

int parse_settings(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_SETTINGS **out, char *text, FILE *stream, int kind)
{
    if (ccb == nullptr || out == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    void *record = nullptr;
    int rc = ZUB_CilFerlinAllocSettings_na(ccb, &record);
    if (rc != 0)
        return rc;
    auto *s = static_cast<T_ZUB_CIL_FERLIN_SETTINGS *>(record);
    Codes codes;
    Reader r(ccb, text, stream, kind);
    rc = read_all(r, &codes, [&](char *line, bool *claimed) -> int {
        *claimed = true;
        char *token = token_of(line);
        if (holds(line, "Maximum Number of Concurrent Sessions:"))
            return read_u32(ccb, token, &s->max_sessions);
        if (holds(line, "Checkpoint Interval In Minutes:")) {
            if (token != nullptr && std::strncmp(token, "DISABLED", 8) == 0) {
                s->checkpoint_minutes = 0;
                return 0;
            }
            return read_u32(ccb, token, &s->checkpoint_minutes);
        }
        if (holds(line, "Default Buffer Number Per Session:"))
            return read_u32(ccb, token, &s->buffers_per_session);
        if (holds(line, "Default Buffer Size:"))
            return read_u32(ccb, token, &s->buffer_size);
        *claimed = false;
        return 0;
    });
    if (rc != 0) {
        (void)ZUB_CilFerlinFreeSettings_na(ccb, s);
        return rc;
    }
    *out = s;
    return codes.result();
}

int close_answer(T_ZUB_CCB *ccb, FILE **stream)
{
    int status = 0;
    const int rc = ZUB_CilFerlinPclose(ccb, stream, &status);
    if (rc == 0)
        return 0;
    if (rc == ZUB_CIL_RC_FERLIN_CLOSE)
        return status;
    if (rc == ZUB_CIL_RC_SIGNAL || rc == -1)
        return rc;
    trace_error("ZUB_CilFerlinPclose() unexpected return pclose_status = %d", rc);
    return ZUB_CIL_RC_NO_DATA;
}

namespace {

// An answer that is not read to its end: closed, its failure only traced.
void drop_answer(T_ZUB_CCB *ccb, RunOut *run)
{
    if (run->kind != ZUB_CIL_SOURCE_TEXT && run->stream != nullptr) {
        int status = 0;
        const int rc = ZUB_CilFerlinPclose(ccb, &run->stream, &status);
        if (rc != 0)
            trace_error("ZUB_CilFerlinPclose() failed with code = %d cli_sts = %d", rc, status);
    }
    std::free(run->text);
    *run = RunOut();
}

OpDesc query_desc(const char *name)
{
    OpDesc op;
    op.name = name;
    op.poll = Poll::query;
    op.group = kGroup;
    op.run_options = ZUB_CIL_RUN_STDERR_APART;
    return op;
}

// Run one query command and parse its answer with parse(text, stream,
// kind); release() gives up what parse made when the close fails.
template <class Parse, class Release>
int run_query(T_ZUB_CCB *ccb, const char *name, const std::string &command, Parse parse, Release release)
{
    Line line;
    line.lit(command);
    RunOut run;
    int rc = op_execute(ccb, query_desc(name), line, &run);
    if (rc != 0)
        return rc;
    rc = parse(run.text, run.stream, run.kind);
    if (rc != 0) {
        drop_answer(ccb, &run);
        return rc;
    }
    if (run.kind != ZUB_CIL_SOURCE_TEXT && run.stream != nullptr)
        rc = close_answer(ccb, &run.stream);
    std::free(run.text);
    if (rc != 0)
        release();
    return rc;
}

} // namespace

int copy_info_pass(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_COPYINFO **out, int32_t *count, int flags, int pass)
{
    ::zub::Frame f("ZUB_CilFerlinGetCopyInfo_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (out != nullptr)
        *out = nullptr;
    if (count != nullptr)
        *count = 0;
    if (ccb == nullptr || out == nullptr || count == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    T_ZUB_CIL_FERLIN_COPYINFO *records = nullptr;
    int32_t n = 0;
    int rc = run_query(
        ccb, "ZUB_CilFerlinGetCopyInfo_na", copy_info_command(ccb, flags, pass),
        [&](char *text, FILE *stream, int kind) {
            int p = parse_copy_info(ccb, &records, &n, flags, pass, text, stream, kind);
            if (p != 0) {
                (void)ZUB_CilFerlinFreeCopyInfo_na(ccb, records, n);
                records = nullptr;
                n = 0;
            }
            return p;
        },
        [&]() {
            if (ZUB_CilFerlinFreeCopyInfo_na(ccb, records, n) != 0)
                trace_error("ZUB_CilFerlinFreeCopyInfo_na() failed");
        });
    if (rc == 0) {
        *out = records;
        *count = n;
    }
    return rc;
}

int dest_info_pass(T_ZUB_CCB *ccb, T_ZUB_CIL_FERLIN_DESTINFO **out, int32_t *count, int flags, int pass)
{
    ::zub::Frame f("ZUB_CilFerlinGetDestInfo_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (out != nullptr)
        *out = nullptr;
    if (count != nullptr)
        *count = 0;
    if (ccb == nullptr || out == nullptr || count == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    T_ZUB_CIL_FERLIN_DESTINFO *records = nullptr;
    int32_t n = 0;
    int rc = run_query(
        ccb, "ZUB_CilFerlinGetDestInfo_na", dest_info_command(ccb, flags, pass),
        [&](char *text, FILE *stream, int kind) {
            int p = parse_dest_info(ccb, &records, &n, text, stream, kind);
            if (p != 0) {
                (void)ZUB_CilFerlinFreeDestInfo_na(ccb, records, n);
                records = nullptr;
                n = 0;
            }
            return p;
        },
        [&]() {
            if (ZUB_CilFerlinFreeDestInfo_na(ccb, records, n) != 0)
                trace_error("ZUB_CilFerlinFreeDestInfo_na() failed");
        });
    if (rc == 0) {
        *out = records;
        *count = n;
    }
    return rc;
}

namespace {

// Normal pass, then the reserved pass where the CLI and the array have it;
// the reserved records follow the normal ones.
template <class T, class Pass, class Free>
int two_passes(T_ZUB_CCB *ccb, T **out, int32_t *count, int flags, Pass pass, Free release)
{
    if (ccb->show_all == 1)
        return pass(ccb, out, count, flags, kPassShowAll);
    int rc = pass(ccb, out, count, flags, kPassNormal);
    if (rc != 0)
        return rc;
    if (!(client_rev2int(ccb) >= 607 && ccb->array_revision >= 0x60700u))
        return 0;
    T *second = nullptr;
    int32_t n2 = 0;
    rc = pass(ccb, &second, &n2, flags, kPassReserved);
    if (rc != 0) {
        if (release(ccb, *out, *count) != 0)
            trace_error("failed to release the first pass");
        *out = nullptr;
        *count = 0;
        return rc;
    }
    if (*count == 0) {
        std::free(*out);
        *out = second;
        *count = n2;
        return 0;
    }
    if (n2 == 0) {
        std::free(second);
        return 0;
    }
    void *joined = *out;
    rc = cilRealloc(&joined, *count, *count + n2, static_cast<int>(sizeof(T)));
    if (rc != 0) {
        (void)release(ccb, *out, *count);
        (void)release(ccb, second, n2);
        *out = nullptr;
        *count = 0;
        return rc;
    }
    T *all = static_cast<T *>(joined);
    std::memcpy(all + *count, second, sizeof(T) * static_cast<size_t>(n2));
    std::free(second);
    *out = all;
    *count += n2;
    return 0;
}

} // namespace

} // namespace ferlin
} // namespace cil
} // namespace zub


using namespace zub::cil::ferlin;

extern "C" {

int ZUB_CilFerlinFreeSettings_na(T_ZUB_CCB *ccb, void *settings)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinFreeSettings_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (settings == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    std::free(settings);
    return f.leave(0);
}

int ZUB_CilFerlinFreeCopyInfo_na(T_ZUB_CCB *ccb, void *records, int count)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinFreeCopyInfo_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (records == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    auto *s = static_cast<T_ZUB_CIL_FERLIN_COPYINFO *>(records);
    for (int i = 0; i < count; ++i) {
        std::free(s[i].completion_time);
        s[i].completion_time = nullptr;
        std::free(s[i].destination_wwns);
        s[i].destination_wwns = nullptr;
        std::free(s[i].start_time);
        s[i].start_time = nullptr;
        if (s[i].incremental != nullptr) {
            std::free(s[i].incremental->mark_time);
            std::free(s[i].incremental);
            s[i].incremental = nullptr;
        }
    }
    std::free(records);
    return f.leave(0);
}

int ZUB_CilFerlinFreeDestInfo_na(T_ZUB_CCB *ccb, void *records, int count)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinFreeDestInfo_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (records == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    auto *d = static_cast<T_ZUB_CIL_FERLIN_DESTINFO *>(records);
    for (int i = 0; i < count; ++i) {
        if (d[i].destinations == nullptr)
            continue;
        for (uint32_t j = 0; j < d[i].destination_count; ++j) {
            std::free(d[i].destinations[j].failure_time);
            d[i].destinations[j].failure_time = nullptr;
        }
        std::free(d[i].destinations);
        d[i].destinations = nullptr;
    }
    std::free(records);
    return f.leave(0);
}

int ZUB_CilFerlinFreeLunRecs_na(T_ZUB_CCB *ccb, void *records, int)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinFreeLunRecs_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (records == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    std::free(records);
    return f.leave(0);
}

int ZUB_CilFerlinAllocSettings_na(T_ZUB_CCB *ccb, void **record)
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f("ZUB_CilFerlinAllocSettings_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (record == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    *record = nullptr;
    auto *s = static_cast<T_ZUB_CIL_FERLIN_SETTINGS *>(std::calloc(1, sizeof(T_ZUB_CIL_FERLIN_SETTINGS)));
    if (s == nullptr) {
        ::zub::tracef(zub::cil::kTraceOpError, __FILE__, __LINE__, "calloc() failed");
        return f.leave(ZUB_CALLOC_FAILURE);
    }
    s->max_sessions = s->checkpoint_minutes = s->buffers_per_session = s->buffer_size = 0xFFFFFFFFu;
    *record = s;
    return f.leave(0);
}

} // extern "C"

namespace {

// Grow an array of element_size records by one zero-filled record; when it
// cannot grow, what it held is released with release.
int grow_one(const char *name, T_ZUB_CCB *ccb, void **records, int32_t *count, size_t element_size,
             int (*release)(T_ZUB_CCB *, void *, int))
{
    if (ccb == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    ::zub::Frame f(name, __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (records == nullptr || count == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    const int32_t n = *records == nullptr ? 1 : *count + 1;
    void *grown = std::realloc(*records, static_cast<size_t>(n) * element_size);
    if (grown == nullptr) {
        ::zub::tracef(zub::cil::kTraceOpError, __FILE__, __LINE__, "realloc() failed");
        if (*records != nullptr)
            (void)release(ccb, *records, *count);
        *records = nullptr;
        *count = 0;
        return f.leave(ZUB_CALLOC_FAILURE);
    }
    std::memset(static_cast<char *>(grown) + static_cast<size_t>(n - 1) * element_size, 0, element_size);
    *records = grown;
    *count = n;
    return f.leave(0);
}

} // namespace

extern "C" {

int ZUB_CilFerlinAllocCopyInfo_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    int rc = grow_one("ZUB_CilFerlinAllocCopyInfo_na", ccb, records, count, sizeof(T_ZUB_CIL_FERLIN_COPYINFO),
                      ZUB_CilFerlinFreeCopyInfo_na);
    if (rc == 0) {
        T_ZUB_CIL_FERLIN_COPYINFO &s = static_cast<T_ZUB_CIL_FERLIN_COPYINFO *>(*records)[*count - 1];
        s.blocks_to_copy = s.transfer_count = ~0ull;
        s.percent_complete = 0xFFFFFFFFu;
    }
    return rc;
}

int ZUB_CilFerlinAllocDestInfo_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    return grow_one("ZUB_CilFerlinAllocDestInfo_na", ccb, records, count, sizeof(T_ZUB_CIL_FERLIN_DESTINFO),
                    ZUB_CilFerlinFreeDestInfo_na);
}

int ZUB_CilFerlinAllocLunRecs_na(T_ZUB_CCB *ccb, void **records, int32_t *count)
{
    return grow_one("ZUB_CilFerlinAllocLunRecs_na", ccb, records, count, sizeof(T_ZUB_CIL_FERLIN_HOSTLUN),
                    ZUB_CilFerlinFreeLunRecs_na);
}

int ZUB_CilFerlinGetSettings_na(T_ZUB_CCB *ccb, void **record)
{
    ::zub::Frame f("ZUB_CilFerlinGetSettings_na", __FILE__, __LINE__);
    if (f.disabled())
        return f.leave(ZUB_FUNCTION_DISABLED);
    if (record != nullptr)
        *record = nullptr;
    if (ccb == nullptr || record == nullptr)
        return f.leave(ZUB_CIL_RC_NULL_ARG);
    T_ZUB_CIL_FERLIN_SETTINGS *s = nullptr;
    int rc = zub::cil::ferlin::run_query(
        ccb, "ZUB_CilFerlinGetSettings_na", "ferlin -settings -list",
        [&](char *text, FILE *stream, int kind) {
            int p = parse_settings(ccb, &s, text, stream, kind);
            if (p != 0 && s != nullptr) {
                (void)ZUB_CilFerlinFreeSettings_na(ccb, s);
                s = nullptr;
            }
            return p;
        },
        [&]() {
            if (s != nullptr && ZUB_CilFerlinFreeSettings_na(ccb, s) != 0)
                ::zub::tracef(zub::cil::kTraceOpError, __FILE__, __LINE__, "ZUB_CilFerlinFreeSettings_na() failed");
            s = nullptr;
        });
    if (rc == 0)
        *record = s;
    return f.leave(rc);
}

int ZUB_CilFerlinGetCopyInfo_na(T_ZUB_CCB *ccb, uint32_t flags, void **records, int32_t *count)
{
    if (ccb == nullptr || records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    T_ZUB_CIL_FERLIN_COPYINFO *out = nullptr;
    int rc = two_passes<T_ZUB_CIL_FERLIN_COPYINFO>(
        ccb, &out, count, static_cast<int>(flags), copy_info_pass,
        [](T_ZUB_CCB *c, T_ZUB_CIL_FERLIN_COPYINFO *r, int32_t n) { return r != nullptr ? ZUB_CilFerlinFreeCopyInfo_na(c, r, n) : 0; });
    *records = out;
    if (rc != 0) {
        *records = nullptr;
        *count = 0;
    }
    ::zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "Leave ZUB_CilFerlinGetCopyInfo_na rc = %d", rc);
    return rc;
}

int ZUB_CilFerlinGetDestInfo_na(T_ZUB_CCB *ccb, uint32_t flags, void **records, int32_t *count)
{
    if (ccb == nullptr || records == nullptr || count == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    T_ZUB_CIL_FERLIN_DESTINFO *out = nullptr;
    int rc = two_passes<T_ZUB_CIL_FERLIN_DESTINFO>(
        ccb, &out, count, static_cast<int>(flags), dest_info_pass,
        [](T_ZUB_CCB *c, T_ZUB_CIL_FERLIN_DESTINFO *r, int32_t n) { return r != nullptr ? ZUB_CilFerlinFreeDestInfo_na(c, r, n) : 0; });
    *records = out;
    if (rc != 0) {
        *records = nullptr;
        *count = 0;
    }
    ::zub::tracef(ZUB_TRACE_DEBUG1, __FILE__, __LINE__, "Leave ZUB_CilFerlinGetDestInfo_na rc = %d", rc);
    return rc;
}

} // extern "C"
