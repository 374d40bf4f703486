// The access-control database through the real engine and a gatekeeper of
// the simulated array: the eight readers over one database in the narrow
// and the wide layout, writes applied and read back, the session, the
// family of enable on an array of the 0x9223 family, the check in rounds
// and its statuses, the inquiry by array command, and the permission
// lists on the virtual clock.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "accss_test_util.h"
#include "oracle.h"
#include "plat/plat_clock.h"
#include "sim_gatekeeper.h"
#include "simcore/sim_array.h"
#include "simcore/sim_array_accdb.h"
#include "zub/zub_accss.h"
#include "zub/zub_host.h"

namespace {

using namespace accsstest;
using simcore::AccessDb;

constexpr uint32_t kDevnum = 0x2A;
constexpr uint32_t kArrayBlocks = 0x00ABCDE0u; // the array's own record; READ CAPACITY says 5760

// An array of the given level with its access-control database, and its gatekeeper.
struct AccArray {
    AccArray(uint16_t level, int fix_state = 0, const char *path = "/dev/rdsk/c9t0d0s2")
        : db(simcore::load_access_db(*array, level, fix_state)),
          gk(path, loaded(array, {device()}), zelm_array("000187900555", level, 0x20110318),
             zelm_device(kDevnum, 5760, 4))
    {
    }
    static simcore::ArrayDevice device()
    {
        simcore::ArrayDevice d;
        d.number = kDevnum;
        d.director = 5;
        d.port = 1;
        d.blocks = kArrayBlocks;
        return d;
    }
    std::vector<simcore::F6Request> sent(uint16_t code) const
    {
        std::vector<simcore::F6Request> out;
        for (const auto &rq : array->requests())
            if (rq.syscall_id == code)
                out.push_back(rq);
        return out;
    }
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::shared_ptr<AccessDb> db;
    SimGatekeeper gk;
    T_ZUB_DEVICE *dev() { return gk.dev.get(); }
};

std::array<uint8_t, 20> group_item(const char *id, const char *name)
{
    std::array<uint8_t, 20> e{};
    std::memcpy(e.data(), id, std::min<size_t>(std::strlen(id), 12));
    std::memcpy(e.data() + 12, name, std::min<size_t>(std::strlen(name), 8));
    return e;
}

// One database, every name fitting the narrow layout.
void fill(AccessDb &db)
{
    db.pools = {{"POOL1", {{{0x0010, 0x001F}}, {{0x0020, 0x002F}}}}};
    db.groups = {{"GRP1", {group_item("HOSTID000001", "HOSTA"), group_item("HOSTID000002", "HOSTB")}}};
    db.types = {{"FERLIN", 1, 2, {{{0x00, 0x07, 0xAB, 0xCD}}}}, {"BASE", 0, 0, {}}};
    db.lists = {{"LIST1", 0, 0, {{"HOSTA", "FERLIN", "DEVS", 1}}}};
    db.port_groups = {{"PG1", {{{0x01, 0x02}}, {{0x03, 0x04}}, {{0x05, 0x06}}}}, {"PG2", {}}};
    db.upc = {{"HOSTA", {{"HBA0", "FA7A"}}}};
    db.pac = {{"PAC1", {{"HOSTA", "FERLIN"}}}};
    db.stats = {1, 2, 3, 4, 5, 6};
}

// python3's struct packs the expected records as an independent oracle.
std::string python_hex(const std::string &pack)
{
    return inqsupport::oracle_output("python3 -c \"import struct,sys; sys.stdout.write((" + pack +
                                     ").hex())\" 2>/dev/null");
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

struct ReadAll {
    std::map<std::string, bytes> out;
    std::map<std::string, int> rc;
    void run(T_ZUB_DEVICE *dev)
    {
        auto r = new_results();
        T_ZUB_ADB_NAME_KEY all{};
        T_ZUB_ADB_TYPE_KEY types{};
        unsigned char key = 0;
        const std::vector<std::pair<std::string, std::function<int(zub_syscall_parms *)>>> readers = {
            {"pools", [&](zub_syscall_parms *p) { return ZUB_GetDevicePoolRecs(dev, p, &all, r.get()); }},
            {"groups", [&](zub_syscall_parms *p) { return ZUB_GetAccessGroupRecs(dev, p, &all, r.get()); }},
            {"types", [&](zub_syscall_parms *p) { return ZUB_GetAccessTypeRecs(dev, p, &types, r.get()); }},
            {"lists", [&](zub_syscall_parms *p) { return ZUB_GetAccessListRecs(dev, p, &key, r.get()); }},
            {"ports", [&](zub_syscall_parms *p) { return ZUB_GetPortGroupRecs(dev, p, &all, r.get()); }},
            {"upc", [&](zub_syscall_parms *p) { return ZUB_GetUPCRecs(dev, p, &key, r.get()); }},
            {"pac", [&](zub_syscall_parms *p) { return ZUB_GetPACRecs(dev, p, &key, r.get()); }},
            {"stats", [&](zub_syscall_parms *p) { return ZUB_GetAccessStats(dev, p, &key, r.get()); }},
        };
        for (const auto &rd : readers) {
            zub_syscall_parms p{};
            std::memset(r.get(), 0, sizeof *r);
            rc[rd.first] = rd.second(&p);
            out[rd.first] = bytes(r->data, r->data + std::min<uint32_t>(r->bytes_per_record, sizeof r->data));
        }
    }
};

TEST(AccessDbOnTheArray, EightReadersGiveTheSameWideRecordsOnBothLayouts)
{
    if (python_hex("struct.pack('>H',1)") != "0001")
        FAIL() << "python3 is missing (scripts/setup installs it)";
    // The wide records as the caller holds them: entry heads in host order.
    const std::string ports = python_hex("struct.pack('=32sHHH2x',b'PG1',3,0,0)+bytes([1,2,3,4,5,6])+"
                                         "struct.pack('=32sHHH2x',b'PG2',0,0,0)");
    const std::string upc = python_hex("struct.pack('=32sHHH2x32s32s',b'HOSTA',1,0,0,b'HBA0',b'FA7A')");
    const std::string pac = python_hex("struct.pack('=32sHHH2x32s8s',b'PAC1',1,0,0,b'HOSTA',b'DEVED')");
    const std::string pools = python_hex("struct.pack('=32sHHH2xHHHH',b'POOL1',2,0,0,16,31,32,47)");
    const std::string groups = python_hex("struct.pack('=32sHHH2x12s8s12s8s',b'GRP1',2,0,20,"
                                          "b'HOSTID000001',b'HOSTA',b'HOSTID000002',b'HOSTB')");
    const std::string lists = python_hex("struct.pack('=32sHHH2x32s8s32sB',b'LIST1',1,0,0,b'HOSTA',b'DEVED',b'DEVS',1)");
    const std::string types = python_hex("struct.pack('=8sHHH2xH2s',b'DEVED',1,1,2,7,bytes([0xAB,0xCD]))+"
                                         "struct.pack('=8sHHH2x',b'BASE',0,0,0)");
    const std::string stats = python_hex("struct.pack('=8xIIIII4xI',1,2,3,4,5,6)");
    ASSERT_EQ(ports.size(), 2u * 86);
    ASSERT_EQ(upc.size(), 2u * 104);
    IN_CHILD([&] {
        Enable9223 env(false);
        std::map<std::string, bytes> seen[2];
        int i = 0;
        for (uint16_t level : {0x5871, 0x5874}) {
            SCOPED_TRACE(level);
            AccArray a(level);
            fill(*a.db);
            ReadAll all;
            all.run(a.dev());
            seen[i++] = all.out;
            for (const auto &rc : all.rc)
                EXPECT_EQ(rc.second, 0) << rc.first;
        }
        EXPECT_EQ(seen[0], seen[1]);
        const std::map<std::string, bytes> &w = seen[1];
        EXPECT_EQ(hex(w.at("ports").data(), w.at("ports").size()), ports);
        EXPECT_EQ(hex(w.at("upc").data(), w.at("upc").size()), upc);
        EXPECT_EQ(hex(w.at("pac").data(), w.at("pac").size()), pac);
        EXPECT_EQ(hex(w.at("pools").data(), w.at("pools").size()), pools);
        EXPECT_EQ(hex(w.at("groups").data(), w.at("groups").size()), groups);
        EXPECT_EQ(hex(w.at("lists").data(), w.at("lists").size()), lists);
        EXPECT_EQ(hex(w.at("types").data(), w.at("types").size()), types);
        EXPECT_EQ(hex(w.at("stats").data(), w.at("stats").size()), stats);
    });
}

TEST(AccessDbOnTheArray, ANameKeyAsksForOneEntry)
{
    IN_CHILD([] {
        Enable9223 env(false);
        for (uint16_t level : {0x5871, 0x5874}) {
            SCOPED_TRACE(level);
            AccArray a(level);
            fill(*a.db);
            auto r = new_results();
            zub_syscall_parms p{};
            T_ZUB_ADB_NAME_KEY key{};
            std::memcpy(key.name, "PG2", 3);
            ASSERT_EQ(ZUB_GetPortGroupRecs(a.dev(), &p, &key, r.get()), 0);
            EXPECT_EQ(r->bytes_per_record, 40u);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(r->data)), "PG2");
            const auto reads = a.sent(0x0175);
            ASSERT_EQ(reads.size(), 1u);
            EXPECT_EQ(reads[0].body.size(), level == 0x5871 ? 8u : 32u);
            // a name that names nothing: the array's "no records"
            std::memcpy(key.name, "PG9", 3);
            EXPECT_EQ(ZUB_GetPortGroupRecs(a.dev(), &p, &key, r.get()), 131);
        }
    });
}

