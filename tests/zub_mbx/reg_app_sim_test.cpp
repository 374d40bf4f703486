// The application area of the mailbox registration database through the
// real engine against the simulated legacy array's mailbox 72 and clock,
// on the virtual clock, with the host's uname and host id from the
// emulated root. Golden records come from python3's struct module.
#include "reg_sim_fixture.h"

namespace {

using namespace cmdtest;
using namespace regsim;

TEST(AppRegArea, FirstRegistrationFormatsTheAreaAndTheSecondCountsTwo)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        T_ZUB_APP_REG_INFO info = app("reghost.example.com");
        T_ZUB_APP_PARAMS p = params(&info);
        ASSERT_EQ(ZUB_AppRegister_PTM(a.dev(), &p), 401);
        uint32_t first = 1;
        EXPECT_EQ(a.written(&first), 64000u); // the whole area, from 0
        EXPECT_EQ(first, 0u);
        EXPECT_EQ(a.record(0)[5], '2');
        for (unsigned n : {2u, 319u}) {
            const auto r = a.record(n);
            EXPECT_EQ(r[0] << 8 | r[1], 200);
            EXPECT_EQ(r[2] << 8 | r[3], static_cast<int>(n));
            EXPECT_EQ(r[5], '1');
        }
        auto r1 = a.record(1);
        EXPECT_EQ(r1[5], '0');
        EXPECT_EQ(be32(r1, 168), 1u);
        EXPECT_EQ(be32(r1, 144), kArrayNow);

        // Golden record, packed by an independent implementation of the layout.
        if (inqsupport::have_tool("python3")) {
            const std::string py =
                "python3 -c \"import struct,sys; sys.stdout.write(struct.pack('>HHBc2x6II16s16s4H2xH10s8s12s12sBx"
                "4s4sIIIII16sI8s8sHHII', 200, 1, 1, b'0', 1,0,0,0,0,0x80000000, 0x12345678, b'VENDORX', "
                "b'STORAGE_TOOL_1', 7,4,2,1, 111, b'5.10', b'i86pc', b'reghost.exa', b'client-of-r', 4, "
                "bytes([10,1,2,3]), bytes(4), 0x11111111, 0x22222222, 0x100, " +
                std::to_string(kArrayNow) + ", " + std::to_string(kArrayNow) +
                ", bytes(range(0xA0,0xB0)), 1, b'DATA-ONE', b'DATA-TWO', 0, 0x2345, 0x30, 0x40).hex())\"";
            EXPECT_EQ(hex(r1), inqsupport::oracle_output(py));
        }

        // Again, a little later and with another feature bit: one record.
        plat_vclock_advance(3600LL * 1000000000);
        info.feature_words[1] = 0x4;
        a.clear();
        ASSERT_EQ(ZUB_AppRegister_PTM(a.dev(), &p), 401);
        EXPECT_EQ(a.written(&first), 200u);
        EXPECT_EQ(first, 200u);
        r1 = a.record(1);
        EXPECT_EQ(be32(r1, 168), 2u);
        EXPECT_EQ(be32(r1, 144), kArrayNow);
        EXPECT_EQ(be32(r1, 148), kArrayNow + 3600);
        EXPECT_EQ(be32(r1, 8), 1u);
        EXPECT_EQ(be32(r1, 12), 4u);
        EXPECT_EQ(a.record(2)[5], '1');
        plat_vclock_remove();
    });
}

TEST(AppRegArea, MatchingIgnoresCaseAndWhatFollowsThe11thCharacter)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        T_ZUB_APP_REG_INFO info = app("reghost.example.com");
        T_ZUB_APP_PARAMS p = params(&info);
        ASSERT_EQ(ZUB_AppRegister_PTM(a.dev(), &p), 401);
        struct Case {
            const char *host, *vendor;
            bool same;
        } cases[] = {
            {"REGHOST.EXAmple.org", "vendorx", true},
            {"reghost.exb", "VENDORX", false},
            {"reghost.example.com", "VENDORY", false},
        };
        for (const Case &k : cases) {
            SCOPED_TRACE(k.host);
            T_ZUB_APP_REG_INFO other = app(k.host, k.vendor);
            std::snprintf(other.client_name, sizeof other.client_name, "CLIENT-OF-reghost-x");
            T_ZUB_APP_PARAMS q = params(&other);
            T_ZUB_APPREG_TABLE t{};
            ASSERT_EQ(zub_app_reg_list_all_PTM(a.dev(), &t, nullptr), 403);
            T_ZUB_APPREG_RAW out{};
            other.build_target = 4;
            EXPECT_EQ(zub_app_reg_find_rec_PTM(a.dev(), &q, &t, &out), k.same ? 404 : 405);
            if (k.same) {
                EXPECT_EQ(out.slot, 1);
                EXPECT_EQ(out.reg_count, 2u);
            }
        }
        plat_vclock_remove();
    });
}

