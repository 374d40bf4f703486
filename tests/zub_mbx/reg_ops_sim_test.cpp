// The registration operations on an array that keeps registrations
// itself (command 0x922B), through the real engine against the simulated
// array's registration table. Golden records come from python3's struct
// module.
#include "reg_sim_fixture.h"
#include "simcore/sim_array_reg922b.h"
#include "simcore/sim_models.h"

namespace {

using namespace cmdtest;
using namespace regsim;

struct NewerArray {
    explicit NewerArray(uint16_t level = 0x5874)
        : gk("/dev/rdsk/c7t0d0s2", array, zelm_array("000187900822", level, 0x20080101), zelm_device(0, 5760, 3))
    {
    }
    std::shared_ptr<simcore::SimArray> array = std::make_shared<simcore::SimArray>();
    std::shared_ptr<simcore::ArrayRegistrations> table = simcore::load_registration_table(*array);
    SimGatekeeper gk;
    T_ZUB_DEVICE *dev() { return gk.dev.get(); }
    std::vector<simcore::F6Request> sent(uint8_t sub) const
    {
        std::vector<simcore::F6Request> out;
        for (const auto &rq : array->requests())
            if (rq.syscall_id == 0x922B && rq.sub_command == sub)
                out.push_back(rq);
        return out;
    }
};

// struct formats of the record and of one node section.
const char *const kHeadFmt = "'>BB2x3I4H2I16s16s16x8s8sI2xH2I6II4x'";
const char *const kNodeFmt = "'>BBHI8s16sI12x16s16s32s64s'";

std::string body_hex(const simcore::F6Request &rq, size_t from, size_t n)
{
    return hex(std::vector<uint8_t>(rq.body.begin() + from, rq.body.begin() + from + n));
}

// The application record of app("reghost.example.com") with app_tail 0x77.
std::string golden_app_record()
{
    return std::string("struct.pack(") + kHeadFmt +
           ", 0, 4, 0x11111111, 0x22222222, 0x100, 7, 4, 2, 1, 0, 0, b'VENDORX', b'STORAGE_TOOL_1', "
           "b'DATA-ONE', b'DATA-TWO', 1, 0x2345, 0x30, 0x40, 1, 0, 0, 0, 0, 0x80000000, 0x77) + struct.pack(" +
           kNodeFmt +
           ", 1, 0, 111, 305419896, b'i86pc', b'5.10', 0, b'', bytes(10) + bytes([255, 255, 10, 1, 2, 3]), "
           "bytes(range(0xA0, 0xC0)), b'reghost.example.com') + struct.pack(" +
           kNodeFmt +
           ", 1, 0, 0, 0, b'', b'', 0, b'', bytes([0xFE, 0x80]) + bytes(13) + bytes([9]), bytes(32), "
           "b'client-of-reghost.example.com') + bytes(176)";
}

std::string py(const std::string &expr)
{
    return inqsupport::oracle_output("python3 -c \"import struct,sys; sys.stdout.write((" + expr + ").hex())\"");
}

TEST(RegOps, ApplicationAndClientRecordsGoAsPacked)
{
    IN_CHILD([] {
        Root root;
        NewerArray a;
        zub_syscall_parms sp{};
        T_ZUB_APP_REG_INFO info = app("reghost.example.com");
        info.app_tail = 0x77;
        T_ZUB_APP_PARAMS p = params(&info);
        p.syscall_parms = &sp;
        ASSERT_EQ(ZUB_AppRegister(a.dev(), &p), 401);
        ASSERT_EQ(a.sent(0xA1).size(), 1u);
        const simcore::F6Request rq = a.sent(0xA1)[0];
        EXPECT_EQ(rq.entry_count, 1u);
        ASSERT_GE(rq.body.size(), 672u);
        EXPECT_EQ(a.table->records.size(), 1u);

        T_ZUB_CLIENT_REG_INFO c = client("reghost", "first-client", "proxy");
        c.client_os_type = 7;
        std::snprintf(c.client_os_release, sizeof c.client_os_release, "11.4");
        std::snprintf(c.client_machine, sizeof c.client_machine, "sparc");
        c.third_os_type = 9;
        std::snprintf(c.third_os_release, sizeof c.third_os_release, "6.1");
        std::snprintf(c.third_machine, sizeof c.third_machine, "x86");
        T_ZUB_APP_PARAMS cp{};
        cp.info = &c;
        cp.syscall_parms = &sp;
        ASSERT_EQ(ZUB_ClientRegister(a.dev(), &cp), 401);
        ASSERT_EQ(a.sent(0xA1).size(), 2u);
        const simcore::F6Request crq = a.sent(0xA1)[1];

        if (!inqsupport::have_tool("python3"))
            FAIL() << "python3 is missing (scripts/setup installs it)";
        EXPECT_EQ(body_hex(rq, 0, 672), py(golden_app_record()));
        const std::string client_rec =
            std::string("struct.pack(") + kHeadFmt +
            ", 1, 0, 0, 0, 0x10, 3, 0, 0, 0, 0, 0, b'VENDORX', b'AGENT', bytes(8), bytes(8), 1, 0, 0, 0, "
            "0, 0, 0, 0, 0, 0, 0) + struct.pack(" +
            kNodeFmt +
            ", 1, 0, 111, 305419896, b'i86pc', b'5.10', 0, b'', bytes(10) + bytes([255, 255, 192, 168, 7, 9]), "
            "bytes(32), b'reghost') + struct.pack(" +
            kNodeFmt +
            ", 1, 0, 7, 0, b'sparc', b'11.4', 0, b'', bytes([0x20, 0x01]) + bytes(13) + bytes([5]), bytes(32), "
            "b'first-client') + struct.pack(" +
            kNodeFmt +
            ", 1, 0, 9, 0, b'x86', b'6.1', 0, b'', bytes(10) + bytes([255, 255, 192, 168, 7, 10]), bytes(32), "
            "b'proxy')";
        EXPECT_EQ(body_hex(crq, 0, 672), py(client_rec));
    });
}

TEST(RegOps, RefusalsAreMappedAndInitialisationSendsInit)
{
    IN_CHILD([] {
        Root root;
        NewerArray a;
        zub_syscall_parms sp{};
        T_ZUB_APP_REG_INFO info = app("reghost");
        T_ZUB_APP_PARAMS p = params(&info);
        p.syscall_parms = &sp;
        T_ZUB_CLIENT_REG_INFO c = client("reghost", "", "");
        T_ZUB_APP_PARAMS cp{};
        cp.info = &c;
        cp.syscall_parms = &sp;
        const struct {
            uint8_t status;
            int want;
        } cases[] = {{0xAB, 408}, {3, -3}, {14, -14}, {0x20, -413}, {0x0F, -413}};
        for (const auto &k : cases) {
            a.table->refuse_status = k.status;
            EXPECT_EQ(ZUB_AppRegister(a.dev(), &p), k.want) << int(k.status);
            EXPECT_EQ(ZUB_ClientRegister(a.dev(), &cp), k.want) << int(k.status);
        }
        EXPECT_TRUE(a.table->records.empty());
        a.table->refuse_status = 0;

        EXPECT_EQ(ZUB_AppRegistrationInit(a.dev(), &sp), 402);
        EXPECT_EQ(ZUB_ClientRegistrationInit(a.dev(), &sp), 402);
        EXPECT_EQ(a.table->inits, 2u);
        const auto init = a.sent(0xA2);
        ASSERT_EQ(init.size(), 2u);
        EXPECT_EQ(init[0].parm[0], 0x494E4954u);
        EXPECT_EQ(init[0].sub_format, 0);

        // Nothing is sent without a request block; a delete is answered here.
        p.syscall_parms = nullptr;
        const size_t before = a.array->requests().size();
        EXPECT_EQ(ZUB_AppRegister(a.dev(), &p), -105);
        p.syscall_parms = &sp;
        EXPECT_EQ(ZUB_AppDelete(a.dev(), &p), 0);
        EXPECT_EQ(a.array->requests().size(), before);
    });
}

TEST(RegOps, IdenticalItemsOfAMultipleRegistrationMakeOneRecord)
{
    IN_CHILD([] {
        Root root;
        NewerArray a;
        zub_syscall_parms sp{};
        std::vector<T_ZUB_APP_MULTI_ITEM> items(3);
        items[0].info = app("reghost");
        items[1].info = app("REGHOST"); // the same item, case-blind
        items[2].info = app("reghost", "VENDORX", "OTHER_TOOL");
        ASSERT_EQ(ZUB_AppRegMultiple(a.dev(), &sp, 3, items.data()), 401);
        const auto rq = a.sent(0xA1);
        ASSERT_EQ(rq.size(), 1u);
        EXPECT_EQ(rq[0].entry_count, 2u);
        ASSERT_GE(rq[0].body.size(), 2 * 672u);
        EXPECT_EQ(be32(rq[0].body, 96), 2u);
        EXPECT_EQ(be32(rq[0].body, 672 + 96), 1u);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&rq[0].body[672 + 48])), "OTHER_TOOL");
        EXPECT_EQ(ZUB_AppRegMultiple(a.dev(), &sp, 0, items.data()), -101);
    });
}