T_ZUB_ADB_UPDATE update(const char *name, uint16_t count, void *entries)
{
    T_ZUB_ADB_UPDATE u{};
    std::snprintf(u.name, sizeof u.name, "%s", name);
    u.entry_count = count;
    u.entries = entries;
    return u;
}

TEST(AccessDbOnTheArray, WritesAreAppliedAndReadBack)
{
    IN_CHILD([] {
        Enable9223 env(false);
        for (uint16_t level : {0x5871, 0x5874}) {
            const bool wide = level == 0x5874;
            SCOPED_TRACE(level);
            AccArray a(level);
            zub_syscall_parms p{};
            auto last_block = [&] { return a.sent(0x8144).back().body; };

            uint16_t pool[2] = {0x0010, 0x001F};
            T_ZUB_ADB_UPDATE u = update("POOLX", 1, pool);
            ASSERT_EQ(ZUB_CreateDevicePool(a.dev(), &u, &p, 0x81), 0);
            bytes b = last_block();
            ASSERT_EQ(b.size(), wide ? 48u : 24u);
            EXPECT_EQ(bytes(b.begin() + (wide ? 42 : 18), b.begin() + (wide ? 46 : 22)), (bytes{0x00, 0x10, 0x00, 0x1F}));
            u = update("POOLE", 0, nullptr);
            ASSERT_EQ(ZUB_CreateDevicePool(a.dev(), &u, &p, 0x81), 0);
            EXPECT_EQ(last_block().size(), wide ? 48u : 24u);

            uint8_t ports[6] = {0x01, 0x0A, 0x02, 0x0B, 0x03, 0x0C};
            u = update("PGX", 3, ports);
            ASSERT_EQ(ZUB_CreatePortGroup(a.dev(), &u, &p, 0xC1), 0);
            EXPECT_EQ(last_block().size(), wide ? 48u : 24u);

            char upc[64] = {};
            std::memcpy(upc, "HBA0", 4);
            std::memcpy(upc + 32, "FA7A", 4);
            u = update("HOSTA", 1, upc);
            ASSERT_EQ(ZUB_UpdateUPCList(a.dev(), &u, &p), 0);

            char pac[40] = {};
            std::memcpy(pac, "HOSTA", 5);
            std::memcpy(pac + 32, "DEVED", 5);
            u = update("PACX", 1, pac);
            ASSERT_EQ(ZUB_UpdatePACList(a.dev(), &u, &p), 0);

            std::array<uint8_t, 20> member = group_item("HOSTID000009", "HOSTZ");
            u = update("GRPX", 1, member.data());
            ASSERT_EQ(ZUB_CreateAccessGroup(a.dev(), &u, &p, 0x91), 0);

            char gone[32] = "POOLX";
            ASSERT_EQ(ZUB_DeleteDevicePool(a.dev(), gone, &p), 0);
            if (!wide) {
                const size_t before = a.sent(0x8144).size();
                char long_name[32] = "ABCDEFGHI";
                EXPECT_EQ(ZUB_DeleteDevicePool(a.dev(), long_name, &p), -1110);
                EXPECT_EQ(a.sent(0x8144).size(), before);
            }

            // The array keeps what it was sent, the copy feature under its own name ...
            ASSERT_EQ(a.db->pools.size(), 1u);
            EXPECT_EQ(a.db->pools[0].name, "POOLE");
            ASSERT_EQ(a.db->pac.size(), 1u);
            EXPECT_EQ(a.db->pac[0].items.at(0).second, "FERLIN");
            // ... and the readers give it back.
            ReadAll all;
            all.run(a.dev());
            const bytes &pools = all.out["pools"];
            ASSERT_EQ(pools.size(), 40u);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(pools.data())), "POOLE");
            const bytes &pg = all.out["ports"];
            ASSERT_EQ(pg.size(), 46u);
            EXPECT_EQ(h16(pg.data() + 32), 3);
            EXPECT_EQ(bytes(pg.begin() + 40, pg.end()), bytes(ports, ports + 6));
            const bytes &upcs = all.out["upc"];
            ASSERT_EQ(upcs.size(), 104u);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(upcs.data())), "HOSTA");
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(upcs.data() + 72)), "FA7A");
            const bytes &pacs = all.out["pac"];
            ASSERT_EQ(pacs.size(), 80u);
            EXPECT_EQ(std::string(reinterpret_cast<const char *>(pacs.data() + 72)), "DEVED");
            const bytes &groups = all.out["groups"];
            ASSERT_EQ(groups.size(), 60u);
            EXPECT_EQ(bytes(groups.begin() + 40, groups.end()), bytes(member.begin(), member.end()));
        }
    });
}

