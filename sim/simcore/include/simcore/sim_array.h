/*
 * sim_array.h - the high-end array behind its gatekeepers: answers the
 * format-6 exchange (WRITE BUFFER 3B/01/5D/04 with the request, READ
 * BUFFER 3C/01/1C/04 of the same chain code for the reply) as the array
 * does.
 *
 * Request (from the WRITE BUFFER data):  [0,8) "QRV" 04 chain length-8;
 * [8,112) request header (17 CE 03 06, syscall id, L, CRC over [20,16+L),
 * sub-command, sub-format, director, flags, qc words, access id and tag,
 * hops, start entry, entry count, six parameters); [112,...) body.
 * Reply (READ BUFFER data, cut to the allocation length): [0,8) "QRV" 04
 * chain length-8; [8,...) reply header: status, detail, format 6, L, echo of
 * the request CRC, CRC over [24,16+L), sub-command echo, sub-format, flags
 * (0x1 record header, 0x2 sub-header words, 0x8 variable-length records),
 * sub-header words, record header (count, bytes per record, first, max),
 * payload. All fields big-endian.
 *
 * The array finds the command by syscall id and sub-command: a handler, or
 * a record table served in transfers (0x84 "more" while records remain;
 * first_record_number is the next start for the 0x92xx families, else the
 * first record delivered), or the older record layout (flags 0, 16-byte
 * header of BE16 words in the payload). Injections script faults and
 * statuses for the next exchanges: busy, poll sleeps, overrun, time-out,
 * update in progress, blocked, any status with a detail code, bad CRC or
 * echo, wrong sub-command or format, the refused-header answer, a length
 * field larger than the reply, failing WRITE or READ BUFFER, another
 * sub-format.
 *
 * When a fixture asks (take_format4), the array also takes the older
 * format-4 request (17 CE 03 04 at byte 8) that hosts of the earlier
 * library level send to code families up to 0x66: the same commands answer
 * it, the request read into the format-6 fields the library fills from the
 * same request members: sub-command = byte 14, start entry and entry count
 * (low 16 bits), parameter words 1-4 = byte 17 (0 when it names the link
 * group of a forwarded command, which is then the one hop), the length
 * slot (0 when it counts extra parameters), bytes 14 and 15; the extra
 * parameters as the body. The reply goes in the format-4 layout: the
 * status byte, the payload as its data with the 8-bit sum, the format byte
 * unless it is 6 (then 0x04). Fmt4Array's fallback reads through the same
 * path (respond_format4). Either reply never exceeds the READ BUFFER's
 * allocation: a format-4 reply too long for it goes as the whole records
 * (else bytes) that fit and answers 0x84 (overrun).
 */
#ifndef SIMCORE_SIM_ARRAY_H
#define SIMCORE_SIM_ARRAY_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simcore/sim_device.h"

