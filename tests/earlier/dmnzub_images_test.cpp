// The binary images of the base-daemon messages at this level: every member
// at the offset the image layout gives it (a distinct byte per member, so a
// member at a wrong place or a pointer that leaks shows), the round trips,
// the consistency check and the allocation wrappers.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../earlier/zub/dmnzub_images.h"
#include "qem/qem_ipc.h"

namespace {

// One member: where it sits in the record (as a byte span) and where the
// image must carry it; every byte of it is set to fill.
struct Member {
    const char *name;
    size_t rec_off;
    size_t size;
    size_t img_off;
};

#define M(rec, m, img) {#m, offsetof(rec, m), sizeof(((rec *)nullptr)->m), img}
const Member kParms[] = {
    M(zub_syscall_parms, syscall_id, 0), M(zub_syscall_parms, start_entry, 4), M(zub_syscall_parms, entry_count, 8),
    M(zub_syscall_parms, syscall_specific, 12), M(zub_syscall_parms, extra_parms_length, 14),
    M(zub_syscall_parms, remote_syscall_f, 20), M(zub_syscall_parms, vql_group_number, 21),
    M(zub_syscall_parms, socket_syscall_f, 22), M(zub_syscall_parms, use_local_memory_f, 23),
    M(zub_syscall_parms, syscall_specific_parm1, 24), M(zub_syscall_parms, disable_host_dev_lock_f, 25),
    M(zub_syscall_parms, use_ext_data_buff_f, 26), M(zub_syscall_parms, disable_checksum_validation_f, 27),
    M(zub_syscall_parms, use_inlines_method_f, 28), M(zub_syscall_parms, director, 30),
    M(zub_syscall_parms, other_dir_via_aux_f, 32), M(zub_syscall_parms, debug_aux_parms_length, 33),
    M(zub_syscall_parms, sys_parm_byte6, 40), M(zub_syscall_parms, sys_parm_byte7, 41),
    M(zub_syscall_parms, reservation_timeout, 42), M(zub_syscall_parms, system_busy_sleep_seconds, 44),
    M(zub_syscall_parms, system_busy_max_retries, 46), M(zub_syscall_parms, sys_parm1, 48),
    M(zub_syscall_parms, sys_parm2, 52), M(zub_syscall_parms, sys_parm3, 56), M(zub_syscall_parms, sys_parm4, 60),
    M(zub_syscall_parms, sys_parm5, 64), M(zub_syscall_parms, sys_parm6, 68),
    M(zub_syscall_parms, sys_f6_sub_command, 72), M(zub_syscall_parms, sys_f6_sub_format, 73),
    M(zub_syscall_parms, timeout, 76), M(zub_syscall_parms, vql_hop_list_length, 80),
    // The tail from vql_multiexecute_mask_going on, as the record lays it out.
    M(zub_syscall_parms, vql_multiexecute_mask_going, 88), M(zub_syscall_parms, vql_multiexecute_mask_coming, 90),
    M(zub_syscall_parms, verbose, 92), M(zub_syscall_parms, specified_director, 96),
    M(zub_syscall_parms, director_types, 98), M(zub_syscall_parms, director_num, 100),
    M(zub_syscall_parms, access_id, 104), M(zub_syscall_parms, access_tag, 116), M(zub_syscall_parms, format4, 120),
    M(zub_syscall_parms, sysc_qc_status_bits, 124), M(zub_syscall_parms, sysc_qc_status_value, 128),
    M(zub_syscall_parms, poll_f, 132), M(zub_syscall_parms, do_not_poll_f, 136),
    M(zub_syscall_parms, ckd_striped_meta_f, 140), M(zub_syscall_parms, okay_for_170_abort, 141),
    M(zub_syscall_parms, discover_short_timeout, 142), M(zub_syscall_parms, snow_next_ra_group_f, 143),
    M(zub_syscall_parms, snow_next_ra_group, 144), M(zub_syscall_parms, remote_ucode_version, 146),
    M(zub_syscall_parms, cache_override, 148), M(zub_syscall_parms, ignore_requested_sleep_f, 149),
    M(zub_syscall_parms, zelid, 150), M(zub_syscall_parms, syscall_flags, 164),
    M(zub_syscall_parms, quintad_flags, 168), M(zub_syscall_parms, setup_time_limit, 170),
    M(zub_syscall_parms, snow_multiexecute_passthru_f, 172), M(zub_syscall_parms, use_multi_ranges_f, 173),
    M(zub_syscall_parms, range_count, 176), M(zub_syscall_parms, range_parms_p, 184),
    M(zub_syscall_parms, rsv_tail, 192),
};
const Member kResults[] = {
    M(zub_syscall_results, format, 0), M(zub_syscall_results, data_length, 2), M(zub_syscall_results, flags, 4),
    M(zub_syscall_results, number_of_records, 8), M(zub_syscall_results, bytes_per_record, 12),
    M(zub_syscall_results, first_record_number, 16), M(zub_syscall_results, max_record_number, 20),
    M(zub_syscall_results, order17_return_code, 28), M(zub_syscall_results, syscall_return_code, 29),
    M(zub_syscall_results, iterations, 30), M(zub_syscall_results, ext_data_length, 32),
    M(zub_syscall_results, ext_data_buffer_size, 36), M(zub_syscall_results, sub_header1, 44),
    M(zub_syscall_results, sub_header2, 48), M(zub_syscall_results, sub_header_reserved1, 52),
    M(zub_syscall_results, sub_header_reserved2, 56),
};
const Member kClient[] = {
    M(tarvik_client, client_name, 16), M(tarvik_client, client_id, 80), M(tarvik_client, tv_status, 84),
    M(tarvik_client, srvr_ver, 88), M(tarvik_client, client_flags, 92), M(tarvik_client, close_sd, 93),
    M(tarvik_client, tarvik_flags, 96),
};
#undef M

// The fill byte of member i: distinct, never 0.
unsigned char fill_of(size_t i) { return static_cast<unsigned char>(0x11 + i); }

template <size_t N>
void fill(void *rec, const Member (&members)[N])
{
    for (size_t i = 0; i < N; ++i)
        std::memset(static_cast<unsigned char *>(rec) + members[i].rec_off, fill_of(i), members[i].size);
}

template <size_t N>
std::vector<unsigned char> expected_image(size_t len, const Member (&members)[N])
{
    std::vector<unsigned char> img(len, 0);
    for (size_t i = 0; i < N; ++i)
        std::memset(img.data() + members[i].img_off, fill_of(i), members[i].size);
    return img;
}

// The first byte where two images differ, for a readable failure.
std::string first_difference(const std::vector<unsigned char> &want, const unsigned char *got)
{
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != got[i])
            return "offset " + std::to_string(i) + ": want " + std::to_string(want[i]) + " got " +
                   std::to_string(got[i]);
    return "";
}