TEST(AccessDbOnTheArray, SessionSwitchAndFlags)
{
    IN_CHILD([] {
        Enable9223 env(false);
        AccArray a(0x5874);
        zub_syscall_parms p{};
        unsigned char begin[80];
        for (int i = 0; i < 80; ++i)
            begin[i] = static_cast<unsigned char>(i + 1);
        ASSERT_EQ(ZUB_BeginAccessSession(a.dev(), &p, begin), 0);
        EXPECT_TRUE(a.db->session_open);
        EXPECT_EQ(bytes(a.db->session.begin(), a.db->session.end()), bytes(begin, begin + 80));
        for (int op : {0x02, 0x08})
            ASSERT_EQ(ZUB_ManageAccessSession(a.dev(), &p, op), 0);
        EXPECT_EQ(ZUB_ManageAccessSession(a.dev(), &p, 0x04), -1101);
        EXPECT_EQ(a.db->session_ops, (std::vector<uint8_t>{0x02, 0x08}));

        unsigned char sw[16] = {0xE1};
        ASSERT_EQ(ZUB_EnableDatabase(a.dev(), sw, &p), 0);
        EXPECT_TRUE(a.db->enabled);
        ASSERT_EQ(ZUB_DisableDatabase(a.dev(), sw, &p), 0);
        EXPECT_FALSE(a.db->enabled);
        unsigned char flags[16] = {0x5A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA5};
        ASSERT_EQ(ZUB_SetAccessFlags(a.dev(), flags, &p), 0);
        EXPECT_EQ(bytes(a.db->flags.begin(), a.db->flags.end()), bytes(flags, flags + 16));
    });
}

