// gk_test.cpp - gatekeeper records made for the daemon's gatekeepers, their
// release (alone, and through the close that tells testdmn), the readers of
// the topology reply and the check of a forwarded array command.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dmn_fixture.h"
#include "dmnzub_xml_internal.h"
#include "qem/qem_mem.h"
#include "zub/zub_device.h"
#include "zub/zub_scsi.h"
#include "zub/zub_syscall.h"

namespace {

using dmntest::count;

constexpr int kPooled = 101;
constexpr int kOpened = 102;

struct DeviceDeleter {
    void operator()(T_ZUB_DEVICE *d) const { delete_zub_device(d); }
};
using GkDevice = std::unique_ptr<T_ZUB_DEVICE, DeviceDeleter>;

GkDevice make(int kind, const char *serial, const char *path, uint32_t level,
              const gatekeeper_get_request *opts = nullptr, const T_ZUB_OPEN_INFO *info = nullptr,
              T_DMNZUB_CONN_INFO *conn = nullptr)
{
    dmn_array_info ai;
    std::memset(&ai, 0, sizeof ai);
    ai.ucode_level = level;
    ai.ucode_date = 0x20240131;
    ai.zelm_model = 0x2a;
    return GkDevice(new_zub_device(7, conn, kind, 5, serial, info, opts, path, 33, 44, 0x1ab, 3, 9, &ai));
}

std::string inq(const T_ZUB_DEVICE *d, size_t at, size_t n)
{
    return std::string(reinterpret_cast<const char *>(d->inquiry_data->data) + at, n);
}

TEST(GkRecord, FillsTheDeviceAndSyntheticInquiry)
{
    GkDevice d = make(kOpened, "AB0192601234", "/dev/rdsk/c1t0d0s2", 22129);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->isOpen, 1);
    EXPECT_EQ(d->is_QRV_device, 1);
    EXPECT_EQ(d->inquiry_status, 1);
    EXPECT_EQ(d->daemon_kind, kOpened);
    EXPECT_EQ(d->broker_context, 7u);
    EXPECT_EQ(d->gkmgt_flags, 5u);
    EXPECT_EQ(d->client_sd, 33);
    EXPECT_EQ(d->gkmgt_id, 44u);
    EXPECT_EQ(d->zelm_dev_num, 0x1ab);
    EXPECT_EQ(d->director, 3);
    EXPECT_EQ(d->port, 9);
    EXPECT_EQ(d->ucode_level, 22129);
    EXPECT_EQ(d->ucode_date, 0x20240131u);
    EXPECT_EQ(d->zelm_model, 0x2a);
    EXPECT_STREQ(d->zelm_serial_, "AB0192601234");
    EXPECT_STREQ(d->dev_name, "/dev/rdsk/c1t0d0s2");
    EXPECT_EQ(d->deferred_opts, nullptr); // only pooled records carry deferred options
    EXPECT_EQ(d->connection_type, 0);
    EXPECT_EQ(d->sp_flag, 0);
    EXPECT_EQ(inq(d.get(), 8, 8), "QRV     ");
    EXPECT_EQ(inq(d.get(), 16, 16), "ZELMORANT       ");
    EXPECT_EQ(inq(d.get(), 32, 4), "5671"); // 22129
    const unsigned char want[5] = {0x01, 0x92, 0x60, 0x12, 0x34};
    EXPECT_EQ(std::memcmp(d->inquiry_data->data + 124, want, 5), 0);
    T_ZUB_DEVICE *raw = d.release();
    ASSERT_TRUE(dmn_block_is_live(raw));
    delete_zub_device(raw);
    EXPECT_FALSE(dmn_block_is_live(raw));
    delete_zub_device(nullptr);
}