struct Image {
    unsigned char *p = nullptr;
    int len = -1;
    ~Image() { DMNZUB_memory_free(p); }
};

// A request with every member set: the extra parameters and hop list take
// the lengths their fill bytes give them.
struct FullRequest {
    zub_syscall_parms p;
    std::vector<unsigned char> extra, hops;
    FullRequest()
    {
        std::memset(&p, 0, sizeof p);
        fill(&p, kParms);
        extra.assign(p.extra_parms_length, 0xE1);
        hops.assign(p.vql_hop_list_length, 0xE2);
        extra.back() = 0xE3;
        hops.back() = 0xE4;
        p.extra_parms_p = extra.data();
        p.vql_hop_list_p = hops.data();
        // Not carried: its bytes must not appear anywhere in the image.
        std::memset(&p.debug_aux_parms_p, 0xF7, sizeof p.debug_aux_parms_p);
    }
};

TEST(DmnImages, RequestImageCarriesEveryMemberAtItsOffset)
{
    FullRequest r;
    Image img;
    DMNZUB_flatten_syscall_parms(&r.p, &img.p, &img.len);
    ASSERT_NE(img.p, nullptr);
    const size_t e = r.extra.size(), h = r.hops.size();
    ASSERT_EQ(img.len, static_cast<int>(200 + e + h));
    std::vector<unsigned char> want = expected_image(200, kParms);
    want.insert(want.end(), r.extra.begin(), r.extra.end());
    want.insert(want.end(), r.hops.begin(), r.hops.end());
    EXPECT_EQ(first_difference(want, img.p), "");
}

TEST(DmnImages, RequestWithoutExtraOrHopsIsExactly200Bytes)
{
    zub_syscall_parms p;
    std::memset(&p, 0, sizeof p);
    p.syscall_id = 0x0181;
    Image img;
    DMNZUB_flatten_syscall_parms(&p, &img.p, &img.len);
    ASSERT_NE(img.p, nullptr);
    EXPECT_EQ(img.len, 200);
    uint16_t id;
    std::memcpy(&id, img.p, 2);
    EXPECT_EQ(id, 0x0181);
}