// The family of an array at level byte 0x76 with the variable set follows
// the state of fix 63703 in the array's fix table; enable goes by 0x8144 even so.
TEST(AccessDbOnTheArray, FixStateChoosesTheFamilyAndEnableStaysOlder)
{
    struct Row {
        int fix_state;
        int want_9223;
    };
    for (const Row &row : {Row{0, 0}, Row{1, 0}, Row{2, 1}}) {
        SCOPED_TRACE(row.fix_state);
        IN_CHILD([row] {
            Enable9223 env(true);
            AccArray a(0x5876, row.fix_state);
            zub_syscall_parms p{};
            int wide = -1, f9223 = -1;
            ASSERT_EQ(get_access_syscall_info(a.dev(), &p, &wide, &f9223), 0);
            EXPECT_EQ(wide, 1);
            EXPECT_EQ(f9223, row.want_9223);
            EXPECT_GE(a.sent(0x0151).size(), 1u); // the fix table is asked on every call
            unsigned char sw[16] = {};
            ASSERT_EQ(ZUB_EnableDatabase(a.dev(), sw, &p), 0);
            EXPECT_EQ(a.sent(0x8144).size(), 1u);
            EXPECT_EQ(a.sent(0x9223).size(), 0u);
            EXPECT_TRUE(a.db->enabled);
        });
    }
}