TEST(GkRecord, SerialAndPathAreBoundedCopies)
{
    // A serial shorter than twelve characters, in a heap block of exactly its
    // size: the pairs read the record's zero-filled copy, never past the text.
    char *shortser = static_cast<char *>(std::malloc(3));
    std::memcpy(shortser, "AB", 3);
    GkDevice d = make(kOpened, shortser, "/dev/x", 0x12345);
    std::free(shortser);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(d->inquiry_data->data[124 + i], static_cast<unsigned char>(-'0')) << i;
    EXPECT_EQ(inq(d.get(), 32, 4), "1234"); // "%X" cut to four characters

    const std::string longpath(120, 'p');
    GkDevice e = make(kOpened, "ABCDEFGHIJKLMNOPQRST", longpath.c_str(), 0xA);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->zelm_serial_, "ABCDEFGHIJKL");
    EXPECT_EQ(std::string(e->dev_name), longpath.substr(0, 80));
    EXPECT_EQ(inq(e.get(), 32, 4), "A   ");
}

TEST(GkRecord, LocalServiceProcessorPath)
{
    struct Case {
        const char *path;
        uint32_t level;
        int conn_type;
        int sp_flag;
    } cases[] = {
        {"localhost:4220==TARVIK", 22129, 4, 1},
        {"localhost:4220==TARVIK", 22128, 4, 0},
        {"127.0.0.1:4220==TARVIK", 30000, 4, 1},
        {"localhost:4220==TARVIK2", 22129, 0, 0},
        {"/dev/pooled", 22129, 0, 0},
    };
    for (const Case &c : cases) {
        GkDevice d = make(kPooled, "000192601234", c.path, c.level);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->connection_type, c.conn_type) << c.path << " " << c.level;
        EXPECT_EQ(d->sp_flag, c.sp_flag) << c.path << " " << c.level;
    }
}

TEST(GkRecord, PooledRecordKeepsDeepCopiesOfItsOptions)
{
    std::vector<std::string> zav = {"000190100001", "000190100002"};
    std::vector<char *> zav_p = {&zav[0][0], &zav[1][0]};
    std::string gks = "/dev/rdsk/c2t0d1s2";
    char *gks_p[] = {&gks[0]};
    int32_t dirs[] = {1, 2};
    gatekeeper_get_request o;
    std::memset(&o, 0, sizeof o);
    o.timeout = 11;
    o.port_num = 12;
    o.avoid_port_flag = 13;
    o.dir_num = 14;
    o.avoid_director_flag = 15;
    o.zel_avoid_list_count = 2;
    o.zel_avoid_list = zav_p.data();
    o.gk_select_list_count = 1;
    o.gk_select_list = gks_p;
    o.dir_select_list_count = 2;
    o.dir_select_list = dirs;
    T_ZUB_OPEN_INFO info;
    std::memset(&info, 0, sizeof info);
    info.block_size = 512;
    info.p_private = &info;

    GkDevice d = make(kPooled, "000192601234", "/dev/pooled", 5876, &o, &info);
    ASSERT_NE(d, nullptr);
    // The caller's texts change afterwards: the record keeps its own.
    zav[0][0] = 'X';
    gks[0] = 'X';
    const auto *def = static_cast<const dmn_deferred_opts *>(d->deferred_opts);
    ASSERT_NE(def, nullptr);
    ASSERT_NE(def->opts, nullptr);
    const gatekeeper_get_request &c = *def->opts;
    EXPECT_EQ(c.timeout, 11);
    EXPECT_EQ(c.port_num, 12);
    EXPECT_EQ(c.avoid_port_flag, 13);
    EXPECT_EQ(c.dir_num, 14);
    EXPECT_EQ(c.avoid_director_flag, 15);
    ASSERT_EQ(c.zel_avoid_list_count, 2u);
    EXPECT_NE(c.zel_avoid_list, o.zel_avoid_list);
    EXPECT_STREQ(c.zel_avoid_list[0], "000190100001");
    EXPECT_STREQ(c.zel_avoid_list[1], "000190100002");
    EXPECT_EQ(c.zel_select_list_count, 0u);
    EXPECT_EQ(c.zel_select_list, nullptr);
    ASSERT_EQ(c.gk_select_list_count, 1u);
    EXPECT_STREQ(c.gk_select_list[0], "/dev/rdsk/c2t0d1s2");
    EXPECT_EQ(c.dir_select_list_count, 0u); // not carried
    EXPECT_EQ(c.dir_select_list, nullptr);
    ASSERT_NE(def->dev_info, nullptr);
    EXPECT_EQ(def->dev_info->block_size, 512);
    EXPECT_EQ(def->dev_info->p_private, nullptr);

    // Open information alone is enough for a deferred record.
    GkDevice e = make(kPooled, "000192601234", "/dev/pooled", 5876, nullptr, &info);
    ASSERT_NE(e, nullptr);
    const auto *def2 = static_cast<const dmn_deferred_opts *>(e->deferred_opts);
    ASSERT_NE(def2, nullptr);
    EXPECT_EQ(def2->opts, nullptr);
    EXPECT_NE(def2->dev_info, nullptr);
    GkDevice f = make(kPooled, "000192601234", "/dev/pooled", 5876);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->deferred_opts, nullptr);
}