TEST(RegOps, FeatureRegistration)
{
    IN_CHILD([] {
        Root root;
        NewerArray a;
        zub_syscall_parms sp{};
        T_ZUB_APP_REG_INFO info = app("reghost.example.com");
        info.app_tail = 0x77;
        T_ZUB_APP_PARAMS p = params(&info);
        p.syscall_parms = &sp;
        T_ZUB_FEATURE_LIST f{};
        f.count = 2;
        f.pairs[0][0] = 1;
        f.pairs[0][1] = 2;
        f.pairs[1][0] = 3;
        f.pairs[1][1] = 4;
        T_ZUB_FEATURE_RESULTS res{};
        ASSERT_EQ(ZUB_App_Feat_Register(a.dev(), &p, &f, 5, &res), 401);
        const auto rq = a.sent(0xA3);
        ASSERT_EQ(rq.size(), 1u);
        EXPECT_EQ(rq[0].sub_format, 5);
        ASSERT_GE(rq[0].body.size(), 768u);

        // The answers of status 0x40 go to the result list, as many as it holds.
        a.table->feature_status = 0x40;
        a.table->feature_results = {{1, 2, 3, 4}, {5, 6, 7, 0x80000000}};
        EXPECT_EQ(ZUB_App_Feat_Register(a.dev(), &p, &f, 0, &res), 64);
        ASSERT_EQ(res.count, 2u);
        EXPECT_EQ(res.result[1][3], 0x80000000u);
        EXPECT_EQ(res.result[0][0], 1u);
        a.table->feature_status = 0x01;
        a.table->feature_results.assign(11, {9, 9, 9, 9});
        EXPECT_EQ(ZUB_App_Feat_Register(a.dev(), &p, &f, 0, &res), -109);
        EXPECT_EQ(res.count, 10u);
        a.table->feature_status = 0xAB;
        a.table->feature_results.clear();
        EXPECT_EQ(ZUB_App_Feat_Register(a.dev(), &p, &f, 0, &res), 408);

        // Eleven pairs do not fit the record: refused before anything is sent.
        f.count = 11;
        const size_t before = a.array->requests().size();
        EXPECT_EQ(ZUB_App_Feat_Register(a.dev(), &p, &f, 0, &res), -112);
        EXPECT_EQ(a.array->requests().size(), before);

        if (!inqsupport::have_tool("python3"))
            FAIL() << "python3 is missing (scripts/setup installs it)";
        EXPECT_EQ(body_hex(rq[0], 0, 768),
                  py(golden_app_record() + " + struct.pack('>I12x20I', 2, 1, 2, 3, 4, *([0] * 16))"));
    });
}

