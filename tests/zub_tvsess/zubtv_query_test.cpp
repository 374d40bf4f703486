// zubtv_query_test.cpp - queries, resource locks and inline commands
// against tarviksim: the serial correction, the revision texts, the lock's
// tries on the virtual clock, the director prefix of inline commands, the
// all-changes round trip of a submit buffer and a type-5 configuration
// query's parameter block.
#include <gtest/gtest.h>

#include <cstring>

#include "plat/plat_clock.h"
#include "tv_sim.h"
#include "zub/zub_engine.h"
#include "zub_dev_internal.h"

namespace {

using namespace tvtest;

// A simulator with one client session on it. If the start or the session fails, dev stays null or
// is reset, so a test must assert ok() before it uses dev. The sp text is the JSON given to
// host_json; protocol is written straight to the device, whatever revision the simulator serves.
struct Session {
    TarvikRun sim;
    DevicePtr dev;
    tarvik_client c = client_named("API_SP");
    explicit Session(const std::string &sp = "{}", int32_t protocol = 0x600)
    {
        if (!sim.start(host_json(sp)))
            return;
        dev = sim.device();
        if (zelmCreateClient(dev.get(), nullptr, &c) != 0) {
            dev.reset();
            return;
        }
        // The lock calls act for the client id held in the device, not for c, so the id is copied
        // there.
        dev->sp_client_id = static_cast<int32_t>(c.client_id);
        dev->sp_protocol_version = protocol;
    }
    bool ok() const { return dev != nullptr; }
    // Messages the simulator has received so far, including those that made the session; tests
    // compare two readings or index back from the end.
    size_t sent() const { return sim.received().size(); }
};

// Reads up to the first zero byte, so the record must hold one at or after off.
std::string text_at(const std::vector<unsigned char> &r, size_t off) { return std::string(reinterpret_cast<const char *>(&r[off])); }

TEST(TvQuery, SerialNumberIsWidenedToTwelveCharacters)
{
    // Shorter serials are filled with zeros on the left: "7" gains eleven, "12345678901" gains
    // one, and twelve characters pass unchanged.
    const struct {
        const char *served, *expected;
    } cases[] = {
        {"000187900123", "000187900123"},
        {"12345678901", "012345678901"},
        {"1234567890", "001234567890"},
        {"7", "000000000007"},
    };
    for (const auto &k : cases) {
        Session s(std::string(R"({"site_serial": ")") + k.served + "\"}");
        ASSERT_TRUE(s.ok());
        // Filled with 0xEE, not zeros, so the text and its terminator must both come from the
        // call.
        std::vector<unsigned char> site(ZUB_TV_SITE_RECORD_LEN, 0xEE);
        ASSERT_EQ(zubtv_GetZelmSN(s.dev.get(), site.data(), nullptr), 0) << k.served;
        EXPECT_EQ(text_at(site, 32), k.expected);
    }
}

TEST(TvQuery, RevisionRecordAndNullArguments)
{
    Session s(R"({"product": "Tarvik 4.8", "rev_ucode": "5977", "rev_protocol": "13A"})");
    ASSERT_TRUE(s.ok());
    // Eight spare bytes follow the record; the first must still be 0xEE after the call, or the
    // copy ran too far.
    std::vector<unsigned char> rev(ZUB_TV_REV_RECORD_LEN + 8, 0xEE);
    ASSERT_EQ(zubtv_GetRevInfo(s.dev.get(), rev.data(), nullptr), 0);
    EXPECT_EQ(text_at(rev, 32), "Tarvik 4.8");
    EXPECT_EQ(text_at(rev, 80), "5977");
    EXPECT_EQ(text_at(rev, 160), "13A");
    EXPECT_EQ(rev[ZUB_TV_REV_RECORD_LEN], 0xEE) << "272 bytes copied, no more";
    EXPECT_EQ(zubtv_GetRevInfo(nullptr, rev.data(), nullptr), -105);
    EXPECT_EQ(zubtv_GetZelmSN(s.dev.get(), nullptr, nullptr), -105);
}

TEST(TvQuery, RefusedServicesGiveTheirStep)
{
    // The two faults strike different steps: the serial query's service 15 is refused at the
    // submit and gives -1, while the revision query's service 8 is refused at the status and gives
    // -3.
    Session s(R"({"faults": [{"kind": "doserv_status", "value": 3, "service": 15},
                             {"kind": "service_status", "value": 5, "service": 8}]})");
    ASSERT_TRUE(s.ok());
    std::vector<unsigned char> rec(ZUB_TV_SITE_RECORD_LEN, 0);
    EXPECT_EQ(zubtv_GetZelmSN(s.dev.get(), rec.data(), nullptr), -1);
    EXPECT_EQ(zubtv_GetRevInfo(s.dev.get(), rec.data(), nullptr), -3);
}

