// LUN creation and destruction: the creation command per kind, revision,
// model and control-block switch, the answer tables, the naming of the new
// LUNs, and the device-load mutex around the runs (fake CLI, argv log).

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cil_test_common.h"
#include "fake_cli.h"
#include "zub/zub_cil_records.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"
#include "zubjova_devinfo_internal.h"
#include "zubjovan_frame_internal.h"
#include "zubjovan_lun_internal.h"

namespace {

using nlohmann::json;
using Words = std::vector<std::string>;

// Marks a 32-bit setting as not given; kNg64 does the same for element size, capacity and offset.
// Zero can't serve for this, because a cache value of 0 is sent as "-rc 0". The RAID type is
// different: there this value is refused.
constexpr uint32_t kNg = 0x7FFFFFFFu;
constexpr uint64_t kNg64 = ~0ull;

using ciltest::split;

// A request with every setting not given.
struct Request {
    T_ZUB_CIL_LUN_CREATE r;
    T_ZUB_CIL_LUN_CREATE_OPTIONS o;
    T_ZUB_CIL_LUN_CREATE_SIZE s;
    T_ZUB_CIL_LUN_CREATE_SNAP snap;
    // Writable text behind snap.primary_lun, so a row can change the primary LUN by overwriting
    // it.
    char primary[16] = "5";
    // The object points into itself here and in the with_ methods. A copy would keep pointing at
    // the members of the original, so the rows work on a Request through its address.
    Request()
    {
        std::memset(&r, 0, sizeof r);
        std::memset(&o, 0, sizeof o);
        std::memset(&s, 0, sizeof s);
        r.raid_params.std.cache_a = r.raid_params.std.cache_b = r.raid_params.std.rebuild_priority = kNg;
        r.raid_params.std.element_size = kNg64;
        // With type 0 a bind carries no RAID word at all, as in "bind -rg 0".
        r.raid_type = 0;
        // The LUN number has its own mark for not given, all 32 bits set, unlike kNg. With it no
        // number is put into the command.
        r.lun_number = 0xFFFFFFFFu;
        o.verify_priority = o.default_sp = o.auto_assign = kNg;
        s.placement = s.size_qualifier = kNg;
        s.capacity = s.offset = kNg64;
        s.lun_count = 1;
        snap.primary_lun = primary;
        snap.inband_attach = 0;
    }
    // Links the options and leaves their size pointer null. Linking alone matters: from 7.32.0 a
    // bind with options but without a default SP is refused with -16004.
    Request &with_options()
    {
        r.options = &o;
        return *this;
    }
    // The size block hangs off the options, so both links are needed for it to be reached. The
    // rule on the default SP then applies too, which is why several 7.32.0 rows also set
    // default_sp.
    Request &with_size()
    {
        r.options = &o;
        o.size = &s;
        return *this;
    }
};

// Zeroed control block with a version text, a revision and a model. The revision packs one byte
// per part: 0x071E00 is 7, 30, 0, so 0x071DFF is the last value below 7.30.0 and 0x071FFF the last
// below 7.32.0. cli_version points into the object itself, so it must not be copied.
struct Block {
    T_ZUB_CCB c;
    char version[16] = "7.29.0";
    Block(uint32_t revision = 0x071E00, int32_t model = 5)
    {
        std::memset(&c, 0, sizeof c);
        c.cli_version = version;
        c.array_revision = revision;
        c.model = model;
    }
};

struct BuildCase {
    const char *what;
    uint32_t revision;
    int32_t model;
    // A plain function pointer, so the lambdas in the table can't capture. Each receives the
    // request and the block and changes only what its row is about.
    void (*set)(Request *, T_ZUB_CCB *);
    int rc;
    // Compared word by word, so the number of blanks between words doesn't matter here.
    const char *words;  // the command's words (nullptr: not checked)
    // Compared character for character, which pins doubled blanks such as the one in "bind  r5".
    // Text after the prefix is left open.
    const char *prefix; // its first characters as composed (nullptr: not checked)
};

TEST(LunCreateBuilder, CommandPerKindRevisionAndSwitches)
{
    // The kind selects the command: 0 gives "bind", 3, 4 and 5 give the Thin, NonThin and Snap
    // types of "lun -create". Many rows come in pairs on either side of a revision limit, with
    // nothing else changed.
    const BuildCase cases[] = {
        {"thin below 7.30.0", 0x070A00, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->r.lun_kind = 3;
             std::strcpy(q->r.pool_name, "pool1");
             q->r.lun_number = 12;
             std::strcpy(q->r.name, "db");
         },
         0, "thinlun -create -poolName pool1 -l 12 -name db", "thinlun -create  -poolName "},
        {"thin from 7.30.0", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             // Same request as the row before; only the revision moves the command from "thinlun
             // -create" to "lun -create -type Thin".
             q->r.lun_kind = 3;
             std::strcpy(q->r.pool_name, "pool1");
             q->r.lun_number = 12;
             std::strcpy(q->r.name, "db");
         },
         0, "lun -create -type Thin -poolName pool1 -l 12 -name db", "lun -create -type Thin  -poolName "},
        {"thick below 7.30.0", 0x071DFF, 5, [](Request *q, T_ZUB_CCB *) { q->r.lun_kind = 4; }, -135, nullptr,
         nullptr},
        {"thick from 7.30.0", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->r.lun_kind = 4;
             std::strcpy(q->r.pool_name, "p");
         },
         0, "lun -create -type NonThin -poolName p", nullptr},
        {"snapshot mount point below 7.32.0", 0x071FFF, 5, [](Request *q, T_ZUB_CCB *) { q->r.lun_kind = 5; },
         -135, nullptr, nullptr},
        {"bind r5 with number and group", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             // RAID type 2 becomes "r5". The LUN number stands directly behind it, ahead of the
             // group option.
             q->r.raid_type = 2;
             q->r.lun_number = 7;
             q->r.rg_id = 3;
         },
         0, nullptr, "bind  r5 7 -rg 3"},
        {"RAID1/0 caches: two blanks before the write cache", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->r.raid_type = 6;
             q->r.raid_params.std.cache_a = 1;
             q->r.raid_params.std.cache_b = 1;
         },
         0, nullptr, "bind  r1_0 -rg 0 -rc 1 -wc  1"},
        {"RAID1 caches", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->r.raid_type = 4;
             q->r.raid_params.std.cache_a = 1;
             q->r.raid_params.std.cache_b = 1;
         },
         0, nullptr, "bind  r1 -rg 0 -rc 1 -wc 1"},
        {"RAID5 every parameter in its order", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             // The words follow a fixed order, not that of the fields: element size, read cache,
             // write cache, rebuild priority. Priority 2 reads HIGH; other rows show 1 as ASAP and
             // 4 as LOW.
             q->r.raid_type = 2;
             q->r.raid_params.std.cache_a = 1;
             q->r.raid_params.std.cache_b = 0;
             q->r.raid_params.std.rebuild_priority = 2;
             q->r.raid_params.std.element_size = 128;
         },
         0, "bind r5 -rg 0 -elsz 128 -rc 1 -wc 0 -r HIGH", nullptr},
        {"RAID3 rebuild priority first", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->r.raid_type = 3;
             q->r.raid_params.std.cache_a = 1; // rebuild priority of RAID3
             q->r.raid_params.std.cache_b = 1; // its read cache
         },
         0, "bind r3 -rg 0 -r ASAP -rc 1", nullptr},
        {"RAID0 element size third", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             // A cache value of 0 is still sent, as "-rc 0"; only the mark for not given leaves
             // the word out.
             q->r.raid_type = 5;
             q->r.raid_params.r0.cache_a = 0;
             q->r.raid_params.r0.cache_b = 1;
             q->r.raid_params.r0.element_size = 64;
         },
         0, "bind r0 -rg 0 -rc 0 -wc 1 -elsz 64", nullptr},
        {"RAID6", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->r.raid_type = 10;
             q->r.raid_params.std.cache_a = 1;
             q->r.raid_params.std.cache_b = 1;
             q->r.raid_params.std.rebuild_priority = 4;
         },
         0, nullptr, "bind  r6 -rg 0 -rc 1 -wc  1 -r LOW"},
        {"RAID type 1", 0x071E00, 5, [](Request *q, T_ZUB_CCB *) { q->r.raid_type = 1; }, -16070, nullptr, nullptr},
        {"RAID type 9", 0x071E00, 5, [](Request *q, T_ZUB_CCB *) { q->r.raid_type = 9; }, -16070, nullptr, nullptr},
        {"RAID type not given", 0x071E00, 5, [](Request *q, T_ZUB_CCB *) { q->r.raid_type = kNg; }, -16070, nullptr,
         nullptr},
        {"RAID type above 10", 0x071E00, 5, [](Request *q, T_ZUB_CCB *) { q->r.raid_type = 11; }, -16070, nullptr,
         nullptr},
        {"pool RAID type 1 also refused", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             // Pool commands contain no RAID word, yet the type is checked for them too, so a bad
             // value left in the request refuses a pool LUN.
             q->r.lun_kind = 3;
             q->r.raid_type = 1;
         },
         -16070, nullptr, nullptr},
        {"hot spare named on an integrated array", 0x071E00, 43,
         [](Request *q, T_ZUB_CCB *c) {
             // With the integration switch on, the spare is bound by its disk name and the group
             // option is dropped.
             q->r.raid_type = 8;
             std::strcpy(q->r.hot_spare_disk, "0_0_4");
             c->integration_f = 1;
         },
         0, "bind hs 0_0_4", nullptr},
        {"hot spare without the switch binds on its group", 0x071E00, 43,
         [](Request *q, T_ZUB_CCB *) {
             // The disk name is given here as well but has no effect: without the switch the
             // command falls back to "-rg 2".
             q->r.raid_type = 8;
             q->r.rg_id = 2;
             std::strcpy(q->r.hot_spare_disk, "0_0_4");
         },
         0, "bind hs -rg 2", nullptr},
        {"bc below 2048 on model 20", 0x071E00, 20,
         [](Request *q, T_ZUB_CCB *) {
             // Model 20 gets block counts converted to mb at 2048 blocks each. 1000 blocks would
             // not make one mb, so the request is refused instead of being rounded to 0.
             q->with_size();
             q->s.size_qualifier = 4;
             q->s.capacity = 1000;
         },
         -16070, nullptr, nullptr},
        {"bc to mb on model 20", 0x071E00, 20,
         [](Request *q, T_ZUB_CCB *) {
             // 4096 / 2048 gives 2 mb.
             q->with_size();
             q->s.size_qualifier = 4;
             q->s.capacity = 4096;
         },
         0, "bind -rg 0 -sq mb -cap 2", nullptr},
        {"tb to gb on model 45", 0x071E00, 45,
         [](Request *q, T_ZUB_CCB *) {
             // Model 45 gets tb converted to gb: 3 * 1024 = 3072.
             q->with_size();
             q->s.size_qualifier = 2;
             q->s.capacity = 3;
         },
         0, "bind -rg 0 -sq gb -cap 3072", nullptr},
        {"bc kept on model 21", 0x071E00, 21,
         [](Request *q, T_ZUB_CCB *) {
             // Model 21 takes block counts as they are, so the same 1000 refused for model 20
             // passes unchanged.
             q->with_size();
             q->s.size_qualifier = 4;
             q->s.capacity = 1000;
         },
         0, "bind -rg 0 -sq bc -cap 1000", nullptr},
        {"pool capacity switch and tiering", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             // Pool kinds spell the size "-capacity" where a bind uses "-cap". In kirn_cache 2
             // means off and is sent as 0, while 0 means not given. Default SP 3 is B and 2 is A.
             q->r.lun_kind = 3;
             std::strcpy(q->r.pool_name, "p");
             q->with_size();
             q->s.size_qualifier = 1;
             q->s.capacity = 10;
             q->s.kirn_cache = 2;
             q->s.tiering_policy = 3;
             q->s.initial_tier = 2;
             q->s.allocation_policy = 3;
             q->o.default_sp = 3;
             q->o.auto_assign = 1;
             q->o.verify_priority = 1; // not sent for pool kinds
         },
         0,
         "lun -create -type Thin -poolName p -sq gb -capacity 10 -kirncache 0 -tieringPolicy autoTier -initialTier "
         "optimizePool -allocationPolicy onDemand -sp B -aa 1",
         nullptr},
        {"bind options in their order", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             // The offset is sent without any capacity, so the two don't depend on each other.
             // Verify priority 3 reads MEDIUM, and unlike in the pool row above it is sent.
             q->with_size();
             q->s.placement = 1;
             q->s.offset = 9;
             q->s.kirn_cache = 1;
             q->o.verify_priority = 3;
             q->o.default_sp = 2;
             q->o.no_initial_verify = 1;
         },
         0, "bind -rg 0 -pl ff -offset 9 -kirncache 1 -v MEDIUM -sp A -noinitialverify", nullptr},
        {"no default SP at 7.32.0", 0x072000, 5, [](Request *q, T_ZUB_CCB *) { q->with_options(); }, -16004,
         nullptr, nullptr},
        {"no default SP below 7.32.0", 0x071FFF, 5, [](Request *q, T_ZUB_CCB *) { q->with_options(); }, 0,
         "bind -rg 0", nullptr},
        {"multi-object count and name", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *c) {
             // The extended syntax lets the bind carry the name and the count itself, so no
             // renaming is needed after it.
             c->extended_syntax = 1;
             std::strcpy(q->r.name, "data");
             q->with_size();
             q->s.lun_count = 4;
             q->s.count_mode = 1;
         },
         0, "bind -rg 0 -name data -cnt 4 -continue -verboseStatus", nullptr},
        {"multi-object name with a dash is not sent", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *c) {
             // The dash keeps the name out of the bind, but the count still goes. NamingForms
             // shows the LUNs being named one by one afterwards.
             c->extended_syntax = 1;
             std::strcpy(q->r.name, "da-ta");
             q->with_size();
             q->s.lun_count = 4;
             q->s.count_mode = 1;
         },
         0, "bind -rg 0 -cnt 4 -continue -verboseStatus", nullptr},
        {"multi-object in provider mode", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *c) {
             // Provider mode keeps the count but drops both "-continue" and "-verboseStatus".
             c->extended_syntax = 1;
             c->provider_mode = 1;
             q->with_size();
             q->s.lun_count = 4;
             q->s.count_mode = 1;
         },
         0, "bind -rg 0 -cnt 4", nullptr},
        {"multi-object without count", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *c) {
             // One LUN and count mode 0: the count and "-continue" disappear, "-verboseStatus"
             // stays.
             c->extended_syntax = 1;
             q->with_size();
         },
         0, "bind -rg 0 -verboseStatus", nullptr},
        {"prefix for several pool LUNs at 7.32.0", 0x072000, 5,
         [](Request *q, T_ZUB_CCB *) {
             // A count above one turns "-name" into "-prefix". Count mode is 0, so the number
             // itself is not sent.
             q->r.lun_kind = 4;
             std::strcpy(q->r.pool_name, "p");
             std::strcpy(q->r.name, "db");
             q->with_size();
             q->s.lun_count = 3;
             q->o.default_sp = 2;
         },
         0, "lun -create -type NonThin -poolName p -prefix db -sp A", nullptr},
        {"file-system LUN at 7.32.0", 0x072000, 5,
         [](Request *q, T_ZUB_CCB *) {
             // Here "-cnt 1" is sent although count mode is 0, and the missing default SP is
             // accepted, unlike for the plain bind at this revision.
             q->r.lun_kind = 3;
             std::strcpy(q->r.pool_name, "p");
             q->r.file_system_lun = 1;
             q->with_size();
         },
         0, "lun -create -type Thin -poolName p -enclosedfs -verboseStatus -cnt 1", nullptr},
        {"file-system LUN below 7.32.0", 0x071FFF, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->r.lun_kind = 3;
             q->r.file_system_lun = 1;
         },
         -16004, nullptr, nullptr},
        {"file-system bind", 0x072000, 5, [](Request *q, T_ZUB_CCB *) { q->r.file_system_lun = 1; }, -16004,
         nullptr, nullptr},
        {"snapshot mount point", 0x072000, 5,
         [](Request *q, T_ZUB_CCB *) {
             // The primary LUN is the "5" preset by Request. Inband attach 2 is written as "no",
             // auto delete 1 as "yes".
             q->r.lun_kind = 5;
             q->r.lun_number = 30;
             q->with_size();
             q->s.snapshot = &q->snap;
             q->snap.inband_attach = 2;
             q->s.auto_delete = 1;
             q->o.default_sp = 3;
         },
         0, "lun -create -type Snap -l 30 -primaryLun 5 -allowInbandSnapAttach no -allowSnapAutoDelete yes -sp B",
         nullptr},
        {"primary LUN text without a number", 0x072000, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->r.lun_kind = 5;
             q->with_size();
             q->s.snapshot = &q->snap;
             // snap.primary_lun points at this array, so the builder sees "x5". It does not start
             // with a number and is refused instead of being read as 0 or 5.
             std::strcpy(q->primary, "x5");
         },
         -16070, nullptr, nullptr},
        {"snapshot settings below 7.32.0", 0x071FFF, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->with_size();
             q->s.snapshot = &q->snap;
         },
         -16004, nullptr, nullptr},
        {"ignore thresholds on a snapshot mount point", 0x072000, 5,
         [](Request *q, T_ZUB_CCB *) {
             // Thresholds can be ignored for a bind, as a later row shows, but not for a snapshot
             // mount point, even at 7.32.0.
             q->r.lun_kind = 5;
             q->with_size();
             q->s.ignore_thresholds = 1;
         },
         -16004, nullptr, nullptr},
        {"ignore thresholds", 0x072000, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->with_size();
             q->s.ignore_thresholds = 1;
             q->o.default_sp = 2;
         },
         0, "bind -rg 0 -ignoreThresholds -sp A", nullptr},
        {"placement key without a text", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             // A key outside the text table refuses the request; the option is not silently left
             // out.
             q->with_size();
             q->s.placement = 7;
         },
         -16070, nullptr, nullptr},
        {"rebuild priority key without a text", 0x071E00, 5,
         [](Request *q, T_ZUB_CCB *) {
             q->r.raid_type = 4;
             q->r.raid_params.std.rebuild_priority = 12;
         },
         -16070, nullptr, nullptr},
    };
    for (const BuildCase &k : cases) {
        SCOPED_TRACE(k.what);
        Block b(k.revision, k.model);
        // A new request per row is needed, since both the row and the builder change it.
        Request q;
        k.set(&q, &b.c);
        char cmd[2048];
        // Filled with a visible character, so a missing terminator or a builder that appends to
        // old content shows up in the comparison.
        std::memset(cmd, 'x', sizeof cmd);
        ASSERT_EQ(k.rc, LunCreateConstructCmd(&b.c, &q.r, cmd, sizeof cmd));
        // For a refused row the code is the whole expectation; the buffer is not looked at.
        if (k.rc != 0)
            continue;
        if (k.words != nullptr) {
            EXPECT_EQ(split(k.words), zub::cil::shell_words(cmd)) << cmd;
        }
        if (k.prefix != nullptr) {
            EXPECT_EQ(0, std::strncmp(cmd, k.prefix, std::strlen(k.prefix))) << cmd;
        }
    }
}

