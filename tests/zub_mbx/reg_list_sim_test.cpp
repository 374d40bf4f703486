// The application and client lists of the mailbox registration database,
// through the real engine against the simulated legacy array.
#include "reg_sim_fixture.h"
#include "commands/zubreg_internal.h"

namespace {

using namespace cmdtest;
using namespace regsim;

std::vector<uint8_t> tail4(const unsigned char *addr) { return {addr[12], addr[13], addr[14], addr[15]}; }

std::unique_ptr<T_ZUB_APPREG_LIST> empty_list(zub_syscall_parms *sp)
{
    std::unique_ptr<T_ZUB_APPREG_LIST> l(new T_ZUB_APPREG_LIST{});
    l->syscall_parms = sp;
    return l;
}

TEST(ClientRegList, AnUnformattedAreaIsFormattedAndListsNothing)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        zub_syscall_parms sp{};
        auto l = empty_list(&sp);
        l->entry_count = 7;
        EXPECT_EQ(ZUB_ClientRegList_PTM(a.dev(), l.get()), 403);
        EXPECT_EQ(l->entry_count, 0u);
        EXPECT_EQ(l->host_count, 0u);
        EXPECT_EQ(zub_check_client_init(a.dev(), &sp), 402);
        EXPECT_EQ(client_record(a, 9)[5], '1');

        l->syscall_parms = nullptr;
        EXPECT_EQ(ZUB_ClientRegList_PTM(a.dev(), l.get()), -105);
        plat_vclock_remove();
    });
}

TEST(ClientRegList, AFailingHeaderReadIsReturnedAndFormatsNothing)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        a.mbx->fail_read(1, 0x03);
        zub_syscall_parms sp{};
        auto l = empty_list(&sp);
        EXPECT_EQ(ZUB_ClientRegList_PTM(a.dev(), l.get()), -303);
        EXPECT_EQ(a.written(), 0u);
        plat_vclock_remove();
    });
}

TEST(ClientRegList, NodesAreSharedAndNamelessNodesHaveNoIndex)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        // Record 1: host, an IPv6 client (stored as 0) and a third node; record 2 the host alone.
        T_ZUB_CLIENT_REG_INFO one = client("reghost", "first-client", "proxy");
        T_ZUB_CLIENT_REG_INFO two = client("reghost", "", "");
        T_ZUB_APP_PARAMS p{};
        p.info = &one;
        ASSERT_EQ(ZUB_ClientRegister_PTM(a.dev(), &p), 401);
        p.info = &two;
        ASSERT_EQ(ZUB_ClientRegister_PTM(a.dev(), &p), 401);

        zub_syscall_parms sp{};
        auto l = empty_list(&sp);
        ASSERT_EQ(ZUB_ClientRegList_PTM(a.dev(), l.get()), 403);
        ASSERT_EQ(l->entry_count, 2u);
        ASSERT_EQ(l->host_count, 3u);
        // Nodes are created third, client, host.
        const T_ZUB_APPREG_HOST *h = l->host;
        EXPECT_STREQ(h[0].name, "proxy");
        EXPECT_EQ(tail4(h[0].addr), (std::vector<uint8_t>{192, 168, 7, 10}));
        EXPECT_STREQ(h[1].name, "first-clien");
        EXPECT_EQ(tail4(h[1].addr), (std::vector<uint8_t>{0, 0, 0, 0}));
        EXPECT_STREQ(h[2].name, "reghost");
        EXPECT_EQ(tail4(h[2].addr), (std::vector<uint8_t>{192, 168, 7, 9}));
        EXPECT_STREQ(h[2].os_release, "5.10");
        EXPECT_STREQ(h[2].machine, "i86pc");
        EXPECT_EQ(h[2].os_type, 111);
        EXPECT_EQ(h[2].host_id, 305419896u);
        for (unsigned k = 0; k < 3; ++k) {
            EXPECT_EQ(h[k].rec_len, 180);
            EXPECT_EQ(h[k].entry_num, k);
        }
        EXPECT_EQ(h[0].client_ref_count, 1u);
        EXPECT_EQ(h[1].client_ref_count, 1u);
        EXPECT_EQ(h[2].client_ref_count, 2u);
        EXPECT_EQ(h[3].rec_len, 0);

        struct { unsigned host, client, third; } want[] = {{2, 1, 0}, {2, 255, 255}};
        for (unsigned i = 0; i < 2; ++i) {
            const T_ZUB_APPREG_ENTRY &e = l->entry[i];
            EXPECT_EQ(e.rec_num, i + 1);
            EXPECT_EQ(e.host_index, want[i].host) << i;
            EXPECT_EQ(e.client_index, want[i].client) << i;
            EXPECT_EQ(e.third_index, want[i].third) << i;
            EXPECT_STREQ(e.vendor_id, "VENDORX");
            EXPECT_STREQ(e.app_id, "AGENT");
            EXPECT_EQ(e.rev_major, 3);
            EXPECT_EQ(e.reg_count, 1u);
            EXPECT_EQ(e.first_reg_time, kArrayNow); // array time
        }
        plat_vclock_remove();
    });
}

