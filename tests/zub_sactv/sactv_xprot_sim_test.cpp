// Extent-protection sessions, the internal copy, the mmf list and the
// gathering queries through the real engine against the simulated array's
// session table, in process on the virtual clock.
#include <memory>
#include <vector>

#include "cmd_test_util.h"
#include "sim_gatekeeper.h"
#include "plat/plat_clock.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_xprot.h"
#include "simcore/sim_bytes.h"
#include "zub/zub_sactv.h"
#include "zub/zub_spass.h"

namespace {

using namespace cmdtest;

// Members are built in declaration order: the array first, then the session model loaded onto it,
// then the gatekeeper that opens a device over that same array. dev is a reference into gk, so it
// lives only as long as this struct.
struct Array {
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::shared_ptr<simcore::ArrayXprot> model = simcore::load_xprot_model(*array);
    SimGatekeeper gk{"/dev/rdsk/c7t0d0s2", array, zelm_array("000187900812", 0x5874, 0x20110318),
                     zelm_device(0, 5760, 3)};
    DevicePtr &dev = gk.dev;
    std::unique_ptr<zub_syscall_results> r = new_results();
};

// A host-order store through memcpy, so the target may sit at any offset without an alignment
// rule. The caller must have two bytes there.
void put16(unsigned char *b, uint16_t v) { std::memcpy(b, &v, 2); }
void put32(unsigned char *b, uint32_t v) { std::memcpy(b, &v, 4); }

// An extent block in host order: device, extent start and end, session id
// and its slot.
std::vector<unsigned char> extent_block(uint32_t device, uint16_t start, uint16_t end, uint16_t id, uint8_t slot)
{
    // All 16 bytes start at zero, so byte 10 and the tail from byte 12 go out as zero.
    std::vector<unsigned char> b(16, 0);
    put32(&b[0], device);
    put16(&b[4], start);
    put16(&b[6], end);
    put16(&b[8], id);
    b[11] = slot;
    return b;
}

// Asks the array itself instead of the model. The answer lands in the shared a.r, so anything a
// test still wants from the previous reply must be read before this is called.
bool protected_now(Array &a, uint16_t device)
{
    unsigned char blk[8] = {};
    put16(blk, device);
    zub_syscall_parms p{};
    EXPECT_EQ(PSCfsmcprtct(a.dev.get(), blk, &p, a.r.get()), 0);
    return a.r->data[0] != 0;
}

TEST(XprotOnTheArray, SessionCreatedEstablishedReadWithdrawnAndRemoved)
{
    IN_CHILD([] {
        // The clock goes in before the array is built, so that opening the device already runs on
        // virtual time.
        plat_vclock_install(0);
        Array a;
        const uint16_t device = 0x0040;
        unsigned char create[16] = {};
        put16(create, device);
        // Byte 2 carries the flags. The same 0x02 must come back in made.flags.
        create[2] = 0x02;
        zub_syscall_parms p{};
        t_zub_fsm_create_result made{};
        ASSERT_EQ(ASCfsmcreat(a.dev.get(), &p, create, a.r.get(), &made), 0);
        // The array picks the id, so every later block and table lookup in this test depends on
        // this value. That is why the create is an ASSERT.
        const uint16_t id = made.session_id;
        EXPECT_NE(id, 0);
        EXPECT_EQ(made.flags, 0x02);

        unsigned char sel[8] = {};
        // The parameter block is cleared before each command so that no field set for, or left by,
        // the previous one reaches the next.
        p = zub_syscall_parms{};
        p.start_entry = device;
        ASSERT_EQ(PSCfsmgccvec(a.dev.get(), sel, &p, a.r.get()), 0);
        EXPECT_EQ(h16(a.r->data), id);
        // The new session must stand in the first entry, slot 0. The extent block below therefore
        // names slot 0.
        EXPECT_EQ(h16(a.r->data + 2), 0);

        const auto ext = extent_block(device, 10, 20, id, 0);
        p = zub_syscall_parms{};
        ASSERT_EQ(ASCfsmesext(a.dev.get(), &p, ext.data(), a.r.get()), 0);
        EXPECT_TRUE(protected_now(a, device));

        unsigned char ptr[8] = {};
        // This value is looked for twice below: once from the device and once from the session.
        put32(ptr, 0x00ABCDEF);
        p = zub_syscall_parms{};
        p.start_entry = device;
        ASSERT_EQ(ASCfsmplexp(a.dev.get(), &p, ptr, a.r.get()), 0);

        p = zub_syscall_parms{};
        p.start_entry = device;
        p.entry_count = 1;
        ASSERT_EQ(PSCfsmgetext(a.dev.get(), &p, a.r.get()), 0);
        EXPECT_EQ(a.r->number_of_records, 1u);
        EXPECT_EQ(h32(a.r->data), 0x00ABCDEFu);
        // The pointer before it is read in host order, but the bounds are read big-endian: the
        // query hands bytes 4 to 7 on as the array sent them, so 10 stands there as 00 0A.
        EXPECT_EQ(simcore::get_be16(a.r->data + 4), 10);
        EXPECT_EQ(simcore::get_be16(a.r->data + 6), 20);

        p = zub_syscall_parms{};
        // Here the start is the session id, not the device. The device comes back at byte 8, so
        // both directions of the link are checked.
        p.start_entry = id;
        ASSERT_EQ(PSCrdssndvs(a.dev.get(), &p, a.r.get(), 0), 0);
        EXPECT_EQ(h16(a.r->data), 1);
        EXPECT_EQ(h32(a.r->data + 4), 0x00ABCDEFu);
        EXPECT_EQ(h16(a.r->data + 8), device);

        // A wrong slot is refused by the array; the session keeps its extent.
        const auto wrong = extent_block(device, 10, 20, id, 3);
        p = zub_syscall_parms{};
        EXPECT_LT(ASCfsmwtext(a.dev.get(), &p, wrong.data(), a.r.get()), 0);
        // Read before protected_now, which reuses a.r and would replace this code.
        EXPECT_EQ(a.r->order17_return_code, 0x05);
        EXPECT_TRUE(protected_now(a, device));

        p = zub_syscall_parms{};
        // The block that established the extent also withdraws it: device, bounds, id and slot
        // must all agree.
        ASSERT_EQ(ASCfsmwtext(a.dev.get(), &p, ext.data(), a.r.get()), 0);
        EXPECT_FALSE(protected_now(a, device));
        // at() throws for an unknown id, so this also shows that the session outlives its last
        // extent.
        EXPECT_EQ(a.model->sessions().at(id).extents.size(), 0u);

        unsigned char rm[8] = {};
        put16(rm, id);
        p = zub_syscall_parms{};
        ASSERT_EQ(ASCfsmrmsid(a.dev.get(), &p, rm, a.r.get()), 0);
        EXPECT_TRUE(a.model->sessions().empty());
        // Removal has to clear both sides, the session table and the slot on the device.
        EXPECT_EQ(a.model->device(device).slots[0], 0);
    });
}

TEST(XprotOnTheArray, CreateWithoutAFreeSlotAnswersTheArraysError)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        unsigned char create[16] = {};
        put16(create, 7);
        t_zub_fsm_create_result made{};
        // Sixteen creates for one device fill its slots. The seventeenth, with the same block,
        // must be refused.
        for (int i = 0; i < 16; ++i) {
            zub_syscall_parms p{};
            ASSERT_EQ(ASCfsmcreat(a.dev.get(), &p, create, a.r.get(), &made), 0) << i;
        }
        zub_syscall_parms p{};
        EXPECT_LT(ASCfsmcreat(a.dev.get(), &p, create, a.r.get(), &made), 0);
        EXPECT_EQ(a.r->order17_return_code, 0x12);
    });
}