// The builder changes its input: after a conversion the request holds the new capacity and
// qualifier. A caller reading the request afterwards must expect the converted figures.
TEST(LunCreateBuilder, ConversionsAreWrittenBackAndLongCommandsRefused)
{
    Block b(0x071E00, 20);
    Request q;
    q.with_size();
    q.s.size_qualifier = 4;
    q.s.capacity = 4096;
    char cmd[2048];
    ASSERT_EQ(0, LunCreateConstructCmd(&b.c, &q.r, cmd, sizeof cmd));
    // 4096 blocks have become 2, and qualifier 0 stands for mb.
    EXPECT_EQ(2u, q.s.capacity);
    EXPECT_EQ(0u, q.s.size_qualifier);
    // The same request is used again with tb (2): 5 * 1024 = 5120, and the qualifier becomes gb
    // (1).
    q.s.size_qualifier = 2;
    q.s.capacity = 5;
    ASSERT_EQ(0, LunCreateConstructCmd(&b.c, &q.r, cmd, sizeof cmd));
    EXPECT_EQ(5120u, q.s.capacity);
    EXPECT_EQ(1u, q.s.size_qualifier);

    // A composition that does not fit is refused, never cut.
    Request big;
    big.r.raid_type = 2;
    big.r.lun_number = 7;
    big.r.rg_id = 3;
    // The command "bind  r5 7 -rg 3" has 16 characters and needs 17 bytes with its terminator.
    // This buffer is one short; the one below fits exactly.
    char small[16];
    EXPECT_EQ(-16070, LunCreateConstructCmd(&b.c, &big.r, small, sizeof small));
    // On refusal the buffer holds an empty string, so no partial command can be run by mistake.
    EXPECT_EQ('\0', small[0]);
    char fits[17];
    EXPECT_EQ(0, LunCreateConstructCmd(&b.c, &big.r, fits, sizeof fits));
    EXPECT_STREQ("bind  r5 7 -rg 3", fits);
}