TEST(TvQuery, OwnSessionIsMadeAndRemoved)
{
    Session s(R"({"site_serial": "000187900999"})");
    ASSERT_TRUE(s.ok());
    // The fixture has already logged a session of its own, so the check is for one more than this
    // count, not for a fixed number.
    const size_t sessions_before = s.sim.lines_with("session ");
    std::vector<unsigned char> site(ZUB_TV_SITE_RECORD_LEN, 0);
    ASSERT_EQ(zubtv_GetSiteInfo(s.dev.get(), "someone", "act-1", site.data()), 0);
    EXPECT_EQ(text_at(site, 32), "000187900999");
    EXPECT_EQ(s.sim.lines_with("session "), sessions_before + 1);

    std::vector<unsigned char> hist(64, 0);
    uint32_t len = 0;
    ASSERT_EQ(zubtv_GetChangeHistory(s.dev.get(), "someone", "", hist.data(), 64, &len), 0);
    // The string is built from len, so the history needs no terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(hist.data()), len), "tarviksim change history");
}

TEST(TvLock, TakeReleaseAndHeldElsewhere)
{
    Session s;
    ASSERT_TRUE(s.ok());
    // The status starts at 9, which is none of the values expected here, so the 0 checked below
    // shows that the call wrote it.
    uint32_t st = 9;
    ASSERT_EQ(zubtv_ResourceLock(s.dev.get(), 0, 0x77, nullptr, &st, 0), 0);
    EXPECT_EQ(st, 0u);

    // A second program's session on the same word waits it out on the virtual clock.
    tarvik_client other = client_named("other");
    ASSERT_EQ(zelmCreateClient(s.dev.get(), nullptr, &other), 0);
    // Swapping the id in the device makes the next lock calls act for the other client over the
    // same device record. The first id is kept because the release further down must come from the
    // holder.
    const int32_t mine = s.dev->sp_client_id;
    s.dev->sp_client_id = static_cast<int32_t>(other.client_id);
    // With the virtual clock installed, the lock's waits advance this clock, and both time
    // readings must be taken before it is removed.
    plat_vclock_install(0);
    const int64_t t0 = plat_clock_monotonic_ns();
    st = 9;
    EXPECT_EQ(zubtv_ResourceLock(s.dev.get(), 1, 0x77, nullptr, &st, 1), 0);
    const int64_t waited = plat_clock_monotonic_ns() - t0;
    plat_vclock_remove();
    EXPECT_EQ(st, 1u);
    // The word 0x77 is logged as decimal 119, and kind 1 keeps the first client's kind 0 lock out
    // of the count. 41 tries have 40 gaps of 5 seconds, which gives the 200 seconds below.
    EXPECT_EQ(s.sim.lines_with("service 30: lock 119 kind 1"), 41u);
    EXPECT_GE(waited, 200LL * 1000000000LL) << "41 tries 5 seconds apart";

    // Released by its holder, the word is free for the other.
    s.dev->sp_client_id = mine;
    ASSERT_EQ(zubtv_ResourceLock(s.dev.get(), 2, 0x77, nullptr, &st, 0), 0);
    EXPECT_EQ(st, 0u);
    s.dev->sp_client_id = static_cast<int32_t>(other.client_id);
    ASSERT_EQ(zubtv_ResourceLock(s.dev.get(), 0, 0x77, nullptr, &st, 0), 0);
    EXPECT_EQ(st, 0u);
}