TEST(RegOps, ListsJoinRecordsAndTheirNodes)
{
    IN_CHILD([] {
        Root root;
        NewerArray a;
        zub_syscall_parms sp{};
        std::unique_ptr<T_ZUB_APPREG_LIST> l(new T_ZUB_APPREG_LIST{});
        l->syscall_parms = &sp;
        EXPECT_EQ(ZUB_AppRegList(a.dev(), l.get()), 405); // nothing registered

        T_ZUB_APP_REG_INFO one = app("hostA");
        T_ZUB_APP_REG_INFO two = app("hostA", "VENDORX", "OTHER_TOOL");
        two.app_tail = 0x55;
        for (T_ZUB_APP_REG_INFO *i : {&one, &two}) {
            T_ZUB_APP_PARAMS p = params(i);
            p.syscall_parms = &sp;
            ASSERT_EQ(ZUB_AppRegister(a.dev(), &p), 401);
        }
        T_ZUB_CLIENT_REG_INFO c = client("hostA", "agent-node", "");
        T_ZUB_APP_PARAMS cp{};
        cp.info = &c;
        cp.syscall_parms = &sp;
        ASSERT_EQ(ZUB_ClientRegister(a.dev(), &cp), 401);
        // The simulated array numbers the nodes hostA 0, client-of-hostA 1, agent-node 2.
        const uint32_t host_time =
            static_cast<uint32_t>(simcore::model_epoch(a.dev()->zelm_model) + a.table->clock / 2);

        ASSERT_EQ(ZUB_AppRegList(a.dev(), l.get()), 403);
        ASSERT_EQ(l->entry_count, 2u);
        ASSERT_EQ(l->host_count, 2u);
        EXPECT_STREQ(l->host[0].name, "hostA");
        EXPECT_EQ(l->host[0].entry_num, 0);
        EXPECT_EQ(l->host[0].os_type, 111);
        EXPECT_EQ(l->host[0].host_id, 305419896u);
        EXPECT_EQ(l->host[0].app_block[31], 0xBF);
        EXPECT_STREQ(l->host[1].name, "client-of-hostA");
        const char *ids[] = {"STORAGE_TOOL_1", "OTHER_TOOL"};
        for (unsigned i = 0; i < 2; ++i) {
            const T_ZUB_APPREG_ENTRY &e = l->entry[i];
            EXPECT_STREQ(e.app_id, ids[i]);
            EXPECT_EQ(e.host_index, 0u);
            EXPECT_EQ(e.client_index, 1u);
            EXPECT_EQ(reinterpret_cast<const uint8_t *>(&e.third_index)[0], 4);
            EXPECT_EQ(e.first_reg_time, host_time); // host time
            EXPECT_EQ(e.reg_count, 1u);
            EXPECT_EQ(e.rev_patch, 1);
            EXPECT_EQ(e.app_short, 0x2345);
            EXPECT_EQ(e.feature_words[5], 0x80000000u);
        }
        EXPECT_EQ(l->entry[1].app_tail, 0x55u);

        std::unique_ptr<T_ZUB_APPREG_LIST> cl(new T_ZUB_APPREG_LIST{});
        cl->syscall_parms = &sp;
        ASSERT_EQ(ZUB_ClientRegList(a.dev(), cl.get()), 403);
        ASSERT_EQ(cl->entry_count, 1u);
        ASSERT_EQ(cl->host_count, 2u);
        EXPECT_STREQ(cl->host[1].name, "agent-node");
        EXPECT_EQ(cl->host[1].entry_num, 2);
        EXPECT_EQ(cl->entry[0].host_index, 0u);
        EXPECT_EQ(cl->entry[0].client_index, 2u);
        EXPECT_EQ(cl->entry[0].third_index, 255u);
        EXPECT_STREQ(cl->entry[0].app_id, "AGENT");

        // Records without any node: nothing listed.
        a.table->hide_nodes = true;
        EXPECT_EQ(ZUB_AppRegList(a.dev(), l.get()), 405);
        EXPECT_EQ(l->entry_count, 0u);
        EXPECT_EQ(l->host_count, 0u);
    });
}