TEST(AppRegArea, RetentionDaysAreClampedTo15And365)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        T_ZUB_APPREG_TABLE t{};
        ASSERT_EQ(zub_app_reg_list_all_PTM(a.dev(), &t, nullptr), 403);
        // Records last registered 14, 16, 364 and 366 days before the array's now.
        const uint32_t ages[] = {14, 16, 364, 366};
        for (unsigned i = 0; i < 4; ++i) {
            t.rec[i + 1].rec_state = '0';
            t.rec[i + 1].last_reg_time = kArrayNow - ages[i] * 86400;
            t.rec[i + 1].reg_count = 100 + i;
        }
        struct Case {
            int32_t days;
            std::vector<uint32_t> kept; // reg_count of the records kept, in order
            int dropped;
        } cases[] = {{5, {100}, 1}, {1000, {100, 101, 102}, 1}, {30, {100, 101}, 1}, {-1, {100, 101, 102, 103}, 0}};
        for (const Case &k : cases) {
            SCOPED_TRACE(k.days);
            T_ZUB_APPREG_TABLE c = t;
            T_ZUB_APP_REG_INFO info = app("h");
            T_ZUB_APP_PARAMS p = params(&info, k.days);
            int dropped = 0;
            EXPECT_EQ(zub_app_reg_clean_PTM(a.dev(), &p, &c, &dropped), 405);
            EXPECT_EQ(dropped, k.dropped);
            for (size_t i = 0; i < k.kept.size(); ++i) {
                EXPECT_EQ(c.rec[i + 1].reg_count, k.kept[i]);
                EXPECT_EQ(c.rec[i + 1].rec_num, i + 1);
            }
            if (k.days != -1) {
                const T_ZUB_APPREG_RAW &f = c.rec[k.kept.size() + 1];
                EXPECT_EQ(f.rec_state, '1');
                EXPECT_EQ(std::string(reinterpret_cast<const char *>(f.app_data1), 4), "INIT");
            }
        }

        // Nothing expired, but a free record before one in use: the compaction
        // moves it, and only a write of the whole area puts it there.
        T_ZUB_APPREG_TABLE c = t;
        c.rec[1].rec_state = '1';
        T_ZUB_APP_REG_INFO info = app("h");
        T_ZUB_APP_PARAMS p = params(&info, 1000);
        c.rec[4].rec_state = '1';
        int dropped = 0;
        EXPECT_EQ(zub_app_reg_clean_PTM(a.dev(), &p, &c, &dropped), 405);
        EXPECT_EQ(dropped, 1);
        EXPECT_EQ(c.rec[1].reg_count, 101u);
        EXPECT_EQ(c.rec[1].rec_num, 1);
        plat_vclock_remove();
    });
}

TEST(AppRegArea, AFullAreaGivesWayAtItsOldestRecordUnlessOneHasNoTime)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        T_ZUB_APPREG_TABLE t{};
        ASSERT_EQ(zub_app_reg_list_all_PTM(a.dev(), &t, nullptr), 403);
        for (unsigned n = 1; n < 320; ++n) {
            t.rec[n].rec_state = '0';
            t.rec[n].last_reg_time = kArrayNow - 1000 + n;
        }
        t.rec[200].last_reg_time = kArrayNow - 5000;
        t.rec[201].last_reg_time = kArrayNow - 5000; // a tie: the lower number wins
        T_ZUB_APPREG_RAW out{};
        EXPECT_EQ(zub_app_reg_find_address_PTM(&t, &out), 405);
        EXPECT_EQ(zub_app_reg_find_old_rec_PTM(&t, &out), 407);
        EXPECT_EQ(out.slot, 200);
        t.rec[250].last_reg_time = 0;
        EXPECT_EQ(zub_app_reg_find_old_rec_PTM(&t, &out), 405);
        plat_vclock_remove();
    });
}