namespace simcore {

/* CRC-32, reflected polynomial 0xEDB88320, caller's seed, no final inversion. */
uint32_t f6_crc(uint32_t seed, const uint8_t *p, size_t n);

struct F6Request {
    uint16_t chain = 0;
    uint32_t write_len = 0;     /* bytes the WRITE BUFFER carried */
    uint16_t syscall_id = 0;
    uint16_t length = 0;        /* L */
    uint32_t crc = 0;
    uint8_t sub_command = 0;
    uint8_t sub_format = 0;
    uint8_t dir_addressing = 0;
    uint8_t dir_num = 0;
    uint32_t flags = 0;
    uint32_t qc_bits = 0;
    uint32_t qc_value = 0;
    std::array<uint8_t, 12> access_id{};
    uint32_t access_tag = 0;
    uint8_t hop_count = 0;
    uint16_t going = 0;
    uint16_t coming = 0;
    std::array<uint8_t, 8> hops{};
    uint32_t start_entry = 0;
    uint32_t entry_count = 0;
    std::array<uint32_t, 6> parm{};
    std::vector<uint8_t> body;
    std::vector<uint8_t> raw;   /* the whole request */
    bool crc_ok = false;
    bool well_formed = false;
    uint16_t read_alloc = 0;    /* allocation of the READ BUFFER that fetched the reply */
    bool format4 = false;       /* came as a format-4 request */
};

struct F6Reply {
    uint8_t status = 0;
    uint8_t detail = 0;
    int sub_format = -1;        /* -1: the request's */
    uint32_t flags = 0;
    std::array<uint32_t, 4> sub_header{};
    uint32_t nrec = 0, bpr = 0, first = 0, max = 0;
    std::vector<uint8_t> payload;
    bool bad_echo = false;      /* the request-CRC echo goes wrong (how a running 0x8145 task shows) */
    uint8_t format = 6;         /* the format byte (another: a reply of the older kind) */
};

/* A table of records of one query. */
struct RecordTable {
    uint32_t bytes_per_record = 0;
    struct Record {
        uint32_t key = 0;           /* device number, for range queries */
        std::vector<uint8_t> data;  /* bytes_per_record bytes (variable: any length) */
    };
    std::vector<Record> records;
    bool older_format = false;      /* older microcode: flags 0, BE16 header in the payload */
    bool variable = false;          /* flag 0x8: 4-byte header (BE16 length at 2) + data, back to back */
    bool sub_headers = false;       /* flag 0x2 with the words below */
    std::array<uint32_t, 4> sub_header{};
    uint32_t max_per_transfer = 0;  /* 0: as many as the transfer holds */
    bool keyed_start = false;       /* start_entry names a key (device number): records from it on */
    int sub_format = -1;            /* the reply's sub-format; -1: the request's */
    bool first_is_next = false;     /* first_record_number names the entry to go on from */
};

enum class InjectKind {
    Status,          /* status byte `value`, detail `detail`, no payload */
    Busy,            /* 0x95 */
    Poll,            /* 0xA0, poll data: BE32 `value` tenths of a second, then 4 tag bytes */
    Overrun,         /* 0x84 with the command's records of this transfer */
    Timeout,         /* 0xA7 likewise */
    Ndu,             /* 0xB0 */
    Blocked,         /* 0x97 */
    Detail,          /* the normal answer with status 0 and detail `detail` */
    BadCrc,          /* reply CRC wrong */
    BadEcho,         /* request-CRC echo wrong */
    WrongSubCommand, /* sub-command echo + 1 */
    WrongFormat,     /* format byte 5 */
    BadParamHeader,  /* reply starts 01 00 00 00 00 00 00 00, format 0 */
    LengthOverflow,  /* L field `value` bytes larger than the reply */
    SubFormat,       /* the normal answer with sub-format `value` */
    WriteFail,       /* WRITE BUFFER: CHECK CONDITION with `sense` */
    ReadFail,        /* READ BUFFER: CHECK CONDITION with `sense` */
};

struct Injection {
    InjectKind kind = InjectKind::Status;
    int count = 1;          /* exchanges it applies to; -1 for ever */
    uint32_t value = 0;
    uint8_t detail = 0;
    Sense sense{0x0B, 0x47, 0x00}; /* ABORTED COMMAND: the host may retry */
    int syscall_id = -1;    /* -1: any command */
};

/* The array's configuration tables (replication roles, groups, devices). */
struct ArrayTables {
    struct Remote {
        std::string serial;         /* 12 characters */
        uint16_t ucode_level = 0x5874;
    };
    struct Group {
        uint8_t remote = 0;         /* index into remotes */
    };
    struct Mirror {
        uint8_t side = 1;           /* 1 source (R1), 2 target (R2) */
        uint32_t remote_device = 0;
        uint8_t group = 0;
        uint8_t mirror = 1;         /* 1..4 */
    };
    struct Pair {
        uint32_t device = 0;
        std::vector<Mirror> mirrors; /* at most 2 in the newer records, 4 in the classic */
    };
    /* Records of any other query, as given: served by start entry and count. */
    struct Raw {
        uint16_t syscall_id = 0;
        int sub_command = -1;       /* -1: any */
        RecordTable table;
    };
    std::vector<Raw> raw;
    std::vector<uint32_t> devices;
    std::vector<Remote> remotes;
    std::vector<Group> groups;
    std::vector<Pair> pairs;
};

/*
 * The array's own device records, made from what a host description says
 * of each device of the array. Record layouts (offsets in bytes, numbers
 * big-endian), one record per device, keyed by the device number (start
 * entry = device number):
 */
struct ArrayDevice {
    uint32_t number = 0;
    uint16_t director = 0;
    uint8_t port = 0;
    uint64_t blocks = 0;
    uint16_t flags = 0;          /* low byte: the reservation flag of the path record */
    uint32_t group = 0;          /* persistent-reservation group */
};
/* 0x9205/0x01, sub-format 0 (device information), 34 bytes. */
constexpr size_t kIdevSize = 34, kIdevNumber = 0 /* u32 */, kIdevBlocks = 4 /* u32 */,
                 kIdevDirector = 8 /* u16 */, kIdevPort = 10 /* u16 */, kIdevFlags = 12 /* u16 */;
/* 0x0105 (configuration), 62 bytes. */
constexpr size_t kCnfigSize = 62, kCnfigNumber = 0 /* u16 */, kCnfigBlocks = 8 /* u32 */,
                 kCnfigDirector = 20 /* u16 */, kCnfigPort = 24 /* u16 */, kCnfigFlags = 28 /* u16 */;
/* 0x0106 (state; sub-order 0 layout), 60 bytes. */
constexpr size_t kStateSize = 60, kStateNumber = 0 /* u16 */, kStateFlags = 2 /* u16 */,
                 kStateBlocks = 16 /* u32 */;
/* 0x0119 sub-order 0 (host configuration): one 16-byte entry of a 512-byte table. */
constexpr size_t kHoSize = 512, kHoNumber = 0 /* u16 */, kHoDirector = 2 /* u16, 1-based: never 0 */,
                 kHoPort = 12 /* byte, bit 0 */;
/* 0x011B sub-format 0 (who am I), 10 bytes. */
constexpr size_t kWhoamiSize = 10, kWhoamiNumber = 0 /* u16 */, kWhoamiDirector = 8 /* u16 */;
/* 0x0161 sub-order 0 (tag status): the tag is the device number. */
constexpr size_t kTagSize = 24, kTagNumber = 0 /* u16 */, kTagRunning = 16, kTagStatus = 17;
/* 0x0125 sub-order 0 (paths): u16 device number at 0, reservation flag at 3,
 * group at 12 (u32), path byte at 16. */
constexpr size_t kPathSize = 24, kPathNumber = 0, kPathReserve = 3, kPathGroup = 12, kPathByte = 16;
/* 0x9206/0x05 (device status): one 40-byte record per 8-byte entry sent
 * (u16 device number at 0): u32 device number at 0, u32 blocks at 4,
 * status byte 10, 0x56 at 11, u32 running count 12, u32 director at 16. */
constexpr size_t kD0Size = 40, kD0Number = 0, kD0Blocks = 4, kD0Status = 10, kD0Valid = 11, kD0Running = 12,
                 kD0Director = 16;

/* A background task the array runs, as the tag-status records show it. */
struct TaskState {
    bool running = false;
    uint8_t status = 0;          /* non-zero: ended unsuccessfully */
};
/* The array's background tasks by tag: false when the tag names none. */
using TaskLookup = std::function<bool(uint16_t tag, TaskState *state)>;

/*
 * A second protocol on the gatekeeper buffers: WRITE BUFFER data whose
 * byte 10 is 0x07 (the synchronous inline exchange of the older code
 * families) go to this responder, which also answers the READ BUFFER of
 * any chain code the format-6 side does not hold.
 */
class BufferResponder {
public:
    virtual ~BufferResponder() = default;
    virtual ArrayReply write(const uint8_t *cdb, size_t cdblen, const uint8_t *data, size_t len) = 0;
    /* answered: false when the chain code is not this responder's */
    virtual ArrayReply read(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len, bool *answered) = 0;
};

class SimArray;
struct F4Reply;
/* Loads the tables and the status handler of these records; older: the
 * array of an older microcode family (up to 0x66) serves its tables in
 * the older record layout. */
void load_device_records(SimArray &a, const std::vector<ArrayDevice> &devices, bool older = false);
/* The copy-session list (0x019C sub-order 1): `count` sessions of 1392-byte
 * rows paged by start entry. Row i carries the session number i as BE16 at 6,
 * the entry after it (i + 1) as BE32 at 8, the time stamp 2 * i half-seconds
 * as BE32 at 56 and i as BE64 at 64. */
void load_copy_sessions(SimArray &a, uint32_t count);

class SimArray : public ArrayModel {
public:
    using Handler = std::function<F6Reply(const F6Request &)>;

