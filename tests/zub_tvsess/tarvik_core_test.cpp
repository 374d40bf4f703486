// tarvik_core_test.cpp - the simulated service processor refuses what the
// protocol does not allow: a wrong CRC or call number, an unknown client,
// a parameter length that is not the bytes received, a message of no kind.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarvik/tv_core.h"
#include "zub/zub_endian.h"
#include "zub/zub_f6_wire.h"

namespace {

// Builds a message of `size` bytes: the listed words go in big-endian from byte 0 and the rest
// stays zero. `size` must cover four bytes per word, since the writes go through a raw pointer.
std::vector<uint8_t> words(std::initializer_list<uint32_t> w, size_t size)
{
    std::vector<uint8_t> m(size, 0);
    size_t off = 0;
    for (uint32_t v : w) {
        put_be32(m.data() + off, v);
        off += 4;
    }
    return m;
}

// Opens a client with a 228-byte message of kind 1 and reads its id at byte 8 of the answer. An
// answer of another size yields 0, which the caller asserts against.
uint32_t create(tarvik::Core &core)
{
    std::vector<uint8_t> m = words({1}, 228);
    tarvik::Answer a = core.handle(m.data(), m.size(), 1);
    return a.data.size() == 120 ? get_be32(a.data.data() + 8) : 0;
}

// A rev3 do-service of service 12 with 8 parameter bytes.
std::vector<uint8_t> rev3(uint32_t client, uint32_t call, bool good_crc)
{
    // Word 6 (byte 24) holds the parameter length, word 7 (byte 28) stays 0 until the CRC is
    // known, and word 9 holds the call number.
    std::vector<uint8_t> m = words({0xFF000001u, 7, client, 12, 0, 0, 8, 0, 0, call}, 48 + 8 + 4);
    for (int i = 0; i < 8; ++i)
        m[48 + i] = static_cast<uint8_t>(0x30 + i);
    const uint32_t crc = ZUB_calculateCRC(0, m.data() + 48, 8);
    // Flipping one bit guarantees a value different from the right CRC.
    put_be32(m.data() + 28, good_crc ? crc : crc ^ 1);
    return m;
}

TEST(TarvikCore, RefusesWhatTheProtocolDoesNotAllow)
{
    tarvik::Core core(tarvik::Knobs{}, nullptr);
    const uint32_t id = create(core);
    ASSERT_NE(id, 0u);
    struct Case {
        const char *what;
        std::vector<uint8_t> message;
        uint32_t status; // rev3 word 8 or rev1 word 4
        bool rev3;
    };
    // Order matters, as the cases share one core and client: after call 1, the refused calls 2 and
    // 9 take the second and third turns, so 4 is expected next.
    std::vector<Case> cases = {
        {"good", rev3(id, 1, true), 0, true},
        {"bad crc", rev3(id, 2, false), 0x0C, true},
        {"call number skipped", rev3(id, 9, true), 0x0D, true},
        {"next call number", rev3(id, 4, true), 0, true},
        {"unknown client", rev3(id + 1000, 1, true), 0x0B, true},
        {"rev1 length", words({3, id, 9, 12}, 136 + 8), 0x0A, false},
        {"rev1 unknown client", words({3, id + 1000, 9, 0}, 136), 0x0B, false},
    };
    for (const Case &k : cases) {
        tarvik::Answer a = core.handle(k.message.data(), k.message.size(), 1);
        ASSERT_EQ(a.result, 0) << k.what;
        ASSERT_EQ(a.data.size(), k.rev3 ? 160u : 112u) << k.what;
        // The offsets count bytes: the status is the third word of a rev3 answer and the second of
        // a rev1 answer.
        EXPECT_EQ(get_be32(a.data.data() + (k.rev3 ? 8 : 4)), k.status) << k.what;
    }
    // These messages fail through `result` itself, whereas the refusals above keep it 0 and carry
    // a status.
    std::vector<uint8_t> junk = words({0x12345678}, 40);
    EXPECT_NE(core.handle(junk.data(), junk.size(), 1).result, 0);
    EXPECT_NE(core.handle(nullptr, 0, 1).result, 0);
    std::vector<uint8_t> short_create = words({1}, 100);
    EXPECT_NE(core.handle(short_create.data(), short_create.size(), 1).result, 0);
}

TEST(TarvikCore, KnobsAreChecked)
{
    EXPECT_NO_THROW(tarvik::parse_knobs(nlohmann::json::parse(R"({"srvr_ver": "0x211", "faults": []})")));
    // In order: an unknown key, an unknown fault kind, faults that are no array, a top level that
    // is no object, a version that is no number.
    const char *bad[] = {R"({"srvr": 1})", R"({"faults": [{"kind": "melt"}]})", R"({"faults": {}})", R"([])",
                         R"({"srvr_ver": "abc"})"};
    for (const char *b : bad)
        EXPECT_ANY_THROW(tarvik::parse_knobs(nlohmann::json::parse(b))) << b;
}

} // namespace