TEST(AppRegList, SharedHostAndClientAreCountedAndNamelessRecordsLeftOut)
{
    IN_CHILD([] {
        Root root;
        plat_vclock_install(kStart * 1000000000LL);
        LegacyArray a;
        T_ZUB_APP_REG_INFO one = app("hostA");
        T_ZUB_APP_REG_INFO two = app("hostA", "VENDORX", "OTHER_TOOL");
        T_ZUB_APP_REG_INFO three = app("hostB");
        for (T_ZUB_APP_REG_INFO *i : {&one, &two, &three}) {
            T_ZUB_APP_PARAMS p = params(i);
            ASSERT_EQ(ZUB_AppRegister_PTM(a.dev(), &p), 401);
        }
        // Record 3 loses its host name on the array.
        std::vector<uint8_t> r3 = a.record(3);
        std::fill(r3.begin() + 98, r3.begin() + 110, 0);
        ASSERT_EQ(zub::reg::write_area(a.dev(), nullptr, 3 * 200, r3.data(), 200), 0);

        zub_syscall_parms sp{};
        auto l = empty_list(&sp);
        ASSERT_EQ(ZUB_AppRegList_PTM(a.dev(), l.get()), 403);
        ASSERT_EQ(l->entry_count, 2u);
        ASSERT_EQ(l->host_count, 2u);
        const T_ZUB_APPREG_HOST *h = l->host;
        // The client node comes first, then the host.
        EXPECT_STREQ(h[0].name, "client-of-h");
        EXPECT_EQ(h[0].app_ref_count, 2u);
        EXPECT_STREQ(h[1].name, "hostA");
        EXPECT_EQ(h[1].app_ref_count, 2u);
        EXPECT_EQ(tail4(h[1].addr), (std::vector<uint8_t>{10, 1, 2, 3}));
        EXPECT_EQ(h[1].os_type, 111);
        EXPECT_STREQ(h[1].machine, "i86pc");
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(h[1].app_block[k], 0xA0 + k);
        EXPECT_EQ(h[1].app_block[16], 0);
        EXPECT_EQ(h[2].rec_len, 0);

        const char *ids[] = {"STORAGE_TOOL_1", "OTHER_TOOL"};
        for (unsigned i = 0; i < 2; ++i) {
            const T_ZUB_APPREG_ENTRY &e = l->entry[i];
            EXPECT_STREQ(e.app_id, ids[i]);
            EXPECT_EQ(e.host_index, 1u);
            EXPECT_EQ(e.client_index, 0u);
            EXPECT_EQ(reinterpret_cast<const uint8_t *>(&e.third_index)[0], 4); // build target
            EXPECT_EQ(e.last_reg_time, kArrayNow);
            EXPECT_EQ(e.app_word1, 0x11111111u);
            EXPECT_EQ(e.app_short, 0x2345);
            EXPECT_EQ(e.feature_words[5], 0x80000000u);
            EXPECT_EQ(0, std::memcmp(e.app_data2, "DATA-TWO", 8));
        }

        l->syscall_parms = nullptr;
        EXPECT_EQ(ZUB_AppRegList_PTM(a.dev(), l.get()), -105);
        plat_vclock_remove();
    });
}

} // namespace
