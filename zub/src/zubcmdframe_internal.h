/*
 * zubcmdframe_internal.h - the one frame of every array-command builder and
 * query: a descriptor per command and one shared body.
 *
 * A command function fills an Args record and hands it, with its
 * descriptor, to query() or build(). The frame then, in this order:
 *   - takes the device's broker context (0x92xx commands given a device),
 *   - ORs 0x40 into the session trace word for a verbose request (or a
 *     verbose argument),
 *   - trigger, "Enter: <name>", the test hook (-114, nothing touched),
 *   - null checks (-12: request, reply, device where the family needs one,
 *     the family's own arguments),
 *   - writes the code, the sub-order (and sub-format) into the request,
 *   - builders: sends a converted copy of the parameter block, chunked by
 *     the large-transfer flag,
 *   - calls the family's engine entry (again, one second apart, while the
 *     reply carries the family's retry status byte; sub-header words
 *     converted after every call where the family has them) and writes the
 *     failure trace,
 *   - queries: converts the family's fields of the returned records in
 *     place: count signed 32-bit or low 16 bits, stride from the reply or
 *     fixed, or the first record only; only whole records inside the
 *     buffer that holds them, the engine's result kept,
 *   - "Leave: <name>, Return Value: %d" and the trigger.
 * Every trace line names the command itself.
 */
#ifndef ZUBCMDFRAME_INTERNAL_H
#define ZUBCMDFRAME_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "qem/qem_mem.h"
#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