// Each answer text of the creation table, with its code, in table order.
struct Answer {
    const char *line;
    int code;
};
// Order counts where one text contains another. "maximum number of LUNs already exists" also holds
// "already exists", yet must give -17143 and not -16076, so the longer text has to be tried first.
const Answer kCreateAnswers[] = {
    {"primary LUN must be a thin LUN or a thick LUN", -17161},
    {"specified primary LUN is not of a valid type", -17161},
    {"specified primary LUN is a reserved LUN", -17161},
    {"LUN cannot be bound The LUN size is less than 1 Block Count or the LUN size exceeds available free space or "
     "no available free space to bind",
     -17123},
    {"Too few parameters", -16070},
    {"Too few or invalid command line parameters", -16070},
    {"Too many parameters", -16070},
    {"Invalid bind type", -16070},
    {"Invalid LUN number", -16072},
    {"maximum number of LUNs already exists", -17143},
    {"already exists", -16076},
    {"Insufficient free space in the Raid Group", -17058},
    {"insufficient free space in the pool", -17131},
    {"command can be used only for Pool luns", -17161},
    {"no available storage", -17131},
    {"name is already in use", -17125},
    {"SP not found", -16077},
    {"Inaccessible command", -16078},
    {"Invalid NDB Password", -16079},
    {"An enclosure containing one or more of the disks is not present", -16080},
    {"Disk is empty or removed", -16081},
    {"Disk already bound or binding", -16082},
    {"Invalid number of disks in disk-names", -16081},
    {"For valid disk names, please refer to Tambrel CLI", -16070},
    {"Invalid disk naming convention", -16070},
    {"There must be at least", -16070},
    {"Disk-names for RAID 1/0 must have an even number of arguments", -16070},
    {"Valid value is a string that is between (1) and (64) characters long", -16070},
    {"Valid name has no more than 64 characters", -16070},
    {"Valid offset values are 0 to 65535", -16070},
    {"Valid cache-flags are none, read, write, rw", -16070},
    {"Valid rebuild-flags are asap, high, medium, low", -16070},
    {"Valid verify-flags are asap, high, medium, low", -16070},
    {"Valid values for sp option are a and b", -16070},
    {"Exactly one out of the following options must be specified: (-poolId,-poolName)", -16004},
    {"The tier preference and the policy are not compatible", -17164},
    {"These settings are not compatible", -16070},
    {"This switch needs a value associated with it", -16070},
    {"Switch not supported", -16070},
    {"Valid usable-sizes: 1(RAID-3 only), 4, 8, 16, 32, 64, 128, 256", -16070},
    {"Alignment Offset switch is only available for RAID 3, RAID 5", -16070},
    {"The addroffset switch must be supplied for a non-destructive bind", -16070},
    {"Valid values are 0 or 1", -16070},
    {"The 'bc' option for the '-sq' switch is not valid for this storage system", -16070},
    {"Valid values for sq option are mb, gb, sc, and bc", -16070},
    {"Valid values for pl option are bf, ff", -16070},
    {"An attempt was made to consume/delete an already consumed object", -16019},
    {"Unit too large", -16032},
    {"size is invalid", -17050},
    {"is greater than maximum", -17143},
    {"Unable to create a ThinLU in the specified Storage Pool as the Plenavo Enabler is missing", -17137},
    {"Unable to create a lun in the specified Storage Pool as the Storage Pool is in Destroying state", -17165},
    {"RAIDGroup Not Found", -16083},
    {"Command is not supported", -16016},
};

