/*
 * sim_device.h - a simulated SCSI logical unit.
 *
 * A SimDevice answers one pass-through request (struct plat_uscsi_cmd) at a
 * time from its DeviceData: standard INQUIRY, any VPD page, READ CAPACITY
 * 10/16, MODE SENSE geometry pages, TEST UNIT READY and REQUEST SENSE; any
 * other opcode gets CHECK CONDITION, ILLEGAL REQUEST, 0x20/0x00. A device
 * marked as gatekeeper hands WRITE BUFFER and READ BUFFER to its ArrayModel.
 * Faults added with add_fault() take precedence over the normal answer.
 *
 * The model writes at most buflen bytes to bufaddr and at most rqlen bytes
 * to rqbuf, and fills status, resid, rqstatus, rqresid and err. The same
 * object serves in process (plat_attach_device with SimDevice::plat_fn) and
 * over hostsim's sockets (execute()). All members are safe to call from
 * several threads.
 */
#ifndef SIMCORE_SIM_DEVICE_H
#define SIMCORE_SIM_DEVICE_H

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "plat/plat_uscsi.h"

namespace simcore {

struct Sense {
    uint8_t key = 0;
    uint8_t asc = 0;
    uint8_t ascq = 0;
};

/* How a request ended from the initiator's point of view. */
enum class Outcome {
    Delivered, /* the command completed with a SCSI status */
    TimedOut,  /* the command never completes: err ETIMEDOUT */
    NoAnswer,  /* the unit does not answer at all: the link drops */
};

enum class FaultKind {
    CheckCondition,      /* CHECK CONDITION with the given sense */
    Busy,                /* BUSY status, no data */
    ReservationConflict, /* RESERVATION CONFLICT status, no data */
    Timeout,             /* Outcome::TimedOut */
    ShortTransfer,       /* normal answer, short_by bytes fewer transferred */
    NoAnswer,            /* Outcome::NoAnswer */
    Vanished,            /* the node has gone (err ENODEV) */
};

struct Fault {
    FaultKind kind = FaultKind::CheckCondition;
    int opcode = -1;     /* opcode it applies to, -1 for every command */
    int count = -1;      /* commands it hits before it goes away, -1 for ever */
    Sense sense{};       /* CheckCondition */
    size_t short_by = 0; /* ShortTransfer */
};

/* Answer of an array model to one gatekeeper buffer command. */
struct ArrayReply {
    uint8_t status = 0; /* SCSI status */
    Sense sense{};      /* with CHECK CONDITION */
    size_t count = 0;   /* READ BUFFER: bytes written to the data buffer */
};

/*
 * The array behind a gatekeeper. WRITE BUFFER delivers the parameter list
 * (at most the CDB's 3-byte length and the transferred length), READ BUFFER
 * asks for at most len bytes. The CDB is passed whole so the model can look
 * at mode, buffer id and offset.
 */
class ArrayModel {
public:
    virtual ~ArrayModel() = default;
    virtual ArrayReply write_buffer(const uint8_t *cdb, size_t cdblen, const uint8_t *data, size_t len) = 0;
    virtual ArrayReply read_buffer(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len) = 0;
};

/* Default array model: every buffer command is refused with ILLEGAL REQUEST, INVALID FIELD IN CDB. */
class UnsupportedArrayModel : public ArrayModel {
public:
    ArrayReply write_buffer(const uint8_t *cdb, size_t cdblen, const uint8_t *data, size_t len) override;
    ArrayReply read_buffer(const uint8_t *cdb, size_t cdblen, uint8_t *data, size_t len) override;
};

struct Geometry {
    uint32_t cylinders = 0;
    uint8_t heads = 0;
    uint16_t sectors_per_track = 0;
    uint16_t rpm = 10000;
};

/* What a unit answers. Pages are kept whole, header included. */
struct DeviceData {
    std::vector<uint8_t> inquiry;                 /* standard INQUIRY data, at most 260 bytes */
    std::map<uint8_t, std::vector<uint8_t>> vpd;  /* VPD pages by page code */
    bool auto_page0 = true;                       /* build page 0x00 from the pages held */
    uint64_t blocks = 0;                          /* number of logical blocks */
    uint32_t block_size = 512;
    Geometry geometry{};                          /* 0 cylinders: derived from the capacity */
    bool gatekeeper = false;                      /* buffer commands go to the array model */
};

constexpr size_t MAX_STD_INQUIRY = 260;

class SimDevice {
public:
    explicit SimDevice(DeviceData data, std::shared_ptr<ArrayModel> array = nullptr);

    /* Answers one request; see the header comment for what is filled. */
    Outcome execute(struct plat_uscsi_cmd *cmd);

    void add_fault(const Fault &f);
    void clear_faults();
    void set_array_model(std::shared_ptr<ArrayModel> array);

    const DeviceData &data() const { return data_; }

    /*
     * plat_device_fn for plat_attach_device (ctx is the SimDevice): 0 when
     * delivered; -1 with cmd->err ETIMEDOUT (time-out) or EIO (no answer).
     */
    static int plat_fn(void *ctx, struct plat_uscsi_cmd *cmd);

private:
    struct Reply;
    void answer(struct plat_uscsi_cmd *cmd, Reply &r);
    void cmd_inquiry(const struct plat_uscsi_cmd *cmd, Reply &r) const;
    void cmd_read_capacity10(Reply &r) const;
    void cmd_read_capacity16(const struct plat_uscsi_cmd *cmd, Reply &r) const;
    void cmd_mode_sense(const struct plat_uscsi_cmd *cmd, Reply &r) const;
    void cmd_request_sense(const struct plat_uscsi_cmd *cmd, Reply &r);
    void cmd_buffer(struct plat_uscsi_cmd *cmd, Reply &r);
    std::vector<uint8_t> page0() const;
    Geometry geometry() const;

    DeviceData data_;
    std::shared_ptr<ArrayModel> array_;
    std::vector<Fault> faults_;
    bool sense_pending_ = false;
    Sense pending_{};
    mutable std::mutex mu_;
};

/* Fills sense bytes in fixed format into out (at least SENSE_FIXED_LEN bytes). */
void make_fixed_sense(const Sense &s, uint8_t *out);

} // namespace simcore
#endif
