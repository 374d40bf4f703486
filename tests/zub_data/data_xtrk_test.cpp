// The extents track: its bytes on a temporary-file device (checked by an
// independent python3 encoder of the layout), the protected-table walk,
// the tag check, short reads and writes, and the track pointer and slot
// queries through the real engine to the simulated array.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim_gatekeeper.h"
#include "simcore/sim_bytes.h"
#include "zub/zub_fsmmf.h"
#include "commands/zubfsmmf_internal.h"

namespace {

using namespace cmdtest;
using Bytes = std::vector<uint8_t>;

// The track I/O goes to this file, whatever the device's descriptor; the
// writes can be cut short.
int g_fd = -1;
int g_short_writes = 0;    // writes that move only half of what they are asked
int g_failing_write = 0;   // 1-based number of the write that fails (0: none)
int g_writes = 0;
size_t g_read_short = 0;   // bytes a read falls short by

ssize_t file_read(int, void *buf, size_t n, off_t off) { return ::pread(g_fd, buf, n - g_read_short, off); }
ssize_t file_write(int, const void *buf, size_t n, off_t off)
{
    ++g_writes;
    if (g_writes == g_failing_write) {
        errno = ENOSPC;
        return -1;
    }
    if (g_short_writes > 0) {
        --g_short_writes;
        n /= 2;
    }
    return ::pwrite(g_fd, buf, n, off);
}

struct TrackFile {
    std::string path;
    TrackFile()
    {
        char name[] = "/tmp/zubxtrk.XXXXXX";
        g_fd = ::mkstemp(name);
        path = name;
        g_short_writes = g_failing_write = g_writes = 0;
        g_read_short = 0;
        ZUB_fsmmfSetTrackIo(file_read, file_write);
    }
    ~TrackFile()
    {
        ZUB_fsmmfSetTrackIo(nullptr, nullptr);
        ::close(g_fd);
        ::unlink(path.c_str());
    }
    Bytes contents() const
    {
        std::ifstream f(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(f), {});
    }
};

// The array's answers of the track commands: the extent record (track
// pointer), the identifier vector, and the pointer command logged.
struct Xtrk : SimArrayGatekeeper {
    uint32_t pointer = 0xFFFFFFFF;
    std::array<uint16_t, 16> vector{};
    Xtrk()
    {
        array->on(0x0148, -1, [this](const simcore::F6Request &) {
            simcore::F6Reply rp;
            rp.flags = 0x1;
            rp.nrec = rp.max = 1;
            rp.bpr = 8;
            rp.payload.assign(8, 0);
            simcore::put_be32(rp.payload.data(), pointer);
            return rp;
        });
        array->on(0x0149, -1, [this](const simcore::F6Request &) {
            simcore::F6Reply rp;
            rp.flags = 0x1;
            rp.nrec = rp.max = 1;
            rp.bpr = 32;
            rp.payload.assign(32, 0);
            for (size_t i = 0; i < 16; ++i)
                simcore::put_be16(&rp.payload[2 * i], vector[i]);
            return rp;
        });
        array->on(0x8128, -1, [this](const simcore::F6Request &) {
            pointer = 0;
            return simcore::F6Reply{};
        });
        array->on(0x8129, -1, [this](const simcore::F6Request &) { return status_of(establish_status); });
        array->on(0x812A, -1, [this](const simcore::F6Request &) {
            track_at_withdraw = read_file();
            return status_of(withdraw_status);
        });
        array->on(0x812B, -1, [this](const simcore::F6Request &) {
            simcore::F6Reply rp = status_of(create_status);
            rp.flags = 0x1;
            rp.nrec = rp.max = 1;
            rp.bpr = 8;
            rp.payload.assign(8, 0);
            simcore::put_be16(rp.payload.data(), 0x0503);
            return rp;
        });
    }
    static simcore::F6Reply status_of(uint8_t s)
    {
        simcore::F6Reply rp;
        rp.status = s;
        return rp;
    }
    static Bytes read_file()
    {
        Bytes b(32768);
        if (::pread(g_fd, b.data(), b.size(), 0) != 32768)
            b.clear();
        return b;
    }
    uint8_t establish_status = 0, withdraw_status = 0, create_status = 0;
    Bytes track_at_withdraw;
};

Bytes extents(const std::vector<uint8_t> &owners)
{
    Bytes b(owners.size() * 16, 0);
    for (size_t i = 0; i < owners.size(); ++i) {
        for (size_t k = 0; k < 16; ++k)
            b[16 * i + k] = static_cast<uint8_t>(0x10 * (i + 1) + k);
        b[16 * i + 6] = b[16 * i + 7] = 0;
        b[16 * i + 14] = owners[i];
    }
    return b;
}

const char *kOracle = R"PY(
import struct, sys
n, dev = int(sys.argv[1]), int(sys.argv[2])
ext = bytearray(open(sys.argv[3], 'rb').read())
slots = [int(s) for s in sys.argv[4].split(',')]          # slot of each extent
runs = [tuple(int(v) for v in r.split(':')) for r in sys.argv[5].split(',')]  # slot:first:last
img = bytearray(31240)
img[0] = 0x40
struct.pack_into('<HH', img, 8, n, dev)
img[12:16] = b'XTNT'
struct.pack_into('<H', img, 26, n - 1)
struct.pack_into('<II', img, 32, 1, 1)
img[136:136 + 128] = b'\xff' * 128
for s, first, last in runs:
    struct.pack_into('<HH', img, 136 + 8 * s, first, last)
for i in range(n):
    e = ext[16 * i:16 * i + 16]
    e[6] = slots[i]
    c = 0
    for b in e[:15]:
        c ^= b
    e[15] = c
    img[520 + 16 * i:520 + 16 * i + 16] = e
track = bytearray(32768)
track[536:536 + 31240] = img
open(sys.argv[6], 'wb').write(track)
)PY";