TEST(GkRecord, CopyOfTextLists)
{
    QEM_MEM_STACK *stack = nullptr;
    ASSERT_EQ(qemMemStackCreateF(0, QEM_MEMCLASS_DMNCLIENT, 0, &stack, __FILE__, __LINE__), 0);
    char **sentinel = reinterpret_cast<char **>(&stack);
    uint32_t n = 99;
    char **out = sentinel;
    char a[] = "one", b[] = "two";
    char *texts[] = {a, nullptr, b};
    for (int bad : {0, -1}) {
        EXPECT_EQ(cp_str_array(stack, bad, texts, &n, &out), 0);
        EXPECT_EQ(n, 99u);
        EXPECT_EQ(out, sentinel);
    }
    ASSERT_EQ(cp_str_array(stack, 3, texts, &n, &out), 0);
    ASSERT_EQ(n, 3u);
    EXPECT_STREQ(out[0], "one");
    EXPECT_NE(out[0], a);
    EXPECT_EQ(out[1], nullptr);
    EXPECT_STREQ(out[2], "two");
    qemMemStackDestroy(&stack);
}

// A header made the way the gatekeeper query builds it piece by piece.
char *tracked_text(const char *s)
{
    auto *p = static_cast<char *>(qemMallocF(std::strlen(s) + 1, QEM_MEMCLASS_DMNCLIENT, 0, __FILE__, __LINE__));
    std::strcpy(p, s);
    return p;
}

template <class T>
T *tracked(size_t n)
{
    return static_cast<T *>(qemMallocF(n * sizeof(T), QEM_MEMCLASS_DMNCLIENT, QEM_MEM_ZERO, __FILE__, __LINE__));
}

