// The pass-through: how TxCDB maps what the device or the transport did into
// its result and T_CDB_ERROR, what it takes from the CDB, the command-success
// bits and the CDB trace.
#include <errno.h>
#include <stdlib.h>

#include "zubdev_test_util.h"

using namespace zubdev;

namespace {

// The node name the tests attach their simulated device under and Opened opens by default. The
// trace test spells the same path out in its expected text, so the two have to change together.
const char kPath[] = "/dev/rdsk/c9t0d0s2";

simcore::DeviceData disk(uint64_t blocks = 2048)
{
    simcore::DiskFields f;
    f.vendor = "ZDEVTEST";
    f.product = "PASSTHRU";
    f.revision = "0001";
    f.serial = "SER12345";
    f.blocks = blocks;
    return simcore::make_disk(f);
}

// Opens a device that is already attached and holds its handle for the length of a test. With the
// inquiry and the capacity read skipped, opening sends no command, so a queued fault or a recorded
// command belongs to the test itself. A failed open is reported but does not stop the test.
struct Opened {
    DevicePtr dev;
    explicit Opened(const char *path = kPath) : dev(new_device(path))
    {
        init_library();
        t_zub_open_options o{};
        o.skip_inquiry = 1;
        o.skip_readcap = 1;
        EXPECT_EQ(ZUB_open_device(dev.get(), &o), 0);
        // Starts from no bits, so a later comparison shows just what the test's own commands
        // added.
        dev->cmd_success_bits = 0;
    }
    T_ZUB_DEVICE *get() const { return dev.get(); }
    T_ZUB_DEVICE *operator->() const { return dev.get(); }
};

// TEST UNIT READY: it moves no data, so the tests can pass a null buffer with it.
const uint8_t kTur[6] = {0x00, 0, 0, 0, 0, 0};

// Each row gets its own simulated device and handle, so a fault left over from one row cannot
// reach the next. The fault is queued before the open, which works because Opened sends nothing
// that could use it up.
TEST(TxCDB, FaultsMapIntoTheErrorRecord)
{
    struct Row {
        const char *name;
        simcore::Fault fault;
        int rc;
        uint32_t bits;
        int scsi_status;
        int err;
        int key, asc;
    };
    // Builds a CHECK CONDITION fault from sense key, ASC and ASCQ, in that order.
    auto check = [](uint8_t k, uint8_t a, uint8_t q) {
        simcore::Fault f;
        f.kind = simcore::FaultKind::CheckCondition;
        f.sense = {k, a, q};
        return f;
    };
    // Builds a fault that carries no sense data; its rows therefore have key and ASC 0.
    auto kind = [](simcore::FaultKind k) {
        simcore::Fault f;
        f.kind = k;
        return f;
    };
    // Two pairs of rows show how fine the mapping is. Key 0x2 with ASC 0x04 suggests a retry for
    // ASCQ 0x01 but not for 0x02, and of the two unit attentions only ASC 0x29 adds the power-fail
    // bit. The recovered error is the one check condition that returns 0. A time-out brings no
    // SCSI status, hence -1.
    const Row rows[] = {
        {"unit attention, power on", check(0x6, 0x29, 0x00), -5,
         T_CDB_CHECK_CONDITION | T_CDB_RETRY_SUGGESTED | T_CDB_POWER_FAIL, 0x02, 0, 0x6, 0x29},
        {"unit attention, mode change", check(0x6, 0x2A, 0x01), -5, T_CDB_CHECK_CONDITION | T_CDB_RETRY_SUGGESTED,
         0x02, 0, 0x6, 0x2A},
        {"not ready, becoming ready", check(0x2, 0x04, 0x01), -5, T_CDB_CHECK_CONDITION | T_CDB_RETRY_SUGGESTED, 0x02,
         0, 0x2, 0x04},
        {"not ready, needs start", check(0x2, 0x04, 0x02), -5, T_CDB_CHECK_CONDITION, 0x02, 0, 0x2, 0x04},
        {"medium error", check(0x3, 0x11, 0x00), -5, T_CDB_CHECK_CONDITION, 0x02, 0, 0x3, 0x11},
        {"aborted command", check(0xB, 0x47, 0x00), -5, T_CDB_CHECK_CONDITION | T_CDB_RETRY_SUGGESTED, 0x02, 0, 0xB,
         0x47},
        {"recovered error", check(0x1, 0x17, 0x01), 0, T_CDB_CHECK_CONDITION, 0x02, 0, 0x1, 0x17},
        {"busy", kind(simcore::FaultKind::Busy), -5, T_CDB_BUSY | T_CDB_RETRY_SUGGESTED, 0x08, 0, 0, 0},
        {"reservation conflict", kind(simcore::FaultKind::ReservationConflict), -5, 0x100, 0x18, 0, 0, 0},
        {"time-out", kind(simcore::FaultKind::Timeout), -5, T_CDB_TIMEOUT | T_CDB_RETRY_SUGGESTED, -1, ETIMEDOUT, 0,
         0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SimAttached sim(kPath, disk());
        sim.dev->add_fault(r.fault);
        Opened d;
        T_CDB_ERROR e;
        // The fill is nonzero so that a field left unset shows up; with a zeroed record the
        // expected zeros in cdb_errno or sense_len could pass by chance.
        std::memset(&e, 0xEE, sizeof e); // TxCDB clears it
        EXPECT_EQ(TxCDB(kTur, 0, &e, nullptr, nullptr, d.get(), nullptr, 0), r.rc);
        EXPECT_EQ(e.status, r.bits);
        EXPECT_EQ(e.scsi_status, r.scsi_status);
        EXPECT_EQ(e.cdb_errno, r.err);
        EXPECT_EQ(e.result, r.rc);
        // The call is given no CDB length, so the 6 has to come from the opcode.
        EXPECT_EQ(e.cdb_len, 6);
        // No settings record is passed, so this is the default time-out.
        EXPECT_EQ(e.timeout, 120);
        // A key of 0 in a row means that no sense is expected. Otherwise the sense is in fixed
        // format: response code 0x70 and 18 bytes.
        if (r.key != 0) {
            EXPECT_EQ(e.sense_valid, 1);
            EXPECT_EQ(e.sense_key, r.key);
            EXPECT_EQ(e.asc, r.asc);
            EXPECT_EQ(e.sense_len, 18);
            EXPECT_EQ(e.sense[0], 0x70);
        } else {
            EXPECT_EQ(e.sense_valid, 0);
            EXPECT_EQ(e.sense_len, 0);
        }
        // The bit follows the return value and not the status: the recovered error still carries
        // T_CDB_CHECK_CONDITION, yet it returns 0 and so sets ZUB_CMD_OK_ANY. The failing rows
        // leave the bits at 0.
        EXPECT_EQ(d->cmd_success_bits, r.rc == 0 ? ZUB_CMD_OK_ANY : 0);
    }
}

// A device that sends less than was asked for is no failure: the call returns 0, and the caller
// learns of the gap from the byte counts and the underrun bit.
TEST(TxCDB, ShortTransferIsSuccessWithUnderrun)
{
    SimAttached sim(kPath, disk());
    simcore::Fault f;
    f.kind = simcore::FaultKind::ShortTransfer;
    // Ties the fault to INQUIRY, the one command this test sends.
    f.opcode = 0x12;
    f.short_by = 10;
    sim.dev->add_fault(f);
    Opened d;
    // Byte 4 is the allocation length, 96, which matches the size of buf.
    uint8_t cdb[6] = {0x12, 0, 0, 0, 96, 0};
    uint8_t buf[96] = {};
    T_CDB_ERROR e;
    EXPECT_EQ(TxCDB(cdb, 0, &e, nullptr, buf, d.get(), nullptr, 0), 0);
    // The device's inquiry data may be shorter than 96 bytes, so the expected count starts from
    // the smaller of the two. With 96 bytes or more on the device it is 96 - 10 = 86.
    size_t full = std::min<size_t>(96, sim.dev->data().inquiry.size());
    EXPECT_EQ(e.bytes_to_transfer, 96u);
    EXPECT_EQ(e.bytes_transferred, full - 10);
    // An exact comparison: no error or retry bit may come along with the underrun.
    EXPECT_EQ(e.status, T_CDB_UNDERRUN);
}

// Covers the two cases in which no SCSI status exists: the transport fails with an errno, or the
// handle is closed before the call.
TEST(TxCDB, TransportFailuresAndClosedDevices)
{
    init_library();
    Script s;
    s.answers[0x00].err = EIO;
    // Attached is given the address of s, so s has to be declared first and outlive it.
    Attached at(kPath, Script::fn, &s);
    Opened d;
    T_CDB_ERROR e;
    EXPECT_EQ(TxCDB(kTur, 0, &e, nullptr, nullptr, d.get(), nullptr, 0), -5);
    // The exact value matters: unlike a time-out, a plain transport error does not suggest a
    // retry.
    EXPECT_EQ(e.status, T_CDB_INCOMPLETE);
    EXPECT_EQ(e.cdb_errno, EIO);
    EXPECT_EQ(e.scsi_status, -1);

    // Closed: nothing reaches the device, and the answer says a retry cannot help.
    ASSERT_EQ(ZUB_close_device(d.get(), nullptr), 0);
    // The script records the commands it receives, so an unchanged count proves that the closed
    // handle was refused before anything was sent.
    size_t before = s.seen.size();
    EXPECT_EQ(TxCDB(kTur, 0, &e, nullptr, nullptr, d.get(), nullptr, 0), UNIX_TX_CDB_NO_DEVICE);
    EXPECT_EQ(e.cdb_errno, EBADF);
    EXPECT_EQ(s.seen.size(), before);
    // The handle's memory outlives the close, so its fields can still be read. Neither failed
    // command set a bit.
    EXPECT_EQ(d->cmd_success_bits, 0);
}

// Goes through the refusals that come before a command is sent. One command in the middle does get
// through, and the count at the end shows that it was the only one.
TEST(TxCDB, ArgumentsAndDevicesThatRefuseScsi)
{
    init_library();
    Script s;
    s.answers[0x00] = Answer{};
    Attached at(kPath, Script::fn, &s);
    Opened d;
    EXPECT_EQ(TxCDB(nullptr, 0, nullptr, nullptr, nullptr, d.get(), nullptr, 0), ZUB_NULL_PARMS);
    EXPECT_EQ(TxCDB(kTur, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0), ZUB_NULL_PARMS);
    // Byte 4 asks for 36 bytes, so TxCDB can tell from the CDB that a buffer is needed.
    const uint8_t inq[6] = {0x12, 0, 0, 0, 36, 0};
    EXPECT_EQ(TxCDB(inq, 0, nullptr, nullptr, nullptr, d.get(), nullptr, 0), ZUB_NULL_PARMS); // data but no buffer
    EXPECT_TRUE(s.seen.empty());
    EXPECT_EQ(TxCDB(kTur, 0, nullptr, nullptr, nullptr, d.get(), nullptr, 0), 0); // no error record needed
    // The connection type is overwritten on an open handle, so the refusal comes from the field
    // itself and not from a failed open.
    for (int type : {ZUB_CONN_SOCKET, ZUB_CONN_SP_SOCKET}) {
        d->connection_type = type;
        EXPECT_EQ(TxCDB(kTur, 0, nullptr, nullptr, nullptr, d.get(), nullptr, 0), ZUB_SCSI_NOT_ALLOWED);
    }
    d->connection_type = ZUB_CONN_USER;
    EXPECT_EQ(TxCDB(kTur, 0, nullptr, nullptr, nullptr, d.get(), nullptr, 0), ZUB_NOT_SUPPORTED);
    // Back to a host connection first; otherwise the refusal by connection type would hide the
    // daemon check.
    d->connection_type = ZUB_CONN_HOST;
    d->daemon_kind = 103; // served by the base daemon, which does not run here
    EXPECT_EQ(TxCDB(kTur, 0, nullptr, nullptr, nullptr, d.get(), nullptr, 0), ZUB_DMN_NOT_RUNNING);
    d->daemon_kind = 0;
    // Just the one good TEST UNIT READY arrived; none of the refused calls reached the script.
    EXPECT_EQ(s.seen.size(), 1u);
}

// Before p_ZUB_init: the checks run in a fresh process of this program,
// which the test starts for itself.
TEST(TxCDB, BeforeInit)
{
    // Without the variable this is the parent run: it starts the child, checks that it ended with
    // 0 and stops here. The lines below run in the child, where no earlier test can have
    // initialized the library.
    if (getenv("ZUBDEV_FRESH") == nullptr) {
        EXPECT_EQ(run_fresh("TxCDB.BeforeInit"), 0);
        return;
    }
    // Confirms the premise: with a session present the next call would not meet the uninitialized
    // state.
    ASSERT_EQ(get_zub_session(0), nullptr);
    // A zeroed record made by hand, because Opened would call init_library().
    T_ZUB_DEVICE dev{};
    T_CDB_ERROR e;
    EXPECT_EQ(TxCDB(kTur, 0, &e, nullptr, nullptr, &dev, nullptr, 0), ZUB_NOT_INITIALIZED);
    // The error record is filled in even for this early refusal, so a caller may read the result
    // from either place.
    EXPECT_EQ(e.result, ZUB_NOT_INITIALIZED);
}

// TxCDB has no parameter for the transfer length, so it has to work it out from the CDB and, for
// block commands, from the device's block size. The script records what was sent, and the rows
// compare that.
TEST(TxCDB, LengthsDirectionAndTimeoutFromTheCdbAndSettings)
{
    init_library();
    Script s;
    Attached at(kPath, Script::fn, &s);
    Opened d;
    // Larger than the longest transfer in the table, 0xFFF8 = 65528 bytes.
    std::vector<uint8_t> buf(70000, 0);
    struct Row {
        std::vector<uint8_t> cdb;
        int direction;
        int32_t block_size;
        size_t len;
    };
    // Examples of the length rules: the first INQUIRY has 0x01 0x04 in bytes 3 and 4, which is
    // 260. READ BUFFER has 0x00 0xFF 0xF8 in bytes 6 to 8, which is 65528. READ 10 has 2 blocks in
    // bytes 7 and 8, giving 2 * 4096 = 8192, or 2 * 512 = 1024 when the block size is 0.
    const Row rows[] = {
        {{0x12, 0, 0, 0x01, 0x04, 0}, 0, 0, 260},                                // INQUIRY, 2-byte allocation
        {{0x12, 1, 0x83, 0, 0xFF, 0}, 0, 0, 255},                                // INQUIRY EVPD
        {{0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 8},                            // READ CAPACITY 10
        {{0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}, 0, 0, 32},   // READ CAPACITY 16
        {{0x3B, 0x01, 0x5D, 0x04, 0x12, 0x34, 0x00, 0x00, 0x50, 0x00}, 1, 0, 0x50},   // WRITE BUFFER
        {{0x3C, 0x01, 0x1C, 0x04, 0x12, 0x34, 0x00, 0xFF, 0xF8, 0x00}, 0, 0, 0xFFF8}, // READ BUFFER
        {{0x28, 0, 0, 0, 0, 9, 0, 0, 2, 0}, 0, 4096, 8192},                      // READ 10, 2 blocks
        {{0x28, 0, 0, 0, 0, 9, 0, 0, 2, 0}, 0, 0, 1024},                         // block size unknown: 512
        {{0x8A, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0}, 1, 512, 1536},     // WRITE 16, 3 blocks
        {{0x1A, 0, 0x04, 0, 0x24, 0}, 0, 0, 36},                                 // MODE SENSE 6
        {{0x00, 0, 0, 0, 0, 0}, 0, 0, 0},                                        // TEST UNIT READY
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.cdb[0]);
        s.seen.clear();
        d->block_size = r.block_size;
        // The return value is ignored, because the rows check what was sent and not how it was
        // answered.
        TxCDB(r.cdb.data(), r.direction, nullptr, nullptr, buf.data(), d.get(), nullptr, 0);
        ASSERT_EQ(s.seen.size(), 1u);
        EXPECT_EQ(s.seen[0].cdb, r.cdb);
        EXPECT_EQ(s.seen[0].buflen, r.len);
        // Without data the direction has no meaning, so the read flag is left unchecked for TEST
        // UNIT READY.
        if (r.len > 0) {
            EXPECT_EQ(s.seen[0].flags & PLAT_USCSI_READ, r.direction == 0 ? PLAT_USCSI_READ : 0);
        }
    }

    // Time-out: a settings value inside 1..299 s, else 120 s (IOCTL_TIMEOUT_OVERRIDE may replace the default).
    struct T {
        int32_t settings; // -1: no settings record
        const char *override_env;
        int timeout;
    };
    // The values 1 and 299 are the accepted edges; 0, 300 and -5 fall back to the default. A valid
    // setting beats the environment (45 against 30), and an override of "junk" or "0" is ignored.
    // As -1 stands for no record, -5 serves as the negative setting.
    const T times[] = {{-1, nullptr, 120}, {0, nullptr, 120}, {1, nullptr, 1}, {299, nullptr, 299},
                       {300, nullptr, 120}, {-5, nullptr, 120}, {-1, "30", 30}, {45, "30", 45},
                       {-1, "junk", 120}, {-1, "0", 120}};
    for (const T &t : times) {
        SCOPED_TRACE(t.settings);
        if (t.override_env)
            setenv("IOCTL_TIMEOUT_OVERRIDE", t.override_env, 1);
        // The variable is set after the library was initialized and still has to count, so it must
        // be looked up at the time of the command.
        T_ZUB_CDB_SETTINGS st{};
        st.timeout = t.settings;
        s.seen.clear();
        T_CDB_ERROR e;
        TxCDB(kTur, 0, &e, t.settings == -1 ? nullptr : &st, nullptr, d.get(), nullptr, 0);
        // Removed before the assertions, so that a failing row leaves nothing behind for later
        // tests.
        unsetenv("IOCTL_TIMEOUT_OVERRIDE");
        ASSERT_EQ(s.seen.size(), 1u);
        EXPECT_EQ(s.seen[0].timeout, t.timeout);
        EXPECT_EQ(e.timeout, t.timeout);
    }
}

// A gatekeeper's array that takes every buffer command.
class AcceptingArray : public simcore::ArrayModel {
public:
    // The default reply stands for success, which is what lets the write in the next test set the
    // buffer bit.
    simcore::ArrayReply write_buffer(const uint8_t *, size_t, const uint8_t *, size_t) override { return {}; }
    simcore::ArrayReply read_buffer(const uint8_t *, size_t, uint8_t *data, size_t len) override
    {
        // Fills the whole length with one pattern, so the last byte of the caller's buffer shows
        // that the full transfer arrived.
        std::memset(data, 0x5A, len);
        simcore::ArrayReply r;
        r.count = len;
        return r;
    }
};

// The bits add up over the life of a handle, so the commands run in a fixed order and the exact
// set is compared after the first three.
TEST(TxCDB, CommandSuccessBits)
{
    init_library();
    simcore::ZelmArray a;
    simcore::ZelmDevice z;
    z.gatekeeper = true;
    z.blocks = 5760;
    // The device and its array model come from the maker's builders; gk keeps both alive while
    // Attached works with a raw pointer.
    auto gk = std::make_shared<simcore::SimDevice>(simcore::make_zelm_device(a, z), std::make_shared<AcceptingArray>());
    Attached at(kPath, simcore::SimDevice::plat_fn, gk.get());
    Opened d;
    EXPECT_EQ(ZUB_scsi_test_unit_ready(d.get(), nullptr), 0);
    EXPECT_EQ(d->cmd_success_bits, ZUB_CMD_OK_ANY);
    uint64_t blocks = 0;
    uint32_t bs = 0;
    EXPECT_EQ(ZUB_scsi_read_capacity(d.get(), &blocks, &bs, nullptr), 0);
    EXPECT_EQ(d->cmd_success_bits, ZUB_CMD_OK_ANY | ZUB_CMD_OK_READCAP);
    uint8_t req[0x50] = {1, 2, 3};
    EXPECT_EQ(ZUB_scsi_write_buffer(d.get(), 1, 0x5D, 0x041234, req, sizeof req, nullptr), 0);
    EXPECT_EQ(d->cmd_success_bits, ZUB_CMD_OK_ANY | ZUB_CMD_OK_READCAP | ZUB_CMD_OK_BUFFER);
    uint8_t reply[64] = {};
    T_CDB_ERROR e;
    EXPECT_EQ(ZUB_scsi_read_buffer(d.get(), 1, 0x1C, 0, reply, sizeof reply, &e), 0);
    // The count comes from the array model's reply, which reports the full length asked for.
    EXPECT_EQ(e.bytes_transferred, 64u);
    EXPECT_EQ(reply[63], 0x5A);

    // A plain disk refuses buffer commands: no buffer bit.
    SimAttached plain("/dev/rdsk/c9t1d0s2", disk());
    Opened p("/dev/rdsk/c9t1d0s2");
    EXPECT_EQ(ZUB_scsi_write_buffer(p.get(), 1, 0x5D, 0, req, sizeof req, &e), -5);
    // Sense key 5 is ILLEGAL REQUEST.
    EXPECT_EQ(e.sense_key, 0x5);
    // A refused command sets no bit at all, not even ZUB_CMD_OK_ANY.
    EXPECT_EQ(p->cmd_success_bits, 0);
    // The buffer offset has three bytes in the CDB, so 0xFFFFFF is the largest that fits;
    // 0x1000000 is turned down as a bad parameter.
    EXPECT_EQ(ZUB_scsi_write_buffer(p.get(), 1, 0x5D, 0x1000000, req, sizeof req, &e), ZUB_BAD_PARMS);
}

// The first row of a PrintBuffer dump: offset, then 16 bytes "%02x " with one more blank after the eighth.
std::string dump_row(const bytes &b, size_t off)
{
    std::string s;
    // Six characters such as "0010: " and the terminator take 7 of the 8 bytes, which holds for
    // offsets up to 0xFFFF.
    char t[8];
    std::snprintf(t, sizeof t, "%04x: ", static_cast<unsigned>(off));
    s += t;
    // Stops at the end of the data, so a short last row has no padding: 20 bytes dumped from
    // offset 16 give four values.
    for (size_t i = 0; i < 16 && off + i < b.size(); ++i) {
        std::snprintf(t, sizeof t, "%02x ", b[off + i]);
        s += t;
        if (i == 7)
            s += ' ';
    }
    return s;
}

// Each block has its own Capture, so text from one command cannot satisfy the search of another.
TEST(TxCDB, CdbTraceDumpsTheCdbAndItsData)
{
    SimAttached sim(kPath, disk());
    Opened d;
    // The expected rows come from the data the device holds and not from buf, so a wrong transfer
    // would show as well.
    const bytes &inq = sim.dev->data().inquiry;
    const uint8_t cdb[6] = {0x12, 0, 0, 0, 36, 0};
    uint8_t buf[36];
    {
        Capture c(ZUB_DBG_CDB);
        ASSERT_EQ(TxCDB(cdb, 0, nullptr, nullptr, buf, d.get(), nullptr, 0), 0);
        std::string out = c.text();
        EXPECT_NE(out.find("CDB /dev/rdsk/c9t0d0s2: 12 00 00 00 24 00, data in 36 bytes, timeout 120 s"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("done: result 0, SCSI status 0x00, 36 of 36 bytes"), std::string::npos) << out;
        EXPECT_NE(out.find("       00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F"), std::string::npos) << out;
        EXPECT_NE(out.find(dump_row(inq, 0)), std::string::npos) << out;
        EXPECT_NE(out.find(dump_row(inq, 16)), std::string::npos) << out;
        EXPECT_EQ(out.find("Enter: TxCDB"), std::string::npos) << "function trace is another category";
    }
    {
        Capture c(ZUB_DBG_CDB);
        // data out is dumped before the command, the sense of a refusal after it
        uint8_t req[20];
        // The values run from 0xA0 to 0xB3, which makes the dumped request easy to tell from sense
        // or inquiry bytes.
        for (size_t i = 0; i < sizeof req; ++i)
            req[i] = static_cast<uint8_t>(0xA0 + i);
        EXPECT_EQ(ZUB_scsi_write_buffer(d.get(), 1, 0x5D, 0, req, sizeof req, nullptr), -5);
        std::string out = c.text();
        EXPECT_NE(out.find("CDB /dev/rdsk/c9t0d0s2: 3b 01 5d 00 00 00 00 00 14 00, data out 20 bytes"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(dump_row(bytes(req, req + sizeof req), 0)), std::string::npos) << out;
        EXPECT_NE(out.find("sense: key 0x5, ASC 0x20, ASCQ 0x00"), std::string::npos) << out; // invalid opcode
        // Start of the dumped sense: fixed format 0x70, then sense key 5 in the third byte.
        EXPECT_NE(out.find("0000: 70 00 05 "), std::string::npos) << out;
    }
    // The CDB trace has a category of its own: it stays silent with no category set and also with
    // the function trace alone.
    for (uint64_t mask : {uint64_t{0}, uint64_t{ZUB_DBG_FT}}) {
        Capture c(mask);
        ASSERT_EQ(TxCDB(cdb, 0, nullptr, nullptr, buf, d.get(), nullptr, 0), 0);
        EXPECT_EQ(c.text().find("CDB "), std::string::npos);
    }
    {
        // the verbose argument turns the category on for good
        Capture c(0);
        ASSERT_EQ(TxCDB(cdb, 0, nullptr, nullptr, buf, d.get(), "/dev/named/elsewhere", 1), 0);
        // The category is still set in the session after the call has returned, so the argument
        // affects later commands too.
        EXPECT_EQ(c.session()->verbosity, uint64_t{ZUB_DBG_CDB});
        // The name passed in replaces the handle's own path in the trace line.
        EXPECT_NE(c.text().find("CDB /dev/named/elsewhere: 12 00"), std::string::npos);
    }
}

} // namespace
