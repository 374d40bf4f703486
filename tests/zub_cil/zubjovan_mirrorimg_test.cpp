// The remote-mirror image changes and the layered-feature switch through
// the fake CLI: their commands word by word, the refusals that run
// nothing, the per-image runs with and without the continue flag, the
// messages, and the close against the no-data flag.

#include <unistd.h>

#include "snaplist_test_support.h"
#include "zubjovan_mirrorimg_internal.h"

#ifdef FAKECLI_PATH

namespace {

using nlohmann::json;

const uint8_t kMirror[16] = {0x60, 0x06, 0x01, 0x60, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0, 0, 0, 0x01};
const uint8_t kOther[16] = {0x60, 0x06, 0x01, 0x60, 0xAA, 0xBB, 0xCC, 0xDD, 0, 0, 0, 0, 0, 0, 0, 0x02};
const uint8_t kImage[8] = {0x50, 0x06, 0x01, 0x60, 0x00, 0x00, 0x00, 0x02};
const char kMirrorText[] = "60:06:01:60:12:34:56:78:9A:BC:DE:F0:00:00:00:01";
const char kOtherText[] = "60:06:01:60:AA:BB:CC:DD:00:00:00:00:00:00:00:02";
const char kImageText[] = "50:06:01:60:00:00:00:02";

class MirrorImageOps : public snaptest::CliFixture {
protected:
    void SetUp() override
    {
        snaptest::CliFixture::SetUp();
        c.array_revision = 0x060600;
        std::snprintf(version, sizeof version, "6.06.0");
    }
    void TearDown() override
    {
        zub::cil::set_image_status_failure(false);
        snaptest::CliFixture::TearDown();
    }
    // One answer per run of the verb, in this order; the last one stays.
    void answers(const char *verb, const std::vector<json> &outs)
    {
        json r = json::array();
        for (size_t i = 0; i < outs.size(); ++i) {
            json rule = outs[i];
            rule["has"] = {verb};
            if (i + 1 < outs.size())
                rule["times"] = 1;
            r.push_back(rule);
        }
        rules(r);
    }
    static json out(const std::string &text) { return {{"stdout", text}}; }
    std::vector<std::string> sync_words() const
    {
        return {"duplivex", "-syncimage", "-mirroruid", kMirrorText, "-imageuid", kImageText, "-o"};
    }
};

struct Statuses {
    int32_t *list = nullptr;
    ~Statuses() { std::free(list); }
    std::vector<int32_t> of(int n) const { return list == nullptr ? std::vector<int32_t>{} : std::vector<int32_t>(list, list + n); }
};

TEST_F(MirrorImageOps, SyncRunsOneCommandPerImage)
{
    const T_ZUB_CIL_MIRROR_IMAGE_REF two[] = {{kMirror, kImage, 2}, {kMirror, kImage, 2}};
    const json failing = out("Cannot synchronize the image\n");
    const json clean = out("");
    struct Case {
        const char *what;
        std::vector<json> outs;
        int32_t go_on;
        int rc;
        std::vector<int32_t> status;
        size_t runs;
    } cases[] = {
        {"both fail, continue", {failing, failing}, 1, -16065, {-16065, -16065}, 2},
        {"both clean", {clean}, 0, 0, {0, 0}, 2},
        {"first fails, continue", {failing, clean}, 1, -16065, {-16065, 0}, 2},
        {"first fails, stop", {failing, clean}, 0, -16065, {-16065, 0}, 1},
        {"second fails, stop", {clean, failing}, 0, -16065, {0, -16065}, 2},
        {"a later code", {clean, out("Can't start synchronization from the current image condition\n")}, 0, -16330,
         {0, -16330}, 2},
        {"unknown line", {out("what is this\n"), clean}, 1, -16027, {-16027, 0}, 2},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        answers("-syncimage", k.outs);
        c.poll_request[0] = 0;
        c.poll_request[1] = 0;
        Statuses s;
        EXPECT_EQ(k.rc, ZUB_CilMirrorSync_na(&c, two, 2, k.go_on, &s.list));
        EXPECT_EQ(k.status, s.of(2));
        auto seen = runs();
        ASSERT_EQ(k.runs, seen.size());
        for (const auto &run : seen) {
            EXPECT_EQ(sync_words(), run.words);
            EXPECT_FALSE(run.no_poll);
        }
        EXPECT_EQ(1, c.poll_request[1]);
    }
}

TEST_F(MirrorImageOps, PerImageRefusalsRunNothing)
{
    const T_ZUB_CIL_MIRROR_IMAGE_REF three[] = {{kMirror, kImage, 2}, {kMirror, kImage, 2}, {kMirror, kImage, 2}};
    rules(json::array({{{"has", {"duplivex"}}, {"stdout", ""}}}));
    c.array_revision = 0x060700;
    for (int32_t go_on : {0, 1}) {
        SCOPED_TRACE(go_on);
        Statuses s;
        EXPECT_EQ(-16016, ZUB_CilMirrorSync_na(&c, three, 3, go_on, &s.list));
        const std::vector<int32_t> want =
            go_on == 0 ? std::vector<int32_t>{-16016, 0, 0} : std::vector<int32_t>{-16016, -16016, -16016};
        EXPECT_EQ(want, s.of(3));
        Statuses f;
        EXPECT_EQ(-16016, ZUB_CilMirrorFracture_na(&c, three, 3, go_on, &f.list));
        EXPECT_EQ(s.of(3), f.of(3));
    }
    EXPECT_TRUE(runs().empty());

    // A missing UID fails its image only; the others run.
    c.array_revision = 0x060600;
    const T_ZUB_CIL_MIRROR_IMAGE_REF holes[] = {{kMirror, kImage, 2}, {nullptr, kImage, 2}, {kMirror, nullptr, 2}};
    Statuses h;
    EXPECT_EQ(-16015, ZUB_CilMirrorSync_na(&c, holes, 3, 1, &h.list));
    EXPECT_EQ((std::vector<int32_t>{0, -16015, -16015}), h.of(3));
    EXPECT_EQ(1u, runs().size());

    // No images: no array and the output untouched; no array: nothing runs.
    fake.clear_log();
    int32_t sentinel = 0;
    int32_t *p = &sentinel;
    EXPECT_EQ(0, ZUB_CilMirrorSync_na(&c, three, 0, 0, &p));
    EXPECT_EQ(0, ZUB_CilMirrorFracture_na(&c, three, -2, 0, &p));
    EXPECT_EQ(&sentinel, p);
    zub::cil::set_image_status_failure(true);
    EXPECT_EQ(-101, ZUB_CilMirrorSync_na(&c, three, 3, 1, &p));
    EXPECT_EQ(&sentinel, p);
    EXPECT_TRUE(runs().empty());
}

TEST_F(MirrorImageOps, FractureMessages)
{
    const T_ZUB_CIL_MIRROR_IMAGE_REF one[] = {{kMirror, kImage, 2}};
    struct Case {
        const char *text;
        int rc;
    } cases[] = {
        {"Cannot frature the image\n", -16064},
        {"Cannot fracture the image\n", -16064},
        {"Can't fracture an image\n", -16061},
        {"Cannot access device\n", -16025},
        {"", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        fake.clear_log();
        rules(json::array({{{"has", {"-fractureimage"}}, {"stdout", k.text}}}));
        Statuses s;
        EXPECT_EQ(k.rc, ZUB_CilMirrorFracture_na(&c, one, 1, 0, &s.list));
        EXPECT_EQ(std::vector<int32_t>{k.rc}, s.of(1));
        auto seen = runs();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(words(std::string("duplivex -fractureimage -mirroruid ") + kMirrorText + " -imageuid " + kImageText +
                        " -o"),
                  seen[0].words);
    }
}

TEST_F(MirrorImageOps, CloseAndNoDataOrder)
{
    struct Case {
        json rule;
        int rc;
    } cases[] = {
        // The signal check replaces a message's code.
        {{{"has", {"-removeimage"}}, {"stdout", "The local array is not the primary storage system\n"}, {"signal", "SEGV"}},
         -16052},
        // An unexplained answer is -16027 even over the signal.
        {{{"has", {"-removeimage"}}, {"stdout", "odd\n"}, {"signal", "SEGV"}}, -16027},
        // A known message stays; later unknown lines pass.
        {{{"has", {"-removeimage"}}, {"stdout", "The local array is not the primary storage system\nodd\n"}}, -16328},
        {{{"has", {"-removeimage"}}, {"stdout", ""}, {"exit", 4}}, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.rule.dump());
        rules(json::array({k.rule}));
        EXPECT_EQ(k.rc, ZUB_CilMirrorRemove_na(&c, kMirror, kImage, 2));
    }
}

TEST_F(MirrorImageOps, RemoveAndPromote)
{
    rules(json::array({{{"has", {"-removeimage"}}, {"stdout", "Cannot access device\n"}},
                       {{"has", {"-promoteimage"}}, {"stdout", "image is not in-sync or consistent\n"}}}));
    EXPECT_EQ(-16025, ZUB_CilMirrorRemove_na(&c, kMirror, kImage, 2));
    EXPECT_EQ(-16069, ZUB_CilMirrorPromote_na(&c, kMirror, kImage, 2, 1));
    auto seen = runs();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(words(std::string("duplivex -removeimage -mirroruid ") + kMirrorText + " -imageuid " + kImageText + " -o"),
              seen[0].words);
    EXPECT_EQ(
        words(std::string("duplivex -promoteimage -mirroruid ") + kMirrorText + " -imageuid " + kImageText + " -o"),
        seen[1].words);
    fake.clear_log();
    EXPECT_EQ(-16015, ZUB_CilMirrorRemove_na(&c, nullptr, kImage, 2));
    EXPECT_EQ(-16015, ZUB_CilMirrorPromote_na(&c, kMirror, nullptr, 2, 1));
    c.array_revision = 0x072100;
    EXPECT_EQ(-16016, ZUB_CilMirrorRemove_na(&c, kMirror, kImage, 2));
    EXPECT_EQ(-16016, ZUB_CilMirrorPromote_na(&c, kMirror, kImage, 2, 1));
    EXPECT_TRUE(runs().empty());
}

TEST_F(MirrorImageOps, ChangeImageCommandAndRefusals)
{
    const T_ZUB_CIL_MIRROR_UPDATE_OPTIONS update = {5, 1};
    rules(json::array({{{"has", {"-changeimage"}}, {"stdout", ""}}}));
    const std::string head = std::string("duplivex -changeimage -mirroruid ") + kMirrorText;
    struct Case {
        const uint8_t *image;
        int32_t policy, rate, sp, kind;
        const T_ZUB_CIL_MIRROR_UPDATE_OPTIONS *update;
        int rc;
        std::string command; // empty: nothing runs
    } cases[] = {
        {nullptr, 3, 4, 0, 2, nullptr, 0, head + " -o"},
        {kImage, 1, 3, 3, 2, nullptr, 0,
         head + " -imageuid " + kImageText + " -recoverypolicy auto -syncrate high -sp b -o"},
        {nullptr, 2, 1, 2, 3, &update, 0, head + " -recoverypolicy manual -syncrate low -sp a -o"},
        {nullptr, 0, 2, 0, 2, nullptr, -16030, ""},
        {nullptr, 4, 9, 0, 2, nullptr, -16030, ""},
        {nullptr, 1, 5, 0, 2, nullptr, -16029, ""},
        {nullptr, 1, 0, 9, 3, nullptr, -16029, ""},
        {nullptr, 1, 2, 9, 3, nullptr, -16004, ""},
        {nullptr, 1, 2, 1, 2, nullptr, -16026, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.command + " / " + std::to_string(k.rc));
        fake.clear_log();
        EXPECT_EQ(k.rc, ZUB_CilMirrorChangeImage_na(&c, kMirror, k.image, k.policy, k.rate, k.sp, k.kind, k.update));
        auto seen = runs();
        if (k.command.empty()) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(words(k.command), seen[0].words);
    }
    EXPECT_EQ(-16015, ZUB_CilMirrorChangeImage_na(&c, nullptr, kImage, 1, 1, 0, 2, nullptr));
    rules(json::array({{{"has", {"-changeimage"}}, {"stdout", "some unrecognised text\n"}}}));
    EXPECT_EQ(-16027, ZUB_CilMirrorChangeImage_na(&c, kMirror, nullptr, 3, 4, 0, 2, nullptr));
}

TEST_F(MirrorImageOps, AddImageCommandAndRefusals)
{
    const std::string head = std::string("duplivex -addimage -mirroruid ") + kMirrorText + " -arrayuid " + kOtherText +
                             " -lunuid " + kMirrorText;
    rules(json::array({{{"has", {"-addimage"}}, {"stdout", ""}}}));
    struct Case {
        int32_t policy, required, rate, kind;
        int rc;
        std::string command;
    } cases[] = {
        {3, 0, 4, 2, 0, head + " -recoverypolicy manual -issyncrequired 0"},
        {1, 0x101, 2, 2, 0, head + " -recoverypolicy auto -issyncrequired 1 -syncrate medium"},
        {2, 2, 4, 2, -16028, ""},
        {2, 0, 4, 3, -16004, ""},
        {7, 2, 4, 2, -16030, ""},
        {1, 0, 0, 2, -16029, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.command + " / " + std::to_string(k.rc));
        fake.clear_log();
        EXPECT_EQ(k.rc, ZUB_CilMirrorAdd_na(&c, kMirror, kOther, kMirror, k.policy, k.required, k.rate, k.kind, nullptr));
        auto seen = runs();
        if (k.command.empty()) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(words(k.command), seen[0].words);
    }
    EXPECT_EQ(-16015, ZUB_CilMirrorAdd_na(&c, kMirror, nullptr, kMirror, 1, 0, 1, 2, nullptr));
    struct Message {
        const char *text;
        int rc;
    } messages[] = {
        {"LU on secondary storage system is not the same size as primary\n", -16127},
        {"LU on secondary storage system is not the same size\n", -16127},
        {"The LUN already holds a secondary image\n", -16054},
        {"Check connectivity between the arrays\n", -16055},
        {"error with the LU(s)\n", -16056},
    };
    for (const Message &m : messages) {
        SCOPED_TRACE(m.text);
        rules(json::array({{{"has", {"-addimage"}}, {"stdout", m.text}}}));
        EXPECT_EQ(m.rc, ZUB_CilMirrorAdd_na(&c, kMirror, kOther, kMirror, 1, 1, 4, 2, nullptr));
    }
    c.array_revision = 0x060700;
    fake.clear_log();
    EXPECT_EQ(-16016, ZUB_CilMirrorAdd_na(&c, kMirror, kOther, kMirror, 1, 1, 4, 2, nullptr));
    EXPECT_TRUE(runs().empty());
}

TEST_F(MirrorImageOps, LayeredFeatureSwitch)
{
    rules(json::array({{{"has", {"setfeature"}}, {"stdout", ""}}}));
    const std::string tail = std::string(" -lunuid ") + kMirrorText;
    struct Case {
        uint32_t revision, type;
        uint8_t on;
        int rc;
        std::string command;
    } cases[] = {
        {0x060600, 1, 1, 0, "setfeature -on -feature Ferlin" + tail},
        {0x072100, 1, 1, 0, "setfeature -on -feature Ferlin" + tail},
        {0x060600, 0, 1, 0, "setfeature -on -feature RM" + tail},
        {0x060600, 0, 2, 0, "setfeature -off -feature RM" + tail},
        {0x072100, 0, 1, -16016, ""},
        {0x072100, 2, 1, -16016, ""},
        {0x072100, 4, 1, -16016, ""},
        {0x060600, 2, 1, -16016, ""},
        {0x060600, 4, 1, -16016, ""},
        {0x060600, 3, 1, -16004, ""},
        {0x072100, 3, 1, -16004, ""},
        {0x060600, 9, 1, -16004, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::to_string(k.revision) + " type " + std::to_string(k.type));
        fake.clear_log();
        c.array_revision = k.revision;
        EXPECT_EQ(k.rc, ZUB_CilSetFeature_na(&c, kMirror, k.type, k.on));
        auto seen = runs();
        if (k.command.empty()) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(words(k.command), seen[0].words);
    }
    c.array_revision = 0x060600;
    EXPECT_EQ(-16015, ZUB_CilSetFeature_na(&c, nullptr, 1, 1));
    struct Message {
        const char *text;
        int rc;
    } messages[] = {
        {"An attempt was made to layer an object the consumer/creator has marked non-extendable\n", -16128},
        {"LUN does not exist\n", -16048},
        {"Invalid LUN number\n", -16048},
        {"Cannot access device\n", -16025},
    };
    for (const Message &m : messages) {
        SCOPED_TRACE(m.text);
        rules(json::array({{{"has", {"setfeature"}}, {"stdout", m.text}}}));
        EXPECT_EQ(m.rc, ZUB_CilSetFeature_na(&c, kMirror, 1, 1));
    }
    // The public entry points hand their arguments on unchanged.
    c.interface_choice = ZUB_CIL_IF_CLASSIC;
    rules(json::array({{{"has", {"-syncimage"}}, {"stdout", "Cannot access device\n"}}}));
    const T_ZUB_CIL_MIRROR_IMAGE_REF one[] = {{kMirror, kImage, 2}};
    Statuses s;
    EXPECT_EQ(-16025, ZUB_CilMirrorSync(&c, one, 1, 0, &s.list));
    EXPECT_EQ(std::vector<int32_t>{-16025}, s.of(1));
}

} // namespace

#endif