TEST(DmnImages, RequestRoundTripRestoresEveryMemberButThePointers)
{
    FullRequest r;
    Image img;
    DMNZUB_flatten_syscall_parms(&r.p, &img.p, &img.len);
    ASSERT_NE(img.p, nullptr);
    zub_syscall_parms *back = nullptr;
    int len = 0;
    DMNZUB_unmarshall_syscall_parms(img.p, &back, &len);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(len, static_cast<int>(216 + r.extra.size() + r.hops.size()));
    const auto *block = reinterpret_cast<unsigned char *>(back);
    EXPECT_EQ(back->extra_parms_p, block + 216);
    EXPECT_EQ(back->vql_hop_list_p, block + 216 + r.extra.size());
    EXPECT_EQ(back->debug_aux_parms_p, nullptr);
    EXPECT_EQ(std::memcmp(back->extra_parms_p, r.extra.data(), r.extra.size()), 0);
    EXPECT_EQ(std::memcmp(back->vql_hop_list_p, r.hops.data(), r.hops.size()), 0);
    for (size_t i = 0; i < sizeof kParms / sizeof kParms[0]; ++i)
        EXPECT_EQ(std::memcmp(block + kParms[i].rec_off, reinterpret_cast<const unsigned char *>(&r.p) +
                                                             kParms[i].rec_off, kParms[i].size), 0)
            << kParms[i].name;
    DMNZUB_memory_free(back);

    // Without extra parameters or hops both pointers stay null.
    zub_syscall_parms plain;
    std::memset(&plain, 0, sizeof plain);
    plain.timeout = 77;
    Image img2;
    DMNZUB_flatten_syscall_parms(&plain, &img2.p, &img2.len);
    ASSERT_NE(img2.p, nullptr);
    DMNZUB_unmarshall_syscall_parms(img2.p, &back, &len);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(len, 216);
    EXPECT_EQ(back->extra_parms_p, nullptr);
    EXPECT_EQ(back->vql_hop_list_p, nullptr);
    EXPECT_EQ(back->timeout, 77u);
    DMNZUB_memory_free(back);
}

TEST(DmnImages, ReplyImageIs60BytesWithEveryMemberAtItsOffset)
{
    auto rec = std::make_unique<zub_syscall_results>();
    std::memset(rec.get(), 0xEE, sizeof *rec); // the data area and the buffer pointer stay out
    fill(rec.get(), kResults);
    unsigned char img[64];
    std::memset(img, 0xCC, sizeof img);
    DMNZUB_flatten_syscall_results(rec.get(), img);
    const std::vector<unsigned char> want = expected_image(60, kResults);
    EXPECT_EQ(first_difference(want, img), "");
    EXPECT_EQ(img[60], 0xCC) << "wrote past the 60 bytes";

    // Back into a record: the three spans only; the data area and the
    // caller's buffer pointer are left as they were.
    auto into = std::make_unique<zub_syscall_results>();
    std::memset(into.get(), 0, sizeof *into);
    into->data[0] = 0x5A;
    into->data[sizeof into->data - 1] = 0x5B;
    unsigned char buf[4];
    into->ext_data_buffer = buf;
    zub_syscall_results *p = into.get();
    DMNZUB_unmarshall_syscall_results(img, &p);
    ASSERT_EQ(p, into.get());
    for (size_t i = 0; i < sizeof kResults / sizeof kResults[0]; ++i)
        EXPECT_EQ(std::memcmp(reinterpret_cast<unsigned char *>(p) + kResults[i].rec_off,
                              reinterpret_cast<unsigned char *>(rec.get()) + kResults[i].rec_off, kResults[i].size),
                  0)
            << kResults[i].name;
    EXPECT_EQ(p->data[0], 0x5A);
    EXPECT_EQ(p->data[sizeof p->data - 1], 0x5B);
    EXPECT_EQ(p->data[1], 0);
    EXPECT_EQ(p->ext_data_buffer, buf);

    // Without a record one is allocated, zero outside the image's members.
    zub_syscall_results *fresh = nullptr;
    DMNZUB_unmarshall_syscall_results(img, &fresh);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->sub_header_reserved2, rec->sub_header_reserved2);
    EXPECT_EQ(fresh->ext_data_buffer, nullptr);
    EXPECT_EQ(fresh->data[0], 0);
    DMNZUB_memory_free(fresh);
}