// Runs the text parser alone, without a CLI. The kind matters because it decides whether an
// unknown line is an error.
int parse_text(const std::string &answer, uint32_t kind, T_ZUB_CIL_LUN_NUMBERS **created)
{
    Block b;
    Request q;
    q.r.lun_kind = kind;
    // The parser takes a writable buffer, so it gets a copy. For an empty answer &copy[0] still
    // points at a terminator.
    std::string copy = answer;
    return LunCreateOutputParser(&b.c, &copy[0], nullptr, ZUB_CIL_SOURCE_TEXT, &q.r, created);
}

TEST(LunCreateParser, AnswerTable)
{
    for (const Answer &a : kCreateAnswers) {
        SCOPED_TRACE(a.line);
        // Starts as a non-null dummy, so the null check below proves that the parser sets the
        // pointer and doesn't just leave it alone.
        T_ZUB_CIL_LUN_NUMBERS *created = reinterpret_cast<T_ZUB_CIL_LUN_NUMBERS *>(1);
        // The text is found behind the "Error: " in front of it. Kind 3 makes a text missing from
        // the table visible, since an unknown line would return -16027 instead.
        EXPECT_EQ(a.code, parse_text(std::string("Error: ") + a.line + "\n", 3, &created));
        EXPECT_EQ(nullptr, created);
    }
    // An answer after an error line sets the result again; "OK" clears it.
    EXPECT_EQ(0, parse_text("Too many parameters\nOK\n", 0, nullptr));
}