TEST(AppRegArea, DamagedRecordsAreRepairedInMemoryOnly)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        zub_syscall_parms sp{};
        ASSERT_EQ(ZUB_AppRegistrationInit_PTM(a.dev(), &sp), 402);
        // Record 3 claims number 320, record 4 a length of 100.
        auto put = [&](unsigned n, std::vector<uint8_t> r) {
            simcore::F6Request rq;
            rq.parm[0] = 72;
            rq.start_entry = (n * 200) >> 16;
            rq.entry_count = (n * 200) & 0xFFFF;
            rq.body = std::move(r);
            a.locks->mbox_write(rq);
        };
        std::vector<uint8_t> r3(200, 0), r4(200, 0);
        r3[1] = 200;
        r3[2] = 0x01;
        r3[3] = 0x40; // 320
        r3[5] = '0';
        r4[1] = 100;
        r4[5] = '0';
        put(3, r3);
        put(4, r4);
        a.clear();
        T_ZUB_APPREG_TABLE t{};
        int reformatted = 0;
        std::string text;
        {
            Capture cap(ZUB_DBG_ALL);
            ASSERT_EQ(zub_app_reg_list_all_PTM(a.dev(), &t, &reformatted), 403);
            text = cap.text();
        }
        EXPECT_EQ(reformatted, 0);
        EXPECT_EQ(t.count, 320u);
        for (unsigned n : {3u, 4u}) {
            EXPECT_EQ(t.rec[n].rec_state, '1');
            EXPECT_EQ(t.rec[n].rec_num, n);
            EXPECT_EQ(t.rec[n].slot, n);
        }
        // "%13s" of the 12-character serial.
        EXPECT_TRUE(has(text, "Corruption in the Application Registration DB on ZelID  000187900811. Recovering."))
            << text;
        EXPECT_EQ(a.written(), 0u);
        EXPECT_EQ(a.record(3), r3);
        plat_vclock_remove();
    });
}

TEST(AppRegArea, RefusalsAndDelete)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        T_ZUB_APP_REG_INFO info = app("reghost");
        T_ZUB_APP_PARAMS p = params(&info);
        T_ZUB_APP_REG_INFO no_vendor = app("reghost", "");
        T_ZUB_APP_PARAMS q = params(&no_vendor);
        EXPECT_EQ(ZUB_AppRegister_PTM(a.dev(), &q), -413);
        zub_syscall_parms remote{};
        remote.remote_syscall_f = 1;
        T_ZUB_APP_PARAMS r = params(&info);
        r.syscall_parms = &remote;
        EXPECT_EQ(ZUB_AppRegister_PTM(a.dev(), &r), -200);
        EXPECT_EQ(ZUB_AppRegister_PTM(nullptr, &p), -105);
        EXPECT_EQ(a.written(), 0u);

        EXPECT_EQ(ZUB_AppDelete_PTM(a.dev(), &p), 405);
        ASSERT_EQ(ZUB_AppRegister_PTM(a.dev(), &p), 401);
        a.clear();
        EXPECT_EQ(ZUB_AppDelete_PTM(a.dev(), &p), 404);
        uint32_t first = 0;
        EXPECT_EQ(a.written(&first), 200u);
        EXPECT_EQ(first, 200u);
        std::vector<uint8_t> want(200, 0);
        want[1] = 200;
        want[3] = 1;
        want[5] = '1';
        std::memcpy(&want[188], "INIT", 4);
        EXPECT_EQ(a.record(1), want);
        plat_vclock_remove();
    });
}