TEST(DmnImages, ConfigQueryImageLayout)
{
    const uint32_t hdr[4] = {0x01010101u, 0x02020202u, 0x03030303u, 0x04040404u};
    tarvik_client c;
    std::memset(&c, 0xEE, sizeof c); // what follows tarvik_flags stays out
    fill(&c, kClient);
    c.client_sd = 0xFFFFFFF0u; // -16: sign-extended
    const unsigned char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Image img;
    ASSERT_EQ(DMNZUB_marshall_tvConfigQuery(hdr, &c, data, sizeof data, &img.p, &img.len), 0);
    ASSERT_EQ(img.len, 128 + 8);
    std::vector<unsigned char> want = expected_image(136, kClient);
    std::memcpy(want.data(), hdr, 16);
    const int64_t sd = -16;
    std::memcpy(want.data() + 100, &sd, 8);
    const uint32_t d = 8;
    std::memcpy(want.data() + 108, &d, 4);
    std::memcpy(want.data() + 112, data, 8);
    EXPECT_EQ(first_difference(want, img.p), "");

    // Without data the image is the 128-byte frame with D = 0.
    Image bare;
    ASSERT_EQ(DMNZUB_marshall_tvConfigQuery(hdr, &c, nullptr, 68, &bare.p, &bare.len), 0);
    EXPECT_EQ(bare.len, 128);
    uint32_t d0 = 1;
    std::memcpy(&d0, bare.p + 108, 4);
    EXPECT_EQ(d0, 0u);

    // An image the allocator cannot give: -101, nothing handed out.
    Image huge;
    EXPECT_EQ(DMNZUB_marshall_tvConfigQuery(hdr, &c, data, 0x10000000u, &huge.p, &huge.len), -101);
    EXPECT_EQ(huge.p, nullptr);
}

TEST(DmnImages, ParameterConsistency)
{
    unsigned char byte = 0;
    struct Case {
        const char *what;
        uint16_t extra_len;
        bool extra_p;
        uint16_t hop_len;
        bool hop_p;
        bool with_results;
        uint32_t ext_size;
        int8_t use_ext;
        bool ext_p;
        int rc;
    };
    const Case cases[] = {
        {"empty request", 0, false, 0, false, true, 0, 0, false, 0},
        {"extra without buffer", 4, false, 0, false, false, 0, 0, false, -22},
        {"extra with buffer", 4, true, 0, false, false, 0, 0, false, 0},
        {"buffer without length", 0, true, 0, true, false, 0, 0, false, 0},
        {"hops without buffer", 0, false, 2, false, false, 0, 0, false, -22},
        {"hops with buffer", 0, false, 2, true, false, 0, 0, false, 0},
        {"external size without buffer", 0, false, 0, false, true, 512, 0, false, -22},
        {"external flag without buffer", 0, false, 0, false, true, 0, 1, false, -22},
        {"external flag, size and buffer", 0, false, 0, false, true, 512, 1, true, 0},
        {"external flag without buffer, no reply given", 0, false, 0, false, false, 0, 1, false, 0},
    };
    for (const Case &c : cases) {
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        p.extra_parms_length = c.extra_len;
        p.extra_parms_p = c.extra_p ? &byte : nullptr;
        p.vql_hop_list_length = c.hop_len;
        p.vql_hop_list_p = c.hop_p ? &byte : nullptr;
        p.use_ext_data_buff_f = c.use_ext;
        auto r = std::make_unique<zub_syscall_results>();
        std::memset(r.get(), 0, sizeof *r);
        r->ext_data_buffer_size = c.ext_size;
        r->ext_data_buffer = c.ext_p ? &byte : nullptr;
        EXPECT_EQ(test_param_consistency(&p, c.with_results ? r.get() : nullptr), c.rc) << c.what;
    }
}

TEST(DmnImages, MemoryWrappers)
{
    auto *p = static_cast<unsigned char *>(DMNZUB_memory_calloc(16, 4));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(p[i], 0);
    std::memset(p, 0x42, 64);
    p = static_cast<unsigned char *>(DMNZUB_memory_realloc(p, 32, 4));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[63], 0x42);
    EXPECT_EQ(p[64], 0); // the growth is zero-filled
    EXPECT_EQ(p[127], 0);
    // A product that would wrap is refused, the old block still the caller's.
    EXPECT_EQ(DMNZUB_memory_realloc(p, SIZE_MAX / 2, 4), nullptr);
    EXPECT_EQ(p[63], 0x42);
    DMNZUB_memory_free(p);
    EXPECT_EQ(DMNZUB_memory_calloc(SIZE_MAX / 8, 16), nullptr);
    DMNZUB_memory_free(nullptr);
    auto *q = static_cast<unsigned char *>(DMNZUB_memory_realloc(nullptr, 3, 3));
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(q[i], 0);
    DMNZUB_memory_free(q);
}

TEST(DmnImages, FieldPresence)
{
    const unsigned char zeros[5] = {0, 0, 0, 0, 0};
    const unsigned char last[5] = {0, 0, 0, 0, 9};
    EXPECT_EQ(___is_field_present(zeros, sizeof zeros), 0);
    EXPECT_EQ(___is_field_present(last, sizeof last), 1);
    EXPECT_EQ(___is_field_present(last, 4), 0);
    EXPECT_EQ(___is_field_present(last, 0), 0);
}

} // namespace
