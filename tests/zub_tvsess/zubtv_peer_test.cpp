// zubtv_peer_test.cpp - replies of the service processor written out byte by
// byte and served from a peer on loopback: third-revision pieces that carry
// more data than was asked for, the environment fetch that meets one, and
// the all-changes query whose needed size is small.
#include <gtest/gtest.h>

#include "plat/plat_clock.h"
#include "qem/qem_mem.h"
#include "tv_peer.h"
#include "tv_sim.h"

namespace {

using namespace tvpeer;

// The result the peer serves: byte i of it is (i * 7 + 3) & 0xFF.
uint8_t at(size_t i) { return uint8_t((i * 7 + 3) & 0xFF); }
Bytes served(size_t from, size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = at(from + i);
    return b;
}

struct Peer {
    HandPeer peer;
    tvtest::DevicePtr dev;
    tarvik_client c = tvtest::client_named("API_SP");
    explicit Peer(std::vector<Bytes> script) : peer(std::move(script))
    {
        inqsupport::init_library();
        dev = tvtest::sp_device(peer.port());
        c.client_id = 0x77;
        c.srvr_ver = 0x600;
    }
};

TEST(TvPeer, ThirdRevisionPieceTakesAtMostWhatWasAsked)
{
    struct Piece {
        uint32_t announced, sent;
    };
    struct Ask {
        uint32_t offset, length;
    };
    const struct Case {
        const char *what;
        uint32_t asked;
        std::vector<Piece> pieces;
        uint32_t index;
        int rc;
        uint32_t total;
        std::vector<Ask> requests;
    } cases[] = {
        {"120 bytes for 100", 100, {{120, 120}}, 0, 0, 100, {{0, 100}}},
        {"as asked", 100, {{100, 100}}, 0, 0, 100, {{0, 100}}},
        {"less, then nothing", 100, {{60, 60}, {0, 0}}, 0, 0, 60, {{0, 100}, {60, 40}}},
        {"first of two pieces overlong", 40000, {{33000, 33000}, {7392, 7392}}, 0, 0, 40000,
         {{0, 32608}, {32608, 7392}}},
        {"announces more than it carries", 100, {{100, 90}}, 0, ZUB_TV_BAD_REPLY, 0, {{0, 100}}},
        {"overlong announcement, short data", 100, {{120, 90}}, 0, ZUB_TV_BAD_REPLY, 0, {{0, 100}}},
        {"optional index 16", 100, {{100, 100}}, 16, ZUB_TV_BAD_REPLY, 0, {{0, 100}}},
    };
    for (const Case &k : cases) {
        // Each piece serves the result from the offset it is asked for.
        std::vector<Bytes> script;
        for (size_t i = 0; i < k.pieces.size(); ++i)
            script.push_back(rev3_reply(0x51, 0, {{k.asked, 0}}, k.index, k.pieces[i].announced,
                                        served(k.requests[i].offset, k.pieces[i].sent)));
        Peer s(script);
        ASSERT_GT(s.peer.port(), 0);
        Bytes out(k.asked + 16, 0xEE);
        T_TV_SERVSTATUS_REV3_PARMS sp{0x51, 0, 0, k.asked, 0};
        T_TV_SERVSTATUS_REV3 st{};
        st.result_buff_p = out.data();
        T_TV_SYSCALL_ROUTE route{};
        ASSERT_EQ(zubtv_GetTarvikServiceSttsRev3(s.dev.get(), &sp, &st, &s.c, route), k.rc) << k.what;
        const auto rx = s.peer.requests();
        ASSERT_EQ(rx.size(), k.requests.size()) << k.what;
        for (size_t i = 0; i < rx.size(); ++i) {
            ASSERT_EQ(rx[i].data.size(), 48u) << k.what;
            EXPECT_EQ(get32(rx[i].data, 0), 0xFF000003u) << k.what;
            EXPECT_EQ(get32(rx[i].data, 20), k.requests[i].offset) << k.what << " request " << i;
            EXPECT_EQ(get32(rx[i].data, 24), k.requests[i].length) << k.what << " request " << i;
        }
        EXPECT_EQ(s.peer.replies_left(), 0u) << k.what;
        if (k.rc == 0) {
            EXPECT_EQ(st.data_length, k.total) << k.what;
            EXPECT_EQ(st.word3, 0x51u) << k.what;
        }
        // Only what was gathered is written; nothing past the asked length.
        const Bytes want = k.rc == 0 ? served(0, k.total) : Bytes();
        EXPECT_EQ(Bytes(out.begin(), out.begin() + long(want.size())), want) << k.what;
        for (size_t i = want.size(); i < out.size(); ++i)
            ASSERT_EQ(out[i], 0xEE) << k.what << " byte " << i;
    }
}

// The environment is asked for in the length its format-28 entry gives; a
// piece that carries more ends the fetch with the modules of that length.
TEST(TvPeer, EnvironmentPieceLongerThanAskedIsGathered)
{
    Bytes env(16, 0);
    put32(env, 0, 2);     // modules
    put32(env, 8, 1000);  // time stamp
    Bytes mod(32, 0);
    std::memcpy(mod.data(), "PowerSupply A", 13);
    put32(mod, 28, 0x00000001);
    env = cat(env, mod);
    mod.assign(32, 0);
    std::memcpy(mod.data(), "Fan 2", 5);
    put32(mod, 28, 0x00000102);
    env = cat(env, mod);
    ASSERT_EQ(env.size(), 80u);
    const Bytes tail(20, 0xAB); // the start of a module not asked for

    const std::vector<Entry> entries = {{80, 28}};
    Peer s({rev3_reply(0x63, 0, entries, 0, 0, {}), rev3_reply(0x63, 0, entries, 0, 100, cat(env, tail))});
    ASSERT_GT(s.peer.port(), 0);
    zelm_connection_data route{};
    route.device = s.dev.get();
    auto *data = static_cast<zub_tarvik_data *>(
        qemMallocF(sizeof(zub_tarvik_data), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO, __FILE__, __LINE__));
    ASSERT_NE(data, nullptr);
    data->ucode_level = 0x5874;
    const time_t before = plat_time();
    EXPECT_EQ(ZUB_Tarvik_Data_Env_Info(&route, &s.c, data), 0);
    const time_t after = plat_time();
    const auto rx = s.peer.requests();
    ASSERT_EQ(rx.size(), 2u);
    EXPECT_EQ(get32(rx[0].data, 12), 26u) << "service";
    EXPECT_EQ(get32(rx[1].data, 12), 0x63u) << "handle";
    EXPECT_EQ(get32(rx[1].data, 20), 0u) << "offset";
    EXPECT_EQ(get32(rx[1].data, 24), 80u) << "length";
    EXPECT_EQ(get32(rx[1].data, 28), 0u) << "entry index";
    // The age is the clock at the fetch less the stamp.
    EXPECT_GE(data->module_data_age, static_cast<uint32_t>(before - 1000));
    EXPECT_LE(data->module_data_age, static_cast<uint32_t>(after - 1000));
    ASSERT_EQ(data->num_of_env_modules, 2u);
    ASSERT_NE(data->module_data, nullptr);
    EXPECT_STREQ(data->module_data[0].name, "PowerSupply A");
    EXPECT_EQ(data->module_data[0].status_bits, 0x1u);
    EXPECT_STREQ(data->module_data[1].name, "Fan 2");
    EXPECT_EQ(data->module_data[1].status_bits, 0x2u | 0x40u);
    ZUB_Tarvik_Data_Free(&data);
}

#if !ZUB_EARLIER_LEVEL // the earlier level has no change list
// Status 4 with specific status 0x40000341: the first word is the size the
// result needs, asked for in a second submit and fetch however small it is.
TEST(TvPeer, AllChangesAskAgainForTheSizeNeeded)
{
    const uint32_t more = 0x40000341;
    auto needs = [](uint32_t n) {
        Bytes b;
        put32(b, 0, n);
        return b;
    };
    const struct Case {
        const char *what;
        Bytes first;     // the first status reply
        bool again;      // a second submit and fetch follow
        uint32_t needed; // the size they ask for
        Bytes second;    // the second status reply
        int rc;
    } cases[] = {
        {"30 bytes of result", status_reply(4, more, 4, 0, needs(30)), true, 30,
         status_reply(0, 0, 30, 0, served(0, 30)), -6},
        {"no result after all", status_reply(4, more, 4, 0, needs(30)), true, 30, status_reply(0, 0, 0, 0, {}), 0},
        {"size 0", status_reply(4, more, 4, 0, needs(0)), true, 0, status_reply(0, 0, 0, 0, {}), 0},
        {"second round refused", status_reply(4, more, 4, 0, needs(30)), true, 30, status_reply(2, 0, 0, 0, {}),
         -5},
        {"30 bytes in the change format", status_reply(4, more, 4, 0, needs(30)), true, 30,
         status_reply(0, 0, 30, 14, served(0, 30)), -4},
        {"other specific status", status_reply(4, 1, 4, 0, needs(30)), false, 0, {}, -5},
        {"no size word", status_reply(4, more, 2, 0, Bytes(2, 0)), false, 0, {}, ZUB_TV_BAD_REPLY},
    };
    for (const Case &k : cases) {
        std::vector<Bytes> script = {doserv_reply(0x21, 0), k.first};
        if (k.again) {
            script.push_back(doserv_reply(0x22, 0));
            script.push_back(k.second);
        }
        Peer s(script);
        ASSERT_GT(s.peer.port(), 0);
        int count = -1;
        T_ZUBTV_CHANGE_LIST *list = nullptr;
        EXPECT_EQ(zubtv_GetAllChanges(s.dev.get(), &count, &list, nullptr, &s.c), k.rc) << k.what;
        EXPECT_EQ(list, nullptr) << k.what;
        if (k.rc == 0) {
            EXPECT_EQ(count, 0) << k.what;
        }
        const auto rx = s.peer.requests();
        ASSERT_EQ(rx.size(), script.size()) << k.what;
        // Submit: service 23 with the result size in service_flags; status:
        // the handle and the result buffer length.
        EXPECT_EQ(get32(rx[0].data, 8), 23u) << k.what;
        EXPECT_EQ(get32(rx[0].data, 20), 1024u) << k.what;
        EXPECT_EQ(get32(rx[1].data, 8), 0x21u) << k.what;
        EXPECT_EQ(get32(rx[1].data, 12), 1024u) << k.what;
        if (k.again) {
            EXPECT_EQ(get32(rx[2].data, 8), 23u) << k.what;
            EXPECT_EQ(get32(rx[2].data, 20), k.needed) << k.what;
            EXPECT_EQ(get32(rx[3].data, 8), 0x22u) << k.what;
            EXPECT_EQ(get32(rx[3].data, 12), k.needed) << k.what;
        }
    }
}
#endif

} // namespace