// A 224-byte feature record: byte i is i, but for big-endian words at the
// given offsets.
std::vector<uint8_t> feature_record(std::initializer_list<std::pair<size_t, uint32_t>> words)
{
    std::vector<uint8_t> r(224);
    for (size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<uint8_t>(i);
    for (const auto &w : words)
        for (int k = 0; k < 4; ++k)
            r[w.first + k] = static_cast<uint8_t>(w.second >> (24 - 8 * k));
    return r;
}

TEST(RegOps, FeatureRecordsByTheArraysLevel)
{
    IN_CHILD([] {
        Root root;
        for (uint16_t level : {0x5874, 0x5875}) {
            SCOPED_TRACE(level);
            NewerArray a(level);
            a.dev()->broker_context = 1;
            const uint32_t tz = 0x40000000;
            a.table->features = {feature_record({{0, 7}, {12, tz}, {108, tz + 2}, {116, 9}, {120, tz + 4},
                                                 {128, 11}, {160, 13}, {164, 0}, {168, 0x00010002},
                                                 {172, 0x00030004}, {176, tz + 6}, {184, 17}, {192, 0x11223344}})};
            const int64_t epoch = simcore::model_epoch(a.dev()->zelm_model);
            zub_syscall_parms sp{};
            std::unique_ptr<T_ZUB_FEATREG_LIST> l(new T_ZUB_FEATREG_LIST{});
            l->syscall_parms = &sp;
            ASSERT_EQ(ZUB_FeatureRegList(a.dev(), l.get()), 0);
            const auto rq = a.sent(0x01);
            ASSERT_EQ(rq.size(), 1u);
            ASSERT_EQ(l->count, 1u);
            const T_ZUB_FEATREG_ITEM &it = l->item[0];
            EXPECT_EQ(it.word0, 7u);
            EXPECT_EQ(it.time12, static_cast<uint32_t>(epoch + tz / 2));
            EXPECT_EQ(it.time108, static_cast<uint32_t>(epoch + tz / 2 + 1));
            EXPECT_EQ(it.word112, 9u);
            EXPECT_EQ(it.time116, static_cast<uint32_t>(epoch + tz / 2 + 2));
            EXPECT_EQ(it.word120, 11u);
            EXPECT_EQ(it.name[0], 16);
            if (level == 0x5874) {
                EXPECT_EQ(rq[0].sub_format, 0);
                EXPECT_EQ(it.text80[0], 80);
                EXPECT_EQ(it.word124, 0u);
                EXPECT_EQ(it.text136[0], 0);
            } else {
                EXPECT_EQ(rq[0].sub_format, 7);
                EXPECT_EQ(it.text80[0], 0);
                EXPECT_EQ(it.text136[0], 80);
                EXPECT_EQ(it.word124, 13u);
                EXPECT_EQ(it.time128, 0u); // an array time of 0 stays 0
                EXPECT_EQ(it.short132, 4);
                EXPECT_EQ(it.short134, 2);
                EXPECT_EQ(it.time152, static_cast<uint32_t>(epoch + tz / 2 + 3));
                EXPECT_EQ(it.word196, 17u);
                uint32_t first_word;
                std::memcpy(&first_word, it.block164, 4);
                EXPECT_EQ(first_word, 0x11223344u); // the block's words come in host order
            }
            a.dev()->broker_context = 0;
            EXPECT_EQ(ZUB_FeatureRegList(a.dev(), l.get()), -105);
        }
    });
}

TEST(RegOps, LegacyArraysTakeTheMailbox)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        zub_syscall_parms sp{};
        T_ZUB_APP_REG_INFO info = app("reghost");
        T_ZUB_APP_PARAMS p = params(&info);
        p.syscall_parms = &sp;
        EXPECT_EQ(ZUB_AppRegister(a.dev(), &p), 401);
        EXPECT_EQ(ZUB_AppDelete(a.dev(), &p), 404);
        EXPECT_GT(a.written(), 0u);
        for (const auto &rq : a.array->requests())
            EXPECT_NE(rq.syscall_id, 0x922B);
        plat_vclock_remove();
    });
}

} // namespace
