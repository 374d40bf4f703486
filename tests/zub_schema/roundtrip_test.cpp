// Sweep over the message table: every message is filled, written, checked by xmllint and read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "schema_fixture.h"

using namespace schema_fixture;

namespace {

// Takes each entry of the message table through the same path: a Filler builds a record in an
// Arena, generate writes it as XML, DMNZUB_parse_xmlF reads that back and diff compares the two
// records. The texts are saved in a temporary directory as well and given to xmllint in a single
// run at the end. Two smaller tests check keys that have no entry and messages that share one
// member table. Where kRawCommandBlocks is set, keys 55 and 56 count as absent.
TEST(SchemaSweep, EveryMessageRoundTrips)
{
    char dir[] = "/tmp/zub_schema_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir));
    std::string files;
    // A message added to or dropped from the table fails here, so this number has to change
    // together with it.
    ASSERT_EQ(54u, msg_defs_count);
    for (size_t i = 0; i < msg_defs_count; i++) {
        const T_XML_MSG_DEF &def = msg_defs[i];
        SCOPED_TRACE("key " + std::to_string(def.key) + " " + def.root->name);
        if (kRawCommandBlocks && (def.key == 55 || def.key == 56)) {
            // The earlier level sends the array command blocks raw, not as XML.
            unsigned char rec[64] = {};
            int rc = 0;
            generate(def.key, rec, &rc);
            EXPECT_EQ(ZUB_BAD_PARMS, rc);
            continue;
        }
        // Declared inside the loop and ahead of the Filler that refers to it, so it keeps the
        // record's pointer targets alive until the last comparison and frees them before the next
        // message.
        Arena arena;
        Filler filler(arena);
        unsigned char *rec = arena.alloc(def.root->size);
        filler.fill_record(def.root->members, def.root->member_count, rec);

        int rc = 0;
        std::string xml = generate(def.key, rec, &rc);
        ASSERT_EQ(0, rc);
        EXPECT_EQ(0u, xml.find(std::string("<") + def.root->name + ">\n"));
        // Works only because Filler leaves no number at zero, as zero members get no element. The
        // pattern has no closing '>' so that tags with attributes match too.
        for (uint64_t m = 0; m < def.root->member_count; m++)
            EXPECT_NE(std::string::npos, xml.find(std::string("<") + def.root->members[m].name))
                << def.root->members[m].name << " missing";

        void *parsed = nullptr;
        ASSERT_EQ(0, DMNZUB_parse_xmlF(def.key, &parsed, xml.c_str(), __FILE__, __LINE__)) << xml;
        ASSERT_NE(nullptr, parsed);
        EXPECT_EQ("", diff(def.root->members, def.root->member_count, rec,
                           static_cast<unsigned char *>(parsed), def.root->name));
        // The parsed record writes the same text again.
        EXPECT_EQ(xml, generate(def.key, parsed, &rc));
        EXPECT_EQ(0, DMNZUB_free(&parsed));
        EXPECT_EQ(nullptr, parsed);

        std::string file = std::string(dir) + "/m" + std::to_string(def.key) + ".xml";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before xmllint opens it.
        std::ofstream(file) << xml;
        files += " " + file;
    }
    // Well-formed by an independent parser.
    std::string cmd = "xmllint --noout" + files + " 2>&1";
    // The command sends stderr to stdout because popen reads only stdout, and the complaints are
    // wanted in out.
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    EXPECT_EQ(0, pclose(p)) << out;
    EXPECT_EQ("", out);
    std::system(("rm -rf " + std::string(dir)).c_str());
}

TEST(SchemaSweep, AbsentKeysAreRefusedBothWays)
{
    unsigned char rec[64] = {};
    void *out = nullptr;
    std::vector<unsigned> absent = {14u, 33u, 35u, 57u, 1000u};
    if (kRawCommandBlocks)
        absent.insert(absent.end(), {55u, 56u});
    for (unsigned key : absent) {
        SCOPED_TRACE(key);
        int rc = 0;
        generate(key, rec, &rc);
        EXPECT_EQ(ZUB_BAD_PARMS, rc);
        // "<x/>" fits no message, yet the expected code is the one for a bad key, so the key is
        // judged before the root element.
        EXPECT_EQ(ZUB_BAD_PARMS, DMNZUB_parse_xmlF(key, &out, "<x/>", __FILE__, __LINE__));
        EXPECT_EQ(nullptr, out);
    }
}

// Keys that share one description, and message names that differ from their table's name.
TEST(SchemaSweep, SharedDescriptions)
{
    const T_XML_MSG_DEF *k9 = get_msg_definition(9), *k12 = get_msg_definition(12);
    ASSERT_TRUE(k9 && k12);
    EXPECT_STREQ("zubdev_info", k9->root->name);
    EXPECT_STREQ("zubdev_info", k12->root->name);
    // Compares addresses: both keys must use the very same table, not an equal copy.
    EXPECT_EQ(k9->root->members, k12->root->members);
    const T_XML_MSG_DEF *k7 = get_msg_definition(7), *k3 = get_msg_definition(3);
    ASSERT_TRUE(k7 && k3);
    EXPECT_STREQ("get_array_info_response", k7->root->name);
    const T_XML_ELEMENT *array_info = nullptr;
    for (uint64_t i = 0; i < k3->root->member_count; i++)
        if (std::string(k3->root->members[i].name) == "array_info")
            array_info = &k3->root->members[i];
    ASSERT_NE(nullptr, array_info);
    EXPECT_EQ(k7->root->members, array_info->members);
    EXPECT_STREQ("quintad_handshake_reply", get_msg_definition(25)->root->name);
    EXPECT_EQ(240u, get_msg_definition(25)->root->size);
    EXPECT_STREQ("app_reg_data", get_msg_definition(23)->root->name);
    if (kRawCommandBlocks)
        EXPECT_EQ(nullptr, get_msg_definition(56));
    else
        EXPECT_EQ(65112u, get_msg_definition(56)->root->size);
}

} // namespace