TEST(LunCreateParser, CreatedNumbersAndUnknownLines)
{
    // A pool kind turns a line nobody knows into -16027, a bind lets it pass, and a result already
    // found is not overwritten by it. Of two number lists the later one wins.
    struct Case {
        const char *what;
        const char *answer;
        uint32_t kind;
        int rc;
        std::vector<int32_t> numbers; // empty with has_list false: no list
        // Tells an empty list from no list: "Not Available" yields a list with count 0, an answer
        // without a creation line leaves the pointer null.
        bool has_list;
    } cases[] = {
        {"list", "LUNs Created: 10, 11, 12\n", 0, 0, {10, 11, 12}, true},
        {"a later list replaces", "LUNs Created: 1,2\nLUNs Created: 4\n", 0, 0, {4}, true},
        {"number chosen by the array",
         "The LUN number was not specified in the CLI command. The LUN was created with LUN number: 33\n", 0, 0,
         {33},
         true},
        {"not available", "LUNs Created: Not Available\n", 0, 0, {}, true},
        {"unknown line of a pool kind", "something new\n", 3, -16027, {}, false},
        {"unknown line of a thick pool LUN", "something new\n", 4, -16027, {}, false},
        {"unknown line of a bind", "something new\n", 0, 0, {}, false},
        {"unknown line after a result", "Invalid LUN number\nsomething new\n", 3, -16072, {}, false},
        {"empty answer", "", 3, 0, {}, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        T_ZUB_CIL_LUN_NUMBERS *created = nullptr;
        EXPECT_EQ(k.rc, parse_text(k.answer, k.kind, &created));
        ASSERT_EQ(k.has_list, created != nullptr);
        if (created != nullptr) {
            // Must be an ASSERT, because the loop below indexes the returned numbers by the
            // expected size.
            ASSERT_EQ(k.numbers.size(), created->count);
            for (size_t i = 0; i < k.numbers.size(); ++i)
                EXPECT_EQ(k.numbers[i], created->numbers[i]);
        }
        // Also called with null, in the rows that produce no list.
        ZUB_CilLunCreateFreeLun_ids(created);
    }
}

#ifdef FAKECLI_PATH

// Runs the operations against a fake CLI, whose rules give the answers and whose log gives the
// command lines. Each test gets a new block at 7.30.0 and model 5, but the rows inside one test
// share it.
class LunCreateOps : public ::testing::Test {
protected:
    inqsupport::FakeCli fake{FAKECLI_PATH};
    Block b;
    const char *address = "10.0.0.1";

    void SetUp() override
    {
        fake.set_paths(&b.c);
        b.c.sp_address = address;
        ::unsetenv("TAMB_TIMEOUT");
        inqsupport::init_library();
    }
    void TearDown() override
    {
        // A run that no rule matched fails the test, so an unexpected command can't pass
        // unnoticed. Only runs still in the log at the end are looked at; tests that clear it
        // check their rows themselves.
        for (const auto &r : fake.log())
            EXPECT_NE(-1, r.value("rule", -1)) << "a run matched no rule: " << r.dump();
    }
    // Each run's words after the program path and the runner's switches.
    std::vector<Words> runs()
    {
        std::vector<Words> out;
        for (const auto &r : fake.log()) {
            auto argv = r["argv"].get<Words>();
            // Cuts each logged line down to the command, so expectations need not repeat the
            // address and the switches in front of it.
            out.push_back(inqsupport::after_address(argv));
        }
        return out;
    }
    void rules(const json &r) { fake.set_rules(r); }
};

TEST_F(LunCreateOps, NamesEachCreatedLunInTurn)
{
    Request q;
    std::strcpy(q.r.name, "data");
    q.with_size();
    // Without the extended syntax neither count nor name goes into the bind, which stays "bind -rg
    // 0". The names are then given by one chglun per listed LUN, with "_" and its number added.
    q.s.lun_count = 3;
    q.s.count_mode = 1;
    // The rule for LUN 11 stands ahead of the general chglun rule, which would match the same run.
    // It makes just the middle renaming fail.
    rules(json::array({
        {{"has", {"bind"}}, {"stdout", "LUNs Created: 10, 11, 12\n"}},
        {{"has", {"chglun", "-l", "11"}}, {"stdout", "LUN does not exist\n"}},
        {{"has", {"chglun"}}, {"stdout", ""}},
    }));
    inqsupport::Capture cap(ZUB_DBG1);
    T_ZUB_CIL_LUN_NUMBERS *created = nullptr;
    // The creation still returns 0: a failed renaming of a listed LUN is only traced, and the next
    // LUN is named all the same.
    ASSERT_EQ(0, ZUB_CilLunCreate_na(&b.c, &q.r, 1, &created));
    ASSERT_NE(nullptr, created);
    EXPECT_EQ(3u, created->count);
    // The list belongs to the caller and goes back through the library's own release function.
    ZUB_CilLunCreateFreeLun_ids(created);
    const auto r = runs();
    ASSERT_EQ(4u, r.size());
    EXPECT_EQ(split("bind -rg 0"), r[0]);
    EXPECT_EQ(split("chglun -l 10 -name data_10"), r[1]);
    EXPECT_EQ(split("chglun -l 11 -name data_11"), r[2]);
    EXPECT_EQ(split("chglun -l 12 -name data_12"), r[3]);
    const std::string t = cap.text();
    // The change reports "LUN does not exist" as -16048; the destroy table has -16085 for the same
    // text.
    EXPECT_NE(std::string::npos, t.find("ZUB_CilLunChange_na() could not set name and failed with status -16048"))
        << t;
    EXPECT_NE(std::string::npos, t.find("locked dev_info_load_mutex in ZUB_CilLunCreate_na"));
    EXPECT_NE(std::string::npos, t.find("unlocked dev_info_load_mutex in ZUB_CilLunCreate_na"));
}

TEST_F(LunCreateOps, NamingForms)
{
    // Covers where the name ends up: inside the creation command, in one chglun per LUN
    // afterwards, or nowhere. The commands are the complete list of runs, in order.
    struct Case {
        const char *what;
        void (*set)(Request *, T_ZUB_CCB *);
        json rules;
        int rc;
        std::vector<const char *> commands;
    } cases[] = {
        {"one LUN listed takes the name itself",
         [](Request *q, T_ZUB_CCB *) { std::strcpy(q->r.name, "solo"); },
         json::array({{{"has", {"bind"}}, {"stdout", "LUNs Created: 8\n"}}, {{"has", {"chglun"}}, {"stdout", ""}}}),
         0,
         {"bind -rg 0", "chglun -l 8 -name solo"}},
        {"given number whose naming fails is unbound again",
         [](Request *q, T_ZUB_CCB *) {
             // With a number given by the caller, a failed naming undoes the creation: LUN 7 is
             // unbound and the code of the naming, -16070, is returned. Failed names of listed
             // LUNs have no such effect.
             std::strcpy(q->r.name, "db");
             q->r.lun_number = 7;
         },
         json::array({{{"has", {"bind"}}, {"stdout", "OK\n"}},
                      {{"has", {"chglun"}}, {"stdout", "Too many parameters\n"}},
                      {{"has", {"unbind"}}, {"stdout", ""}}}),
         -16070,
         {"bind 7 -rg 0", "chglun -l 7 -name db", "unbind 7 -o"}},
        {"given number named", [](Request *q, T_ZUB_CCB *) {
             std::strcpy(q->r.name, "db");
             q->r.lun_number = 7;
         },
         json::array({{{"has", {"bind"}}, {"stdout", ""}}, {{"has", {"chglun"}}, {"stdout", ""}}}), 0,
         {"bind 7 -rg 0", "chglun -l 7 -name db"}},
        {"a failed creation names nothing",
         [](Request *q, T_ZUB_CCB *) {
             // The creation's own code is returned. Nothing is unbound either, which matters here
             // because LUN 7 existed before.
             std::strcpy(q->r.name, "db");
             q->r.lun_number = 7;
         },
         json::array({{{"has", {"bind"}}, {"stdout", "Error: LUN 7 already exists\n"}}}), -16076, {"bind 7 -rg 0"}},
        {"the name went with the bind (kind 2)",
         [](Request *q, T_ZUB_CCB *c) {
             // Kind 2 sends the name with the bind even for one LUN and count mode 0, so no chglun
             // may follow.
             c->extended_syntax = 1;
             q->r.lun_kind = 2;
             std::strcpy(q->r.name, "db");
             q->with_size();
         },
         json::array({{{"has", {"bind"}}, {"stdout", "LUNs Created: 3\n"}}}), 0,
         {"bind -rg 0 -name db -verboseStatus"}},
        {"multi-object count carried the name",
         [](Request *q, T_ZUB_CCB *c) {
             c->extended_syntax = 1;
             std::strcpy(q->r.name, "data");
             q->with_size();
             q->s.lun_count = 4;
             q->s.count_mode = 1;
         },
         json::array({{{"has", {"bind"}}, {"stdout", "LUNs Created: 1, 2, 3, 4\n"}}}), 0,
         {"bind -rg 0 -name data -cnt 4 -continue -verboseStatus"}},
        {"a name with a dash is named afterwards",
         [](Request *q, T_ZUB_CCB *c) {
             // The dash kept the name out of the bind, so both LUNs are renamed afterwards and the
             // dash stays in their names.
             c->extended_syntax = 1;
             std::strcpy(q->r.name, "da-ta");
             q->with_size();
             q->s.lun_count = 2;
             q->s.count_mode = 1;
         },
         json::array({{{"has", {"bind"}}, {"stdout", "LUNs Created: 1, 2\n"}}, {{"has", {"chglun"}}, {"stdout", ""}}}),
         0,
         {"bind -rg 0 -cnt 2 -continue -verboseStatus", "chglun -l 1 -name da-ta_1", "chglun -l 2 -name da-ta_2"}},
        {"pool LUNs carry their name", [](Request *q, T_ZUB_CCB *) {
             q->r.lun_kind = 3;
             std::strcpy(q->r.pool_name, "p");
             std::strcpy(q->r.name, "db");
         },
         json::array({{{"has", {"lun"}}, {"stdout", "LUNs Created: 5\n"}}}), 0,
         {"lun -create -type Thin -poolName p -name db"}},
        {"a composed name too long for the change is only traced",
         [](Request *q, T_ZUB_CCB *) {
             // 65 characters plus "_1" make 67 and still fit. With "_22" they make 68, so LUN 22
             // gets no chglun at all, and the creation still returns 0.
             std::memset(q->r.name, 'n', 65);
             q->r.name[65] = '\0';
         },
         json::array({{{"has", {"bind"}}, {"stdout", "LUNs Created: 1, 22\n"}}, {{"has", {"chglun"}}, {"stdout", ""}}}),
         0,
         {"bind -rg 0", "chglun -l 1 -name nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn_1"}},
        {"a name over 67 characters runs nothing",
         [](Request *q, T_ZUB_CCB *) {
             // 68 characters are too long even without a suffix. The request is refused before the
             // bind, so no unnamed LUN is left behind.
             std::memset(q->r.name, 'n', 68);
             q->r.name[68] = '\0';
         },
         json::array(), -16070, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        fake.clear_log();
        // The block outlives the row, and some rows switch the extended syntax on.
        b.c.extended_syntax = 0;
        Request q;
        k.set(&q, &b.c);
        rules(k.rules);
        // The caller passes no place for the list, yet the listed LUNs are named: naming doesn't
        // depend on the caller wanting the numbers.
        EXPECT_EQ(k.rc, ZUB_CilLunCreate_na(&b.c, &q.r, 0, nullptr));
        const auto r = runs();
        ASSERT_EQ(k.commands.size(), r.size());
        for (size_t i = 0; i < r.size(); ++i)
            EXPECT_EQ(split(k.commands[i]), r[i]);
    }
}

TEST_F(LunCreateOps, RefusedRequestsRunNothing)
{
    // Matches any command, so a run started by mistake would get a good answer and be caught by
    // the empty-log check at the end.
    rules(json::array({{{"stdout", ""}}}));
    Request thick;
    thick.r.lun_kind = 4;
    // Stays set for the second request too. That one is a bind, which this revision allows, so its
    // RAID type is what refuses it.
    b.c.array_revision = 0x071DFF;
    EXPECT_EQ(-135, ZUB_CilLunCreate_na(&b.c, &thick.r, 1, nullptr));
    Request bad;
    bad.r.raid_type = 9;
    inqsupport::Capture cap(ZUB_DBG1);
    EXPECT_EQ(-16070, ZUB_CilLunCreate_na(&b.c, &bad.r, 1, nullptr));
    EXPECT_NE(std::string::npos, cap.text().find("Invalid RAID type 9"));
    EXPECT_TRUE(runs().empty());
}

TEST_F(LunCreateOps, HostileTextsArriveAsOneWord)
{
    // Blanks, quotes, a command substitution and a tab: each must reach the program as one
    // unchanged word.
    const char *hostile[] = {"a b", "x'; rm -rf /; '", "$(id)", "\"q\"", "tab\there"};
    for (const char *h : hostile) {
        SCOPED_TRACE(h);
        fake.clear_log();
        Request q;
        q.r.lun_kind = 3;
        std::snprintf(q.r.pool_name, sizeof q.r.pool_name, "%s", h);
        std::snprintf(q.r.name, sizeof q.r.name, "%s", h);
        rules(json::array({{{"stdout", ""}}}));
        EXPECT_EQ(0, ZUB_CilLunCreate_na(&b.c, &q.r, 1, nullptr));
        const auto r = runs();
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ((Words{"lun", "-create", "-type", "Thin", "-poolName", h, "-name", h}), r[0]);

        fake.clear_log();
        Request spare;
        spare.r.raid_type = 8;
        // At most 11 characters are copied. The second text becomes "x'; rm -rf " with a blank at
        // its end, and that blank must survive as well. The check below therefore compares with
        // the field, not with h.
        std::snprintf(spare.r.hot_spare_disk, sizeof spare.r.hot_spare_disk, "%.11s", h);
        // Model 44 and the integration switch put the disk name into the command; without the
        // switch the text would not be sent. Both are set back afterwards, so the next text's pool
        // LUN again starts from the usual block.
        b.c.model = 44;
        b.c.integration_f = 1;
        EXPECT_EQ(0, ZUB_CilLunCreate_na(&b.c, &spare.r, 1, nullptr));
        b.c.model = 5;
        b.c.integration_f = 0;
        const auto s = runs();
        ASSERT_EQ(1u, s.size());
        EXPECT_EQ((Words{"bind", "hs", spare.r.hot_spare_disk}), s[0]);
    }
}

TEST_F(LunCreateOps, KilledCliAfterCleanAnswer)
{
    Request q;
    std::strcpy(q.r.name, "db");
    q.r.lun_number = 4;
    // The answer reads as success but the process dies from a signal. The signal wins: the code is
    // -16052, no list is returned, and neither a naming nor an unbind follows.
    rules(json::array({{{"has", {"bind"}}, {"stdout", "OK\n"}, {"signal", "SEGV"}}}));
    T_ZUB_CIL_LUN_NUMBERS *created = nullptr;
    EXPECT_EQ(-16052, ZUB_CilLunCreate_na(&b.c, &q.r, 1, &created));
    EXPECT_EQ(nullptr, created);
    EXPECT_EQ(1u, runs().size()); // nothing named
}

TEST_F(LunCreateOps, DestroyCommandAndAnswers)
{
    const Answer cases[] = {
        {"", 0},
        {"Cannot unbind LUN", -16651},
        {"Being used by a feature of the storage system", -16122},
        {"Unable to unbind the metalun, use CLI command", -17052},
        {"An attempt was made to consume/delete an already consumed object", -16019},
        {"Too few parameters", -16070},
        {"Too many parameters", -16070},
        {"Cannot access device", -16071},
        {"Invalid LUN number", -16072},
        {"LUN does not exist", -16085},
        {"LUN cannot be unbound", -16086},
        {"Unit not bound", -16113},
    };
    for (const Answer &a : cases) {
        SCOPED_TRACE(a.line);
        fake.clear_log();
        // The rule asks for the full set of words, so a wrong number or a missing "-o" would leave
        // the run unmatched.
        rules(json::array({{{"has", {"unbind", "12", "-o"}}, {"stdout", std::string(a.line) + "\n"}}}));
        EXPECT_EQ(a.code, ZUB_CilLunDestroy_na(&b.c, 12, 0));
        const auto r = runs();
        ASSERT_EQ(1u, r.size());
        EXPECT_EQ(split("unbind 12 -o"), r[0]);
    }
    // The caller's poll value reaches the run: 1 drops "-np".
    fake.clear_log();
    rules(json::array({{{"stdout", ""}}}));
    EXPECT_EQ(0, ZUB_CilLunDestroy_na(&b.c, 3, 1));
    auto log = fake.log();
    ASSERT_EQ(1u, log.size());
    // Looks at the raw argv, because runs() drops the switches in front of the command, "-np"
    // among them.
    auto argv = log[0]["argv"].get<Words>();
    EXPECT_EQ(argv.end(), std::find(argv.begin(), argv.end(), "-np"));

    // An error report no text explains.
    rules(json::array({{{"stdout", "Error: something new\n"}}}));
    // Destroying has its own catch-all: an "Error:" line that matches no known text gives -16027
    // instead of passing as success.
    EXPECT_EQ(-16027, ZUB_CilLunDestroy_na(&b.c, 3, 0));
    rules(json::array({{{"stdout", ""}, {"signal", "SEGV"}}}));
    // As in the creation, death by a signal gives -16052, here with an empty answer that would
    // otherwise mean 0.
    EXPECT_EQ(-16052, ZUB_CilLunDestroy_na(&b.c, 3, 0));
}

TEST_F(LunCreateOps, HeldDeviceLoadMutexKeepsRunsFromStarting)
{
    rules(json::array({{{"stdout", ""}}}));
    // Turn 0 tries the creation, turn 1 the destruction; both must wait for the same mutex.
    for (int op = 0; op < 2; ++op) {
        SCOPED_TRACE(op);
        fake.clear_log();
        // The optional lets the guard be released in mid-scope by reset().
        std::optional<zub::cil::DevLoadGuard> hold;
        hold.emplace(nullptr, nullptr);
        std::atomic<bool> done{false};
        // Starts at 1, so the final check for 0 can only pass if the operation stored its result.
        std::atomic<int> rc{1};
        std::thread t([&] {
            Request q;
            rc = op == 0 ? ZUB_CilLunCreate_na(&b.c, &q.r, 1, nullptr) : ZUB_CilLunDestroy_na(&b.c, 5, 1);
            done = true;
        });
        // Whatever the thread has reached by now, it cannot have run the CLI.
        for (int i = 0; i < 20000 && !done; ++i)
            sched_yield();
        // EXPECT and not ASSERT: leaving the test here would destroy a thread that is not joined,
        // which ends the whole process.
        EXPECT_FALSE(done.load());
        EXPECT_TRUE(fake.log().empty());
        // Must come before the join. The thread is waiting for this mutex, so joining first would
        // block forever.
        hold.reset();
        t.join();
        EXPECT_EQ(0, rc.load());
        // Once the mutex is free, the waiting operation goes on and runs the CLI exactly once.
        EXPECT_EQ(1u, fake.log().size());
    }
}

#endif

} // namespace