TEST(ExtentTrack, TrackBytesOnATemporaryFileDevice)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Xtrk a;
        a.vector[0] = 0x0501;
        a.vector[1] = 0x0502;
        TrackFile file;
        Bytes ext = extents({0x01, 0x01, 0x02});
        T_ZUB_XTRK_EXTENTS list{3, ext.data()};
        zub_syscall_parms p{};
        ASSERT_EQ(ZUB_fsmmfSetTrackPointer(a.dev.get(), 0x0123, nullptr, &list, 0, &p), 0);
        EXPECT_EQ(a.sent(0x8128).size(), 1u);
        const Bytes got = file.contents();
        ASSERT_EQ(got.size(), 32768u);

        if (std::system("command -v python3 >/dev/null 2>&1") != 0)
            FAIL() << "python3 is missing (scripts/setup installs it)";
        const std::string dir = file.path + ".d";
        ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
        {
            std::ofstream(dir + "/oracle.py") << kOracle;
            std::ofstream(dir + "/ext.bin", std::ios::binary).write(reinterpret_cast<const char *>(ext.data()),
                                                                    static_cast<std::streamsize>(ext.size()));
        }
        const std::string cmd = "python3 " + dir + "/oracle.py 3 291 " + dir + "/ext.bin 0,0,1 0:0:1,1:2:2 " + dir +
                                "/want.bin";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream f(dir + "/want.bin", std::ios::binary);
        Bytes want((std::istreambuf_iterator<char>(f)), {});
        ASSERT_EQ(want.size(), 32768u);
        // The formatting time (hh:mm:ss at 552) is the one byte range the oracle cannot know.
        for (size_t i = 552; i < 560; ++i)
            want[i] = got[i];
        EXPECT_EQ(got[554], ':');
        EXPECT_EQ(got[557], ':');
        EXPECT_EQ(got, want);
        std::system(("rm -rf " + dir).c_str());
    });
}

TEST(ExtentTrack, AnExistingPointerNeedsFlagOne)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Xtrk a;
        a.pointer = 0;
        TrackFile file;
        Bytes ext = extents({0});
        T_ZUB_XTRK_EXTENTS list{1, ext.data()};
        zub_syscall_parms p{};
        EXPECT_EQ(ZUB_fsmmfSetTrackPointer(a.dev.get(), 5, nullptr, &list, 0, &p), -101);
        EXPECT_TRUE(file.contents().empty());
        EXPECT_EQ(ZUB_fsmmfSetTrackPointer(a.dev.get(), 5, nullptr, &list, 1, &p), 0);
        EXPECT_EQ(file.contents().size(), 32768u);
        EXPECT_TRUE(a.sent(0x8128).empty());
        // More extents than the table holds are refused before anything is sent.
        std::vector<uint8_t> big(1921 * 16, 0);
        T_ZUB_XTRK_EXTENTS too_many{1921, big.data()};
        const size_t before = a.array->requests().size();
        EXPECT_EQ(ZUB_fsmmfSetTrackPointer(a.dev.get(), 5, nullptr, &too_many, 1, &p), -112);
        EXPECT_EQ(a.array->requests().size(), before);
    });
}