    SimArray();

    ArrayReply write_buffer(const uint8_t *cdb, size_t cdblen, const uint8_t *data, size_t len) override;
    ArrayReply read_buffer(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len) override;

    /* Answers command id / sub-command (-1 any) with a handler or a table. */
    void on(uint16_t syscall_id, int sub_command, Handler h);
    void add_table(uint16_t syscall_id, int sub_command, RecordTable t);
    /* The record tables of the replication queries from the configuration. */
    void load_tables(const ArrayTables &t);

    void inject(const Injection &i);
    void clear_injections();

    /* Requests seen so far (every WRITE BUFFER that parsed, in order). */
    std::vector<F6Request> requests() const;
    size_t write_count() const;
    size_t read_count() const;
    void clear_log();

    /* The reply to one format-6 request without the 8-byte transport
     * header, as the service processor carries it: request and reply from
     * their format-6 headers on. The gatekeeper path answers through the
     * same responder. */
    std::vector<uint8_t> respond(const uint8_t *request, size_t len);

    /* Takes format-4 requests as well (off: only format 6 is read). */
    void take_format4(bool on);
    /* The answer to one format-4 request (from its transport header on),
     * read as the gatekeeper path reads it, before the reply is laid out. */
    F4Reply respond_format4(const uint8_t *request, size_t len);