namespace zub {
namespace cmd {

/* -22: a query that says so does not know the sub-format it was asked
 * for, or its own argument rule is broken. */
constexpr int kOutOfRange = -22;

/* How a builder hands its parameter records to the engine. */
enum class ParamMode : uint8_t {
    Copy,    /* a converted copy, rounded up to 8; the caller's block stays in host order */
    InPlace, /* converted where they lie and sliced in the caller's request; the block is left
                big-endian, extra_parms_p and entry_count put back, the length of the last slice kept */
    InPlaceRestored, /* as InPlace, with slices of exactly count x size bytes, from a block of
                        entry_count x size bytes kept in a heap copy first and copied back over the
                        caller's afterwards (host order again); entry_count 0 makes one call and
                        allocates nothing */
};

/* Which parameter records of a copy are converted. */
enum class RecordCount : uint8_t {
    Entries,       /* the first entry_count records (entry_count 0 is -112) */
    WholeInLength, /* every whole record in the rounded length, whatever entry_count says */
};

/* Which lines the failure trace writes. */
enum class FailStyle : uint8_t {
    Frame,     /* as the flags say (two lines, kOneLineFailure, kQuietFailure, fail_text) */
    FirstLine, /* "<label> call to <engine> failed with rc = %d" only */
    None,      /* nothing */
    OwnLine,   /* one line of the family's own format (fail_text) given the result, order17_return_code
                  and syscall_return_code, in trace_buf bytes */
};

/* The engine entry a family sends through. */
enum class Engine : uint8_t {
    Tm9200,
    SysCall,
    Complex,
#if ZUB_EARLIER_LEVEL
    /* the array-copy commands of the earlier level: SysCall and Complex again
       while the copy engine answers busy */
    FerlinSysCall,
    FerlinComplex,
#endif
};

/* How a field of a record travels. */
enum class FieldKind : uint8_t {
    Number,     /* width 2, 4 or 8: big-endian on the wire, reversed */
    Text,       /* width bytes of characters handed to the text hook with the direction of the
                   conversion (1: records sent, 2: records received) */
    Slot16in32, /* a 4-byte slot whose first two bytes hold a big-endian 16-bit value: written over
                   the whole slot, zero-extended, as a host-order 32-bit value */
    CountRun16, /* 16-bit values from offset, as many as the host-order 32-bit count at count_at of
                   the same record says (that count listed, and so converted, before the run); only
                   the values inside the record's bytes */
};

/* One field of a record. */
struct Field {
    uint16_t offset;
    uint8_t width;
    FieldKind kind = FieldKind::Number;
    uint16_t count_at = 0; /* CountRun16: where the run's count lies */
};
constexpr Field text_field(uint16_t offset, uint8_t length) { return Field{offset, length, FieldKind::Text, 0}; }
constexpr Field slot16in32(uint16_t offset) { return Field{offset, 4, FieldKind::Slot16in32, 0}; }
constexpr Field count_run16(uint16_t offset, uint16_t count_at)
{
    return Field{offset, 2, FieldKind::CountRun16, count_at};
}

/* Text directions of the text hook. */
constexpr int kTextSent = 1, kTextReceived = 2;

/* The fields of one record layout that travel big-endian. */
struct Layout {
    const Field *fields;
    uint16_t count;
    /* Bytes a record must have for every field to lie inside it (a count-driven
     * run: its count field, and the run as far as it goes). */
    uint32_t extent() const noexcept;
};
constexpr Layout kNoFields{nullptr, 0};

/* Chooses the converted fields of the returned records by the request as
 * the command left it (sub-order, sub-format). */
using LayoutFn = Layout (*)(const zub_syscall_parms *p);

/* Descriptor flags. */
enum : uint32_t {
    kNeedDevice = 0x01,      /* a null device is -12 (else the engine answers for it) */
    kConvertOnMore = 0x02,   /* convert the records on -8 as on 0 */
    kDataAreaOnly = 0x04,    /* the records are in the reply's data area even with an external buffer */
    kOneLineFailure = 0x08,  /* failure trace as one line "... rc = %d  order17 rc = %x" */
    kTrace250 = 0x10,        /* failure text formatted into 250 bytes instead of 100 */
    kVerboseArg = 0x20,      /* verbose value from the family's argument, not the request */
    kSubOrderByte6 = 0x40,   /* the sub-order also goes into sys_parm_byte6 */
    kChunked = 0x80,         /* builders: parameter records in chunks by the large-transfer flag */
    kCallerContext = 0x100,  /* 0x92xx: send the caller's broker context even when a device is given */
    kCount16 = 0x200,        /* count and stride are the low 16 bits of number_of_records, bytes_per_record */
    kFirstOnly = 0x400,      /* only the first record is converted, whatever the count */
    kOnMismatch = 0x800,     /* convert on -19 (reply of another sub-command) as on 0 */
    kExtWhenSet = 0x1000,    /* any non-zero use_ext_data_buff_f selects the external buffer */
    kSubHeaders = 0x2000,    /* the four sub-header words are converted after every engine call */
    kOwnReply = 0x4000,      /* classic builders: a null reply gets a temporary block of the frame */
    kSecondFromArgs = 0x8000, /* classic: the second engine pointer is the caller's (Args::second) */
    kCodeInBody = 0x10000,
    kZeroBlockFails = 0x20000, /* builders: a parameter length of 0 fails as its allocation (alloc_rc), not -112 */   /* custom families: the body writes code and sub-order itself (write_code) */
    kNullRequest105 = 0x40000, /* a null request answers -105 before the trace; other nulls left to the engine */
    kDirectorStatus = 0x80000, /* specified_director 1 or 9 clears sysc_qc_status_bits and _value */
    kQuietFailure = 0x100000,  /* no failure trace unless the descriptor names a failure text */
    kBoundedWalk = 0x200000,   /* external records within min(ext_data_length, ext_data_buffer_size); a
                                  reply claiming records past the area answers -109 */
    kErrorInArea = 0x1000000,     /* builders: the on_failure record lies where the frame finds the
                                     records (data or the external buffer), not always in data */
    kCheckEntries = 0x800000,     /* builders: entry_count x record size above extra_parms_length is
                                     -112 before anything is sent */
    kSubFormatNonZero = 0x400000, /* builders: a sub-format of 0 answers -22 once code and sub-order are
                                     written, nothing converted or sent */
    kOwnRequest = 0x2000000,      /* the family makes its own request (and reply): a null one is not -12;
                                     the body writes the code (with kCodeInBody) */
    /* Spelled-out defaults, so that every row names each dimension. */
    kDeviceContext = 0,      /* 0x92xx: the device's broker context replaces the caller's */
    kCount32 = 0,            /* full 32-bit count and stride */
    kConvertOnOk = 0,        /* convert on 0 only */
    kAreaByFlag = 0,         /* external buffer when use_ext_data_buff_f is exactly 1 */
};

struct Desc {
    const char *name;
    uint16_t code;
    int16_t sub_order;       /* -1: as the caller (or the family argument) sets it */
    int16_t sub_format;      /* -1: left as the caller set it */
    Engine engine;
    uint32_t flags;
    LayoutFn records;        /* null: no returned records are converted */
    uint16_t param_size;     /* builders: bytes per parameter record; 0: the block goes unchanged */
    Layout params;           /* builders: fields of a parameter record */
    uint16_t fixed_per_call; /* chunked builders: fixed records per call; 0: by the large-transfer flag */
    int16_t alloc_rc;        /* the family's allocation code: -101 or -9 */
    uint16_t fixed_stride = 0; /* queries: records this many bytes apart; 0: bytes_per_record */
    uint8_t retry_status = 0;  /* non-zero: a reply with this status byte is sent again ... */
    uint8_t retry_max = 0;     /* ... at most this many times, one second apart */
    const char *fail_text = nullptr; /* "<text> rc = %d" then "order17 rc = %x", each in trace_buf
                                        bytes (0: 100); with FailStyle::OwnLine the line's format */
    ParamMode param_mode = ParamMode::Copy;
    FailStyle fail_style = FailStyle::Frame;
    uint16_t trace_buf = 0;          /* failure text bytes (100, 150, 200, 250); 0: 250 with kTrace250, else 100 */
    const char *label = nullptr;     /* the name the failure trace gives, where it is not the function's */
    RecordCount param_count = RecordCount::Entries;
    Layout on_failure = kNoFields;   /* builders: fields at the start of the data area converted on a
                                        negative result, before the failure trace */
    LayoutFn failure_by = nullptr;   /* builders: the error record's layout chosen by the request, in place
                                        of on_failure */
    uint8_t continue_status = 0;     /* chunked builders: non-zero: a call that fails with this
                                        order17_return_code does not stop the list (0x0F, 0x10) */
};

struct Args {
    T_ZUB_DEVICE *dev = nullptr;
    zub_syscall_parms *p = nullptr;
    zub_syscall_results *r = nullptr;
    uint64_t ctx = 0;
    int verbose = 0;          /* the family's verbose argument (kVerboseArg) */
    bool family_ok = true;    /* false: a required family argument is null */
    int sub_order = -1;       /* >= 0: the sub-order taken from a family argument */
    void *second = nullptr;   /* classic: the caller's second pointer (kSecondFromArgs) */
    void *family = nullptr;   /* custom bodies: the family's own block (a table, a record, a selection) */
};

/* A query: frame, one engine call, conversion of the returned records. */
int query(const Desc &d, const Args &a) noexcept;
/* A builder: frame, the parameter stage (copy, rounding, conversion,
 * chunking) when the family has parameter records, engine call(s),
 * conversion of returned records after each successful call. */
int build(const Desc &d, const Args &a) noexcept;

/* An irregular family: the frame's entry and exit around the family's own
 * body, which gets the arguments as the entry left them (broker context
 * taken, code and sub-order written) and answers the result. */
using Body = int (*)(const Desc &d, Args &a);
int custom(const Desc &d, const Args &a, Body body) noexcept;

/* ---- the pieces, for the families written by hand and for tests ---- */

/* Writes the descriptor's code, sub-order and sub-format into the request
 * (the entry does it unless kCodeInBody). */
void write_code(const Desc &d, Args &a) noexcept;
/* One engine call of the family with the family's second pointer and
 * verbose value, and the failure trace on a negative result. */
int send(const Desc &d, Args &a) noexcept;
/* send() with the request pointed at a block of the family's own making
 * for the call; the caller's extra_parms_p and extra_parms_length are put
 * back afterwards. */
int send_attached(const Desc &d, Args &a, unsigned char *block, uint32_t length) noexcept;
/* send(), then the conversion of the returned records when the result
 * allows it: the body of a plain query. */
int send_and_convert(const Desc &d, Args &a) noexcept;

/* Round up to a multiple of 8. */
constexpr uint32_t round8(uint32_t n) noexcept { return (n + 7u) & ~7u; }
/* Parameter records per call: fixed when given, else floor(64896 / size)
 * with bit 0x80 of syscall_flags set and floor(32672 / size) without. */
uint32_t records_per_call(const zub_syscall_parms *p, uint32_t record_size, uint32_t fixed) noexcept;
/* Convert the layout's fields of one record in place: numbers reversed,
 * text handed to the text hook with the direction given, slots widened,
 * count-driven runs inside the avail bytes of the record. */
void convert_record(unsigned char *record, const Layout &l, int direction = kTextReceived,
                    uint64_t avail = UINT64_MAX) noexcept;
/* Convert the family's fields of the returned records, where the request
 * and the family say they are; records that do not lie wholly inside
 * that buffer, or a stride shorter than the layout, are left alone.
 * Answers the number of records converted. */
uint32_t convert_returned(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r) noexcept;
/* As convert_returned, with the layout given (a family that chooses it by
 * more than the request). */
uint32_t convert_with(const Desc &d, const Layout &l, const zub_syscall_parms *p, zub_syscall_results *r) noexcept;
/* convert_with, then -109 in place of rc when the family bounds its walk
 * and the reply claims records past its area (those inside converted). */
int convert_bounded(const Desc &d, const Layout &l, const zub_syscall_parms *p, zub_syscall_results *r,
                    int rc) noexcept;
/* The record area of a reply as the family reads it, and its size. */
unsigned char *record_area(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r, uint64_t *room) noexcept;
/* Visits the records of a reply as the family walks them (count, stride,
 * first record only, area), each only when `extent` bytes of it lie inside
 * the area; fn gets the record and the bytes of the area from it on.
 * Answers the records visited. */
using RecordFn = void (*)(unsigned char *rec, uint64_t avail, void *ctx);
uint32_t walk_records(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r, uint32_t extent,
                      RecordFn fn, void *ctx) noexcept;
/* Reverse the four sub-header words of the reply. */
void convert_sub_headers(zub_syscall_results *r) noexcept;
/* Whether the reply claims more records than lie inside the family's
 * record area (kBoundedWalk: the frame then answers -109). */
bool claims_past_area(const Desc &d, const zub_syscall_parms *p, const zub_syscall_results *r,
                      uint32_t extent) noexcept;
/* Whether the family converts after this engine result. */
bool converts_on(const Desc &d, int rc) noexcept;

/* Bounds of a caller's parameter block: the first entry_count entries of
 * entry_size bytes must lie inside extra_parms_length and number at most
 * max_entries (0: no such cap). -112 when they do not, else 0. */
int check_entries(const zub_syscall_parms *p, uint32_t entry_size, uint32_t max_entries) noexcept;

/* Appends the whole records of one transfer (src) behind the records
 * already placed at dest (*used bytes of room). The transfer's count and
 * stride are checked against its data area first: -109 when they pass
 * what arrived (nothing copied). Records that do not fit whole are left
 * out and the answer is -8; else 0. *copied counts the records placed. */
int append_records(unsigned char *dest, uint64_t room, uint64_t *used, const zub_syscall_results *src,
                   uint32_t *copied) noexcept;

/* The records a gathering has placed over several transfers. The caller
 * walks number_of_records x bytes_per_record, so the records are all of
 * one length and only those placed whole are counted. */
struct GatheredRecords {
    uint64_t records = 0;
    uint64_t stride = 0;
    /* False when count records of stride bytes would join records of
     * another length. */
    bool joins(uint64_t count, uint64_t s) const noexcept { return records == 0 || count == 0 || s == stride; }
    void add(uint64_t whole, uint64_t s) noexcept
    {
        if (whole == 0)
            return;
        if (records == 0)
            stride = s;
        records += whole;
    }
    /* The stride to report: that of the records placed, else the last
     * transfer's. */
    uint32_t reported_stride(uint32_t last) const noexcept
    {
        return records != 0 ? static_cast<uint32_t>(stride) : last;
    }
};
/* The trace of a gathering that meets records of another length. */
void stride_change_trace(const char *name, uint64_t stride, uint64_t gathered) noexcept;

/* The engine entry of the family (with the family's status-byte retry). */
int call_engine(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
                int verbose) noexcept;
/* The same with the classic engines' second pointer given. */
int call_engine(const Desc &d, T_ZUB_DEVICE *dev, void *second, zub_syscall_parms *p, zub_syscall_results *r,
                uint64_t ctx, int verbose) noexcept;
/* The failure trace (while tracing is on); changes no state. */
void failure_trace(const Desc &d, int rc, const zub_syscall_results *r) noexcept;

/* Test seam: the engine entries the frame and its families call. */
struct EngineTable {
    int (*tm9200)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
    int (*syscall)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, zub_syscall_results *, int);
    int (*complex)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, zub_syscall_results *, int);
    int (*to_daemon)(uint64_t, T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, int, int *);
    int (*text)(void *, int, int) = nullptr; /* the text hook (sutil_handle_ebcdic) */
};
/* The base-daemon hand-off as the families reach it (through the table). */
int chunked_to_daemon(uint64_t ctx, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, int trace,
                      int *result) noexcept;
/* Replace the entries (null table or null entry: the engine's own);
 * answers the previous table. */
EngineTable set_engine_table(const EngineTable *t) noexcept;

/* A zeroed reply of the runtime's allocator for a family's own transfers,
 * freed on every way out; r is null when the allocation failed. */
struct TempReply {
    zub_syscall_results *r = static_cast<zub_syscall_results *>(
        qemMallocF(sizeof(zub_syscall_results), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    TempReply() = default;
    TempReply(const TempReply &) = delete;
    TempReply &operator=(const TempReply &) = delete;
    ~TempReply()
    {
        if (r != nullptr)
            qemFreeF(r, __FILE__, __LINE__);
    }
};

} // namespace cmd
} // namespace zub

#endif