TEST(AccessDbOnTheArray, CheckInRoundsAndTheArraysStatuses)
{
    IN_CHILD([] {
        Enable9223 env(false);
        AccArray a(0x5874);
        AccessDb::Grant g;
        std::memcpy(g.id.data(), "ACCESSID0001", 12);
        g.type = "BASE";
        g.verdict = 1;
        g.auth_value = 0x11223344u;
        a.db->grants.push_back(g);

        std::vector<uint32_t> devs(2 * 600);
        for (uint32_t i = 0; i < 600; ++i)
            devs[2 * i] = 0x100 + i;
        char types[8] = {'B', 'A', 'S', 'E'};
        T_ZUB_ADB_AUTH_CHECK c{};
        std::memcpy(c.access_id, "ACCESSID0001", 12);
        c.device_count = 600;
        c.type_count = 1;
        c.devices = devs.data();
        c.access_types = types;
        c.kind = 1;
        T_ZUB_ADB_AUTH_RESULT ans{};
        zub_syscall_parms p{};
        ASSERT_EQ(ZUB_CheckAccessAuthorization(a.dev(), &p, &c, &ans), 0);
        EXPECT_EQ(ans.verdict, 1);
        EXPECT_EQ(ans.auth_value, 0x11223344u);
        EXPECT_EQ(c.device_count, 88);
        const auto rounds = a.sent(0x0182);
        ASSERT_EQ(rounds.size(), 3u);
        const uint16_t want[] = {256, 256, 88};
        for (size_t i = 0; i < 3; ++i) {
            ASSERT_GE(rounds[i].body.size(), 16u);
            EXPECT_EQ((rounds[i].body[12] << 8) | rounds[i].body[13], want[i]);
            EXPECT_EQ(rounds[i].body.size(), 16u + 8 * (want[i] + 1));
        }

        // another id holds nothing
        std::memcpy(c.access_id, "ACCESSID0002", 12);
        c.device_count = 0;
        ASSERT_EQ(ZUB_CheckAccessAuthorization(a.dev(), &p, &c, &ans), 0);
        EXPECT_EQ(ans.verdict, 0);

        struct Row {
            uint8_t status, detail;
            int want;
        };
        const Row rows[] = {{0x11, 0, -1011}, {0x52, 0, -1082}, {0x82, 0x31, -1102}, {0x82, 0, 130},
                            {0x83, 0, 131},   {0x87, 1, -35},   {0x87, 2, 135}, {0x97, 0, -32}};
        for (const Row &row : rows) {
            SCOPED_TRACE(testing::Message() << std::hex << int(row.status) << "/" << int(row.detail));
            simcore::Injection inj;
            inj.kind = simcore::InjectKind::Status;
            inj.value = row.status;
            inj.detail = row.detail;
            inj.syscall_id = 0x0182;
            a.array->inject(inj);
            EXPECT_EQ(ZUB_CheckAccessAuthorization(a.dev(), &p, &c, &ans), row.want);
            a.array->clear_injections();
        }
    });
}