TEST(ExtentTrack, ProtectedTableWalk)
{
    // Owners 0, 1, 1 against a vector {0x0502, 0x0501}: the unowned extent
    // uses up slot 0, slot 1 records {0, 2} and marks extents 1 and 2.
    Bytes image(ZUB_XTRK_IMAGE_SIZE, 0);
    const Bytes ext = extents({0x00, 0x01, 0x01});
    std::memcpy(image.data() + 520, ext.data(), ext.size());
    uint16_t vec[16] = {0x0502, 0x0501};
    zub::data::format_protected(image.data(), 3, vec);
    const uint8_t *prot = image.data() + 136;
    EXPECT_EQ(Bytes(prot, prot + 8), Bytes(8, 0xFF));
    const Bytes entry1 = {0x00, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(prot + 8, prot + 16), entry1);
    EXPECT_EQ(Bytes(prot + 16, prot + 128), Bytes(112, 0xFF));
    const uint8_t slots[] = {0, 1, 1};
    for (size_t i = 0; i < 3; ++i) {
        const uint8_t *x = image.data() + 520 + 16 * i;
        EXPECT_EQ(x[6], slots[i]) << i;
        uint8_t c = 0;
        for (size_t k = 0; k < 15; ++k)
            c ^= x[k];
        EXPECT_EQ(x[15], c) << i;
        EXPECT_EQ(calcBuffCrc(x), c);
    }
}

TEST(ExtentTrack, ReadChecksTagAndLength)
{
    IN_CHILD([] {
        init_library();
        TrackFile file;
        auto dev = new_device("/dev/rdsk/c7t0d0s2");
        Bytes image(ZUB_XTRK_IMAGE_SIZE, 0);
        Bytes ext = extents({0});
        T_ZUB_XTRK_EXTENTS list{1, ext.data()};
        ASSERT_EQ(formatHeader(image.data(), 9, &list), 0);
        std::memcpy(image.data() + 520, ext.data(), ext.size());
        ASSERT_EQ(ZUB_fsmmfWriteTrack(dev.get(), 9, image.data()), 0);
        Bytes back(ZUB_XTRK_IMAGE_SIZE);
        EXPECT_EQ(ZUB_fsmmfReadTrack(dev.get(), 9, back.data()), 0);
        EXPECT_EQ(back, image);
        for (size_t at = 0; at < 4; ++at) {
            Bytes bad = image;
            bad[12 + at] ^= 0x20;
            ASSERT_EQ(ZUB_fsmmfWriteTrack(dev.get(), 9, bad.data()), 0);
            EXPECT_EQ(ZUB_fsmmfReadTrack(dev.get(), 9, back.data()), -108) << at;
        }
        ASSERT_EQ(ZUB_fsmmfWriteTrack(dev.get(), 9, image.data()), 0);
        g_read_short = 1;
        EXPECT_EQ(ZUB_fsmmfReadTrack(dev.get(), 9, back.data()), -1);
        g_read_short = 0;
        std::vector<uint8_t> table(ZUB_XTRK_TABLE_SIZE, 0xEE);
        T_ZUB_XTRK_EXTENTS out{0, table.data()};
        EXPECT_EQ(ZUB_fsmmfReadExtents(dev.get(), 9, &out), 0);
        EXPECT_EQ(out.count, 1u);
        EXPECT_EQ(Bytes(table.begin(), table.begin() + 16), ext);
        EXPECT_EQ(table[16], 0);
    });
}

TEST(ExtentTrack, ShortWriteIsFinishedOnce)
{
    struct Case {
        const char *name;
        int short_writes, failing;
        int rc;
    } cases[] = {{"whole", 0, 0, 0}, {"two parts", 1, 0, 0}, {"second part fails", 1, 2, -1},
                 {"short twice", 2, 0, -1}, {"first fails", 0, 1, -1}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        IN_CHILD([&k] {
            init_library();
            TrackFile file;
            auto dev = new_device("/dev/rdsk/c7t0d0s2");
            Bytes image(ZUB_XTRK_IMAGE_SIZE);
            for (size_t i = 0; i < image.size(); ++i)
                image[i] = static_cast<uint8_t>(i * 13 + 1);
            g_short_writes = k.short_writes;
            g_failing_write = k.failing;
            EXPECT_EQ(ZUB_fsmmfWriteTrack(dev.get(), 1, image.data()), k.rc);
            if (k.rc == 0) {
                const Bytes got = file.contents();
                ASSERT_EQ(got.size(), 32768u);
                EXPECT_EQ(Bytes(got.begin() + 536, got.begin() + 536 + image.size()), image);
                EXPECT_EQ(Bytes(got.begin(), got.begin() + 536), Bytes(536, 0));
            }
            if (k.failing > 0) {
                EXPECT_EQ(dev->open_errno, ENOSPC);
            }
        });
    }
}

