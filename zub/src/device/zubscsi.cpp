// zubscsi.cpp - the SCSI pass-through (TxCDB), its CDB trace and the basic
// commands: INQUIRY, READ CAPACITY 10/16, TEST UNIT READY, WRITE BUFFER and
// READ BUFFER.
//
// A host device goes through the platform layer (plat_uscsi); a
// daemon-served device, an emulated device and a user-transport device go
// through their hooks (zub_dev_internal.h). Every way out fills the error
// record completely, so a caller may look at it after any result.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plat/plat_uscsi.h"
#include "qem/qem.h"
#include "zub/zub_endian.h"
#include "zub/zub_scsi.h"
#include "zub_dev_internal.h"
#include "zub_internal.h"

namespace {

constexpr uint64_t kCdbTrace = ZUB_DBG_DEBUG | ZUB_DBG_CDB;

// Time-out of one command: a valid settings value, else the default, which
// IOCTL_TIMEOUT_OVERRIDE (decimal seconds, 1..3600) may replace.
int command_timeout(const T_ZUB_CDB_SETTINGS *settings)
{
    if (settings != nullptr && settings->timeout >= 1 && settings->timeout <= ZUB_CDB_MAX_TIMEOUT)
        return settings->timeout;
    const char *v = iqemInitGetenv("IOCTL_TIMEOUT_OVERRIDE", nullptr, 0, 0);
    if (v != nullptr && *v != '\0') {
        char *end = nullptr;
        errno = 0;
        long n = std::strtol(v, &end, 10);
        if (errno == 0 && end != v && *end == '\0' && n >= 1 && n <= 3600)
            return static_cast<int>(n);
    }
    return ZUB_CDB_DEFAULT_TIMEOUT;
}

// Sense key, ASC and ASCQ of fixed or descriptor sense data.
void parse_sense(T_CDB_ERROR *e)
{
    if (e->sense_len <= 0)
        return;
    const unsigned char *s = e->sense;
    int code = s[0] & 0x7F;
    int n = e->sense_len;
    if (code == ZUB_SENSE_FIXED_CURRENT || code == ZUB_SENSE_FIXED_DEFERRED) {
        if (n <= ZUB_SENSE_FIXED_KEY_OFF)
            return;
        e->sense_valid = 1;
        e->sense_key = s[ZUB_SENSE_FIXED_KEY_OFF] & 0x0F;
        if (n > ZUB_SENSE_FIXED_ASCQ_OFF) {
            e->asc = s[ZUB_SENSE_FIXED_ASC_OFF];
            e->ascq = s[ZUB_SENSE_FIXED_ASCQ_OFF];
        } else if (n > ZUB_SENSE_FIXED_ASC_OFF) {
            e->asc = s[ZUB_SENSE_FIXED_ASC_OFF];
        }
    } else if (code == ZUB_SENSE_DESC_CURRENT || code == ZUB_SENSE_DESC_DEFERRED) {
        if (n <= ZUB_SENSE_DESC_KEY_OFF)
            return;
        e->sense_valid = 1;
        e->sense_key = s[ZUB_SENSE_DESC_KEY_OFF] & 0x0F;
        if (n > ZUB_SENSE_DESC_ASC_OFF)
            e->asc = s[ZUB_SENSE_DESC_ASC_OFF];
        if (n > ZUB_SENSE_DESC_ASCQ_OFF)
            e->ascq = s[ZUB_SENSE_DESC_ASCQ_OFF];
    }
}

// The result and status bits of a delivered command.
int map_status(T_CDB_ERROR *e)
{
    switch (e->scsi_status) {
    case ZUB_SCSI_STATUS_GOOD:
    case ZUB_SCSI_STATUS_CONDITION_MET:
        return 0;
    case ZUB_SCSI_STATUS_CHECK_CONDITION:
        e->status |= T_CDB_CHECK_CONDITION;
        parse_sense(e);
        if (!e->sense_valid)
            return UNIX_TX_CDB_ERROR;
        switch (e->sense_key) {
        case ZUB_SK_RECOVERED_ERROR: // the command completed; the device only reports a recovery
            return 0;
        case ZUB_SK_UNIT_ATTENTION:
            e->status |= T_CDB_RETRY_SUGGESTED;
            if (e->asc == ZUB_ASC_POWER_ON_RESET)
                e->status |= T_CDB_POWER_FAIL;
            break;
        case ZUB_SK_NOT_READY:
            if (e->asc == ZUB_ASC_NOT_READY && e->ascq == 0x01) // becoming ready
                e->status |= T_CDB_RETRY_SUGGESTED;
            break;
        case ZUB_SK_ABORTED_COMMAND:
            e->status |= T_CDB_RETRY_SUGGESTED;
            break;
        default:
            break;
        }
        return UNIX_TX_CDB_ERROR;
    case ZUB_SCSI_STATUS_BUSY:
    case ZUB_SCSI_STATUS_TASK_SET_FULL:
        e->status |= T_CDB_BUSY | T_CDB_RETRY_SUGGESTED;
        return UNIX_TX_CDB_ERROR;
    case ZUB_SCSI_STATUS_RESERVATION_CONFLICT:
        e->status |= T_CDB_RESERVATION_CONFLICT;
        return UNIX_TX_CDB_ERROR;
    default:
        e->status |= T_CDB_INCOMPLETE;
        return UNIX_TX_CDB_ERROR;
    }
}

// The result of a transport failure.
int map_errno(T_CDB_ERROR *e, int err)
{
    e->cdb_errno = err;
    switch (err) {
    case ETIMEDOUT:
        e->status |= T_CDB_TIMEOUT | T_CDB_RETRY_SUGGESTED;
        return UNIX_TX_CDB_ERROR;
    case EBADF:
    case ENXIO:
    case ENODEV:
    case ENOENT:
        e->status |= T_CDB_INCOMPLETE;
        return UNIX_TX_CDB_NO_DEVICE;
    case EBUSY:
        e->status |= T_CDB_INCOMPLETE | T_CDB_RETRY_SUGGESTED;
        return UNIX_TX_CDB_ERROR;
    default:
        e->status |= T_CDB_INCOMPLETE;
        return UNIX_TX_CDB_ERROR;
    }
}

// One command through the platform layer.
int host_command(T_ZUB_DEVICE *dev, T_CDB_ERROR *e, void *buffer)
{
    if (dev->isOpen != 1 || dev->fid < 0)
        return map_errno(e, EBADF);
    plat_uscsi_cmd c{};
    std::memcpy(c.cdb, e->cdb, static_cast<size_t>(e->cdb_len));
    c.cdblen = static_cast<uint8_t>(e->cdb_len);
    c.flags = (e->direction == ZUB_DIR_TO_DEVICE ? PLAT_USCSI_WRITE : PLAT_USCSI_READ) | PLAT_USCSI_RQENABLE;
    c.bufaddr = e->bytes_to_transfer > 0 ? buffer : nullptr;
    c.buflen = e->bytes_to_transfer;
    c.timeout = e->timeout;
    c.rqbuf = e->sense;
    c.rqlen = static_cast<uint8_t>(sizeof e->sense);
    if (plat_uscsi(dev->fid, &c) != 0) {
        int err = c.err != 0 ? c.err : errno;
        return map_errno(e, err != 0 ? err : EIO);
    }
    e->scsi_status = c.status;
    size_t resid = c.resid < c.buflen ? c.resid : c.buflen;
    e->bytes_transferred = static_cast<uint32_t>(c.buflen - resid);
    if (c.rqstatus == 0 && c.rqresid <= c.rqlen)
        e->sense_len = c.rqlen - c.rqresid;
    int rc = map_status(e);
    // A short transfer matters for a command that completed; a failed one moved what it moved.
    if (rc >= 0 && e->bytes_transferred < e->bytes_to_transfer)
        e->status |= T_CDB_UNDERRUN;
    return rc;
}

void hex_text(std::string &out, const unsigned char *p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        if (i > 0)
            out += ' ';
        out += digits[p[i] >> 4];
        out += digits[p[i] & 0xF];
    }
}