bytes host_access_id()
{
    unsigned char id[12];
    EXPECT_EQ(ZUB_sys_unique_host_id(id, 0, 0), 0);
    EXPECT_EQ(ZUB_mash1(id, id, 12), 0);
    EXPECT_EQ(ZUB_mash3(id, id, 12), 0);
    return bytes(id, id + 12);
}

TEST(AccessDbOnTheArray, InquiryByArrayCommand)
{
    enum Setup { kGranted, kNoDatabase, kRefused };
    struct Row {
        Setup setup;
        int want_rc;
        uint32_t tag;
    };
    for (const Row &row : {Row{kGranted, 0, 0x5A5A0001u}, Row{kNoDatabase, 0, 0}, Row{kRefused, -1011, 0}}) {
        SCOPED_TRACE(row.setup);
        IN_CHILD([row] {
            Enable9223 env(false);
            AccArray a(0x5874);
            T_ZUB_DEVICE *dev = a.dev();
            ASSERT_EQ(dev->zelm_dev_num, static_cast<int32_t>(kDevnum));
            ASSERT_EQ(dev->num_blocks, 5760u);
            const bytes id = host_access_id();
            AccessDb::Grant g;
            std::memcpy(g.id.data(), id.data(), 12);
            g.type = "BASE";
            g.auth_value = 0x5A5A0001u;
            a.db->grants.push_back(g);
            if (row.setup == kNoDatabase)
                a.db->no_database = true;
            if (row.setup == kRefused) {
                simcore::Injection inj;
                inj.value = 0x11;
                inj.syscall_id = 0x0182;
                a.array->inject(inj);
            }
            a.array->clear_log();
            EXPECT_EQ(ZUB_Inquiry_and_ReadCap_from_syscall(dev), row.want_rc);
            const auto checks = a.sent(0x0182);
            ASSERT_EQ(checks.size(), 1u);
            EXPECT_EQ(checks[0].body.size(), 24u);
            for (uint16_t code : {0x9205, 0x0105, 0x0106, 0x0119, 0x011B}) {
                SCOPED_TRACE(code);
                const auto reads = a.sent(code);
                ASSERT_EQ(reads.size(), row.want_rc == 0 ? 1u : 0u);
                if (reads.empty())
                    continue;
                EXPECT_EQ(reads[0].access_tag, row.tag);
                EXPECT_EQ(bytes(reads[0].access_id.begin(), reads[0].access_id.end()), id);
                EXPECT_EQ(reads[0].start_entry, kDevnum);
            }
            if (row.want_rc == 0) {
                EXPECT_EQ(dev->num_blocks, kArrayBlocks);
                EXPECT_EQ(dev->capacity_kb, static_cast<int32_t>(kArrayBlocks / 2));
                EXPECT_EQ(dev->director, 5);
                EXPECT_EQ(dev->port, 1);
            } else {
                EXPECT_EQ(dev->num_blocks, 5760u);
            }
        });
    }
}