TEST(TvLock, RefusedBeforeAnythingIsSent)
{
    // 0x136 is one below the lowest protocol that the lock accepts, 0x137, which is tried at the
    // end.
    Session s("{}", 0x136);
    ASSERT_TRUE(s.ok());
    const size_t before = s.sent();
    uint32_t st = 9;
    EXPECT_EQ(zubtv_ResourceLock(s.dev.get(), 0, 1, nullptr, &st, 0), -389);
    // A kind above 2 or a null status pointer gives -105 even at this low protocol, so the
    // arguments are checked before the protocol level.
    EXPECT_EQ(zubtv_ResourceLock(s.dev.get(), 3, 1, nullptr, &st, 0), -105);
    EXPECT_EQ(zubtv_ResourceLock(s.dev.get(), 0, 1, nullptr, nullptr, 0), -105);
    EXPECT_EQ(s.sent(), before);
    s.dev->sp_protocol_version = 0x137;
    EXPECT_EQ(zubtv_ResourceLock(s.dev.get(), 0, 1, nullptr, &st, 0), 0);
    EXPECT_EQ(st, 0u);
}

TEST(TvLock, UnexpectedAnswer)
{
    Session s(R"({"faults": [{"kind": "service_status", "value": 85, "service": 30}]})");
    ASSERT_TRUE(s.ok());
    uint32_t st = 9;
    // The call returns 0 although the answer was not understood; the outcome is in st: 0 for done,
    // 1 for held elsewhere, 2 for an unexpected answer. Callers must look at both.
    EXPECT_EQ(zubtv_ResourceLock(s.dev.get(), 0, 5, nullptr, &st, 0), 0);
    EXPECT_EQ(st, 2u);
}

TEST(TvInline, DirectorPrefixAndDollarForm)
{
    // An r or R with hex digits, ended by a comma or a newline, names the director; without it the
    // director is FFFF. That separator alone is dropped, so "r1A,F0,12" sends "F0,12" to 1A. A
    // leading $ in what remains becomes "BC,,", which is why "r2,$x" sends "BC,,x" to 2.
    const struct {
        const char *command, *logged, *reply;
    } cases[] = {
        {"r1A,F0,12", "service 21: director 1A text \"F0,12\"", "OK 1A F0,12"},
        {"R7\nhelp", "service 21: director 7 text \"help\"", "OK 7 help"},
        {"$F0,12", "service 21: director FFFF text \"BC,,F0,12\"", "OK FFFF BC,,F0,12"},
        {"r2,$x", "service 21: director 2 text \"BC,,x\"", "OK 2 BC,,x"},
        {"plain", "service 21: director FFFF text \"plain\"", "OK FFFF plain"},
    };
    // One session and one log serve all the cases, so the count of 1 below holds only while their
    // logged texts differ.
    Session s;
    ASSERT_TRUE(s.ok());
    for (const auto &k : cases) {
        char reply[128] = {};
        int size = sizeof reply;
        EXPECT_EQ(zubtv_Inlinef(s.dev.get(), k.command, "qrv_diagnostic", "", &size, reply),
                  static_cast<int>(std::strlen(k.reply)))
            << k.command;
        EXPECT_STREQ(reply, k.reply);
        EXPECT_EQ(s.sim.lines_with(k.logged), 1u) << k.command;
    }
}

