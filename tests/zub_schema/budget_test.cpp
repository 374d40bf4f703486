// One memory and element budget per document: a short reply that repeats itself must not make the
// reader allocate without end. Failures free what was built (leak checking covers that).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dmnzub_xml_internal.h"
#include "qem/qem_str.h"
#include "qem_int.h"
#include "zub/dmnzub_errors.h"
#include "zub/dmnzub_schema.h"
#include "zub/dmnzub_xml.h"

namespace {

constexpr unsigned kGkRequest = 0;    // gatekeeper_get_request, 96 bytes
constexpr unsigned kGkResponse = 1;   // gatekeeper_get_response, 16 bytes

std::string repeat(const std::string &piece, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += piece;
    return s;
}

int parse(unsigned key, const std::string &xml)
{
    void *rec = nullptr;
    int rc = DMNZUB_parse_xmlF(key, &rec, xml.c_str(), __FILE__, __LINE__);
    if (rc == 0)
        EXPECT_EQ(0, DMNZUB_free(&rec));
    else
        EXPECT_EQ(nullptr, rec);
    return rc;
}

int parse_limited(unsigned key, const std::string &xml, uint64_t bytes, uint64_t elements)
{
    const T_XML_MSG_DEF *def = get_msg_definition(key);
    if (!def) {
        ADD_FAILURE() << "no message " << key;
        return 1;
    }
    void *rec = nullptr;
    int rc = dmn_parse_root(def->root, &rec, xml.c_str(), __FILE__, __LINE__, DmnParseLimits{bytes, elements});
    if (rc == 0)
        EXPECT_EQ(0, DMNZUB_free(&rec));
    else
        EXPECT_EQ(nullptr, rec);
    return rc;
}

TEST(SchemaBudget, RepeatedArrayWrapperIsMalformed)
{
    struct Case {
        const char *what;
        unsigned key;
        std::string xml;
    };
    const Case cases[] = {
        {"record array announced twice", kGkResponse,
         "<gatekeeper_get_response>" +
             repeat("<array name=\"local_zelms\" size=\"2\"></array>", 2) + "</gatekeeper_get_response>"},
        {"record array announced twice, filled between", kGkResponse,
         "<gatekeeper_get_response><array name=\"local_zelms\" size=\"1\"><local_zelms n=\"0\">"
         "<ucode_level>1</ucode_level></local_zelms></array>"
         "<array name=\"local_zelms\" size=\"1\"></array></gatekeeper_get_response>"},
        {"empty wrapper then a sized one", kGkResponse,
         "<gatekeeper_get_response><array name=\"local_zelms\" size=\"0\"></array>"
         "<array name=\"local_zelms\" size=\"3\"></array></gatekeeper_get_response>"},
        {"text pointer array announced twice", kGkRequest,
         "<gatekeeper_get_request>" + repeat("<array name=\"zel_avoid_list\" size=\"1\"></array>", 2) +
             "</gatekeeper_get_request>"},
        {"nested array announced twice in one element", kGkResponse,
         "<gatekeeper_get_response><array name=\"local_zelms\" size=\"1\"><local_zelms n=\"0\">" +
             repeat("<array name=\"ra_dir_maps\" size=\"1\"></array>", 2) +
             "</local_zelms></array></gatekeeper_get_response>"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZUB_DMN_UNMARSHAL_ARGS, parse(c.key, c.xml)) << c.what;
}

TEST(SchemaBudget, OneWrapperPerRecordStillParses)
{
    // The same nested array in two different elements is two arrays, not a repeat.
    const std::string xml =
        "<gatekeeper_get_response><array name=\"local_zelms\" size=\"2\">"
        "<local_zelms n=\"0\"><array name=\"ra_dir_maps\" size=\"1\"><ra_dir_maps n=\"0\">"
        "<ra_group>1</ra_group></ra_dir_maps></array></local_zelms>"
        "<local_zelms n=\"1\"><array name=\"ra_dir_maps\" size=\"1\"><ra_dir_maps n=\"0\">"
        "<ra_group>2</ra_group></ra_dir_maps></array></local_zelms>"
        "</array></gatekeeper_get_response>";
    void *rec = nullptr;
    ASSERT_EQ(0, DMNZUB_parse_xmlF(kGkResponse, &rec, xml.c_str(), __FILE__, __LINE__));
    const auto *r = static_cast<const gatekeeper_get_response *>(rec);
    ASSERT_EQ(2u, (unsigned)r->local_zelms_count);
    EXPECT_EQ(1, r->local_zelms[0].ra_dir_maps[0].ra_group);
    EXPECT_EQ(2, r->local_zelms[1].ra_dir_maps[0].ra_group);
    EXPECT_EQ(0, DMNZUB_free(&rec));
}

TEST(SchemaBudget, DocumentShapeOfRepeatedHugeWrappersIsRefusedEarly)
{
    // Each wrapper alone stays under the per-array limit (3,000,000 x 88 bytes); repeated, they
    // would add up to gigabytes. Under a small budget the first one is already too much, and the
    // small budget also bounds what the test itself can allocate.
    const std::string xml = "<gatekeeper_get_response>" +
                            repeat("<array name=\"local_zelms\" size=\"3000000\"></array>", 11) +
                            "</gatekeeper_get_response>";
    EXPECT_EQ(ZUB_DMN_UNMARSHAL_ARGS, parse_limited(kGkResponse, xml, 1 << 20, 1000));
}

TEST(SchemaBudget, BudgetCountsEveryAllocationOfTheDocument)
{
    // gatekeeper_get_request: 96-byte record, 4 text pointers (32 bytes), four texts of 300
    // characters (301 bytes each): 1,332 bytes in all.
    const std::string text(300, 't');
    std::string xml = "<gatekeeper_get_request><array name=\"zel_avoid_list\" size=\"4\">";
    for (int i = 0; i < 4; i++)
        xml += "<zel_avoid_list n=\"" + std::to_string(i) + "\">" + text + "</zel_avoid_list>";
    xml += "</array></gatekeeper_get_request>";
    struct Case {
        uint64_t bytes;
        uint64_t elements;
        int rc;
    };
    const Case cases[] = {
        {1332, 100, 0},
        {1331, 100, ZUB_DMN_UNMARSHAL_ARGS},   // the last text is one byte over
        {400, 100, ZUB_DMN_UNMARSHAL_ARGS},
        {95, 100, ZUB_DMN_UNMARSHAL_ARGS},     // not even the record fits
        {1 << 20, 6, 0},                       // root, wrapper and four texts
        {1 << 20, 5, ZUB_DMN_UNMARSHAL_ARGS},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.rc, parse_limited(kGkRequest, xml, c.bytes, c.elements))
            << "bytes " << c.bytes << " elements " << c.elements;
}

TEST(SchemaBudget, IgnoredElementsCountTowardTheElementLimit)
{
    const std::string xml = "<zubdev_info>" + repeat("<unknown_member/>", 20) + "</zubdev_info>";
    EXPECT_EQ(0, parse_limited(9, xml, 1 << 20, 21));
    EXPECT_EQ(ZUB_DMN_UNMARSHAL_ARGS, parse_limited(9, xml, 1 << 20, 20));
}

TEST(SchemaBudget, PointerRecordsRepeatedPastTheBudget)
{
    // A pointer to a record is allocated each time its element comes; the budget ends that.
    const T_XML_MSG_DEF *def = nullptr;
    const T_XML_ELEMENT *prec = nullptr;
    for (size_t k = 0; k < msg_defs_count && !prec; k++) {
        const T_XML_ELEMENT *root = msg_defs[k].root;
        for (uint64_t m = 0; m < root->member_count; m++) {
            const T_XML_ELEMENT &e = root->members[m];
            if ((e.type & XML_MOD_POINTER) && (e.type & XML_MOD_STRUCT) && !(e.type & XML_MOD_ARRAY)) {
                def = &msg_defs[k];
                prec = &e;
                break;
            }
        }
    }
    ASSERT_NE(nullptr, prec) << "the schema has a pointer to a record at the top level";
    const std::string one = std::string("<") + prec->name + "></" + prec->name + ">";
    const std::string xml = std::string("<") + def->root->name + ">" + repeat(one, 50) + "</" +
                            def->root->name + ">";
    const uint64_t need = def->root->size + 50 * (uint64_t)prec->size;
    EXPECT_EQ(0, parse_limited(def->key, xml, need, 1000));
    EXPECT_EQ(ZUB_DMN_UNMARSHAL_ARGS, parse_limited(def->key, xml, need - 1, 1000));
}

// Bytes the runtime holds above what it held before, at their highest while a document is read
// (sampled by a second thread) and while its result is kept.
struct PeakParse {
    int rc = 0;
    size_t peak = 0;
};

size_t runtime_bytes()
{
    size_t bytes = 0;
    iqemMemUsage(-1, nullptr, &bytes);
    return bytes;
}

PeakParse parse_peak(unsigned key, const std::string &xml)
{
    const size_t before = runtime_bytes();
    std::atomic<bool> done{false};
    std::atomic<size_t> high{before};
    std::thread sampler([&] {
        while (!done.load()) {
            size_t now = runtime_bytes();
            if (now > high.load())
                high.store(now);
            std::this_thread::yield();
        }
    });
    PeakParse out;
    void *rec = nullptr;
    out.rc = DMNZUB_parse_xmlF(key, &rec, xml.c_str(), __FILE__, __LINE__);
    done.store(true);
    sampler.join();
    size_t held = runtime_bytes();
    out.peak = (held > high.load() ? held : high.load()) - before;
    if (rec != nullptr) {
        EXPECT_EQ(0, DMNZUB_free(&rec));
    }
    EXPECT_EQ(before, runtime_bytes());
    return out;
}

TEST(SchemaBudget, AnnouncedArraysCostNoMoreThanTheDocumentCarries)
{
    constexpr unsigned kJobs = 49;   // sfs_xfr_jobs: records of 128 bytes
    const std::string jobs_head = "<sfs_xfr_jobs><array name=\"jobs\" size=\"";
    std::string carried = jobs_head + "2000\">";
    for (int i = 0; i < 2000; i++)
        carried += "<jobs n=\"" + std::to_string(i) + "\"><segment_id>" + std::to_string(i + 1) + "</segment_id></jobs>";
    carried += "</array></sfs_xfr_jobs>";
    struct Case {
        const char *what;
        unsigned key;
        std::string xml;
        int rc;
    };
    const Case cases[] = {
        // 72 characters that would have the reader zero 256 MB before any record arrives
        {"two million records announced, none carried", kJobs,
         jobs_head + "2000000\"></array></sfs_xfr_jobs>\n", ZUB_DMN_UNMARSHAL_ARGS},
        {"more records announced than the rest of the text has tags", kJobs,
         jobs_head + "4\"><jobs n=\"0\"></jobs><jobs n=\"1\"></jobs></array></sfs_xfr_jobs>", ZUB_DMN_UNMARSHAL_ARGS},
        {"records announced and carried", kJobs, carried, 0},
        {"fifty million numbers announced, none carried", kGkRequest,
         "<gatekeeper_get_request><dir_select_list_count>50000000</dir_select_list_count>"
         "<array name=\"dir_select_list\" size=\"50000000\"></array></gatekeeper_get_request>",
         ZUB_DMN_UNMARSHAL_ARGS},
        {"a few zero numbers left out", kGkRequest,
         "<gatekeeper_get_request><array name=\"dir_select_list\" size=\"64\">"
         "<dir_select_list n=\"9\">5</dir_select_list></array></gatekeeper_get_request>", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const PeakParse p = parse_peak(c.key, c.xml);
        EXPECT_EQ(c.rc, p.rc);
        // the result's own records and stack, plus a small multiple of the text
        EXPECT_LE(p.peak, (size_t)(256 << 10) + 8 * c.xml.size()) << p.peak;
    }
    // The writer leaves zero values out: its text of a long, mostly zero array is short and still
    // reads back (a quarter of a million numbers in under a hundred characters).
    std::vector<int32_t> dirs(250000, 0);
    dirs[7] = 5;
    gatekeeper_get_request sparse;
    std::memset(&sparse, 0, sizeof sparse);
    sparse.dir_select_list_count = (uint32_t)dirs.size();
    sparse.dir_select_list = dirs.data();
    QEM_STRING s;
    qemStrInit(&s);
    ASSERT_EQ(0, DMNZUB_generate_xml(kGkRequest, &sparse, &s));
    const std::string sparse_xml = qemStrText(&s);
    qemStrFree(&s);
    EXPECT_LT(sparse_xml.size(), 200u) << sparse_xml;
    void *back = nullptr;
    ASSERT_EQ(0, DMNZUB_parse_xmlF(kGkRequest, &back, sparse_xml.c_str(), __FILE__, __LINE__));
    const auto *g = static_cast<const gatekeeper_get_request *>(back);
    ASSERT_EQ(250000u, g->dir_select_list_count);
    EXPECT_EQ(5, g->dir_select_list[7]);
    EXPECT_EQ(0, g->dir_select_list[249999]);
    EXPECT_EQ(0, DMNZUB_free(&back));

    // What was carried reads back whole.
    void *rec = nullptr;
    ASSERT_EQ(0, DMNZUB_parse_xmlF(kJobs, &rec, carried.c_str(), __FILE__, __LINE__));
    const auto *j = static_cast<const sfs_xfr_jobs *>(rec);
    ASSERT_EQ(2000u, j->jobs_count);
    EXPECT_EQ(0x2000u, j->jobs[1999].segment_id);   // unsigned numbers travel in hexadecimal
    EXPECT_EQ(0, DMNZUB_free(&rec));
}

} // namespace
