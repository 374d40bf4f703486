// Replies the marshalling must refuse without writing outside the record, and what it ignores.
#include <gtest/gtest.h>

#include <string>

#include "schema_fixture.h"
#include "zub/dmnzub_schema.h"

namespace {

// Feeds hand-written XML to DMNZUB_parse_xmlF under numeric message keys and compares the return
// code and, where parsing succeeds, the members of the record handed back through a void pointer.
// Refusals come from a table of Case rows, and there the pointer must keep its old value. Accepted
// input is cast to the type that belongs to its key, inspected, and released with DMNZUB_free
// before the same pointer is used again. The last tests cover null arguments in both directions
// and how generated text joins what a QEM_STRING already holds.
struct Case {
    const char *what;
    unsigned key;
    const char *xml;
    int rc;
};

const std::string k82(82, 'x');   // one character more than device_name's 81 bytes hold
// 80 characters and the terminating NUL make 81 bytes, the longest device_name these tests expect
// to be accepted.
const std::string k80(80, 'x');

TEST(SchemaMalformed, RefusedWithTheirCodes)
{
    // Both long documents are named locals because the table keeps only their c_str() pointers; a
    // temporary would be gone before the loop reads it.
    const std::string longName = "<zubdev_info><device_name>" + k82 + "</device_name></zubdev_info>";
    const std::string longVol =
        "<gm_list_volumes_reply><array name=\"pNames\" size=\"1\">"
        "<pNames n=\"0\">" + std::string(34, 'v') + "</pNames></array></gm_list_volumes_reply>";
    // Indexes count from 0, so n="8" is the first one outside a size of 8 and n="1" the first
    // outside a size of 1. A size of 256 is the first value a one-byte count cannot hold; where
    // keys 55 and 56 are raw, that row is refused for its key instead. Twelve base64 characters
    // without padding stand for nine bytes, more than operating_time is expected to take. A fixed
    // array announced with a differing size gives plain 1, not one of the named codes.
    const Case cases[] = {
        {"wrong root element", 9, "<zubdev_infos><client_sd>1</client_sd></zubdev_infos>", ZUB_XML_ELEMENT_MISMATCH},
        {"root of another message", 9, "<open_raw_dev_request/>", ZUB_XML_ELEMENT_MISMATCH},
        {"no element at all", 9, "", ZUB_INTERNAL_ERROR},
        {"not well formed", 9, "<zubdev_info><client_sd>1</zubdev_info>", ZUB_INTERNAL_ERROR},
        {"fixed index past the array", 15,
         "<gkmgt_recovery_data><array name=\"ra_group_nums\" size=\"8\">"
         "<ra_group_nums n=\"8\">1</ra_group_nums></array></gkmgt_recovery_data>", ZUB_DMN_UNMARSHAL_ARGS},
        {"fixed index without wrapper past the array", 15,
         "<gkmgt_recovery_data><ra_group_nums n=\"100000\">1</ra_group_nums></gkmgt_recovery_data>",
         ZUB_DMN_UNMARSHAL_ARGS},
        {"fixed array of another size", 15,
         "<gkmgt_recovery_data><array name=\"ra_group_nums\" size=\"9\"></array></gkmgt_recovery_data>", 1},
        {"counted index past the array", 1,
         "<gatekeeper_get_response><array name=\"local_zelms\" size=\"1\">"
         "<local_zelms n=\"1\"><ucode_level>1</ucode_level></local_zelms></array></gatekeeper_get_response>",
         ZUB_DMN_UNMARSHAL_ARGS},
        {"record of a counted array without its wrapper", 1,
         "<gatekeeper_get_response><local_zelms n=\"0\"><ucode_level>1</ucode_level></local_zelms>"
         "</gatekeeper_get_response>", ZUB_DMN_UNMARSHAL_ARGS},
        {"value of a counted array without its wrapper", 7,
         "<get_array_info_response><ra_group_nums n=\"0\">1</ra_group_nums></get_array_info_response>",
         ZUB_DMN_UNMARSHAL_ARGS},
        {"text pointer of a counted array without its wrapper", 0,
         "<gatekeeper_get_request><zel_avoid_list n=\"0\">a</zel_avoid_list></gatekeeper_get_request>",
         ZUB_DMN_UNMARSHAL_ARGS},
        {"count raised after its array", 7,
         "<get_array_info_response><array name=\"ra_group_nums\" size=\"2\">"
         "<ra_group_nums n=\"1\">5</ra_group_nums></array><num_hops>5</num_hops></get_array_info_response>",
         ZUB_DMN_UNMARSHAL_ARGS},
        {"count without any array", 7, "<get_array_info_response><num_hops>3</num_hops></get_array_info_response>",
         ZUB_DMN_UNMARSHAL_ARGS},
        {"shared count raised by the second array", 1,
         "<gatekeeper_get_response><array name=\"local_zelms\" size=\"1\"><local_zelms n=\"0\">"
         "<array name=\"gatekeeper_list\" size=\"1\"></array>"
         "<array name=\"gatekeeper_lockname_list\" size=\"4\"></array>"
         "</local_zelms></array></gatekeeper_get_response>", ZUB_DMN_UNMARSHAL_ARGS},
        {"size beyond the memory limit", 1,
         "<gatekeeper_get_response><array name=\"local_zelms\" size=\"4294967295\"></array>"
         "</gatekeeper_get_response>", ZUB_DMN_UNMARSHAL_ARGS},
        {"size beyond a one-byte count", 55,
         "<zub_syscall_parms><array name=\"debug_aux_parms_p\" size=\"256\"></array></zub_syscall_parms>",
         schema_fixture::kRawCommandBlocks ? ZUB_BAD_PARMS : ZUB_DMN_UNMARSHAL_ARGS},
        {"size that is not a number", 1,
         "<gatekeeper_get_response><array name=\"local_zelms\" size=\"-1\"></array></gatekeeper_get_response>",
         ZUB_DMN_UNMARSHAL_ARGS},
        {"index that is not a number", 15,
         "<gkmgt_recovery_data><array name=\"ra_group_nums\" size=\"8\">"
         "<ra_group_nums n=\"x\">1</ra_group_nums></array></gkmgt_recovery_data>", ZUB_DMN_UNMARSHAL_ARGS},
        {"text longer than its member", 9, longName.c_str(), ZUB_DMN_UNMARSHAL_ARGS},
        {"text longer than its counted slot", 27, longVol.c_str(), ZUB_DMN_UNMARSHAL_ARGS},
        {"bytes that are not base64", 50,
         "<zub_discover_data><zelm_data><detailed_data><operating_time>AQ!D</operating_time>"
         "</detailed_data></zelm_data></zub_discover_data>", ZUB_DMN_UNMARSHAL_ARGS},
        {"more bytes than the member holds", 50,
         "<zub_discover_data><zelm_data><detailed_data><operating_time>AQIDBAUGBwgJ</operating_time>"
         "</detailed_data></zelm_data></zub_discover_data>", ZUB_DMN_UNMARSHAL_ARGS},
    };
    for (const Case &c : cases) {
        // The EXPECT checks do not end the loop, so the trace is what tells which row a failure
        // belongs to.
        SCOPED_TRACE(c.what);
        // 0x1 is neither null nor a record, so a refusal that cleared the pointer would show just
        // like one that handed out a record. It is only compared, never dereferenced.
        void *rec = reinterpret_cast<void *>(0x1);   // must stay as it is
        EXPECT_EQ(c.rc, DMNZUB_parse_xmlF(c.key, &rec, c.xml, __FILE__, __LINE__));
        EXPECT_EQ(reinterpret_cast<void *>(0x1), rec);
    }
}

// The accepted side of the limits: a text of full length, a counted array with gaps and an empty
// one. Each record is freed before rec is passed to the next parse, which would otherwise
// overwrite the only pointer to it.
TEST(SchemaMalformed, LimitsThemselvesAreAccepted)
{
    void *rec = nullptr;
    std::string xml = "<zubdev_info><device_name>" + k80 + "</device_name></zubdev_info>";
    // ASSERT, not EXPECT, because the next line reads through rec, which is still null if the
    // parse fails.
    ASSERT_EQ(0, DMNZUB_parse_xmlF(9, &rec, xml.c_str(), __FILE__, __LINE__));
    EXPECT_EQ(k80, static_cast<zubdev_info *>(rec)->device_name);
    EXPECT_EQ(0, DMNZUB_free(&rec));

    // A counted array announced with 4 of which two arrive keeps the others zero.
    xml = "<get_array_info_response><num_hops>4</num_hops><array name=\"ra_group_nums\" size=\"4\">"
          "<ra_group_nums n=\"0\">a</ra_group_nums><ra_group_nums n=\"3\">ff</ra_group_nums>"
          "</array></get_array_info_response>";
    // Here num_hops comes before its array and agrees with the size. The refusal table has the
    // opposite case, a count of 5 that follows an array of 2.
    ASSERT_EQ(0, DMNZUB_parse_xmlF(7, &rec, xml.c_str(), __FILE__, __LINE__));
    auto *a = static_cast<dmn_array_info *>(rec);
    ASSERT_EQ(4u, a->num_hops);
    // The element text is read as hexadecimal: "a" becomes 0x0a and "ff" becomes 0xff. Only n="0"
    // and n="3" were sent, so slots 1 and 2 show the zero fill.
    EXPECT_EQ(0x0a, a->ra_group_nums[0]);
    EXPECT_EQ(0, a->ra_group_nums[1]);
    EXPECT_EQ(0, a->ra_group_nums[2]);
    EXPECT_EQ(0xff, a->ra_group_nums[3]);
    EXPECT_EQ(0, DMNZUB_free(&rec));

    // A counted array with size 0 leaves the pointer null and the count 0.
    xml = "<get_array_info_response><array name=\"ra_group_nums\" size=\"0\"></array></get_array_info_response>";
    ASSERT_EQ(0, DMNZUB_parse_xmlF(7, &rec, xml.c_str(), __FILE__, __LINE__));
    EXPECT_EQ(nullptr, static_cast<dmn_array_info *>(rec)->ra_group_nums);
    // The document has no num_hops element, so this 0 goes with the array's size attribute alone.
    EXPECT_EQ(0u, static_cast<dmn_array_info *>(rec)->num_hops);
    EXPECT_EQ(0, DMNZUB_free(&rec));
}

// Member text that is not a clean number does not fail the parse: "zz" gives 0, "12x" stops at the
// x and gives 12, and the blanks around -3 are skipped. The size and n attributes are stricter;
// the refusal table expects an error for "-1" and "x" there.
TEST(SchemaMalformed, NumbersAreReadAsFarAsTheyGo)
{
    void *rec = nullptr;
    const char *xml = "<log_message_request><now>zz</now><dated_name>12x</dated_name>"
                      "<max_num_rb_logs> -3 </max_num_rb_logs></log_message_request>";
    ASSERT_EQ(0, DMNZUB_parse_xmlF(22, &rec, xml, __FILE__, __LINE__));
    auto *r = static_cast<log_message_request *>(rec);
    EXPECT_EQ(0u, r->now);
    EXPECT_EQ(12, r->dated_name);
    EXPECT_EQ(-3, r->max_num_rb_logs);
    EXPECT_EQ(0, DMNZUB_free(&rec));
}

// The children of an unknown element must be skipped along with it, although their names exist in
// the outer record.
TEST(SchemaMalformed, UnknownElementsAndAttributesAreIgnored)
{
    void *rec = nullptr;
    const char *xml =
        "<zubdev_info extra=\"1\">"
        "<client_sd>7</client_sd>"
        "<newer_member><client_sd>5</client_sd><device_name>no</device_name></newer_member>"
        "<array name=\"not_a_member\" size=\"3\"></array>"
        "<device_name n=\"9\">/dev/x</device_name>"
        "</zubdev_info>";
    ASSERT_EQ(0, DMNZUB_parse_xmlF(9, &rec, xml, __FILE__, __LINE__));
    auto *d = static_cast<zubdev_info *>(rec);
    // This is the check that shows a leak from newer_member: its nested 5 comes after the 7 and
    // would replace it. A leaked device_name would go unnoticed, since the real one follows and
    // overwrites it.
    EXPECT_EQ(7u, d->client_sd);
    EXPECT_STREQ("/dev/x", d->device_name);
    EXPECT_EQ(0, DMNZUB_free(&rec));
}

TEST(SchemaMalformed, NullArguments)
{
    void *rec = nullptr;
    QEM_STRING s;
    qemStrInit(&s);
    zubdev_info d = {};
    EXPECT_EQ(ZUB_NULL_PARMS, DMNZUB_parse_xmlF(9, nullptr, "<zubdev_info/>", __FILE__, __LINE__));
    EXPECT_EQ(ZUB_NULL_PARMS, DMNZUB_parse_xmlF(9, &rec, nullptr, __FILE__, __LINE__));
    EXPECT_EQ(ZUB_NULL_PARMS, DMNZUB_generate_xml(9, nullptr, &s));
    EXPECT_EQ(ZUB_NULL_PARMS, DMNZUB_generate_xml(9, &d, nullptr));
    // The generate call with the null record was given s, and a refused call must leave the string
    // empty.
    EXPECT_EQ(0, qemStrlen(&s));
    qemStrFree(&s);
}

// Generation adds to the text already in the string, so a caller that wants only the message must
// start with an empty one. The expected text also shows that members left at zero produce no
// element: of the whole record only now is written.
TEST(SchemaMalformed, GenerationAppendsToTheString)
{
    QEM_STRING s;
    qemStrInit(&s);
    qemStrcpy(&s, "head\n");
    log_message_request r = {};
    r.now = 1;
    ASSERT_EQ(0, DMNZUB_generate_xml(22, &r, &s));
    EXPECT_STREQ("head\n<log_message_request>\n<now>1</now>\n</log_message_request>\n", qemStrText(&s));
    qemStrFree(&s);
}

} // namespace