    /* Status answered to a command it does not know. */
    void set_unknown_status(uint8_t s);

    /* The synchronous inline exchange's responder (null: none). */
    void set_inline_responder(std::shared_ptr<BufferResponder> r);
    /* Background tasks: the tag-status records (0x0161, 0x9206/05) of a
     * tag the lookup knows show the task instead of a device. */
    void set_task_lookup(TaskLookup f);
    bool task_state(uint16_t tag, TaskState *state) const;

private:
    struct Pending {
        std::vector<uint8_t> reply;
        bool fail_read = false;
        bool format4 = false;
        uint32_t stride = 0;    /* format 4: bytes per record of the data */
        Sense sense{};
    };
    static F4Reply to_format4(const F6Reply &rp);
    std::vector<uint8_t> respond_locked(const F6Request &rq, Pending *pend);
    F6Reply answer(const F6Request &rq, std::vector<Injection> &applied);
    F6Reply serve_table(const RecordTable &t, const F6Request &rq);
    std::vector<uint8_t> encode(const F6Request &rq, const F6Reply &rp, const std::vector<Injection> &applied) const;
    bool take_injection(InjectKind k, const F6Request &rq, Injection *out);
    std::vector<Injection> take_all(const F6Request &rq);

    mutable std::mutex mu_;
    std::map<std::pair<uint16_t, int>, Handler> handlers_;
    std::map<std::pair<uint16_t, int>, RecordTable> tables_;
    std::deque<Injection> injections_;
    std::map<uint16_t, Pending> pending_;
    std::vector<F6Request> log_;
    size_t writes_ = 0, reads_ = 0;
    uint8_t unknown_status_ = 0x81;
    bool format4_ = false;
    std::shared_ptr<BufferResponder> inline_;
    TaskLookup tasks_;
};

} // namespace simcore
#endif