TEST(AppRegArea, SeveralAtOnceTakeTheirTimesAndSeeEachOther)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        std::vector<T_ZUB_APP_MULTI_ITEM> items(3);
        items[0] = {-1, 5000, app("one")};
        items[1] = {-1, 7000, app("two")};
        items[2] = {-1, 4000, app("one")};
        zub_syscall_parms sp{};
        ASSERT_EQ(ZUB_AppRegMultiple_PTM(a.dev(), &sp, 3, items.data()), 401);
        EXPECT_EQ(a.written(), 64000u);
        const auto one = a.record(1), two = a.record(2);
        EXPECT_EQ(be32(one, 168), 2u);
        EXPECT_EQ(be32(one, 144), 4000u);
        EXPECT_EQ(be32(one, 148), 5000u);
        EXPECT_EQ(be32(two, 144), 7000u);
        EXPECT_EQ(a.record(3)[5], '1');
        plat_vclock_remove();
    });
}

TEST(ClientRegArea, RegisteringFormatsAnUnformattedAreaAndUpdatesItsOwnRecord)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        zub_syscall_parms sp{};
        EXPECT_EQ(zub_check_client_init(a.dev(), &sp), -412);
        T_ZUB_CLIENT_REG_INFO info = client("reghost", "first-client", "proxy");
        T_ZUB_APP_PARAMS p{};
        p.info = &info;
        ASSERT_EQ(ZUB_ClientRegister_PTM(a.dev(), &p), 401);
        {
            // With tracing on, the header record read is shown in hex.
            Capture cap(ZUB_DBG_ALL);
            EXPECT_EQ(zub_check_client_init(a.dev(), &sp), 402);
            const auto head = client_record(a, 0);
            std::string first;
            char hex[4];
            for (int i = 0; i < 16; ++i) {
                std::snprintf(hex, sizeof hex, "%02x ", head[i]);
                first += hex;
            }
            const std::string text = cap.text();
            const size_t at = text.find("Read Buffer data for First Init'd Record:");
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_NE(text.find(first, at), std::string::npos) << first << "\n" << text;
        }
        EXPECT_EQ(client_record(a, 255)[5], '1');
        auto r = client_record(a, 1);
        EXPECT_EQ(r[0] << 8 | r[1], 256);
        EXPECT_EQ(r[5], '0');
        EXPECT_EQ(be32(r, 168), 1u);
        EXPECT_EQ(be32(r, 144), kArrayNow);
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 124, r.begin() + 128), (std::vector<uint8_t>{192, 168, 7, 9}));
        EXPECT_EQ(be32(r, 128), 0u); // the client's IPv6 address
        // third_ip goes as a number: its bytes reversed on the array.
        EXPECT_EQ(std::vector<uint8_t>(r.begin() + 232, r.begin() + 236), (std::vector<uint8_t>{10, 7, 168, 192}));
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&r[220])), "proxy");
        EXPECT_EQ(r[78] << 8 | r[79], 111);

        // The same host, vendor, application, revision and third name, another client name.
        plat_vclock_advance(60LL * 1000000000);
        T_ZUB_CLIENT_REG_INFO again = client("REGHOST", "second-client", "PROXY");
        p.info = &again;
        a.clear();
        ASSERT_EQ(ZUB_ClientRegister_PTM(a.dev(), &p), 401);
        uint32_t first = 0;
        EXPECT_EQ(a.written(&first), 256u);
        EXPECT_EQ(first, 0x10000u + 256);
        r = client_record(a, 1);
        EXPECT_EQ(be32(r, 168), 2u);
        EXPECT_EQ(be32(r, 144), kArrayNow);
        EXPECT_EQ(be32(r, 148), kArrayNow + 60);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&r[110])), "second-clie");
        EXPECT_EQ(client_record(a, 2)[5], '1');
        plat_vclock_remove();
    });
}

TEST(ClientRegArea, AHeaderThatCannotBeReadFormatsNothing)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        a.mbx->fail_read(1, 0x03);
        T_ZUB_CLIENT_REG_INFO info = client("reghost", "c", "");
        T_ZUB_APP_PARAMS p{};
        p.info = &info;
        EXPECT_EQ(ZUB_ClientRegister_PTM(a.dev(), &p), -303);
        EXPECT_EQ(a.written(), 0u);
        zub_syscall_parms remote{};
        remote.remote_syscall_f = 1;
        p.syscall_parms = &remote;
        EXPECT_EQ(ZUB_ClientRegister_PTM(a.dev(), &p), -200);
        EXPECT_EQ(a.written(), 0u);
        plat_vclock_remove();
    });
}

} // namespace