TEST(XprotOnTheArray, IndirectRecordsGatheredInThreeChunks)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        // With 1024 records to a transfer this makes 1024 + 1024 + 452.
        const size_t n = 2500;
        for (size_t i = 0; i < n; ++i) {
            std::array<uint8_t, 8> rec{};
            // Both fields follow the index, so a lost, doubled or misplaced record shows. The
            // largest, 0x100 + 2499, still fits 16 bits.
            simcore::put_be16(rec.data(), static_cast<uint16_t>(0x100 + i));
            simcore::put_be32(rec.data() + 4, static_cast<uint32_t>(0xA0000000u + i));
            a.model->indirect.push_back(rec);
        }
        // The 64 spare bytes hold a marker that shows a write past the last record.
        std::vector<unsigned char> ext(n * 8 + 64, 0xCC);
        zub_syscall_parms p{};
        p.sys_f6_sub_command = 2;
        p.entry_count = n;
        p.use_ext_data_buff_f = 1;
        a.r->ext_data_buffer = ext.data();
        a.r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        // Drops the requests made so far, so the log holds just those of the query.
        a.array->clear_log();
        ASSERT_EQ(PSCfsmcpndt_all(a.dev.get(), nullptr, &p, a.r.get()), 0);
        EXPECT_EQ(a.r->number_of_records, n);
        EXPECT_EQ(a.r->ext_data_length, n * 8);
        // These indexes lie on both sides of each chunk boundary, plus the first and last record,
        // where a wrong offset would show.
        for (size_t i : {size_t{0}, size_t{1023}, size_t{1024}, size_t{2047}, size_t{2048}, n - 1}) {
            EXPECT_EQ(h16(&ext[i * 8]), 0x100 + i) << i;
            EXPECT_EQ(h32(&ext[i * 8 + 4]), 0xA0000000u + i) << i;
        }
        // The records end at byte 20000, and the next byte must still be the marker.
        EXPECT_EQ(ext[n * 8], 0xCC);
        std::vector<uint32_t> starts;
        for (const auto &rq : a.array->requests())
            if (rq.syscall_id == 0x014C)
                starts.push_back(rq.start_entry);
        EXPECT_EQ(starts, (std::vector<uint32_t>{0, 1024, 2048}));
    });
}

