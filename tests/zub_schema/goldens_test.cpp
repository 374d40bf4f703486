// Messages written out by hand from the element names, formats and tag layout of the wire
// vocabulary, compared byte for byte with what the marshalling writes and reads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "schema_fixture.h"
#include "zub/dmnzub_schema.h"

using schema_fixture::generate;

namespace {

void *parse(unsigned key, const std::string &xml, int *rc)
{
    void *rec = nullptr;
    *rc = DMNZUB_parse_xmlF(key, &rec, xml.c_str(), __FILE__, __LINE__);
    return rec;
}

TEST(SchemaGolden, ZubdevInfoFollowsTableOrder)
{
    zubdev_info d = {};
    d.client_sd = 0x1f;
    std::strcpy(d.device_name, "/dev/rdsk/c1t0d0s2");
    int rc;
    const std::string want =
        "<zubdev_info>\n"
        "<device_name>/dev/rdsk/c1t0d0s2</device_name>\n"
        "<client_sd>1f</client_sd>\n"
        "</zubdev_info>\n";
    EXPECT_EQ(want, generate(9, &d, &rc));
    EXPECT_EQ(want, generate(12, &d, &rc));
    auto *back = static_cast<zubdev_info *>(parse(9, want, &rc));
    ASSERT_EQ(0, rc);
    EXPECT_EQ(0x1fu, back->client_sd);
    EXPECT_STREQ("/dev/rdsk/c1t0d0s2", back->device_name);
    void *p = back;
    EXPECT_EQ(0, DMNZUB_free(&p));
}

TEST(SchemaGolden, NumbersAreWrittenOnlyWhenNotZero)
{
    log_message_request r = {};
    int rc;
    EXPECT_EQ("<log_message_request>\n</log_message_request>\n", generate(22, &r, &rc));
    r.now = 255;
    r.dated_name = -1;
    r.check_for_expired_logfiles = 16;
    EXPECT_EQ("<log_message_request>\n"
              "<now>ff</now>\n"
              "<dated_name>-1</dated_name>\n"
              "<check_for_expired_logfiles>16</check_for_expired_logfiles>\n"
              "</log_message_request>\n",
              generate(22, &r, &rc));
}

TEST(SchemaGolden, FixedArrayWritesItsWrapperAndNonZeroValues)
{
    gkmgt_recovery_data g = {};
    char name[] = "gk<1>&";
    g.gkmgt_id = 0x10;
    g.dev_name = name;
    g.num_hops = 1;
    g.ra_group_nums[3] = 7;
    g.ra_group_nums[5] = -1;
    int rc;
    const std::string want =
        "<gkmgt_recovery_data>\n"
        "<gkmgt_id>10</gkmgt_id>\n"
        "<dev_name>gk&lt;1&gt;&amp;</dev_name>\n"
        "<num_hops>1</num_hops>\n"
        "<array name=\"ra_group_nums\" size=\"8\">\n"
        "<ra_group_nums n=\"3\">7</ra_group_nums>\n"
        "<ra_group_nums n=\"5\">-1</ra_group_nums>\n"
        "</array>\n"
        "</gkmgt_recovery_data>\n";
    EXPECT_EQ(want, generate(15, &g, &rc));
    auto *back = static_cast<gkmgt_recovery_data *>(parse(15, want, &rc));
    ASSERT_EQ(0, rc);
    EXPECT_STREQ("gk<1>&", back->dev_name);
    EXPECT_EQ(nullptr, back->array_id);
    EXPECT_EQ(7, back->ra_group_nums[3]);
    EXPECT_EQ(-1, back->ra_group_nums[5]);
    EXPECT_EQ(0, back->ra_group_nums[4]);
    void *p = back;
    EXPECT_EQ(0, DMNZUB_free(&p));
}

TEST(SchemaGolden, CountedRecordsAndTextArraysWithASharedCount)
{
    char gk0[] = "/dev/rdsk/c1t0d0s2", gk1[] = "/dev/rdsk/c1t0d1s2", lock0[] = "L&1";
    char *gks[] = {gk0, gk1};
    char *locks[] = {lock0, nullptr};
    dmn_local_zelms z = {};
    std::strcpy(z.zelid, "000190101234");
    z.ucode_level = 0x1655;
    z.gatekeeper_list_count = 2;   // counts both lists
    z.gatekeeper_list = gks;
    z.gatekeeper_lockname_list = locks;
    gatekeeper_get_response r = {};
    r.local_zelms_count = 1;
    r.local_zelms = &z;
    int rc;
    const std::string want =
        "<gatekeeper_get_response>\n"
        "<array name=\"local_zelms\" size=\"1\">\n"
        "<local_zelms n=\"0\">\n"
        "<zelid>000190101234</zelid>\n"
        "<ucode_level>1655</ucode_level>\n"
        "<array name=\"gatekeeper_list\" size=\"2\">\n"
        "<gatekeeper_list n=\"0\">/dev/rdsk/c1t0d0s2</gatekeeper_list>\n"
        "<gatekeeper_list n=\"1\">/dev/rdsk/c1t0d1s2</gatekeeper_list>\n"
        "</array>\n"
        "<array name=\"gatekeeper_lockname_list\" size=\"2\">\n"
        "<gatekeeper_lockname_list n=\"0\">L&amp;1</gatekeeper_lockname_list>\n"
        "</array>\n"
        "</local_zelms>\n"
        "</array>\n"
        "</gatekeeper_get_response>\n";
    EXPECT_EQ(want, generate(1, &r, &rc));
    auto *back = static_cast<gatekeeper_get_response *>(parse(1, want, &rc));
    ASSERT_EQ(0, rc);
    ASSERT_EQ(1u, back->local_zelms_count);
    const dmn_local_zelms &b = back->local_zelms[0];
    EXPECT_STREQ("000190101234", b.zelid);
    EXPECT_EQ(0x1655u, b.ucode_level);
    ASSERT_EQ(2u, b.gatekeeper_list_count);
    EXPECT_STREQ("/dev/rdsk/c1t0d1s2", b.gatekeeper_list[1]);
    EXPECT_STREQ("L&1", b.gatekeeper_lockname_list[0]);
    EXPECT_EQ(nullptr, b.gatekeeper_lockname_list[1]);
    EXPECT_EQ(0u, b.remote_zelms_count);
    EXPECT_EQ(nullptr, b.remote_zelms);
    void *p = back;
    EXPECT_EQ(0, DMNZUB_free(&p));
}

TEST(SchemaGolden, DeviceListOptionsCarryTheCredentialArrays)
{
    t_zub_devicelist_options o = {};
    o.skip_read = 1;
    o.sort = 3;
    o.dev_ident_type = 2;   // never travels
    std::strcpy(o.vm_credentials.username, "ab");
    int rc;
    const std::string want =
        "<create_dev_list>\n"
        "<skip_read>1</skip_read>\n"
        "<sort>3</sort>\n"
        "<vm_credentials>\n"
        "<array name=\"username\" size=\"128\">\n"
        "<username n=\"0\">97</username>\n"
        "<username n=\"1\">98</username>\n"
        "</array>\n"
        "<array name=\"passwd\" size=\"128\">\n</array>\n"
        "<array name=\"namesp\" size=\"128\">\n</array>\n"
        "<array name=\"ipaddr\" size=\"64\">\n</array>\n"
        "<array name=\"port\" size=\"16\">\n</array>\n"
        "</vm_credentials>\n"
        "</create_dev_list>\n";
    EXPECT_EQ(want, generate(11, &o, &rc));
    auto *back = static_cast<t_zub_devicelist_options *>(parse(11, want, &rc));
    ASSERT_EQ(0, rc);
    EXPECT_EQ(1, back->skip_read);
    EXPECT_EQ(3, back->sort);
    EXPECT_EQ(0, back->dev_ident_type);
    EXPECT_STREQ("ab", back->vm_credentials.username);
    void *p = back;
    EXPECT_EQ(0, DMNZUB_free(&p));
    // Another size for a fixed array is refused with the positive code 1.
    std::string bad = want;
    bad.replace(bad.find("size=\"64\""), 9, "size=\"65\"");
    EXPECT_EQ(nullptr, parse(11, bad, &rc));
    EXPECT_EQ(1, rc);
}

TEST(SchemaGolden, BytesAreBase64AndNestedPointersAreAllocated)
{
    const std::string text =
        "<zub_discover_data>\n"
        "<zelm_data>\n"
        "<detailed_data>\n"
        "<operating_time>AQIDBAUGBwg=</operating_time>\n"
        "</detailed_data>\n"
        "</zelm_data>\n"
        "</zub_discover_data>\n";
    int rc;
    auto *d = static_cast<zub_discover_data *>(parse(50, text, &rc));
    ASSERT_EQ(0, rc);
    ASSERT_NE(nullptr, d->zelm_data);
    ASSERT_NE(nullptr, d->zelm_data->detailed_data);
    const unsigned char want[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(0, std::memcmp(want, d->zelm_data->detailed_data->operating_time, 8));
    EXPECT_EQ(nullptr, d->zelm_data->model_data);
    EXPECT_EQ(nullptr, d->discover_status);
    std::string again = generate(50, d, &rc);
    EXPECT_NE(std::string::npos, again.find("<operating_time>AQIDBAUGBwg=</operating_time>\n")) << again;
    void *p = d;
    EXPECT_EQ(0, DMNZUB_free(&p));
}

TEST(SchemaGolden, WidthExceptionsTravelWithTheirTypeWidth)
{
    // process_id_start_time is a 64-bit value in a 4-byte slot: it carries max_lock_duration too.
    lock_record l = {};
    l.process_id_start_time = 0x11223344;
    l.max_lock_duration = 0x55;
    int rc;
    std::string xml = generate(16, &l, &rc);
    EXPECT_NE(std::string::npos, xml.find("<process_id_start_time>5511223344</process_id_start_time>\n"));
    EXPECT_NE(std::string::npos, xml.find("<max_lock_duration>55</max_lock_duration>\n"));
    auto *back = static_cast<lock_record *>(parse(16, xml, &rc));
    ASSERT_EQ(0, rc);
    EXPECT_EQ(0x11223344u, back->process_id_start_time);
    EXPECT_EQ(0x55u, back->max_lock_duration);
    void *p = back;
    EXPECT_EQ(0, DMNZUB_free(&p));
}

TEST(SchemaGolden, SharedResultSurvivesUntilItsLastHolder)
{
    int rc;
    void *rec = parse(5, "<get_topology_state_response><flags>2a</flags></get_topology_state_response>", &rc);
    ASSERT_EQ(0, rc);
    EXPECT_EQ(42u, static_cast<get_topology_state_response *>(rec)->flags);
    EXPECT_EQ(0, DMNZUB_AddRefToMemory(rec));
    EXPECT_EQ(0, DMNZUB_AddRefToMemory(nullptr));
    EXPECT_EQ(0, DMNZUB_free(&rec));
    ASSERT_NE(nullptr, rec);   // one holder left
    EXPECT_EQ(42u, static_cast<get_topology_state_response *>(rec)->flags);
    EXPECT_EQ(0, DMNZUB_free(&rec));
    EXPECT_EQ(nullptr, rec);
    EXPECT_EQ(ZUB_NULL_PARMS, DMNZUB_free(&rec));
    EXPECT_EQ(ZUB_NULL_PARMS, DMNZUB_free(nullptr));
}

} // namespace