TEST(AccessDbOnTheArray, TheOpenAsksTheArrayOnlyWithTheOption)
{
    IN_CHILD([] {
        Enable9223 env(false);
        AccArray a(0x5874);
        a.db->no_database = true;
        T_ZUB_DEVICE *dev = a.dev();
        for (int option : {0, 1, 0}) {
            SCOPED_TRACE(option);
            a.array->clear_log();
            t_zub_open_options o{};
            o.get_extdata = 1;
            o.use_backend_inquiry_data = static_cast<uint8_t>(option);
            ASSERT_EQ(ZUB_open_device(dev, &o), 0);
            EXPECT_EQ(a.sent(0x0182).size(), option ? 1u : 0u);
            EXPECT_EQ(a.sent(0x9205).size(), option ? 1u : 0u);
            EXPECT_EQ(dev->num_blocks, option ? kArrayBlocks : 5760u);
        }
    });
}

class PermissionsOnTheArray : public ::testing::Test {
protected:
    static void ask(AccArray &a, const char *who, const simcore::AccessId &id, zub_syscall_results *r, int action = 3)
    {
        zub_syscall_parms p{};
        std::snprintf(p.zelid, sizeof p.zelid, "000187900555");
        simcore::AccessId copy = id;
        p.extra_parms_p = copy.data();
        p.extra_parms_length = 12;
        T_ZUB_ADB_PERM_REQ req{};
        req.action = action;
        std::memcpy(req.access_id, who, 8);
        std::memset(r, 0, sizeof *r);
        EXPECT_EQ(ZUB_GetAccessIDPermissions(a.dev(), &p, &req, r), 0);
    }
};

TEST_F(PermissionsOnTheArray, AccessListsKeptSixtySecondsPerAccessId)
{
    IN_CHILD([] {
        Enable9223 env(false);
        plat_vclock_install(0);
        AccArray a(0x5874);
        simcore::AccessId one{}, two{};
        std::memcpy(one.data(), "HOSTID000001", 12);
        std::memcpy(two.data(), "HOSTID000002", 12);
        a.db->permissions[one].lists = {{"LISTA", "FERLIN", "", 1}};
        a.db->permissions[two].lists = {{"LISTB", "BASE", "", 0}, {"LISTC", "BASE", "", 0}};
        auto r = new_results();
        auto reads = [&] { return a.sent(0x0182).size(); };
        ask(a, "HOSTID01", one, r.get());
        EXPECT_EQ(reads(), 1u);
        EXPECT_EQ(r->bytes_per_record, 40u + 73);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r->data + 40)), "LISTA");
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r->data + 72)), "DEVED");

        plat_vclock_advance(59LL * 1000000000LL);
        ask(a, "HOSTID01", one, r.get());
        EXPECT_EQ(reads(), 1u); // nothing sent
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r->data + 40)), "LISTA");

        ask(a, "HOSTID02", two, r.get());
        EXPECT_EQ(reads(), 2u); // its own list
        EXPECT_EQ(h16(r->data + 32), 2);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r->data + 40)), "LISTB");

        plat_vclock_advance(2LL * 1000000000LL);
        ask(a, "HOSTID01", one, r.get());
        EXPECT_EQ(reads(), 3u); // 61 s after the first read: read again
        plat_vclock_remove();
    });
}

TEST_F(PermissionsOnTheArray, NarrowAccessGroupFormWidensToOneHundredBytes)
{
    IN_CHILD([] {
        Enable9223 env(false);
        AccArray a(0x5871);
        simcore::AccessId one{};
        std::memcpy(one.data(), "HOSTID000001", 12);
        a.db->permissions[one].groups = {group_item("HOSTID000001", "G1"), group_item("HOSTID000001", "G2"),
                                         group_item("HOSTID000001", "G3")};
        auto r = new_results();
        ask(a, "HOSTID01", one, r.get(), 5);
        EXPECT_EQ(r->bytes_per_record, 100u);
        EXPECT_EQ(h16(r->data + 32), 3);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(r->data + 40 + 2 * 20 + 12)), "G3");
    });
}

} // namespace