uint8_t opcode_of(const T_CDB_ERROR *e) { return e->cdb[0]; }

} // namespace

namespace zub {

const char *dev_path(const T_ZUB_DEVICE *dev, const char *path) noexcept
{
    if (path != nullptr && *path != '\0')
        return path;
    return dev != nullptr ? dev->dev_name : "";
}

bool cdb_tracing() noexcept { return (getVerbosity() & ZUB_DBG_CDB) != 0; }

void trace_cdb(const char *path, const T_CDB_ERROR *e, const void *out_data) noexcept
{
    if (!cdb_tracing())
        return;
    try {
        std::string cdb;
        hex_text(cdb, e->cdb, static_cast<size_t>(e->cdb_len));
        const char *dir = e->bytes_to_transfer == 0 ? "none" : e->direction == ZUB_DIR_TO_DEVICE ? "out" : "in";
        tracef(kCdbTrace, __FILE__, __LINE__, "CDB %s: %s, data %s %u bytes, timeout %d s", path, cdb.c_str(), dir,
               e->bytes_to_transfer, e->timeout);
    } catch (...) {
        return;
    }
    if (out_data != nullptr && e->direction == ZUB_DIR_TO_DEVICE && e->bytes_to_transfer > 0)
        PrintBuffer(static_cast<int>(e->bytes_to_transfer), out_data, 0, nullptr, nullptr);
}

void trace_cdb_done(const char *path, int rc, const T_CDB_ERROR *e, const void *in_data) noexcept
{
    if (!cdb_tracing())
        return;
    if (e->scsi_status >= 0)
        tracef(kCdbTrace, __FILE__, __LINE__,
               "CDB %s done: result %d, SCSI status 0x%02x, %u of %u bytes, status bits 0x%x", path, rc,
               static_cast<unsigned>(e->scsi_status), e->bytes_transferred, e->bytes_to_transfer, e->status);
    else
        tracef(kCdbTrace, __FILE__, __LINE__, "CDB %s done: result %d, no SCSI status, errno %d, status bits 0x%x",
               path, rc, e->cdb_errno, e->status);
    if (e->sense_len > 0) {
        tracef(kCdbTrace, __FILE__, __LINE__, "CDB %s sense: key 0x%x, ASC 0x%02x, ASCQ 0x%02x", path,
               static_cast<unsigned>(e->sense_key), static_cast<unsigned>(e->asc), static_cast<unsigned>(e->ascq));
        PrintBuffer(e->sense_len, e->sense, 0, nullptr, nullptr);
    }
    if (in_data != nullptr && e->direction == ZUB_DIR_FROM_DEVICE && e->bytes_transferred > 0)
        PrintBuffer(static_cast<int>(e->bytes_transferred), in_data, 0, nullptr, nullptr);
}

} // namespace zub