TEST(TvInline, RefusedCommand)
{
    Session s(R"({"inline_status": 6, "inline_reply": "BAD COMMAND"})");
    ASSERT_TRUE(s.ok());
    char reply[64] = {};
    int size = sizeof reply;
    // A refused command gives -4, yet the reply text is still copied out for the caller to show.
    EXPECT_EQ(zubtv_Inlinef(s.dev.get(), "x", "u", "", &size, reply), -4);
    EXPECT_STREQ(reply, "BAD COMMAND");
}

#if !ZUB_EARLIER_LEVEL // the earlier level has no change list
// Records of type 1 (four 16-bit fields) and 3 (two): big-endian for the
// submit buffer, host order as the change list gives them back.
std::vector<unsigned char> rec16(std::initializer_list<uint16_t> v, bool be)
{
    std::vector<unsigned char> r;
    for (uint16_t x : v) {
        if (be) {
            r.push_back(uint8_t(x >> 8));
            r.push_back(uint8_t(x));
        } else {
            // Copies the value's own bytes, so the order is that of the machine running the test.
            r.resize(r.size() + 2);
            std::memcpy(&r[r.size() - 2], &x, 2);
        }
    }
    return r;
}

// Builds a submit buffer of type1 records of type 1 followed by type3 records of type 3, submits
// it, reads all changes back and compares them with host-order copies. expect_total is the full
// buffer length: 36 bytes, plus 10 for a type 1 record and 6 for a type 3 record, which is two
// more than their fields take.
void round_trip(size_t type1, size_t type3, uint32_t expect_total)
{
    Session s;
    ASSERT_TRUE(s.ok());
    std::vector<unsigned char> buf(expect_total + 64, 0);
    std::vector<std::vector<unsigned char>> host;
    std::vector<uint16_t> types;
    int used = 0;
    for (size_t i = 0; i < type1 + type3; ++i) {
        const bool one = i < type1;
        const uint16_t t = one ? 1 : 3;
        // Fields are derived from the index, so records that come back swapped or repeated fail
        // the comparison.
        const std::initializer_list<uint16_t> f1 = {uint16_t(i), uint16_t(i * 3), 0x1234, uint16_t(~i)};
        const std::initializer_list<uint16_t> f3 = {uint16_t(i + 7), 0xBEEF};
        std::vector<unsigned char> r = rec16(one ? f1 : f3, true);
        // Each call adds a record to the same buffer and returns the length used so far, so the
        // last return value is the length to submit.
        used = zubtv_make_config_change_buffer(buf.data(), unsigned(buf.size()), t, r.data(), nullptr, 0);
        ASSERT_GT(used, 0);
        host.push_back(rec16(one ? f1 : f3, false));
        types.push_back(t);
    }
    ASSERT_EQ(static_cast<uint32_t>(used), expect_total);
    uint32_t handle = 0, tv = 1;
    // Service 3 submits the changes. tv starts at 1 so that the 0 checked below must have been
    // written by the call.
    T_TV_DOSERV_PARMS ds{3, static_cast<uint32_t>(used), buf.data(), 100, 0, &handle, &tv};
    ASSERT_EQ(zubtv_DoTarvikService(s.dev.get(), &ds, nullptr, &s.c), 0);
    ASSERT_EQ(tv, 0u);

    int count = -1;
    T_ZUBTV_CHANGE_LIST *list = nullptr;
    ASSERT_EQ(zubtv_GetAllChanges(s.dev.get(), &count, &list, nullptr, &s.c), 0);
    EXPECT_EQ(count, static_cast<int>(host.size()));
    size_t i = 0;
    // The list ends in a node with a null next that stands for no change, so the loop stops before
    // it and i ends at the number of records.
    for (T_ZUBTV_CHANGE_LIST *n = list; n != nullptr && n->next != nullptr; n = n->next, ++i) {
        ASSERT_LT(i, host.size());
        EXPECT_EQ(n->type, types[i]);
        ASSERT_NE(n->record, nullptr);
        EXPECT_EQ(std::memcmp(n->record, host[i].data(), host[i].size()), 0) << i;
    }
    EXPECT_EQ(i, host.size());
    // The list belongs to the caller once it is returned and is given back here.
    zubtv_DeleteAllChangesList(list);
    // The first fetch has room for 1024 bytes. A total of 78 fits, so no "needs" line is logged;
    // 5000 doesn't, so one is logged and a second fetch follows.
    const bool second = expect_total > 1024;
    EXPECT_EQ(s.sim.lines_with("service 23: needs " + std::to_string(expect_total) + ", room 1024"),
              second ? 1u : 0u);
}

