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
 *   - calls the family's engine entry and writes the failure trace,
 *   - queries: converts the family's fields of every returned record in
 *     place (bounded by the buffer that holds them),
 *   - "Leave: <name>, Return Value: %d" and the trigger.
 * Every trace line names the command itself.
 */
#ifndef ZUBCMDFRAME_INTERNAL_H
#define ZUBCMDFRAME_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

namespace zub {
namespace cmd {

/* The engine entry a family sends through. */
enum class Engine : uint8_t { Tm9200, SysCall, Complex };

/* One multi-byte field of a record: offset and width (2, 4 or 8 bytes). */
struct Field {
    uint16_t offset;
    uint8_t width;
};

/* The fields of one record layout that travel big-endian. */
struct Layout {
    const Field *fields;
    uint8_t count;
    /* Bytes a record must have for every field to lie inside it. */
    uint32_t extent() const noexcept;
};
constexpr Layout kNoFields{nullptr, 0};

/* Chooses the converted fields of the returned records by the request as
 * the command left it (sub-order, sub-format). */
using LayoutFn = Layout (*)(const zub_syscall_parms *p);

/* Descriptor flags. */
enum : uint16_t {
    kNeedDevice = 0x01,      /* a null device is -12 (else the engine answers for it) */
    kConvertOnMore = 0x02,   /* convert the records on -8 as on 0 */
    kDataAreaOnly = 0x04,    /* the records are in the reply's data area even with an external buffer */
    kOneLineFailure = 0x08,  /* failure trace as one line "... rc = %d  order17 rc = %x" */
    kTrace250 = 0x10,        /* failure text formatted into 250 bytes instead of 100 */
    kVerboseArg = 0x20,      /* verbose value from the family's argument, not the request */
    kSubOrderByte6 = 0x40,   /* the sub-order also goes into sys_parm_byte6 */
    kChunked = 0x80,         /* builders: parameter records in chunks by the large-transfer flag */
};

struct Desc {
    const char *name;
    uint16_t code;
    int16_t sub_order;       /* -1: as the caller (or the family argument) sets it */
    int16_t sub_format;      /* -1: left as the caller set it */
    Engine engine;
    uint16_t flags;
    LayoutFn records;        /* null: no returned records are converted */
    uint16_t param_size;     /* builders: bytes per parameter record; 0: the block goes unchanged */
    Layout params;           /* builders: fields of a parameter record */
    uint16_t fixed_per_call; /* chunked builders: fixed records per call; 0: by the large-transfer flag */
    int16_t alloc_rc;        /* the family's allocation code: -101 or -9 */
};

struct Args {
    T_ZUB_DEVICE *dev = nullptr;
    zub_syscall_parms *p = nullptr;
    zub_syscall_results *r = nullptr;
    uint64_t ctx = 0;
    int verbose = 0;          /* the family's verbose argument (kVerboseArg) */
    bool family_ok = true;    /* false: a required family argument is null */
    int sub_order = -1;       /* >= 0: the sub-order taken from a family argument */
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

/* Round up to a multiple of 8. */
constexpr uint32_t round8(uint32_t n) noexcept { return (n + 7u) & ~7u; }
/* Parameter records per call: fixed when given, else floor(64896 / size)
 * with bit 0x80 of syscall_flags set and floor(32672 / size) without. */
uint32_t records_per_call(const zub_syscall_parms *p, uint32_t record_size, uint32_t fixed) noexcept;
/* Reverse the byte order of the layout's fields of one record in place. */
void convert_record(unsigned char *record, const Layout &l) noexcept;
/* Convert the family's fields of the returned records, where the request
 * and the family say they are; records that do not lie wholly inside
 * that buffer, or a stride shorter than the layout, are left alone.
 * Answers the number of records converted. */
uint32_t convert_returned(const Desc &d, const zub_syscall_parms *p, zub_syscall_results *r) noexcept;
/* The engine entry of the family. */
int call_engine(const Desc &d, T_ZUB_DEVICE *dev, zub_syscall_parms *p, zub_syscall_results *r, uint64_t ctx,
                int verbose) noexcept;
/* The failure trace (while tracing is on); changes no state. */
void failure_trace(const Desc &d, int rc, const zub_syscall_results *r) noexcept;

/* Test seam: the three engine entries the frame calls. */
struct EngineTable {
    int (*tm9200)(T_ZUB_DEVICE *, zub_syscall_parms *, zub_syscall_results *, uint64_t);
    int (*syscall)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, zub_syscall_results *, int);
    int (*complex)(T_ZUB_DEVICE *, void *, zub_syscall_parms *, zub_syscall_results *, int);
};
/* Replace the entries (null: the engine's own); answers the previous table. */
EngineTable set_engine_table(const EngineTable *t) noexcept;

} // namespace cmd
} // namespace zub

#endif
