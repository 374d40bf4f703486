// Opening a device: what ZUB_open_device leaves in the record for good
// devices, for devices that answer garbage and for devices it cannot open;
// close, the raw open and free.
#include <errno.h>

#include <climits>

#include "zubdev_test_util.h"

using namespace zubdev;

namespace {

// Opens records under different conditions and checks the fields left behind, from the descriptor
// and error number to the INQUIRY data, the capacity and the success bits. Good devices are
// simulated units behind an opcode log, and malformed answers come from a table fed to the
// scripted model. Other tests cover records that belong to another transport or to a daemon, where
// the point is that no SCSI command is sent. The last test covers the raw open and the release of
// a record with its sub-records.
const char kPath[] = "/dev/rdsk/c1t0d0s2";

// Wraps a model and counts opcodes.
struct Counting {
    simcore::SimDevice *dev;
    std::vector<uint8_t> ops;
    static int fn(void *ctx, plat_uscsi_cmd *c)
    {
        auto *s = static_cast<Counting *>(ctx);
        s->ops.push_back(c->cdb[0]);
        return simcore::SimDevice::plat_fn(s->dev, c);
    }
};

TEST(OpenDevice, FillsInquiryCapacityAndSuccessBits)
{
    init_library();
    simcore::DiskFields f;
    f.vendor = "SEAGATE";
    f.product = "ST373307LSUN72G";
    f.revision = "0507";
    f.serial = "3HZ0ABCD";
    f.blocks = 143374744;
    simcore::SimDevice sim(simcore::make_disk(f));
    Counting cnt{&sim, {}};
    Attached at(kPath, Counting::fn, &cnt);

    DevicePtr d = new_device(kPath);
    ASSERT_EQ(ZUB_open_device(d.get(), nullptr), 0);
    EXPECT_EQ(d->isOpen, 1);
    EXPECT_GE(d->fid, 0);
    EXPECT_EQ(d->open_errno, 0);
    EXPECT_EQ(d->inquiry_status, 1);
    ASSERT_NE(d->inquiry_data, nullptr);
    const bytes &inq = sim.data().inquiry;
    // Keeps the comparison below from reading past the record's fixed buffer.
    ASSERT_LE(inq.size(), size_t{ZUB_INQUIRY_BUFFER_SIZE});
    EXPECT_EQ(bytes(d->inquiry_data->data, d->inquiry_data->data + inq.size()), inq);
    for (size_t i = inq.size(); i < ZUB_INQUIRY_BUFFER_SIZE; ++i)
        ASSERT_EQ(d->inquiry_data->data[i], 0) << i;
    EXPECT_EQ(std::string(reinterpret_cast<char *>(d->inquiry_data->data) + 8, 8), "SEAGATE ");
    EXPECT_EQ(d->capacity_state, 1);
    EXPECT_EQ(d->num_blocks, 143374744u);
    EXPECT_EQ(d->block_size, 512);
    EXPECT_EQ(d->capacity_kb, 143374744 / 2);
    EXPECT_EQ(d->cmd_success_bits, ZUB_CMD_OK_ANY | ZUB_CMD_OK_READCAP);
    EXPECT_EQ(cnt.ops, (std::vector<uint8_t>{0x12, 0x25})); // no READ CAPACITY 16 below its limit

    // Options that skip both send nothing; a second open of an open record keeps its descriptor.
    int fid = d->fid;
    // The log is emptied so that any command sent by the second open would show.
    cnt.ops.clear();
    t_zub_open_options o{};
    o.skip_inquiry = 1;
    o.skip_readcap = 1;
    ASSERT_EQ(ZUB_open_device(d.get(), &o), 0);
    EXPECT_TRUE(cnt.ops.empty());
    EXPECT_EQ(d->fid, fid);

    ASSERT_EQ(ZUB_close_device(d.get(), nullptr), 0);
    EXPECT_EQ(d->isOpen, 0);
    // Close also resets the descriptor to -1, so the record no longer refers to a number the
    // system may hand out again.
    EXPECT_EQ(d->fid, -1);
    EXPECT_EQ(ZUB_close_device(d.get(), nullptr), 0); // closing twice is harmless
}

// READ CAPACITY 10 has 32 bits for the last block address and answers all ones when that is too
// small. 8589934592 blocks need 34 bits, so the open follows up with opcode 0x9E.
TEST(OpenDevice, ReadCapacity16WhenTenReportsItsMaximum)
{
    init_library();
    simcore::ZelmArray a;
    simcore::ZelmDevice z;
    z.devnum = 0x2ABCD;
    z.blocks = 8589934592ull; // 4 TiB of 512-byte blocks
    simcore::SimDevice sim(simcore::make_zelm_device(a, z));
    Counting cnt{&sim, {}};
    Attached at(kPath, Counting::fn, &cnt);
    DevicePtr d = new_device(kPath);
    ASSERT_EQ(ZUB_open_device(d.get(), nullptr), 0);
    EXPECT_EQ(cnt.ops, (std::vector<uint8_t>{0x12, 0x25, 0x9E}));
    EXPECT_EQ(d->capacity_state, 1);
    EXPECT_EQ(d->num_blocks, 8589934592ull);
    EXPECT_EQ(d->block_size, 512);
    EXPECT_EQ(d->capacity_kb, INT32_MAX); // 4294967296 KB does not fit the 32-bit member
    EXPECT_EQ(d->inquiry_status, 1);
    EXPECT_EQ(std::string(d->short_serial), "232ABCD0"); // bytes 36-43 of the maker's device
}

// Devices that answer garbage, scripted.
TEST(OpenDevice, GarbageLeavesADefinedRecord)
{
    init_library();
    const bytes good_inq = std_inquiry(96, "GARBAGE", "DISK", "0001");
    const bytes cap_ok = {0, 0, 0x0F, 0xFF, 0, 0, 2, 0}; // 4096 blocks of 512
    // One line of the table: the scripted answers, followed by the record expected after the open.
    // With has_rc16 false no answer is registered for 0x9E, and Script replies with CHECK
    // CONDITION, illegal request.
    struct Row {
        const char *name;
        Answer inquiry;
        Answer rc10;
        Answer rc16;
        bool has_rc16;
        int inquiry_status;
        size_t inquiry_kept; // bytes of the answer kept, the rest zero
        int capacity_state;
        uint64_t blocks;
        int32_t block_size;
        // The value is 0x05 when READ CAPACITY completed, even if its data was useless, and 0x01
        // when only the INQUIRY completed. The bits speak of completion and not of content.
        uint8_t bits;
    };
    auto ans = [](bytes data, uint8_t status = 0) {
        Answer a;
        a.data = std::move(data);
        a.status = status;
        return a;
    };
    bytes inq_long_claim = std_inquiry(36, "CLAIMS", "MORE", "0001");
    inq_long_claim[4] = 0xFF; // says 260 bytes, sends 36
    // A capacity answer holds the last block address, so the count is one more: 0 means one block,
    // and 0x100000000 means 0x100000001 blocks. For an address of 64 one bits, adding one would
    // wrap to 0, and the row expects a failed capacity. In the refused INQUIRY the model still
    // copies its data, yet none of it may remain in the record.
    const Row rows[] = {
        {"good", ans(good_inq), ans(cap_ok), {}, false, 1, 96, 1, 4096, 512, 0x05},
        {"short inquiry", ans(bytes(good_inq.begin(), good_inq.begin() + 10)), ans(cap_ok), {}, false, 0, 10, 1,
         4096, 512, 0x05},
        {"empty inquiry", ans({}), ans(cap_ok), {}, false, 0, 0, 1, 4096, 512, 0x05},
        {"inquiry claims more than it sends", ans(inq_long_claim), ans(cap_ok), {}, false, 1, 36, 1, 4096, 512, 0x05},
        {"inquiry refused", ans(good_inq, 0x08), ans(cap_ok), {}, false, 0, 0, 1, 4096, 512, 0x05},
        {"capacity of block length 0", ans(good_inq), ans({0, 0, 0x0F, 0xFF, 0, 0, 0, 0}), {}, false, 1, 96, 2, 0, 0,
         0x05},
        {"capacity answer too short", ans(good_inq), ans({0, 0, 0x0F, 0xFF}), {}, false, 1, 96, 2, 0, 0, 0x05},
        {"capacity refused", ans(good_inq), ans({}, 0x18), {}, false, 1, 96, 2, 0, 0, 0x01},
        {"one block", ans(good_inq), ans({0, 0, 0, 0, 0, 0, 2, 0}), {}, false, 1, 96, 1, 1, 512, 0x05},
        {"10 at its maximum, 16 unsupported", ans(good_inq), ans({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0}), {}, false,
         1, 96, 2, 0, 0, 0x05},
        {"16 answers all ones", ans(good_inq), ans({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0}),
         ans({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0}), true, 1, 96, 2, 0, 0, 0x05},
        {"16 answers 4 KB blocks", ans(good_inq), ans({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 2, 0}),
         ans({0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x10, 0}), true, 1, 96, 1, 0x100000001ull, 4096, 0x05},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        Script s;
        s.answers[0x12] = r.inquiry;
        s.answers[0x25] = r.rc10;
        if (r.has_rc16)
            s.answers[0x9E] = r.rc16;
        // Declared before d, so the record is freed while the model is still attached. The
        // attachment ends with each row, which lets the next one reuse the path.
        Attached at(kPath, Script::fn, &s);
        DevicePtr d = new_device(kPath);
        EXPECT_EQ(ZUB_open_device(d.get(), nullptr), 0);
        EXPECT_EQ(d->isOpen, 1);
        EXPECT_EQ(d->inquiry_status, r.inquiry_status);
        ASSERT_NE(d->inquiry_data, nullptr);
        // Bytes up to inquiry_kept must equal the answer and the rest must be zero, so nothing
        // left over can pass for device data.
        for (size_t i = 0; i < ZUB_INQUIRY_BUFFER_SIZE; ++i)
            ASSERT_EQ(d->inquiry_data->data[i], i < r.inquiry_kept ? r.inquiry.data[i] : 0) << i;
        EXPECT_EQ(d->capacity_state, r.capacity_state);
        EXPECT_EQ(d->num_blocks, r.blocks);
        EXPECT_EQ(d->block_size, r.block_size);
        // The product is computed in 64 bits and then clamped. The last row gives 17179869188 KB,
        // which becomes INT32_MAX.
        EXPECT_EQ(d->capacity_kb, static_cast<int32_t>(std::min<uint64_t>(r.blocks * r.block_size / 1024, INT32_MAX)));
        EXPECT_EQ(d->cmd_success_bits, r.bits);
        // Both the INQUIRY and READ CAPACITY must have been sent, whatever the first answer was.
        // The assertion also guards the access to seen[0].
        ASSERT_GE(s.seen.size(), 2u);
        EXPECT_EQ(s.seen[0].cdb, (bytes{0x12, 0, 0, 0x01, 0x04, 0})); // 260 bytes asked for
    }
}

TEST(OpenDevice, OpenFailures)
{
    init_library();
    DevicePtr d = new_device("/dev/rdsk/c99t9d9s2");
    EXPECT_EQ(ZUB_open_device(d.get(), nullptr), ZUB_GENERIC_FAILURE);
    // A failed open leaves a defined record: no descriptor, not marked open, the system's error
    // number kept, and the two states at 0. A capacity state of 0 differs from 2, which marks a
    // capacity that was asked for and not obtained.
    EXPECT_EQ(d->fid, -1);
    EXPECT_EQ(d->isOpen, 0);
    EXPECT_EQ(d->open_errno, ENOENT);
    EXPECT_EQ(d->inquiry_status, 0);
    EXPECT_EQ(d->capacity_state, 0);

    // The raw open reports the same failure a second way, with the return code and errno copied
    // into the caller's structure.
    T_ZUB_OPEN_INFO info{};
    EXPECT_EQ(ZUB_eXopenRawDevice(0, d.get(), &info), ZUB_GENERIC_FAILURE);
    EXPECT_EQ(info.ZUB_return_code, ZUB_GENERIC_FAILURE);
    EXPECT_EQ(info.ZUB_errno, ENOENT);

    EXPECT_EQ(ZUB_open_device(nullptr, nullptr), ZUB_NULL_PARMS);
    EXPECT_EQ(ZUB_close_device(nullptr, nullptr), ZUB_NULL_PARMS);
    // The whole field is filled, so a search for the end of the name has to stop at the field
    // size. This comes last because it destroys the name.
    std::memset(d->dev_name, 'x', sizeof d->dev_name); // no terminator inside the field
    EXPECT_EQ(ZUB_open_device(d.get(), nullptr), ZUB_BAD_PARMS);
}

TEST(OpenDevice, DevicesOfOtherTransports)
{
    init_library();
    // The part before == names a host and port, and the connection type is derived from it. The
    // open returns 0 without INQUIRY data, and a SCSI command on such a record is refused.
    DevicePtr s = new_device("arrayhost:2707==/dev/rdsk/c1t0d0s2");
    EXPECT_EQ(ZUB_open_device(s.get(), nullptr), 0);
    EXPECT_EQ(s->connection_type, ZUB_CONN_SOCKET);
    EXPECT_EQ(s->isOpen, 1);
    EXPECT_EQ(s->inquiry_status, 0);
    EXPECT_EQ(ZUB_scsi_test_unit_ready(s.get(), nullptr), ZUB_SCSI_NOT_ALLOWED);
    EXPECT_EQ(ZUB_close_device(s.get(), nullptr), 0);
    EXPECT_EQ(s->isOpen, 1); // left open for its transport

    DevicePtr sp = new_device("localhost:4220==TARVIK");
    EXPECT_LT(ZUB_open_device(sp.get(), nullptr), 0); // no service processor answers on this host
    // The connection type is set even though the open failed, so it says nothing about whether the
    // device can be reached.
    EXPECT_EQ(sp->connection_type, ZUB_CONN_SP_SOCKET);
    EXPECT_EQ(sp->isOpen, 0);

    // A record the base daemon opened: the device layer neither reopens nor re-inquires it itself.
    Script script;
    // The script has no answers and serves as a tripwire: a SCSI command sent to this path would
    // appear in seen.
    Attached at(kPath, Script::fn, &script);
    DevicePtr dm = new_device(kPath);
    dm->daemon_kind = 103;
    dm->isOpen = 1;
    dm->fid = 7;
    dm->inquiry_status = 1;
    // Allocated with the library's allocator because the record owns it, and ZUB_free_device
    // releases it when dm goes out of scope.
    dm->inquiry_data = static_cast<ZEL_INQ_PAGE0 *>(
        qemMallocF(sizeof(ZEL_INQ_PAGE0), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    // This marker and the block count of 99 below would be lost if the open asked the device
    // again.
    dm->inquiry_data->data[8] = 'Q';
    dm->capacity_state = 1;
    dm->num_blocks = 99;
    EXPECT_EQ(ZUB_open_device(dm.get(), nullptr), 0);
    EXPECT_TRUE(script.seen.empty());
    EXPECT_EQ(dm->inquiry_status, 1);
    EXPECT_EQ(dm->inquiry_data->data[8], 'Q');
    EXPECT_EQ(dm->num_blocks, 99u);
    EXPECT_EQ(ZUB_scsi_test_unit_ready(dm.get(), nullptr), ZUB_DMN_NOT_RUNNING); // no daemon here
    EXPECT_EQ(ZUB_close_device(dm.get(), nullptr), 0); // no connection record: nothing to send
    // In contrast to the socket record above, closing does clear isOpen here.
    EXPECT_EQ(dm->isOpen, 0);
    EXPECT_TRUE(script.seen.empty());
}

TEST(OpenDevice, RawOpenAndFree)
{
    init_library();
    simcore::DiskFields f;
    f.blocks = 100;
    SimAttached sim(kPath, simcore::make_disk(f));
    // The raw open allocates the record itself and returns a plain pointer. It is not wrapped in a
    // DevicePtr, because closeRawDevice takes it back below and nothing else may release it
    // afterwards.
    T_ZUB_DEVICE *d = eXopenRawDevice(kPath, 0, nullptr, 0x1234);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->dev_name, kPath);
    EXPECT_EQ(d->isOpen, 1);
    EXPECT_EQ(d->broker_context, 0x1234u);
    EXPECT_EQ(d->inquiry_data, nullptr); // the raw open sends nothing
    EXPECT_EQ(ZUB_scsi_test_unit_ready(d, nullptr), 0);
    EXPECT_EQ(closeRawDevice(d, nullptr, 0), 0);

    // An unknown node, an overlong name and a null name all give a null pointer, so the caller has
    // one failure to test for.
    EXPECT_EQ(eXopenRawDevice("/dev/rdsk/none", 0, nullptr, 0), nullptr);
    std::string long_path = "/dev/rdsk/" + std::string(80, 'c');
    EXPECT_EQ(eXopenRawDevice(long_path.c_str(), 0, nullptr, 0), nullptr); // would be cut to another name
    EXPECT_EQ(eXopenRawDevice(nullptr, 0, nullptr, 0), nullptr);

    // Every kind of sub-record is released (the leak checker of the sanitised build watches).
    auto *r = static_cast<T_ZUB_DEVICE *>(qemMallocF(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO,
                                                     __FILE__, __LINE__));
    // Blocks come zero-filled from the library's allocator, so sub-record pointers that are not
    // set below are null.
    auto alloc = [](size_t n) { return qemMallocF(n, QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__); };
    r->inquiry_data = static_cast<ZEL_INQ_PAGE0 *>(alloc(sizeof(ZEL_INQ_PAGE0)));
    r->identifier = static_cast<char *>(alloc(16));
    // Both fields have the same type. peers is an array of pointers, so each has four allocations
    // to release: the sub-record, the array and the two entries that peer_count announces.
    for (T_Jovantis_DEVICE **j : {&r->jova, &r->loomvex}) {
        *j = static_cast<T_Jovantis_DEVICE *>(alloc(sizeof(T_Jovantis_DEVICE)));
        (*j)->peer_count = 2;
        (*j)->peers = static_cast<T_JOVA_PEER **>(alloc(2 * sizeof(T_JOVA_PEER *)));
        (*j)->peers[0] = static_cast<T_JOVA_PEER *>(alloc(sizeof(T_JOVA_PEER)));
        (*j)->peers[1] = static_cast<T_JOVA_PEER *>(alloc(sizeof(T_JOVA_PEER)));
    }
    r->storwrks = static_cast<T_STORWRKS_DEVICE *>(alloc(sizeof(T_STORWRKS_DEVICE)));
    r->hds = static_cast<T_HDS_DEVICE *>(alloc(sizeof(T_HDS_DEVICE)));
    r->s80 = static_cast<T_S80_DEVICE *>(alloc(sizeof(T_S80_DEVICE)));
    r->shark = static_cast<T_IBM_SHARK_DEVICE *>(alloc(sizeof(T_IBM_SHARK_DEVICE)));
    r->dovanti = static_cast<T_IDOVANTI_DEVICE *>(alloc(sizeof(T_IDOVANTI_DEVICE)));
    // The count matches the block below, which holds one address row of 16 bytes. Unlike peers,
    // the rows lie in one block and are not allocated one by one.
    r->dovanti->ip_count = 1;
    r->dovanti->ip_addrs = static_cast<unsigned char(*)[16]>(alloc(16));
    r->dovanti->lun_name = static_cast<char *>(alloc(8));
    r->netapp = static_cast<T_NETAPP_DEVICE *>(alloc(sizeof(T_NETAPP_DEVICE)));
    r->compaq = static_cast<T_COMPAQ_HSV_DEVICE *>(alloc(sizeof(T_COMPAQ_HSV_DEVICE)));
    r->tp_storage = static_cast<T_ZUB_TP_STORAGE_DEVICE *>(alloc(sizeof(T_ZUB_TP_STORAGE_DEVICE)));
    r->aix_vdisk = static_cast<T_ZUB_AIX_VDISK_DEVICE *>(alloc(sizeof(T_ZUB_AIX_VDISK_DEVICE)));
    // vmap and path_info are flat arrays too, each a single block whose count must match the
    // number of elements allocated.
    r->vmap_count = 2;
    r->vmap = static_cast<T_ZUB_VIRTUAL_DEVICE_MAP *>(alloc(2 * sizeof(T_ZUB_VIRTUAL_DEVICE_MAP)));
    r->path_info_count = 3;
    r->path_info = static_cast<T_ZUB_DEVICE_PATH_INFO *>(alloc(3 * sizeof(T_ZUB_DEVICE_PATH_INFO)));
    // One call has to release the whole tree. r is a plain pointer, as a DevicePtr would free the
    // record a second time.
    EXPECT_EQ(ZUB_free_device(r), 0);
    // A null record is reported as a generic failure here, not with the ZUB_NULL_PARMS that open
    // and close return.
    EXPECT_EQ(ZUB_free_device(nullptr), ZUB_GENERIC_FAILURE);
}

} // namespace