TEST(XprotOnTheArray, TrackCopyAnswersTheArraysStatusByte)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        unsigned char blk[16] = {};
        put16(blk, 0x0123);
        put16(blk + 2, 0x0A0B);
        blk[4] = 0x11;
        put16(blk + 14, 0);
        const std::vector<uint8_t> wire = {0x01, 0x23, 0x0A, 0x0B, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (uint8_t status : {uint8_t{0}, uint8_t{0x3C}}) {
            SCOPED_TRACE(int(status));
            a.model->copy_status = status;
            zub_syscall_parms p{};
            // Neither round expects 0xFF, so a call that never stored the status fails in both.
            unsigned char got = 0xFF;
            const int rc = ASCqrvcopyc(a.dev.get(), nullptr, &p, blk, &got, 0);
            if (status == 0) {
                EXPECT_EQ(rc, 0);
            } else {
                EXPECT_LT(rc, 0);
            }
            // The status byte must reach the caller on failure too, not just when the call returns
            // 0.
            EXPECT_EQ(got, status);
            ASSERT_FALSE(a.model->copy_blocks().empty());
            // Both rounds share one array, so the block of this round is the last one.
            const auto sent = a.model->copy_blocks().back();
            ASSERT_GE(sent.size(), 16u);
            EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 16), wire);
        }
    });
}

TEST(XprotOnTheArray, BitmapCancelCarriesItsWordHighFirst)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        zub_syscall_parms p{};
        p.sys_parm2 = 0x1234;
        ASSERT_EQ(ASCsddfcancel_9243_85(a.dev.get(), &p, a.r.get(), 0), 0);
        // The word is turned for the request only; the caller's own field keeps its value.
        EXPECT_EQ(p.sys_parm2, 0x1234u);
        const auto log = a.array->requests();
        ASSERT_FALSE(log.empty());
        const auto &rq = log.back();
        EXPECT_EQ(rq.syscall_id, 0x9243);
        EXPECT_EQ(rq.sub_command, 0x85);
        uint8_t word[4];
        // Laying the parameter out big-endian gives the bytes as sent: 0x1234 has to appear as 12
        // 34 00 00, in the upper half of the word.
        simcore::put_be32(word, rq.parm[1]);
        EXPECT_EQ(std::vector<uint8_t>(word, word + 4), (std::vector<uint8_t>{0x12, 0x34, 0x00, 0x00}));
    });
}