TEST(ExtentTrack, SlotsOfSessionIdentifiers)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Xtrk a;
        zub_syscall_parms p{};
        T_ZUB_XTRK_IDS ids{};
        EXPECT_EQ(ZUB_fsmmfGetIdList(a.dev.get(), 7, 0, &p, &ids), -105);
        a.vector[3] = 0x0507;
        a.vector[9] = 0x0511;
        EXPECT_EQ(ZUB_fsmmfGetIdList(a.dev.get(), 7, 0, &p, &ids), 0);
        EXPECT_EQ(ids.count, 2);
        EXPECT_EQ(ids.ids[0], 0x0507);
        EXPECT_EQ(ids.ids[1], 0x0511);
        struct Case {
            uint16_t id;
            int rc, slot;
        } cases[] = {{0x0511, 0, 9}, {0x0507, 0, 3}, {0x0508, -103, -1}, {0x0400, -104, -1}, {0, -104, -1}};
        for (const Case &k : cases) {
            int slot = -1;
            const size_t before = a.sent(0x0149).size();
            EXPECT_EQ(determineOffset(a.dev.get(), 7, k.id, 0, &p, &slot), k.rc) << k.id;
            EXPECT_EQ(slot, k.slot) << k.id;
            EXPECT_EQ(a.sent(0x0149).size(), before + (k.rc == -104 ? 0 : 1)) << k.id;
        }
        EXPECT_EQ(a.sent(0x0149).back().start_entry, 7u);
    });
}

Bytes hex(const std::string &text)
{
    Bytes b;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        b.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return b;
}

// A track for device 7 with extents owned by 0x0501, 0x0501, 0x0502 in
// slots 0 and 1 of the vector.
void two_sessions(Xtrk &a, TrackFile &)
{
    a.vector[0] = 0x0501;
    a.vector[1] = 0x0502;
    Bytes ext = extents({0x01, 0x01, 0x02});
    T_ZUB_XTRK_EXTENTS list{3, ext.data()};
    zub_syscall_parms p{};
    ASSERT_EQ(ZUB_fsmmfSetTrackPointer(a.dev.get(), 7, nullptr, &list, 0, &p), 0);
}

TEST(ExtentTrack, EstablishSendsTheSlotsRun)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Xtrk a;
        TrackFile file;
        two_sessions(a, file);
        const Bytes before = file.contents();
        zub_syscall_parms p{};
        ASSERT_EQ(ZUB_fsmmfEstablishExtents(a.dev.get(), 7, 0x0502, 0x42, &p), 0);
        ASSERT_EQ(a.sent(0x8129).size(), 1u);
        EXPECT_EQ(a.sent(0x8129)[0].start_entry, 7u);
        EXPECT_EQ(a.sent(0x8129)[0].body, hex("00 00 00 00 00 02 00 02 3d 3c 06 01 00 00 00 00 "));
        EXPECT_EQ(file.contents(), before); // establishing leaves the track alone
        // The slot search's answers come back as they are.
        EXPECT_EQ(ZUB_fsmmfEstablishExtents(a.dev.get(), 7, 0x0400, 0, &p), -104);
        EXPECT_EQ(ZUB_fsmmfEstablishExtents(a.dev.get(), 7, 0x0509, 0, &p), -103);
        a.establish_status = 0x05;
        EXPECT_EQ(ZUB_fsmmfEstablishExtents(a.dev.get(), 7, 0x0501, 0, &p), -1);
        g_read_short = 4;
        EXPECT_EQ(ZUB_fsmmfEstablishExtents(a.dev.get(), 7, 0x0501, 0, &p), -102);
    });
}