TEST(TvAllChanges, SubmitBufferComesBackAsHostRecords) { round_trip(3, 2, 36 + 3 * 10 + 2 * 6); }

// 494 * 10 + 4 * 6 + 36 = 5000 bytes, well over the first fetch's 1024.
TEST(TvAllChanges, LargerResultTakesASecondFetch) { round_trip(494, 4, 5000); }

TEST(TvAllChanges, NoChangesAndRefusal)
{
    // With skip 1 the first use of service 23 passes and the second is refused. Specific status 1
    // is not the one that asks for a larger buffer, so the second call ends with -5 instead of
    // trying again.
    Session s(R"({"faults": [{"kind": "service_status", "value": 4, "specific": 1, "service": 23, "skip": 1}]})");
    ASSERT_TRUE(s.ok());
    int count = -1;
    T_ZUBTV_CHANGE_LIST *list = nullptr;
    EXPECT_EQ(zubtv_GetAllChanges(s.dev.get(), &count, &list, nullptr, &s.c), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(zubtv_GetAllChanges(s.dev.get(), &count, &list, nullptr, &s.c), -5);
    EXPECT_EQ(list, nullptr);
}
#endif

TEST(TvConfigQuery, ParameterBlockByType)
{
    Session s;
    ASSERT_TRUE(s.ok());
    // Type 5: a 16-bit count, from byte 8 entries of a 64-byte name and a 32-bit value.
    std::vector<unsigned char> data(8 + 3 * 68, 0);
    // The count here and the values below are stored in host order; the checks on the sent block
    // show that the query turns them into big-endian.
    const uint16_t n = 3;
    std::memcpy(data.data(), &n, 2);
    for (uint32_t e = 0; e < 3; ++e) {
        std::snprintf(reinterpret_cast<char *>(&data[8 + 68 * e]), 64, "field%u", e);
        const uint32_t v = 0x01020300u + e;
        std::memcpy(&data[8 + 68 * e + 64], &v, 4);
    }
    // The four query words take 16 bytes. Type 5 with data adds 8 + 3 * 68 = 212, which makes 228;
    // type 5 without data, or type 3 even with data, sends the 16 bytes alone.
    const struct {
        uint32_t type;
        const void *data;
        uint32_t length;
    } cases[] = {{5, data.data(), 228}, {5, nullptr, 16}, {3, data.data(), 16}};
    for (const auto &k : cases) {
        const uint32_t query[4] = {0x11, k.type, 0x33, 0x44};
        std::vector<unsigned char> result(512, 0);
        ASSERT_EQ(zubtv_ConfigQuery(s.dev.get(), query, k.data, 512, result.data(), nullptr, &s.c), 0);
        // A query sends a submit and then a status request, so the submit is the last message but
        // one.
        const std::vector<uint8_t> m = s.sim.received()[s.sent() - 2]; // the submit before the status
        ASSERT_EQ(be32(m, 12), k.length) << k.type;
        EXPECT_EQ(be32(m, 8), 13u);
        // The parameter block starts at byte 132 of the message, and the type is its second word.
        EXPECT_EQ(be32(m, 132 + 4), k.type);
        if (k.length == 228) {
            const std::vector<uint8_t> block(m.begin() + 132, m.begin() + 132 + 228);
            EXPECT_EQ(block[16], 0);
            EXPECT_EQ(block[17], 3);
            // Entries start at 16 + 8 = 24 in the block, so the third is at 24 + 136 = 160, and
            // its value at 224 fills the last four of the 228 bytes.
            EXPECT_EQ(text_at(std::vector<unsigned char>(block.begin(), block.end()), 24 + 68 * 2), "field2");
            EXPECT_EQ(be32(block, 24 + 68 * 2 + 64), 0x01020302u);
        }
    }
    Session r(R"({"faults": [{"kind": "service_status", "value": 2, "service": 13}]})");
    ASSERT_TRUE(r.ok());
    const uint32_t query[4] = {0, 7, 0, 0};
    std::vector<unsigned char> result(64, 0);
    EXPECT_EQ(zubtv_ConfigQuery(r.dev.get(), query, nullptr, 64, result.data(), nullptr, &r.c), -13);
}

} // namespace