extern "C" {

int ZUB_cdb_len(unsigned char opcode)
{
    switch (opcode >> 5) {
    case 0:
        return ZUB_CDB6_LEN;
    case 4:
        return ZUB_CDB16_LEN;
    case 5:
        return ZUB_CDB12_LEN;
    default:
        return ZUB_CDB10_LEN;
    }
}

uint32_t ZUB_cdb_xfer_len(const unsigned char *cdb, int32_t block_size)
{
    if (cdb == nullptr)
        return 0;
    uint64_t bs = block_size > 0 ? static_cast<uint64_t>(block_size) : 512;
    uint64_t n = 0;
    switch (cdb[0]) {
    case ZUB_SCSI_TEST_UNIT_READY:
    case 0x01: // REZERO UNIT
    case 0x1B: // START STOP UNIT
    case 0x1E: // PREVENT ALLOW MEDIUM REMOVAL
    case ZUB_SCSI_SYNC_CACHE10:
    case 0x91: // SYNCHRONIZE CACHE 16
        return 0;
    case ZUB_SCSI_INQUIRY:
        n = get_be16(cdb + 3);
        break;
    case ZUB_SCSI_REQUEST_SENSE:
    case ZUB_SCSI_MODE_SENSE6:
    case 0x15: // MODE SELECT 6
        n = cdb[4];
        break;
    case ZUB_SCSI_MODE_SENSE10:
    case 0x55: // MODE SELECT 10
    case 0x4D: // LOG SENSE
    case 0x5E: // PERSISTENT RESERVE IN
        n = get_be16(cdb + 7);
        break;
    case 0x5F: // PERSISTENT RESERVE OUT
        n = get_be32(cdb + 5);
        break;
    case ZUB_SCSI_READ_CAPACITY10:
        n = ZUB_RCAP10_DATA_LEN;
        break;
    case ZUB_SCSI_SERVICE_ACTION_IN16:
        n = get_be32(cdb + 10);
        break;
    case ZUB_SCSI_WRITE_BUFFER:
    case ZUB_SCSI_READ_BUFFER:
        n = get_be24(cdb + ZUB_BUF_LENGTH_OFF);
        break;
    case 0x08: // READ 6
    case 0x0A: // WRITE 6
        n = static_cast<uint64_t>(cdb[4] == 0 ? 256 : cdb[4]) * bs;
        break;
    case ZUB_SCSI_READ10:
    case ZUB_SCSI_WRITE10:
        n = static_cast<uint64_t>(get_be16(cdb + 7)) * bs;
        break;
    case 0xA8: // READ 12
    case 0xAA: // WRITE 12
        n = static_cast<uint64_t>(get_be32(cdb + 6)) * bs;
        break;
    case ZUB_SCSI_READ16:
    case ZUB_SCSI_WRITE16:
        n = static_cast<uint64_t>(get_be32(cdb + 10)) * bs;
        break;
    case 0xA0: // REPORT LUNS
    case 0xA3: // MAINTENANCE IN
        n = get_be32(cdb + 6);
        break;
    default: // the allocation or parameter list length where its group keeps it
        switch (cdb[0] >> 5) {
        case 0:
            n = cdb[4];
            break;
        case 1:
        case 2:
            n = get_be16(cdb + 7);
            break;
        case 4:
            n = get_be32(cdb + 10);
            break;
        case 5:
            n = get_be32(cdb + 6);
            break;
        default:
            n = 0;
            break;
        }
        break;
    }
    return n > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(n);
}

int TxCDB(const unsigned char *cdb, int direction, T_CDB_ERROR *err, T_ZUB_CDB_SETTINGS *settings, void *buffer,
          T_ZUB_DEVICE *dev, const char *path, int verbose)
{
    ZUB_FRAME("TxCDB");
    T_CDB_ERROR local;
    T_CDB_ERROR *e = err != nullptr ? err : &local;
    std::memset(e, 0, sizeof *e);
    e->scsi_status = -1;
    e->direction = direction == ZUB_DIR_TO_DEVICE ? ZUB_DIR_TO_DEVICE : ZUB_DIR_FROM_DEVICE;
    auto done = [&](int rc) {
        e->result = rc;
        return rc;
    };

    T_ZUB_SESSION *s = zub::session();
    if (s == nullptr)
        ZUB_LEAVE(done(ZUB_NOT_INITIALIZED));
    if (verbose != 0)
        zub_trace_mask_raise(s, ZUB_DBG_CDB);
    if (cdb == nullptr || dev == nullptr)
        ZUB_LEAVE(done(ZUB_NULL_PARMS));
    if (dev->connection_type == ZUB_CONN_SOCKET || dev->connection_type == ZUB_CONN_SP_SOCKET)
        ZUB_LEAVE(done(ZUB_SCSI_NOT_ALLOWED));

    e->cdb_len = ZUB_cdb_len(cdb[0]);
    std::memcpy(e->cdb, cdb, static_cast<size_t>(e->cdb_len));
    e->bytes_to_transfer = ZUB_cdb_xfer_len(cdb, dev->block_size);
    e->timeout = command_timeout(settings);
    if (e->bytes_to_transfer > 0 && buffer == nullptr)
        ZUB_LEAVE(done(ZUB_NULL_PARMS));

    const char *name = zub::dev_path(dev, path);
    zub::trace_cdb(name, e, buffer);

    int rc;
    if (dev->connection_type == ZUB_CONN_USER) {
        rc = zub_hook_user_txcdb(dev, e->cdb, e->direction, buffer, e);
    } else {
        T_ZUB_IO_DATA_IN io{};
        std::memcpy(io.cdb, e->cdb, sizeof io.cdb);
        io.cdb_len = e->cdb_len;
        io.xfer_len = e->bytes_to_transfer;
        io.timeout = e->timeout;
        io.direction = e->direction;
        int forwarded_rc = 0;
        if (zub::is_dmn_device(dev)) {
            rc = zub_hook_dmn_os_specific_io(dev, &io, buffer, e);
            if (rc == ZUB_DMN_NOT_RUNNING)
                e->status |= T_CDB_INCOMPLETE;
        } else if (dev->emulation_link != nullptr &&
                   zub_hook_dmn_sim_execute_ioctl(dev, &io, buffer, e, &forwarded_rc) == 1) {
            rc = forwarded_rc;
        } else {
            rc = host_command(dev, e, buffer);
        }
    }

    // The other transports' hooks fill these counts as well: keep them within the
    // request and the sense area before anything reads by them.
    if (e->bytes_transferred > e->bytes_to_transfer)
        e->bytes_transferred = e->bytes_to_transfer;
    if (e->sense_len < 0)
        e->sense_len = 0;
    if (e->sense_len > static_cast<int32_t>(sizeof e->sense))
        e->sense_len = static_cast<int32_t>(sizeof e->sense);

    if (rc >= 0) {
        dev->cmd_success_bits |= ZUB_CMD_OK_ANY;
        uint8_t op = opcode_of(e);
        if (op == ZUB_SCSI_WRITE_BUFFER || op == ZUB_SCSI_READ_BUFFER)
            dev->cmd_success_bits |= ZUB_CMD_OK_BUFFER;
        if (op == ZUB_SCSI_READ_CAPACITY10 ||
            (op == ZUB_SCSI_SERVICE_ACTION_IN16 && (e->cdb[1] & 0x1F) == ZUB_SCSI_SA_READ_CAPACITY16))
            dev->cmd_success_bits |= ZUB_CMD_OK_READCAP;
    }
    zub::trace_cdb_done(name, rc, e, buffer);
    ZUB_LEAVE(done(rc));
}

int ZUB_scsi_inquiry(T_ZUB_DEVICE *dev, int evpd, int page, unsigned char *buf, uint32_t alloc_len,
                     uint32_t *received, T_CDB_ERROR *err)
{
    ZUB_FRAME("ZUB_scsi_inquiry");
    if (received != nullptr)
        *received = 0;
    if (dev == nullptr || buf == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    if (alloc_len == 0 || alloc_len > 0xFFFF || page < 0 || page > 0xFF)
        ZUB_LEAVE(ZUB_BAD_PARMS);
    unsigned char cdb[ZUB_CDB6_LEN] = {ZUB_SCSI_INQUIRY, 0, 0, 0, 0, 0};
    if (evpd) {
        cdb[1] = ZUB_INQ_EVPD_BIT;
        cdb[2] = static_cast<unsigned char>(page);
    }
    put_be16(cdb + 3, static_cast<uint16_t>(alloc_len));
    T_CDB_ERROR local;
    T_CDB_ERROR *e = err != nullptr ? err : &local;
    int rc = TxCDB(cdb, ZUB_DIR_FROM_DEVICE, e, nullptr, buf, dev, nullptr, 0);
    if (received != nullptr)
        *received = e->bytes_transferred;
    ZUB_LEAVE(rc);
}

int ZUB_scsi_read_capacity(T_ZUB_DEVICE *dev, uint64_t *blocks, uint32_t *block_size, T_CDB_ERROR *err)
{
    ZUB_FRAME("ZUB_scsi_read_capacity");
    if (blocks != nullptr)
        *blocks = 0;
    if (block_size != nullptr)
        *block_size = 0;
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    T_CDB_ERROR local;
    T_CDB_ERROR *e = err != nullptr ? err : &local;
    auto unusable = [&]() {
        e->status |= T_CDB_INCOMPLETE;
        e->result = UNIX_TX_CDB_ERROR;
        return UNIX_TX_CDB_ERROR;
    };

    unsigned char data10[ZUB_RCAP10_DATA_LEN] = {};
    unsigned char cdb10[ZUB_CDB10_LEN] = {ZUB_SCSI_READ_CAPACITY10};
    int rc = TxCDB(cdb10, ZUB_DIR_FROM_DEVICE, e, nullptr, data10, dev, nullptr, 0);
    if (rc < 0)
        ZUB_LEAVE(rc);
    if (e->bytes_transferred < ZUB_RCAP10_DATA_LEN)
        ZUB_LEAVE(unusable());
    uint64_t last = get_be32(data10);
    uint32_t length = get_be32(data10 + 4);
    if (last == ZUB_RCAP10_LBA_MAX) {
        unsigned char data16[ZUB_RCAP16_DATA_LEN] = {};
        unsigned char cdb16[ZUB_CDB16_LEN] = {ZUB_SCSI_SERVICE_ACTION_IN16, ZUB_SCSI_SA_READ_CAPACITY16};
        put_be32(cdb16 + 10, ZUB_RCAP16_DATA_LEN);
        rc = TxCDB(cdb16, ZUB_DIR_FROM_DEVICE, e, nullptr, data16, dev, nullptr, 0);
        if (rc < 0)
            ZUB_LEAVE(rc);
        if (e->bytes_transferred < 12)
            ZUB_LEAVE(unusable());
        last = get_be64(data16);
        length = get_be32(data16 + 8);
        if (last == UINT64_MAX)
            ZUB_LEAVE(unusable());
    }
    if (length == 0 || length > 0x7FFFFFFFu)
        ZUB_LEAVE(unusable());
    if (blocks != nullptr)
        *blocks = last + 1;
    if (block_size != nullptr)
        *block_size = length;
    ZUB_LEAVE(0);
}

int ZUB_scsi_test_unit_ready(T_ZUB_DEVICE *dev, T_CDB_ERROR *err)
{
    ZUB_FRAME("ZUB_scsi_test_unit_ready");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    unsigned char cdb[ZUB_CDB6_LEN] = {ZUB_SCSI_TEST_UNIT_READY};
    ZUB_LEAVE(TxCDB(cdb, ZUB_DIR_FROM_DEVICE, err, nullptr, nullptr, dev, nullptr, 0));
}

static int buffer_command(T_ZUB_DEVICE *dev, unsigned char op, int mode, int buffer_id, uint32_t offset, void *data,
                          uint32_t len, T_CDB_ERROR *err)
{
    if (offset > ZUB_BUF_MAX_LEN || len > ZUB_BUF_MAX_LEN || mode < 0 || mode > 0x1F || buffer_id < 0 ||
        buffer_id > 0xFF)
        return ZUB_BAD_PARMS;
    unsigned char cdb[ZUB_CDB10_LEN] = {op};
    cdb[ZUB_BUF_MODE_OFF] = static_cast<unsigned char>(mode);
    cdb[ZUB_BUF_ID_OFF] = static_cast<unsigned char>(buffer_id);
    put_be24(cdb + ZUB_BUF_OFFSET_OFF, offset);
    put_be24(cdb + ZUB_BUF_LENGTH_OFF, len);
    return TxCDB(cdb, op == ZUB_SCSI_WRITE_BUFFER ? ZUB_DIR_TO_DEVICE : ZUB_DIR_FROM_DEVICE, err, nullptr, data,
                 dev, nullptr, 0);
}

int ZUB_scsi_write_buffer(T_ZUB_DEVICE *dev, int mode, int buffer_id, uint32_t offset, const void *data,
                          uint32_t len, T_CDB_ERROR *err)
{
    ZUB_FRAME("ZUB_scsi_write_buffer");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(buffer_command(dev, ZUB_SCSI_WRITE_BUFFER, mode, buffer_id, offset, const_cast<void *>(data), len,
                             err));
}

int ZUB_scsi_read_buffer(T_ZUB_DEVICE *dev, int mode, int buffer_id, uint32_t offset, void *data, uint32_t len,
                         T_CDB_ERROR *err)
{
    ZUB_FRAME("ZUB_scsi_read_buffer");
    if (dev == nullptr)
        ZUB_LEAVE(ZUB_NULL_PARMS);
    ZUB_LEAVE(buffer_command(dev, ZUB_SCSI_READ_BUFFER, mode, buffer_id, offset, data, len, err));
}

} // extern "C"