TEST(ExtentTrack, RemoveRewritesTheTrackBeforeTellingTheArray)
{
    IN_CHILD([] {
        plat_vclock_install(0);
        Xtrk a;
        TrackFile file;
        two_sessions(a, file);
        zub_syscall_parms p{};
        ASSERT_EQ(ZUB_fsmmfRemoveExtents(a.dev.get(), 7, 0x0501, 0, &p), 0);
        ASSERT_EQ(a.sent(0x812A).size(), 1u);
        EXPECT_EQ(a.sent(0x812A)[0].body, hex("00 00 00 00 00 00 00 01 1d 1c 00 00 00 00 00 00 "));
        // When the array heard of it, the track already had extents 0 and 1 removed.
        const Bytes t = a.track_at_withdraw;
        ASSERT_EQ(t.size(), 32768u);
        for (size_t i = 0; i < 3; ++i) {
            const uint8_t *x = t.data() + 1056 + 16 * i;
            EXPECT_EQ(x[7], i < 2 ? 16 : 0) << i;
            uint8_t c = 0;
            for (size_t k = 0; k < 15; ++k)
                c ^= x[k];
            EXPECT_EQ(x[15], c) << i;
        }
        EXPECT_EQ(file.contents(), t);
        // A failed withdraw still leaves the rewritten track behind.
        a.withdraw_status = 0x06;
        EXPECT_EQ(ZUB_fsmmfRemoveExtents(a.dev.get(), 7, 0x0502, 0, &p), -1);
        EXPECT_EQ(file.contents()[1056 + 32 + 7], 16);
        const size_t sent = a.array->requests().size();
        EXPECT_EQ(ZUB_fsmmfRemoveExtents(a.dev.get(), 7, 0x0400, 0, &p), -104);
        EXPECT_EQ(ZUB_fsmmfRemoveExtents(a.dev.get(), 7, 0, 0, &p), -104);
        EXPECT_EQ(a.array->requests().size(), sent);
        EXPECT_EQ(ZUB_fsmmfRemoveExtents(a.dev.get(), 7, 0x0509, 0, &p), -1);
        // A slot whose entry is free, and one whose first extent another session owns.
        a.vector[2] = 0x0503;
        EXPECT_EQ(ZUB_fsmmfRemoveExtents(a.dev.get(), 7, 0x0503, 0, &p), -102);
        Bytes image(ZUB_XTRK_IMAGE_SIZE);
        ASSERT_EQ(ZUB_fsmmfReadTrack(a.dev.get(), 7, image.data()), 0);
        image[136 + 16] = 2; // slot 2: extent 2 .. 2, which 0x0502 owns
        image[136 + 17] = 0;
        image[136 + 18] = 2;
        image[136 + 19] = 0;
        ASSERT_EQ(ZUB_fsmmfWriteTrack(a.dev.get(), 7, image.data()), 0);
        EXPECT_EQ(ZUB_fsmmfRemoveExtents(a.dev.get(), 7, 0x0503, 0, &p), -104);
    });
}

TEST(ExtentTrack, SessionCreationNeedsATransferKind)
{
    struct Case {
        int flags;
        uint8_t status;
        int rc;
        const char *block;
    } cases[] = {
        {0, 0, -107, nullptr},
        {2, 0, -107, nullptr},
        {8, 0, 0, "00 00 08 00 00 00 00 00 00 00 00 00 00 00 00 00 "},
        {4 | 2, 0, 0, "00 00 02 00 00 00 00 00 00 00 00 00 00 00 00 00 "},
        {8 | 2, 0x61, 97, "00 00 0a 00 00 00 00 00 00 00 00 00 00 00 00 00 "},
        {8, 0x05, -16, "00 00 08 00 00 00 00 00 00 00 00 00 00 00 00 00 "},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.flags);
        IN_CHILD([&k] {
            plat_vclock_install(0);
            Xtrk a;
            a.create_status = k.status;
            zub_syscall_parms p{};
            uint16_t id = 0;
            EXPECT_EQ(ZUB_fsmmfGetSessionId(a.dev.get(), 0x0044, &id, k.flags, &p), k.rc);
            const auto sent = a.sent(0x812B);
            if (k.block == nullptr) {
                EXPECT_TRUE(sent.empty());
                return;
            }
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].start_entry, 0x44u);
            EXPECT_EQ(sent[0].body, hex(k.block));
            EXPECT_EQ(id, k.rc == 0 ? 0x0503 : 0);
        });
    }
}

} // namespace