namespace devhooks {

using namespace tvtest;

// The device's session at open fills the record from the serial and the
// revision texts; at close it releases the lock and ends the session.
TEST(TvDeviceSession, OpenFillsTheRecordAndCloseReleases)
{
    // The model comes from the number in the product text: 4.8 gives 0x480 and 6 gives 0x600,
    // while 9 or no number falls back to 0x400. The levels are read as hexadecimal; "zz", an empty
    // text and the nine digits of "123456789" give 0, and "7fffffff" still fits.
    const struct {
        const char *product, *ucode, *protocol;
        uint16_t model;
        int32_t ucode_level, protocol_version;
    } cases[] = {
        {"Tarvik 4.8", "5977", "13A", 0x480, 0x5977, 0x13A},
        {"Tarvik 6", "5874", "600", 0x600, 0x5874, 0x600},
        {"Tarvik 9", "zz", "123456789", 0x400, 0, 0},
        {"Tarvik", "", "7fffffff", 0x400, 0, 0x7FFFFFFF},
    };
    for (const auto &k : cases) {
        // A new simulator for each case starts a new log, so the line counts below are not raised
        // by earlier cases.
        TarvikRun sim;
        ASSERT_TRUE(sim.start(host_json(std::string(R"({"site_serial": "187900456", "product": ")") + k.product +
                                        R"(", "rev_ucode": ")" + k.ucode + R"(", "rev_protocol": ")" + k.protocol +
                                        "\"}")));
        DevicePtr dev = sim.device();
        ASSERT_EQ(zub_hook_sp_create_client(dev.get()), 0) << k.product;
        EXPECT_NE(dev->sp_client_id, 0);
        EXPECT_STREQ(dev->zelm_serial_, "000187900456");
        EXPECT_EQ(dev->zelm_model, k.model) << k.product;
        EXPECT_EQ(dev->ucode_level, k.ucode_level) << k.ucode;
        EXPECT_EQ(dev->sp_protocol_version, k.protocol_version) << k.protocol;
        EXPECT_EQ(sim.lines_with("session "), 1u);

        dev->resource_lock_held = 1;
        // Two of the cases leave a protocol of 0 or 0x13A, and the lock service refuses levels
        // below 0x137; setting 0x600 lets the release go out in all of them.
        dev->sp_protocol_version = 0x600;
        // Read before the remove, which clears the id that the logged release must name.
        const int32_t id = dev->sp_client_id;
        EXPECT_EQ(zub_hook_sp_remove_client(dev.get()), 0);
        EXPECT_EQ(sim.lines_with("service 30: release 0 by " + std::to_string(id)), 1u);
        EXPECT_EQ(dev->resource_lock_held, 0);
        EXPECT_EQ(dev->sp_client_id, 0);
        // The session is gone: a second remove has nothing to end.
        EXPECT_EQ(zub_hook_sp_remove_client(dev.get()), 0);
        // Still one line: with the lock flag and the id cleared, the second remove sends no
        // release.
        EXPECT_EQ(sim.lines_with("service 30"), 1u);
    }
}

} // namespace devhooks