TEST(XprotOnTheArray, MmfListStatus10OnChunkTwoGoesOn)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        struct Case {
            uint8_t status;
            std::vector<uint32_t> counts;
            bool ok;
        } cases[] = {{0x10, {4084, 4084, 1832}, true}, {0x11, {4084, 4084}, false}};
        for (const Case &k : cases) {
            SCOPED_TRACE(int(k.status));
            // A new array for each case, so that the recorded counts start empty.
            Array a;
            a.model->mmf_status = k.status;
            // The status is set for the second chunk. 10000 entries go as 4084 + 4084 + 1832: with
            // 0x10 the third chunk still follows, with 0x11 the list ends after the second, which
            // is counted because it was sent.
            a.model->mmf_status_on = 2;
            std::vector<unsigned char> entries(10000 * 8, 0);
            const t_zub_mmf_list list{10000, entries.data()};
            zub_syscall_parms p{};
            const int rc = ASCmmfmulsp(a.dev.get(), &p, &list, a.r.get(), 0);
            EXPECT_EQ(a.model->mmf_counts(), k.counts);
            if (k.ok) {
                EXPECT_EQ(rc, 0);
            } else {
                EXPECT_LT(rc, 0);
                EXPECT_EQ(a.r->order17_return_code, k.status);
            }
        }
    });
}

TEST(XprotOnTheArray, FsmmfKeyedRecordsGatheredOverSeveralTransfers)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Array a;
        // Keys with runs, four records a transfer, so that runs straddle
        // the transfers.
        const uint32_t keys[] = {1, 2, 3, 3, 3, 4, 5, 5, 6, 7, 7, 7, 8, 9, 9, 10, 11, 12};
        simcore::RecordTable t;
        t.bytes_per_record = 16;
        t.keyed_start = true;
        // The first transfer can hold the keys 1, 2, 3, 3, which leaves the third 3 for later.
        // Starting again at key 3 without dropping what was already taken would repeat two
        // records, and starting at 4 would lose one.
        t.max_per_transfer = 4;
        uint16_t i = 0;
        for (uint32_t k : keys) {
            simcore::RecordTable::Record rec;
            rec.key = k;
            rec.data.assign(16, 0);
            simcore::put_be32(rec.data.data(), k);
            // A running number tells records with equal keys apart.
            simcore::put_be16(rec.data.data() + 4, i++);
            t.records.push_back(rec);
        }
        a.array->add_table(0x017F, 10, t);
        std::vector<unsigned char> ext(1024, 0xCC);
        zub_syscall_parms p{};
        p.sys_f6_sub_command = 10;
        // Far more than the 18 records in the table, so the gathering has to end because the
        // records run out, not because the count is reached.
        p.entry_count = 1000;
        p.use_ext_data_buff_f = 1;
        a.r->ext_data_buffer = ext.data();
        a.r->ext_data_buffer_size = static_cast<uint32_t>(ext.size());
        ASSERT_EQ(PSCfsmmfquery(a.dev.get(), &p, a.r.get(), nullptr), 0);
        const size_t n = sizeof keys / sizeof keys[0];
        EXPECT_EQ(a.r->number_of_records, n);
        EXPECT_EQ(a.r->ext_data_length, n * 16);
        for (size_t j = 0; j < n; ++j) {
            EXPECT_EQ(h32(&ext[j * 16]), keys[j]) << j;
            // The running number must equal the position, which rules out a repeated, lost or
            // reordered record within a run.
            EXPECT_EQ(h16(&ext[j * 16 + 4]), j) << j;
        }
    });
}

} // namespace