TEST(GkHeader, FreesAPieceByPieceHeaderAndRefusesASharedRecord)
{
    // Everything below is released by the call: a leak shows under LeakSanitizer.
    ZUB_ZELMORANT_GK_HDR *h = tracked<ZUB_ZELMORANT_GK_HDR>(1);
    h->local_zelms_count = 2;
    h->local_zelms = tracked<dmn_local_zelms>(2);
    dmn_local_zelms &z = h->local_zelms[0];
    z.gatekeeper_list_count = 2;
    z.gatekeeper_list = tracked<char *>(2);
    z.gatekeeper_list[0] = tracked_text("/dev/rdsk/c1t0d0s2");
    z.gatekeeper_list[1] = tracked_text("/dev/rdsk/c1t0d1s2");
    z.gatekeeper_lockname_list = tracked<char *>(2);
    z.gatekeeper_lockname_list[0] = tracked_text("lock0");
    z.remote_zelms_count = 1;
    z.remote_zelms = tracked<dmn_gkresp_remote_zelms>(1);
    z.ra_dir_maps_count = 1;
    z.ra_dir_maps = tracked<dmn_ra_dir_maps>(1);
    EXPECT_EQ(DMNZUB_FreeGKHeader(0, &h), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(DMNZUB_FreeGKHeader(0, &h), 0);
    EXPECT_EQ(DMNZUB_FreeGKHeader(0, nullptr), 0);

    // A header parsed into one shared record would be freed piece by piece
    // from its memory stack: refused, and the caller's pointer kept.
    int rc = 0;
    void *rec = dmn_block_new(sizeof(ZUB_ZELMORANT_GK_HDR), QEM_MEMCLASS_DMNCLIENT, __FILE__, __LINE__, &rc);
    ASSERT_NE(rec, nullptr);
    auto *shared = static_cast<ZUB_ZELMORANT_GK_HDR *>(rec);
    ZUB_ZELMORANT_GK_HDR *keep = shared;
    EXPECT_EQ(DMNZUB_FreeGKHeader(0, &shared), -112);
    EXPECT_EQ(shared, keep);
    EXPECT_EQ(DMNZUB_free(&rec), 0);
}

// A topology array entry with its pdevs and gatekeeper priorities.
struct Zelm {
    std::vector<dmn_pdevs> pdevs;
    std::vector<int32_t> gks;
    dmn_pdev_info info{};
    dmn_zelms z{};
    Zelm(int flags, std::vector<int> pdev_flags, std::vector<int32_t> gk_index, bool online_fields = true)
        : gks(std::move(gk_index))
    {
        for (int f : pdev_flags) {
            dmn_pdevs p{};
            p.flags = f;
            pdevs.push_back(p);
        }
        info.pdevs_count = static_cast<uint32_t>(pdevs.size());
        info.pdevs = pdevs.empty() ? nullptr : pdevs.data();
        info.gatekeepers_count = static_cast<uint32_t>(gks.size());
        info.gatekeepers = gks.empty() ? nullptr : gks.data();
        std::strcpy(z.zelm_id, "000192601234");
        z.flags = flags;
        if (online_fields) {
            z.zelm_model = 1;
            z.checksum = 2;
            z.ucode_date = 3;
            z.ucode_level = 4;
        }
        z.pdev_info = &info;
    }
};

TEST(GkTopology, GatekeeperOfAPriority)
{
    Zelm a(1, {0, 0x80, 0}, {2, 0, 5, -1});
    struct Case {
        const dmn_zelms *z;
        int prio;
        const dmn_pdevs *want;
        const char *reason;
    } cases[] = {
        {nullptr, 0, nullptr, "NULL parameter detected (p_zelm)"},
        {&a.z, -1, nullptr, "the priority is less than zero"},
        {&a.z, 0, &a.pdevs[2], nullptr},
        {&a.z, 1, &a.pdevs[0], nullptr},
        {&a.z, 2, nullptr, "could not get GK at priority"},
        {&a.z, 3, nullptr, "could not get GK at priority"},
        {&a.z, 4, nullptr, "priority is greater than or equal to the number of gatekeepers"},
    };
    for (const Case &c : cases) {
        const char *reason = "untouched";
        EXPECT_EQ(get_gatekeeper(c.z, c.prio, &reason), c.want) << c.prio;
        EXPECT_STREQ(reason, c.reason ? c.reason : "untouched") << c.prio;
    }
    Zelm none(1, {0}, {});
    const char *reason = nullptr;
    EXPECT_EQ(get_gatekeeper(&none.z, 0, &reason), nullptr);
    EXPECT_STREQ(reason, "the Zelm has zero gatekeepers");
    EXPECT_EQ(get_num_gatekeepers(&a.z), 4);
    EXPECT_EQ(get_num_gatekeepers(nullptr), 0);
    a.z.pdev_info = nullptr;
    EXPECT_EQ(get_num_gatekeepers(&a.z), 0);
}

TEST(GkTopology, UsableArray)
{
    struct Case {
        const char *name;
        Zelm zelm;
        int mode;
        int want;
        const char *reason;
    } cases[] = {
        {"good", Zelm(1, {0}, {0}), 0, 1, nullptr},
        {"offline", Zelm(0, {0}, {0}), 0, 0, "the array is offline"},
        {"offline, mode 1", Zelm(0, {0}, {0}), 1, 1, nullptr},
        {"offline fields", Zelm(1, {0}, {0}, false), 0, 0, "the array is offline"},
        {"offline, mode 1, no usable", Zelm(0, {0x80}, {0}), 1, 0, "all devices are deleted"},
        {"avoid file", Zelm(1 | 4, {0}, {0}), 0, 0, "the array is in the zelavoid file"},
        {"avoid file, mode 2", Zelm(1 | 4, {0}, {0}), 2, 1, nullptr},
        {"removed", Zelm(1 | 0x10, {0}, {0}), 3, 0, "the array has been removed"},
        {"no gatekeepers", Zelm(1, {0}, {}), 0, 0, "no gatekeepers exist"},
        {"deleted then good", Zelm(1, {0x80, 0}, {0, 1}), 0, 1, nullptr},
        {"all deleted", Zelm(1, {0x80, 0x80}, {0, 1}), 0, 0, "all devices are deleted"},
        {"all avoided", Zelm(1, {0x10, 0x10}, {1, 0}), 0, 0, "all devices are in the gkavoid file"},
        {"mixed", Zelm(1, {0x10, 0x80}, {0, 1}), 0, 0, "all devices are either deleted or avoided"},
        {"bad index", Zelm(1, {0x80, 0}, {0, 7, 1}), 0, 0, "could not get GK at priority"},
    };
    for (Case &c : cases) {
        // The vectors moved with the entry: point at them again.
        c.zelm.info.pdevs = c.zelm.pdevs.empty() ? nullptr : c.zelm.pdevs.data();
        c.zelm.info.gatekeepers = c.zelm.gks.empty() ? nullptr : c.zelm.gks.data();
        c.zelm.z.pdev_info = &c.zelm.info;
        const char *reason = "untouched";
        EXPECT_EQ(is_local_zelm(&c.zelm.z, c.mode, &reason), c.want) << c.name;
        EXPECT_STREQ(reason, c.reason ? c.reason : "untouched") << c.name;
    }
    Zelm nopdevs(1, {0}, {0});
    nopdevs.z.pdev_info = nullptr;
    const char *reason = nullptr;
    EXPECT_EQ(is_local_zelm(&nopdevs.z, 0, &reason), 0);
    EXPECT_STREQ(reason, "no pdevs exist");
    EXPECT_EQ(is_local_zelm(nullptr, 3, &reason), 0);
    EXPECT_STREQ(reason, "NULL parameter detected (p_zelm)");
    EXPECT_EQ(is_local_zelm(&nopdevs.z, 0, nullptr), 0);
}

TEST(GkTopology, OnlineHintsLookupAndGroupOrder)
{
    Zelm on(1, {0}, {0}), off_avoid(4, {0}, {0}), avoid(1 | 4, {0}, {0}), zero_fields(1, {0}, {0}, false);
    EXPECT_EQ(is_zelm_online(&on.z), 1);
    EXPECT_EQ(is_zelm_online(&zero_fields.z), 0);
    EXPECT_EQ(is_zelm_online(nullptr), 0);
    EXPECT_EQ(get_zelmorant_hints(&on.z), 0);
    EXPECT_EQ(get_zelmorant_hints(&avoid.z), 1);
    EXPECT_EQ(get_zelmorant_hints(&zero_fields.z), 2);
    EXPECT_EQ(get_zelmorant_hints(&off_avoid.z), 3);

    dmn_zelms arr[2]{};
    std::strcpy(arr[0].zelm_id, "000192601234");
    std::memcpy(arr[1].zelm_id, "0001926012345678", 16); // all sixteen bytes, no NUL
    topology_reply t{};
    t.zelms_count = 2;
    t.zelms = arr;
    EXPECT_EQ(find_zelm("000192601234", &t, 0), &arr[0]);
    EXPECT_EQ(find_zelm("0001926012345678", &t, 0), &arr[1]);
    EXPECT_EQ(find_zelm("00019260123", &t, 0), nullptr);
    EXPECT_EQ(find_zelm("0001926012340", &t, 0), nullptr);
    EXPECT_EQ(find_zelm(nullptr, &t, 0), nullptr);
    EXPECT_EQ(find_zelm("000192601234", nullptr, 0), nullptr);
    t.zelms = nullptr;
    EXPECT_EQ(find_zelm("000192601234", &t, 0), nullptr);

    unsigned char groups[] = {0xff, 0x01, 0x80, 0x00, 0x7f};
    std::qsort(groups, sizeof groups, 1, ragcmp);
    const unsigned char sorted[] = {0x00, 0x01, 0x7f, 0x80, 0xff};
    EXPECT_EQ(std::memcmp(groups, sorted, sizeof groups), 0);
}

TEST(GkCheck, RequestAndDevice)
{
    GkDevice gk = make(kOpened, "000192601234", "/dev/rdsk/c1t0d0s2", 5876);
    ASSERT_NE(gk, nullptr);
    T_ZUB_DEVICE closed;
    std::memset(&closed, 0, sizeof closed);
    std::strcpy(closed.dev_name, "/dev/rdsk/c9t0d0s2");
    T_ZUB_DEVICE sp = closed;
    std::strcpy(sp.dev_name, "10.0.0.5:4220==TARVIK");
    unsigned char byte = 0;
    zub_dev_multi_ranges range{};
    unsigned char extbuf[16];

    struct Case {
        const char *name;
        const T_ZUB_DEVICE *dev;
        void (*set)(zub_syscall_parms &, zub_syscall_results &, void *, void *, void *);
        int want;
    } cases[] = {
        {"consistent", gk.get(), [](zub_syscall_parms &, zub_syscall_results &, void *, void *, void *) {}, 0},
        {"unopened device", &closed, [](zub_syscall_parms &, zub_syscall_results &, void *, void *, void *) {},
         -15000},
        {"service processor, unopened", &sp,
         [](zub_syscall_parms &, zub_syscall_results &, void *, void *, void *) {}, 0},
        {"extra length without block", gk.get(),
         [](zub_syscall_parms &p, zub_syscall_results &, void *, void *, void *) { p.extra_parms_length = 4; }, -22},
        {"extra length with block", gk.get(),
         [](zub_syscall_parms &p, zub_syscall_results &, void *b, void *, void *) {
             p.extra_parms_length = 1;
             p.extra_parms_p = static_cast<unsigned char *>(b);
         },
         0},
        {"hop list without pointer", gk.get(),
         [](zub_syscall_parms &p, zub_syscall_results &, void *, void *, void *) { p.vql_hop_list_length = 2; }, -22},
        {"ranges without count", gk.get(),
         [](zub_syscall_parms &p, zub_syscall_results &, void *, void *r, void *) {
             p.use_multi_ranges_f = 1;
             p.range_parms_p = static_cast<zub_dev_multi_ranges *>(r);
         },
         -22},
        {"ranges without block", gk.get(),
         [](zub_syscall_parms &p, zub_syscall_results &, void *, void *, void *) {
             p.use_multi_ranges_f = 1;
             p.range_count = 1;
         },
         -22},
        {"external buffer without size", gk.get(),
         [](zub_syscall_parms &p, zub_syscall_results &r, void *, void *, void *e) {
             p.use_ext_data_buff_f = 1;
             r.ext_data_buffer = static_cast<unsigned char *>(e);
         },
         -22},
        {"external buffer without pointer", gk.get(),
         [](zub_syscall_parms &p, zub_syscall_results &r, void *, void *, void *) {
             p.use_ext_data_buff_f = 1;
             r.ext_data_buffer_size = 16;
         },
         -22},
        {"already checked, inconsistent", &closed,
         [](zub_syscall_parms &p, zub_syscall_results &, void *, void *, void *) {
             p.quintad_flags = ZUB_SYSC_DMN_CHECKED;
             p.extra_parms_length = 4;
         },
         0},
    };
    auto *results = new zub_syscall_results;
    for (const Case &c : cases) {
        zub_syscall_parms p;
        std::memset(&p, 0, sizeof p);
        std::memset(results, 0, sizeof *results);
        c.set(p, *results, &byte, &range, extbuf);
        EXPECT_EQ(DMNZUB_validateSyscallRequest(0, c.dev, &p, results), c.want) << c.name;
        // Only a passed check marks the block.
        EXPECT_EQ((p.quintad_flags & ZUB_SYSC_DMN_CHECKED) != 0, c.want == 0) << c.name;
    }
    EXPECT_EQ(DMNZUB_validateSyscallRequest(0, gk.get(), nullptr, results), -22);
    delete results;
}

// Closing gatekeeper records through testdmn.
class GkClose : public dmntest::DmnConnection {
protected:
    void SetUp() override
    {
        DmnConnection::SetUp();
        start_daemon();
        connect();
    }
};

TEST_F(GkClose, OpenedGatekeeperIsLetGoAtTheDaemonThenReleased)
{
    T_ZUB_DEVICE *d = make(kOpened, "000192601234", "/dev/rdsk/c1t0d0s2", 5876, nullptr, nullptr, conn_).release();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(dmn_block_is_live(d));
    EXPECT_EQ(DMNZUB_CloseRawDevice2(0, d, d->dev_name, conn_, 1), 0);
    EXPECT_FALSE(dmn_block_is_live(d)); // released by the close
    const std::string l = log();
    EXPECT_EQ(count(l, "close gatekeeper flags=1 gk_type=2 dev=/dev/rdsk/c1t0d0s2 array=000192601234 sd=33 "
                       "gkmgt_id=44"),
              1u)
        << l;
}

TEST_F(GkClose, RefusedCloseKeepsTheRecordForTheCaller)
{
    script("42 20 reply=-561\n");
    GkDevice d = make(kOpened, "000192601234", "/dev/rdsk/c1t0d0s2", 5876, nullptr, nullptr, conn_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DMNZUB_CloseRawDevice2(0, d.get(), d->dev_name, conn_, 0), -561);
    // Still the caller's, intact; the holder releases it.
    EXPECT_TRUE(dmn_block_is_live(d.get()));
    EXPECT_EQ(d->daemon_kind, kOpened);
    EXPECT_STREQ(d->dev_name, "/dev/rdsk/c1t0d0s2");
}

TEST_F(GkClose, PooledRecordIsReleasedWithoutARequest)
{
    T_ZUB_OPEN_INFO info;
    std::memset(&info, 0, sizeof info);
    T_ZUB_DEVICE *d = make(kPooled, "000192601234", "/dev/pooled", 5876, nullptr, &info, conn_).release();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DMNZUB_CloseRawDevice2(0, d, "/dev/pooled", conn_, 0), 0);
    EXPECT_FALSE(dmn_block_is_live(d));
    EXPECT_EQ(count(log(), " func=20 seq="), 0u);
    EXPECT_EQ(count(log(), "close gatekeeper"), 0u);
}

// The device layer's close of a gatekeeper record: the close releases the
// record, so nothing may be written to it afterwards (ASan watches).
TEST_F(GkClose, DeviceLayerCloseLeavesAReleasedRecordAlone)
{
    for (int kind : {kPooled, kOpened}) {
        SCOPED_TRACE(kind);
        if (conn_ == nullptr)
            connect();
        T_ZUB_DEVICE *d = make(kind, "000192601234", "/dev/rdsk/c1t0d0s2", 5876, nullptr, nullptr, conn_).release();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(ZUB_close_device(d, nullptr), 0);
        conn_ = nullptr; // the device layer released the record's connection with it
        EXPECT_FALSE(dmn_block_is_live(d));
    }
}

} // namespace
