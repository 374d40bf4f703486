// Cache-hinted reads and writes and the cache controls through the real
// pass-through and engine to a simulated unit of the array: the CDBs as
// the unit receives them, the 10-byte form's limits, failures, and the
// cache commands' blocks, refusals and pinning information.
#include <array>
#include <string>
#include <vector>

#include "data_rig.h"
#include "zub/zub_cache.h"
#include "zub/zub_syscall.h"

namespace {

using namespace datatest;
using Bytes = std::vector<uint8_t>;

// Reads two hex digits, then steps over one separator, so "2a 10" gives 2 bytes. The bound i + 1 <
// size takes text with or without a trailing blank, so the blank some callers append changes
// nothing.
Bytes hex(const std::string &text)
{
    Bytes b;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        b.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return b;
}

// Two records sit beside the opened unit: its block device keeps the CDBs of reads and writes, the
// recorder keeps the cache commands. The array member must stay above unit, because members are
// built in declaration order and unit's constructor is given the array.
struct CacheRig {
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    Unit unit;
    std::shared_ptr<simcore::CacheRecorder> cache;

    explicit CacheRig(uint16_t model = 0x500) : unit("/dev/rdsk/c7t0d0s2", array, model, cache_unit())
    {
        // These three words are the pinning information the recorder answers with; the refused-pin
        // test expects them back in this order.
        cache = simcore::load_cache_recorder(*array, {0x11223344u, 0x55667788u, 0x99AABBCCu});
    }
    static UnitShape cache_unit()
    {
        // Device number 0x1A5 comes back as the bytes 01 a5 in the prefetch block. With 4000
        // blocks the highest range end used below, 130 + 1920 = 2050, fits, while block
        // 0x100000000 lies far outside.
        UnitShape s;
        s.devnum = 0x1A5;
        s.blocks = 4000;
        return s;
    }
    T_ZUB_DEVICE *dev() { return unit.dev.get(); }
    // Blocks moved directly by Unit::fill() and Unit::read() do not appear here, so a test can
    // fill the unit first and still expect exactly one CDB.
    std::vector<Bytes> cdbs() const
    {
        std::vector<Bytes> out;
        for (const auto &h : unit.blocks->hints())
            out.push_back(h.cdb);
        return out;
    }
};

using IoFn = int (*)(T_ZUB_DEVICE *, void *, uint64_t, uint32_t, void *, T_ZUB_CACHE_IO_ERROR *);
using Io32Fn = int (*)(T_ZUB_DEVICE *, void *, uint32_t, uint32_t, void *, T_ZUB_CACHE_IO_ERROR *);

TEST(CacheHintedIo, HintsInTheCommandBytes)
{
    // 8 blocks at block 16; the 10-byte forms on level 0x68, the 16-byte
    // forms above it.
    struct Case {
        const char *name;
        // A case sets one of the two pointers and leaves the other null. The minimal-cache calls
        // take a 32-bit block address, so they need a signature of their own.
        IoFn fn;
        Io32Fn fn32;
        int32_t level;
        // The 10-byte form has the address in bytes 2 to 5 and the count in bytes 7 and 8; the
        // 16-byte form has them in bytes 2 to 9 and 10 to 13. The hints show up as 0x10 in byte 1
        // and as 0x80 or 0x40 in the last byte.
        const char *cdb;
    } cases[] = {
        {"ReadSeqWithCut 10", zubcReadSeqWithCut, nullptr, 0x5868, "28 10 00 00 00 10 00 00 08 80"},
        {"Read 10", zubcRead, nullptr, 0x5868, "28 00 00 00 00 10 00 00 08 00"},
        {"ReadSeqNoCut 10", zubcReadSeqNoCut, nullptr, 0x5868, "28 00 00 00 00 10 00 00 08 80"},
        {"Write 10", zubcWrite, nullptr, 0x5868, "2a 00 00 00 00 10 00 00 08 00"},
        {"WriteFast 10", zubcWriteFast, nullptr, 0x5868, "2a 00 00 00 00 10 00 00 08 40"},
        {"ReadMinCache", nullptr, zubcReadMinCache, 0x5874, "28 10 00 00 00 10 00 00 08 00"},
        {"WriteMinCache", nullptr, zubcWriteMinCache, 0x5874, "2a 10 00 00 00 10 00 00 08 00"},
        {"Read 16", zubcRead, nullptr, 0x5869, "88 00 00 00 00 00 00 00 00 10 00 00 00 08 00 00"},
        {"ReadSeqWithCut 16", zubcReadSeqWithCut, nullptr, 0x5874, "88 10 00 00 00 00 00 00 00 10 00 00 00 08 00 80"},
        {"ReadSeqNoCut 16", zubcReadSeqNoCut, nullptr, 0x5874, "88 00 00 00 00 00 00 00 00 10 00 00 00 08 00 80"},
        {"Write 16", zubcWrite, nullptr, 0x5874, "8a 00 00 00 00 00 00 00 00 10 00 00 00 08 00 00"},
        {"WriteFast 16", zubcWriteFast, nullptr, 0x5874, "8a 00 00 00 00 00 00 00 00 10 00 00 00 08 00 40"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        IN_CHILD([&k] {
            cmdtest::init_library();
            CacheRig r;
            r.unit.fill();
            // The level alone selects the form here, since the cases share one model. It is set
            // after the rig has opened the device, which it does with level 0. The minimal-cache
            // calls stay with 10 bytes even at 0x5874.
            r.dev()->ucode_level = k.level;
            // The filler differs from the unit's pattern, which starts block 16 with 16 * 7 =
            // 0x70, so a command that moved no data fails the comparison in either direction.
            Bytes buf(8 * 512, 0x5A);
            const int rc = k.fn != nullptr ? k.fn(r.dev(), nullptr, 16, 8, buf.data(), nullptr)
                                           : k.fn32(r.dev(), nullptr, 16, 8, buf.data(), nullptr);
            EXPECT_GE(rc, 0);
            ASSERT_EQ(r.cdbs().size(), 1u);
            EXPECT_EQ(r.cdbs()[0], hex(std::string(k.cdb) + " "));
            // Data went the command's way.
            const bool write = k.cdb[1] == 'a';
            // The second character of the expected text gives the direction: 2a and 8a are writes,
            // 28 and 88 are reads.
            if (write) {
                EXPECT_EQ(r.unit.read(16, 8), Bytes(8 * 512, 0x5A));
            } else {
                EXPECT_EQ(buf, r.unit.read(16, 8));
            }
        });
    }
}

TEST(CacheHintedIo, LimitsOfTheTenByteForm)
{
    IN_CHILD([] {
        cmdtest::init_library();
        CacheRig r;
        Bytes buf(512);
        r.dev()->ucode_level = 0x5868;
        // 0x100000000 is the first address that needs 33 bits, and 0x10000 the first count that
        // needs 17. Both must be refused with -112, since cutting them to the field would address
        // block 0 or ask for 0 blocks.
        EXPECT_EQ(zubcRead(r.dev(), nullptr, 0x100000000ull, 1, buf.data(), nullptr), -112);
        EXPECT_EQ(zubcWrite(r.dev(), nullptr, 0x100000000ull, 1, buf.data(), nullptr), -112);
        EXPECT_EQ(zubcRead(r.dev(), nullptr, 0, 0x10000, buf.data(), nullptr), -112);
        // The minimal-cache calls refuse a count their 16-bit field cannot
        // carry, whatever the level.
        r.dev()->ucode_level = 0x5874;
        EXPECT_EQ(zubcReadMinCache(r.dev(), nullptr, 0, 0x10000, buf.data(), nullptr), -112);
        // Cut to 16 bits, 0x10001 would become 1, and a single block would be written with no
        // error.
        EXPECT_EQ(zubcWriteMinCache(r.dev(), nullptr, 0, 0x10001, buf.data(), nullptr), -112);
        // Must be checked before the next call, which does put a CDB on the record.
        EXPECT_TRUE(r.cdbs().empty());
        // Level 0x69: the 16-byte form carries the address (the unit is
        // smaller, so the command fails: -52 with the pass-through record).
        r.dev()->ucode_level = 0x5869;
        T_ZUB_CACHE_IO_ERROR err;
        // The fill makes the zeros expected below meaningful: status and pinning_info_present have
        // to be written by the call.
        std::memset(&err, 0xEE, sizeof err);
        EXPECT_EQ(zubcRead(r.dev(), nullptr, 0x100000000ull, 1, buf.data(), &err), -52);
        ASSERT_EQ(r.cdbs().size(), 1u);
        EXPECT_EQ(r.cdbs()[0], hex("88 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 "));
        EXPECT_EQ(err.result, -52);
        EXPECT_EQ(err.status, 0);
        // Sense key 5 with code 0x21 is the SCSI answer for a block address out of range, so the
        // refusal came from the unit and not from a check in the library.
        EXPECT_EQ(err.cdb_error.sense_key, 0x05);
        EXPECT_EQ(err.cdb_error.asc, 0x21);
        EXPECT_EQ(err.pinning_info_present, 0);
    });
}

TEST(CacheHintedIo, CommandGoesOutWhenTheLockCannotBeTaken)
{
    // The lock object is made on first use; its allocation fails here.
    IN_CHILD([] {
        cmdtest::init_library();
        CacheRig r;
        r.unit.fill();
        // If opening the device had already made the lock, the failing allocation below would not
        // be the lock's.
        ASSERT_EQ(r.dev()->cmd_pair_lock, nullptr);
        Bytes buf(512 * 2);
        int rc;
        {
            // The inner scope ends the forced failure before the checks, which allocate vectors
            // themselves, and before the write that has to create the lock.
            cmdtest::AllocFailsAt fail(1);
            rc = zubcRead(r.dev(), nullptr, 7, 2, buf.data(), nullptr);
        }
        EXPECT_GE(rc, 0);
        EXPECT_EQ(r.dev()->cmd_pair_lock, nullptr);
        EXPECT_EQ(r.cdbs().size(), 1u);
        EXPECT_EQ(buf, r.unit.read(7, 2));
        // The next call makes the lock and holds it only while it runs.
        EXPECT_GE(zubcWrite(r.dev(), nullptr, 7, 2, buf.data(), nullptr), 0);
        EXPECT_NE(r.dev()->cmd_pair_lock, nullptr);
    });
}

// A range goes out as the cylinder and head of its first block and of block + count, both rounded
// down to a track. At 0x500 a track has 64 blocks and a cylinder 15 tracks, or 960 blocks: 1000 +
// 100 starts at cylinder 1, head 0, and ends at 1100, cylinder 1, head 2. At 0x700 both sizes
// double, so 130 + 1920 runs from cylinder 0, head 1 to cylinder 1, head 1.
TEST(CacheControls, RangesGoAsCylinderAndHead)
{
    struct Case {
        const char *name;
        uint16_t model;
        uint16_t code;
        std::function<int(CacheRig &, zub_syscall_parms *)> call;
        // Pin blocks hold the start cylinder in bytes 2 and 3; the prefetch, commit and discard
        // blocks start their range at byte 4. The first byte tells pin (00) from unlock (01) and
        // commit (10) from discard (11), as each pair shares a code.
        const char *block;
    } cases[] = {
        {"pin 0..959", 0x500, 0x8122,
         [](CacheRig &r, zub_syscall_parms *p) { return zubcPermaCacheLock(r.dev(), nullptr, 0, 960, nullptr, p); },
         "00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00"},
        {"unlock 1000+100", 0x500, 0x8122,
         [](CacheRig &r, zub_syscall_parms *p) { return zubcPermaCacheUnlock(r.dev(), nullptr, 1000, 100, nullptr, p); },
         "01 00 00 01 00 00 00 01 00 02 00 00 00 00 00 00"},
        {"pin large track", 0x700, 0x8122,
         [](CacheRig &r, zub_syscall_parms *p) { return zubcPermaCacheLock(r.dev(), nullptr, 130, 1920, nullptr, p); },
         "00 00 00 00 00 01 00 01 00 01 00 00 00 00 00 00"},
        {"prefetch", 0x500, 0x8121,
         [](CacheRig &r, zub_syscall_parms *p) { return zubcPrefetchOnly(r.dev(), nullptr, 64, 64, nullptr, p); },
         "00 00 01 a5 00 00 00 01 00 00 00 02 00 00 00 00"},
        {"prefetch meta", 0x500, 0x8121,
         [](CacheRig &r, zub_syscall_parms *) { return zubcPrefetchOnly_meta(r.dev(), nullptr, 0x0BCD, 0, 1); },
         "00 00 0b cd 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"commit", 0x500, 0x811A,
         [](CacheRig &r, zub_syscall_parms *p) { return zubcWriteFastCommit(r.dev(), nullptr, 960, 960, p, nullptr); },
         "10 00 00 00 00 01 00 00 00 02 00 00 00 00 00 00"},
        {"discard", 0x500, 0x811A,
         [](CacheRig &r, zub_syscall_parms *p) { return zubcWriteFastDiscard(r.dev(), nullptr, 0, 64, p, nullptr); },
         "11 00 00 00 00 00 00 00 00 00 00 01 00 00 00 00"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        IN_CHILD([&k] {
            cmdtest::init_library();
            plat_vclock_install(0);
            CacheRig r(k.model);
            zub_syscall_parms p{};
            EXPECT_EQ(k.call(r, &p), 0);
            const auto sent = r.cache->commands();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].code, k.code);
            EXPECT_EQ(sent[0].block, hex(std::string(k.block) + " "));
        });
    }
}

TEST(CacheControls, RefusedPinAsksForThePinningInformation)
{
    struct Case {
        uint8_t status;
        bool with_record;
        int rc;
    } cases[] = {{7, true, -24}, {5, true, -16}, {5, false, -16}};
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.status) + (k.with_record ? " with record" : " without"));
        IN_CHILD([&k] {
            cmdtest::init_library();
            plat_vclock_install(0);
            CacheRig r;
            // One scripted status refuses the pin itself.
            r.cache->script(0x8122, {k.status});
            zub_syscall_parms p{};
            std::memcpy(p.access_id, "ACCESS-ID-12", 12);
            p.access_tag = 0xCAFE;
            // A nonzero marker: it turns 0 if the request is cleared for the query and stays 9 if
            // no query is made.
            p.vql_group_number = 9;
            T_ZUB_CACHE_IO_ERROR err{};
            EXPECT_EQ(zubcPermaCacheLock(r.dev(), nullptr, 0, 960, k.with_record ? &err : nullptr, &p), k.rc);
            size_t queries = 0;
            // The array also records the pin request, so the query is picked out by its code.
            for (const auto &rq : r.array->requests())
                queries += rq.syscall_id == 0x0132;
            if (!k.with_record) {
                EXPECT_EQ(queries, 0u);
                EXPECT_EQ(p.vql_group_number, 9);
                // Leaves just this lambda; the loop goes on with the next case.
                return;
            }
            // Result and status still describe the refused pin, although the query ran after it.
            EXPECT_EQ(err.result, k.rc);
            EXPECT_EQ(err.status, k.status);
            EXPECT_EQ(queries, 1u);
            EXPECT_EQ(err.pinning_info_present, 1);
            EXPECT_EQ(err.pinning_info[0], 0x11223344u);
            EXPECT_EQ(err.pinning_info[1], 0x55667788u);
            EXPECT_EQ(err.pinning_info[2], 0x99AABBCCu);
            // The request was cleared for the query, its access id and tag kept.
            EXPECT_EQ(p.vql_group_number, 0);
            EXPECT_EQ(std::memcmp(p.access_id, "ACCESS-ID-12", 12), 0);
            EXPECT_EQ(p.access_tag, 0xCAFEu);
        });
    }
}

TEST(CacheControls, PrefetchNeedsTheMakersInquiryData)
{
    IN_CHILD([] {
        cmdtest::init_library();
        CacheRig r;
        zub_syscall_parms p{};
        // The inquiry data is still good at this point, so -50 can come from the status field
        // alone.
        r.dev()->inquiry_status = 0;
        EXPECT_EQ(zubcPrefetchOnly(r.dev(), nullptr, 0, 1, nullptr, &p), -50);
        r.dev()->inquiry_status = 1;
        // Bytes 8 to 15 of SCSI inquiry data hold the vendor name, padded with blanks, hence
        // exactly 8 characters.
        std::memcpy(r.dev()->inquiry_data->data + 8, "OTHER   ", 8);
        EXPECT_EQ(zubcPrefetchOnly(r.dev(), nullptr, 0, 1, nullptr, &p), -51);
        EXPECT_EQ(zubcPrefetchOnly_meta(r.dev(), nullptr, 1, 0, 1), -51);
        EXPECT_TRUE(r.cache->commands().empty());
    });
}

} // namespace
