// The device queries through the real engine against the simulated array:
// per device, the reads of the inquiry-by-array-command path give the
// device's values; the status and path queries as the engine's own
// callers send them; a whole table over transfers; golden records
// against python3's struct.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "cmd_test_util.h"
#include "sim_gatekeeper.h"
#include "plat/plat.h"
#include "simcore/sim_array.h"
#include "simcore/sim_bytes.h"
#include "simcore/sim_device.h"
#include "simcore/sim_models.h"
#include "zub/zub_device.h"
#include "zub/zub_vendor.h"

namespace {

using namespace cmdtest;

// 40 devices of mixed kinds on one array; every device takes array commands.
std::vector<simcore::ArrayDevice> forty_devices(uint32_t count = 40)
{
    std::vector<simcore::ArrayDevice> v;
    for (uint32_t i = 0; i < count; ++i) {
        simcore::ArrayDevice d;
        d.number = i; /* the array numbers its devices from 0: start entry = device number */
        d.director = static_cast<uint16_t>(1 + i % 16);
        d.port = static_cast<uint8_t>(i % 2);
        d.blocks = 5760u * (1 + i);
        d.flags = static_cast<uint16_t>(i % 3);
        d.group = i % 3 == 2 ? 0x00A00000u + i : 0;
        v.push_back(d);
    }
    return v;
}

struct Host {
    explicit Host(uint16_t level, uint32_t count = 40)
        : devices(forty_devices(count)),
          gk("/dev/rdsk/c4t0d0s2", loaded(array, devices), zelm_array("000187900777", level, 0x20110318),
             zelm_device(devices[0].number, devices[0].blocks, static_cast<uint8_t>(devices[0].director)))
    {
    }
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::vector<simcore::ArrayDevice> devices;
    SimGatekeeper gk;
    DevicePtr &dev = gk.dev;
};

void one_device(zub_syscall_parms &p, uint32_t number)
{
    std::memset(&p, 0, sizeof p);
    p.start_entry = number;
    p.entry_count = 1;
}

TEST(DeviceQueriesOnTheArray, EveryDeviceReadsItsOwnValues)
{
    IN_CHILD([] {
        Host h(0x5874);
        auto r = new_results();
        zub_syscall_parms p;
        for (const simcore::ArrayDevice &d : h.devices) {
            SCOPED_TRACE(d.number);
            one_device(p, d.number);
            ASSERT_EQ(PSCidevinfo_9205_01(h.dev.get(), &p, r.get(), 0), 0);
            ASSERT_GE(r->number_of_records, 1u);
            EXPECT_EQ(h32(r->data + simcore::kIdevNumber), d.number);
            EXPECT_EQ(h32(r->data + simcore::kIdevBlocks), d.blocks);
            EXPECT_EQ(h16(r->data + simcore::kIdevDirector), d.director);
            EXPECT_EQ(h16(r->data + simcore::kIdevPort), d.port);

            one_device(p, d.number);
            ASSERT_EQ(PSCdvscnfig(h.dev.get(), nullptr, &p, r.get(), 0), 0);
            EXPECT_EQ(h16(r->data + simcore::kCnfigNumber), d.number);
            EXPECT_EQ(h32(r->data + simcore::kCnfigBlocks), d.blocks);
            EXPECT_EQ(h16(r->data + simcore::kCnfigDirector), d.director);
            EXPECT_EQ(h16(r->data + simcore::kCnfigFlags), d.flags);

            one_device(p, d.number);
            ASSERT_EQ(PSCdvsstate(h.dev.get(), nullptr, &p, r.get(), 0), 0);
            EXPECT_EQ(h16(r->data + simcore::kStateNumber), d.number);
            EXPECT_EQ(h32(r->data + simcore::kStateBlocks), d.blocks);

            one_device(p, d.number);
            ASSERT_EQ(PSCdvhocfig(h.dev.get(), nullptr, &p, r.get(), 0), 0);
            EXPECT_EQ(h16(r->data + simcore::kHoDirector), d.director);
            EXPECT_EQ(h16(r->data + simcore::kHoNumber), d.number);

            one_device(p, d.number);
            ASSERT_EQ(PSCdvwhoami(h.dev.get(), nullptr, &p, r.get(), 0), 0);
            EXPECT_EQ(h16(r->data + simcore::kWhoamiNumber), d.number);
            EXPECT_EQ(h16(r->data + simcore::kWhoamiDirector), d.director);
        }
    });
}

TEST(DeviceQueriesOnTheArray, StatusAndPathsAsTheEngineSendsThem)
{
    IN_CHILD([] {
        Host h(0x5874);
        auto r = new_results();
        zub_syscall_parms p;
        // Reservation check: code 0x0125, start entry = device number, count 1.
        for (size_t i : {0u, 1u, 2u, 5u}) {
            const simcore::ArrayDevice &d = h.devices[i];
            SCOPED_TRACE(d.number);
            one_device(p, d.number);
            ASSERT_EQ(PSCdvspaths(h.dev.get(), nullptr, &p, r.get(), 0), 0);
            EXPECT_EQ(h16(r->data + simcore::kPathNumber), d.number);
            EXPECT_EQ(r->data[simcore::kPathReserve], d.flags & 0xFF);
            EXPECT_EQ(get_be32(r->data + simcore::kPathGroup), d.group);
            EXPECT_EQ(r->data[simcore::kPathByte], by_level(0x40, 0)); /* defaulted by the query, at the earlier level as sent */
        }
        // Tag status of one device.
        one_device(p, h.devices[3].number);
        ASSERT_EQ(PSCd0status(h.dev.get(), &p, r.get()), 0);
        EXPECT_EQ(h16(r->data + simcore::kTagNumber), h.devices[3].number);
        EXPECT_EQ(r->data[simcore::kTagRunning], 0);
        // Device status of a list of three devices: 8-byte entries.
        std::vector<uint8_t> list(512, 0);
        const size_t pick[] = {4, 9, 30};
        for (size_t k = 0; k < 3; ++k) {
            const uint16_t n = static_cast<uint16_t>(h.devices[pick[k]].number);
            std::memcpy(&list[8 * k], &n, 2);
        }
        std::memset(&p, 0, sizeof p);
        p.entry_count = 3;
        p.extra_parms_p = list.data();
        p.extra_parms_length = 24;
        ASSERT_EQ(PSCd0Status_9206_05(h.dev.get(), &p, r.get()), 0);
        for (size_t k = 0; k < 3; ++k) {
            const simcore::ArrayDevice &d = h.devices[pick[k]];
            const uint8_t *rec = r->data + 40 * k;
            EXPECT_EQ(rec[simcore::kD0Valid], 0x56);
            EXPECT_EQ(h32(rec + simcore::kD0Number), d.number);
            EXPECT_EQ(h32(rec + simcore::kD0Blocks), d.blocks);
            EXPECT_EQ(h32(rec + simcore::kD0Director), d.director);
            EXPECT_EQ(h16(&list[8 * k]), d.number); /* the caller's list as it was */
        }
    });
}

TEST(DeviceQueriesOnTheArray, WholeTableOverTransfersAndShortAreas)
{
    IN_CHILD([] {
        /* 200 host-configuration tables of 512 bytes: more than one transfer holds */
        Host h(0x5874, 200);
        auto r = new_results();
        zub_syscall_parms p;
        struct Row {
            const char *what;
            size_t ext; // 0: the data area
            int want_rc;
            uint32_t want_records; // 0: not checked
        } rows[] = {
            // The earlier data area (32804 bytes) cannot take this array's
            // transfers of 33024 bytes: the reply is refused, not copied.
            {"data area", 0, by_level(-8, -7), by_level(65024u / 512, 0u)},
            {"external buffer", 200 * 512, 0, 200},
            {"short external buffer", 12 * 512 + 100, -8, 0},
        };
        for (const auto &row : rows) {
            SCOPED_TRACE(row.what);
            std::memset(&p, 0, sizeof p);
            std::memset(r.get(), 0, sizeof *r);
            p.entry_count = 0xFFFF;
            std::vector<uint8_t> ext(row.ext + 16, 0xEE);
            if (row.ext != 0) {
                p.use_ext_data_buff_f = 1;
                r->ext_data_buffer = ext.data();
                r->ext_data_buffer_size = static_cast<uint32_t>(row.ext);
            }
            EXPECT_EQ(PSCdvhocfig(h.dev.get(), nullptr, &p, r.get(), 0), row.want_rc);
            const uint8_t *area = row.ext ? ext.data() : r->data;
            if (row.want_records != 0) {
                EXPECT_EQ(r->number_of_records, row.want_records);
                for (size_t i = 0; i < row.want_records; ++i)
                    ASSERT_EQ(h16(area + 512 * i + simcore::kHoNumber), h.devices[i].number) << i;
            }
            if (row.ext != 0) {
                EXPECT_EQ(std::vector<uint8_t>(ext.begin() + row.ext, ext.end()), std::vector<uint8_t>(16, 0xEE));
            }
        }
    });
}

// python3's struct packs the records as an independent oracle.
std::string python_hex(const std::string &pack)
{
    const std::string cmd = "python3 -c \"import struct,sys; sys.stdout.write((" + pack + ").hex())\" 2>/dev/null";
    FILE *f = ::popen(cmd.c_str(), "r");
    if (f == nullptr)
        return "";
    char buf[4096];
    std::string out;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    ::pclose(f);
    return out;
}

std::string hex(const uint8_t *p, size_t n)
{
    static const char *d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

TEST(DeviceQueriesOnTheArray, GoldenRecordsAgainstPythonStruct)
{
    if (python_hex("struct.pack('>H',1)") != "0001")
        FAIL() << "python3 is missing (scripts/setup installs it)";
    const auto devs = forty_devices();
    const simcore::ArrayDevice &d = devs[8]; /* flags 2, a group */
    const std::string n = std::to_string(d.number);
    // The records as the array sends them (big-endian) ...
    const std::string idev = python_hex("struct.pack('>IIHHH20x'," + n + "," + std::to_string(d.blocks) + "," +
                                        std::to_string(d.director) + "," + std::to_string(d.port) + "," +
                                        std::to_string(d.flags) + ")");
    // ... and the path record after the query: number in host order, the
    // path byte defaulted to 0x40 (left as sent, 0, at the earlier level).
    const std::string path = python_hex("struct.pack('<H',"+ n + ")+struct.pack('>xBQIB7x'," +
                                        std::to_string(d.flags) + ",0," + std::to_string(d.group) + "," +
                                        by_level<std::string>("0x40", "0") + ")");
    ASSERT_EQ(idev.size(), 68u);
    ASSERT_EQ(path.size(), 48u);
    IN_CHILD([&] {
        Host h(0x5874);
        auto r = new_results();
        zub_syscall_parms p;
        one_device(p, d.number);
        ASSERT_EQ(PSCidevinfo_9205_01(h.dev.get(), &p, r.get(), 0), 0);
        /* turned back by the sub-format 0 layout, the record is the wire record */
        const bytes rec = converted(bytes(r->data, r->data + 34),
                                    {{0, 4}, {4, 4}, {8, 2}, {10, 2}, {12, 2}, {14, 2}, {32, 2}});
        EXPECT_EQ(hex(rec.data(), rec.size()), idev);
        one_device(p, d.number);
        ASSERT_EQ(PSCdvspaths(h.dev.get(), nullptr, &p, r.get(), 0), 0);
        EXPECT_EQ(hex(r->data, 24), path);
    });
}

} // namespace
