// topology_test.cpp - remote arrays within two hops and their VQL group
// combinations on topology fixtures, and the topology requests against
// testdmn serving demo.json.
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dmn_fixture.h"
#include "qem/qem_cntr.h"
#include "qem/qem_mem.h"
#include "qem_int.h"
#include "zub/zub_trace.h"
#include "zub_capture.h"

namespace {

using dmntest::DmnConnection;

const char kL[] = "LOCAL0000001", kA[] = "REMOTEA00002", kB[] = "REMOTEB00003";

// A topology built in memory: arrays, each with its remote arrays and the
// VQL groups of the paths to them.
class Topo {
public:
    struct Remote {
        std::string id;
        std::vector<int> groups;
    };
    void add(const std::string &id, int flags, std::vector<Remote> remotes)
    {
        arrays_.push_back({id, flags, std::move(remotes)});
    }
    const topology_reply *build()
    {
        zelms_.assign(arrays_.size(), dmn_zelms{});
        for (size_t i = 0; i < arrays_.size(); ++i) {
            dmn_zelms &z = zelms_[i];
            std::memset(&z, 0, sizeof z);
            std::snprintf(z.zelm_id, sizeof z.zelm_id, "%s", arrays_[i].id.c_str());
            z.flags = arrays_[i].flags;
            z.zelm_model = static_cast<uint16_t>(700 + i);
            z.ucode_level = static_cast<uint32_t>(5874 + i);
            z.ucode_date = 0x20110318;
            z.checksum = static_cast<uint32_t>(0x1000 + i);
            z.feature_level = static_cast<unsigned char>(3 + i);
            remotes_.emplace_back(arrays_[i].remotes.size());
            for (size_t r = 0; r < arrays_[i].remotes.size(); ++r) {
                dmn_topo_remote_zelms &rz = remotes_.back()[r];
                std::memset(&rz, 0, sizeof rz);
                std::snprintf(rz.zelm_id, sizeof rz.zelm_id, "%s", arrays_[i].remotes[r].id.c_str());
                paths_.emplace_back();
                for (int g : arrays_[i].remotes[r].groups) {
                    dmn_paths p;
                    std::memset(&p, 0, sizeof p);
                    p.ra_group = static_cast<unsigned char>(g);
                    paths_.back().push_back(p);
                }
                rz.paths_count = static_cast<uint32_t>(paths_.back().size());
                rz.paths = paths_.back().data();
            }
            z.remote_zelms_count = static_cast<uint32_t>(remotes_.back().size());
            z.remote_zelms = remotes_.back().empty() ? nullptr : remotes_.back().data();
        }
        std::memset(&topo_, 0, sizeof topo_);
        topo_.zelms_count = static_cast<uint32_t>(zelms_.size());
        topo_.zelms = zelms_.data();
        return &topo_;
    }

private:
    struct Array {
        std::string id;
        int flags;
        std::vector<Remote> remotes;
    };
    std::vector<Array> arrays_;
    std::vector<dmn_zelms> zelms_;
    std::deque<std::vector<dmn_topo_remote_zelms>> remotes_;
    std::deque<std::vector<dmn_paths>> paths_;
    topology_reply topo_;
};

struct Rec {
    std::string id;
    int hops;
    std::vector<int> groups;
    bool operator==(const Rec &o) const { return id == o.id && hops == o.hops && groups == o.groups; }
};

std::ostream &operator<<(std::ostream &os, const Rec &r)
{
    os << r.id << "/" << r.hops << "/";
    for (int g : r.groups)
        os << std::hex << "0x" << g << std::dec << " ";
    return os;
}

// populate_remote_zelms for the local array, as plain records.
std::vector<Rec> table(const topology_reply *t, int sel, int *rc_out = nullptr)
{
    QEM_MEM_STACK *stack = nullptr;
    EXPECT_EQ(QEM_MEMSTACK_CREATE(4096, 56, &stack), 0);
    dmn_local_zelms local;
    std::memset(&local, 0, sizeof local);
    std::memcpy(local.zelid, kL, 12);
    const int rc = populate_remote_zelms(stack, &local, t, sel, 0);
    if (rc_out != nullptr)
        *rc_out = rc;
    std::vector<Rec> out;
    for (uint32_t i = 0; rc == 0 && i < local.remote_zelms_count; ++i) {
        const dmn_gkresp_remote_zelms &r = local.remote_zelms[i];
        Rec x{std::string(r.remote_zelid), r.num_hops, {}};
        const auto *g = reinterpret_cast<const unsigned char *>(&r) + 36;
        for (int h = 0; h < r.num_hops; ++h)
            x.groups.push_back(g[h]);
        out.push_back(x);
    }
    qemMemStackDestroy(&stack);
    return out;
}

std::vector<std::string> hoplists(const char *path, const topology_reply *t, int *rc)
{
    QEM_CNTR *c = nullptr;
    EXPECT_EQ(init_list(&c, "test", 0), 0);
    *rc = convert_path_to_hoplist(path, t, c, 0);
    std::vector<std::string> out;
    for (int i = 0;; ++i) {
        void *e = nullptr;
        if (qemCntrAccess(c, i, 0, &e) != 0)
            break;
        out.emplace_back(static_cast<char *>(e));
    }
    destroy_list(&c, nullptr);
    return out;
}

TEST(DmnTopology, TwoHopExampleGivesItsFourRecordsInOrder)
{
    Topo t;
    t.add(kL, 1, {{kA, {0x10, 0x11}}});
    t.add(kA, 1, {{kB, {0x20}}, {kL, {0x30}}}); // the way back is never a path
    t.add(kB, 1, {});
    const std::vector<Rec> want = {
        {kA, 1, {0x10}}, {kA, 1, {0x11}}, {kB, 2, {0x10, 0x20}}, {kB, 2, {0x11, 0x20}}};
    inqsupport::Capture cap(ZUB_DBG4);
    EXPECT_EQ(table(t.build(), 0), want);
    // The trace lists every record with all of its groups.
    const std::string trace = cap.text();
    const size_t head = trace.find("All hoplists from local zelm LOCAL0000001 are:");
    ASSERT_NE(head, std::string::npos) << trace;
    size_t at = head;
    for (const char *line : {"   Remote Zelm: REMOTEA00002, Hoplist: 0x10", "   Remote Zelm: REMOTEA00002, Hoplist: 0x11",
                             "   Remote Zelm: REMOTEB00003, Hoplist: 0x10,0x20",
                             "   Remote Zelm: REMOTEB00003, Hoplist: 0x11,0x20"}) {
        at = trace.find(line, at);
        ASSERT_NE(at, std::string::npos) << line << "\n" << trace;
        at += std::strlen(line);
    }
}

// The header's memory stack and its block are two allocations with a failure text each.
TEST(DmnTopology, HeaderMemoryFailuresAreTraced)
{
    Topo t;
    t.add(kL, 1, {});
    const topology_reply *topo = t.build();
    struct Case {
        long nth;
        int rc;
        const char *text;
    } cases[] = {
        {1, ZUB_INTERNAL_ERROR, "Failed to create memstack"},
        {2, ZUB_CALLOC_FAILURE, "Failed to allocate memory for ZUB_ZELMORANT_GK_HDR + memstack prefix"},
    };
    for (const Case &c : cases) {
        inqsupport::Capture cap(ZUB_DBG1);
        ZUB_ZELMORANT_GK_HDR *hdr = nullptr;
        iqemMemFailNth(c.nth);
        const int rc = synthesize_gk_hdr(0, topo, 0, &hdr);
        iqemMemFailNth(0);
        EXPECT_EQ(rc, c.rc) << c.text;
        EXPECT_EQ(hdr, nullptr);
        EXPECT_NE(cap.text().find(c.text), std::string::npos) << cap.text();
    }
}

TEST(DmnTopology, RemoteReachableTwoWaysGivesBothPaths)
{
    Topo t;
    t.add(kL, 1, {{kA, {1}}, {kB, {2}}});
    t.add(kA, 1, {{kB, {3}}});
    t.add(kB, 1, {{kA, {4}}});
    const std::vector<Rec> want = {{kA, 1, {1}}, {kB, 1, {2}}, {kB, 2, {1, 3}}, {kA, 2, {2, 4}}};
    EXPECT_EQ(table(t.build(), 0), want);
}

TEST(DmnTopology, AvoidedOfflineAndRemovedArraysBySelection)
{
    struct Case {
        int flags;
        int sel;
        bool used;
    } cases[] = {
        {1 | DMNZUB_ZELM_AVOIDED, 0, false}, {1 | DMNZUB_ZELM_AVOIDED, DMNZUB_SEL_AVOIDED, true},
        {0, 0, false},                       {0, DMNZUB_SEL_OFFLINE, true},
        {1 | DMNZUB_ZELM_REMOVED, 3, false}, {1, 0, true},
    };
    for (const Case &c : cases) {
        Topo t;
        t.add(kL, 1, {{kA, {7}}});
        t.add(kA, c.flags, {});
        EXPECT_EQ(table(t.build(), c.sel).size(), c.used ? 1u : 0u) << c.flags << " " << c.sel;
    }
}

TEST(DmnTopology, GroupListsAreSortedOnlyAboveTenPaths)
{
    Topo t;
    t.add(kL, 1, {{kA, {5, 3, 5, 1, 9, 7, 3, 2, 8, 6, 4}}, {kB, {5, 3, 5}}});
    t.add(kA, 1, {});
    t.add(kB, 1, {});
    const topology_reply *topo = t.build();
    int rc = 0;
    EXPECT_EQ(hoplists((std::string(kL) + "," + kA).c_str(), topo, &rc),
              (std::vector<std::string>{"0x1", "0x2", "0x3", "0x4", "0x5", "0x6", "0x7", "0x8", "0x9"}));
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(hoplists((std::string(kL) + "," + kB).c_str(), topo, &rc), (std::vector<std::string>{"0x5", "0x3"}));
    EXPECT_EQ(rc, 0);
}

TEST(DmnTopology, HopConversionRefusals)
{
    Topo t;
    t.add(kL, 1, {{kA, {1}}});
    t.add(kA, 1, {});
    const topology_reply *topo = t.build();
    struct Case {
        std::string path;
        int rc;
    } cases[] = {
        {std::string(kL) + ",REMOTEA0002", ZUB_BAD_PARMS},               // 11 characters
        {std::string("UNKNOWN00009,") + kA, ZUB_GKMGT_UNKNOWN_ARRAY},     // no such source
        {std::string(kA) + "," + kL, ZUB_BAD_PARMS},                      // not remote to it
        {kL, 0},                                                          // no hop at all
    };
    for (const Case &c : cases) {
        int rc = 1;
        EXPECT_TRUE(hoplists(c.path.c_str(), topo, &rc).empty()) << c.path;
        EXPECT_EQ(rc, c.rc) << c.path;
    }
    int rc = 0;
    hoplists(nullptr, topo, &rc);
    EXPECT_EQ(rc, ZUB_NULL_PARMS);
}

TEST(DmnTopology, PathTextHelpers)
{
    char out[17];
    std::memset(out, 0x7e, sizeof out);
    extract_last_hop("A,B,0123456789abcdefXYZ", out);
    EXPECT_STREQ(out, "0123456789abcde"); // cut to its 16 bytes
    EXPECT_EQ(out[16], 0x7e);
    extract_last_hop("LONE", out);
    EXPECT_STREQ(out, "LONE");
    EXPECT_EQ(get_num_hops("A,B,C"), 2);
    EXPECT_EQ(get_num_hops("A"), 0);
}

class DmnTopoService : public DmnConnection {
protected:
    void SetUp() override
    {
        DmnConnection::SetUp();
        start_daemon(SIM_HOSTS_DIR "/demo.json");
        connect();
    }
};

TEST_F(DmnTopoService, RecordsAndTheToken)
{
    int n = -1;
    DMNZUB_TOPO_RECORD *recs = nullptr;
    // No records: the out parameters stay, the token is the daemon's.
    ASSERT_EQ(DMNZUB_TopologyService(0, conn_, "links", 0, &n, &recs), 0);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(recs, nullptr);
    EXPECT_EQ(conn_->topology_id, 0x100u);
    ASSERT_EQ(DMNZUB_TopologyService(0, conn_, nullptr, 5, &n, &recs), 0);
    EXPECT_EQ(conn_->topology_id, 0x200u);
    ASSERT_EQ(n, 2); // demo.json: two arrays
    ASSERT_NE(recs, nullptr);
    EXPECT_EQ(recs[0].value1, 1u);
    EXPECT_EQ(recs[1].value2, 0xabcdef01u);
    EXPECT_EQ(recs[0].value3, 7u);
    ASSERT_EQ(recs[0].part_len[0], 12u);
    EXPECT_EQ(std::string(static_cast<char *>(recs[0].part[0]), 12), "000187900123");
    EXPECT_EQ(std::string(static_cast<char *>(recs[0].part[2]), recs[0].part_len[2]), "zelmB");
    EXPECT_EQ(recs[1].part[2], nullptr); // zelmB replicates to none
    EXPECT_EQ(reinterpret_cast<uintptr_t>(recs[1].part[1]) % 8, 0u);
    qemFreeF(recs, __FILE__, __LINE__);
    const std::string l = log();
    EXPECT_NE(l.find("topology service token=0 text=links word=0"), std::string::npos) << l;
    EXPECT_NE(l.find("topology service token=256 text= word=5"), std::string::npos) << l;

    uint32_t flags = 0;
    EXPECT_EQ(DMNZUB_GetTopologyState(0, conn_, &flags), 0);
    EXPECT_EQ(flags, 3u);
}

TEST_F(DmnTopoService, HostileRepliesCopyNothing)
{
    const char *scripts[] = {
        "42 43 seglen=0:4\n",        // a short token
        "42 43 seglen=1:40\n",       // entry parts past the segment
        "42 43 seglen=1:20\n",       // an entry head past the segment
        "42 43 u1=2147483647\n",     // far more entries than arrived
        "42 43 u1=-3\n",
        "42 43 segs=1\n",            // no entries segment at all
    };
    for (const char *s : scripts) {
        script(s);
        int n = -1;
        DMNZUB_TOPO_RECORD *recs = nullptr;
        const int rc = DMNZUB_TopologyService(0, conn_, nullptr, 5, &n, &recs);
        EXPECT_TRUE(rc == ZUB_DMN_UNMARSHAL_ARGS || rc == ZUB_DMN_INV_HEADER) << s << rc;
        EXPECT_EQ(n, -1) << s;
        EXPECT_EQ(recs, nullptr) << s;
    }
    script("42 43 reply=-562\n");
    int n = 0;
    DMNZUB_TOPO_RECORD *recs = nullptr;
    EXPECT_EQ(DMNZUB_TopologyService(0, conn_, nullptr, 5, &n, &recs), ZUB_DMN_NOT_RUNNING);
}

TEST(DmnTopoState, NotConnectedAsksNobody)
{
    T_DMNZUB_CONN_INFO *c = DMNZUB_AllocateConnInfo(0);
    ASSERT_NE(c, nullptr);
    uint32_t flags = 77;
    EXPECT_EQ(DMNZUB_GetTopologyState(0, c, &flags), 0);
    EXPECT_EQ(flags, 77u);
    EXPECT_EQ(DMNZUB_GetTopologyState(0, c, nullptr), ZUB_NULL_PARMS);
    DMNZUB_FreeConnInfo(0, c);
}

} // namespace
