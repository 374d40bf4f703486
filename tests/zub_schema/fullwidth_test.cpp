// Inline texts that fill their whole member, over every message of the table, and the number
// members whose type is wider than their slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schema_fixture.h"
#include "zub/dmnzub_schema.h"
#include "zub/dmnzub_errors.h"

using namespace schema_fixture;

namespace {

// One inline text member and the members that lead to it from the message's root.
struct TextPath {
    std::vector<const T_XML_ELEMENT *> steps;   // records on the way, then the text member
    std::string name() const
    {
        std::string n;
        for (const T_XML_ELEMENT *e : steps)
            n += std::string("/") + e->name;
        return n;
    }
};

bool inline_text(const T_XML_ELEMENT &m)
{
    return (m.type & XML_TYPE_STRING) && !(m.type & XML_MOD_POINTER);
}

void collect(const T_XML_ELEMENT *members, uint64_t count, std::vector<const T_XML_ELEMENT *> &way,
             std::vector<TextPath> &out)
{
    for (uint64_t i = 0; i < count; i++) {
        const T_XML_ELEMENT &m = members[i];
        way.push_back(&m);
        if (m.type & XML_MOD_STRUCT)
            collect(m.members, m.member_count, way, out);
        else if (inline_text(m))
            out.push_back(TextPath{way});
        way.pop_back();
    }
}

void set_count(unsigned char *rec, const T_XML_ELEMENT &m, uint64_t n)
{
    std::memcpy(rec + m.count_offset, &n, (size_t)m.count_width);
}

// Builds the records on the way (element 0 of each counted array) and answers the text's address.
unsigned char *build(Arena &arena, unsigned char *rec, const TextPath &p)
{
    for (const T_XML_ELEMENT *e : p.steps) {
        unsigned char *at = rec + e->offset;
        if (e->type & XML_MOD_COUNTED) {
            unsigned char *arr = arena.alloc(e->stride);
            store_ptr(at, arr);
            set_count(rec, *e, 1);
            rec = arr;
        } else if (e->type & XML_MOD_POINTER) {
            unsigned char *sub = arena.alloc(e->size);
            store_ptr(at, sub);
            rec = sub;
        } else {
            rec = at;
        }
    }
    return rec;
}

// The same walk over a parsed record; null when a record on the way is missing.
const unsigned char *find(const unsigned char *rec, const TextPath &p)
{
    for (const T_XML_ELEMENT *e : p.steps) {
        const unsigned char *at = rec + e->offset;
        if (e->type & (XML_MOD_COUNTED | XML_MOD_POINTER)) {
            if (e->type & XML_MOD_COUNTED && load_count(rec + e->count_offset, e->count_width) != 1)
                return nullptr;
            rec = static_cast<const unsigned char *>(load_ptr(at));
            if (!rec)
                return nullptr;
        } else {
            rec = at;
        }
    }
    return rec;
}

// A text of exactly n characters with markup characters in it, so that its escaped form is
// longer than the member.
std::string full_text(uint64_t n, size_t seed)
{
    std::string t;
    for (uint64_t i = 0; i < n; i++)
        t += i % 5 == 2 ? '&' : i % 7 == 3 ? '<' : (char)('A' + (seed + i) % 26);
    return t;
}

std::string escaped(const std::string &t)
{
    std::string out;
    for (char c : t)
        out += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
    return out;
}

TEST(SchemaFullWidth, EveryInlineTextFilledToItsWidthRoundTripsAndOneMoreIsRefused)
{
    size_t members = 0;
    for (size_t k = 0; k < msg_defs_count; k++) {
        const T_XML_MSG_DEF &def = msg_defs[k];
        if (kRawCommandBlocks && (def.key == 55 || def.key == 56))
            continue;
        std::vector<TextPath> paths;
        std::vector<const T_XML_ELEMENT *> way;
        collect(def.root->members, def.root->member_count, way, paths);
        for (const TextPath &p : paths) {
            SCOPED_TRACE("key " + std::to_string(def.key) + " " + def.root->name + p.name());
            members++;
            const T_XML_ELEMENT &text = *p.steps.back();
            const uint64_t width = text.size;
            ASSERT_GT(width, 1u);
            Arena arena;
            unsigned char *rec = arena.alloc(def.root->size);
            unsigned char *slot = build(arena, rec, p);
            const std::string full = full_text(width, members);
            std::memcpy(slot, full.data(), width);   // no terminator: the text fills the member

            int rc = 0;
            const std::string xml = generate(def.key, rec, &rc);
            ASSERT_EQ(0, rc);
            const std::string value = ">" + escaped(full) + "</" + text.name + ">";
            const size_t at = xml.find(value);
            ASSERT_NE(std::string::npos, at) << xml;

            void *parsed = nullptr;
            ASSERT_EQ(0, DMNZUB_parse_xmlF(def.key, &parsed, xml.c_str(), __FILE__, __LINE__)) << xml;
            const unsigned char *back = find(static_cast<const unsigned char *>(parsed), p);
            ASSERT_NE(nullptr, back);
            EXPECT_EQ(full, std::string(reinterpret_cast<const char *>(back), width));
            // The parsed record writes the same text again.
            EXPECT_EQ(xml, generate(def.key, parsed, &rc));
            EXPECT_EQ(0, DMNZUB_free(&parsed));

            // One character more than the member holds.
            std::string longer = xml;
            longer.insert(at + 1, "Q");
            parsed = nullptr;
            EXPECT_EQ(ZUB_DMN_UNMARSHAL_ARGS, DMNZUB_parse_xmlF(def.key, &parsed, longer.c_str(), __FILE__, __LINE__));
            EXPECT_EQ(nullptr, parsed);
        }
    }
    // Every level of the table has inline texts (device names, serials, user names, ...).
    EXPECT_GT(members, 30u);
}

// A consistency group's metavolume names its array by the 12-character serial it has.
TEST(SchemaFullWidth, QueryGroupReplyKeepsATwelveCharacterSerial)
{
    const char *xml =
        "<gm_query_cg_reply>\n"
        "<cg_meta_size>1</cg_meta_size>\n"
        "<array name=\"cg_meta_volumes\" size=\"1\">\n"
        "<cg_meta_volumes n=\"0\">\n"
        "<mv_zelmId>000187900123</mv_zelmId>\n"
        "<mv_zelmDev>418</mv_zelmDev>\n"
        "</cg_meta_volumes>\n"
        "</array>\n"
        "</gm_query_cg_reply>\n";
    void *parsed = nullptr;
    ASSERT_EQ(0, DMNZUB_parse_xmlF(42, &parsed, xml, __FILE__, __LINE__));
    const auto *r = static_cast<const gm_query_cg_reply *>(parsed);
    ASSERT_EQ(1, r->cg_meta_size);
    ASSERT_NE(nullptr, r->cg_meta_volumes);
    EXPECT_EQ(0, std::memcmp(r->cg_meta_volumes[0].mv_zelmId, "000187900123", 12));
    EXPECT_EQ(418, r->cg_meta_volumes[0].mv_zelmDev);
    DMNZUB_free(&parsed);
}

// A start time of 2^32 or more in a lock record (alone, and as an element of a lock table) that
// leaves max_lock_duration out: the slot keeps the low half and the next member stays as sent.
TEST(SchemaFullWidth, WideStartTimeStaysInItsSlot)
{
    const std::string lock =
        "<process_id>4d2</process_id>\n"
        "<process_id_start_time>1122334455667788</process_id_start_time>\n"
        "<heartbeat_frequency>1e</heartbeat_frequency>\n";
    struct Case {
        unsigned key;
        std::string xml;
    };
    const Case cases[] = {
        {16, "<lock_record>\n" + lock + "</lock_record>\n"},
        {17, "<lock_table>\n<locks_count>1</locks_count>\n<array name=\"locks\" size=\"1\">\n"
             "<locks n=\"0\">\n" + lock + "</locks>\n</array>\n</lock_table>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        void *parsed = nullptr;
        ASSERT_EQ(0, DMNZUB_parse_xmlF(c.key, &parsed, c.xml.c_str(), __FILE__, __LINE__));
        const lock_record *r = static_cast<const lock_record *>(parsed);
        if (c.key == 17) {
            ASSERT_EQ(1u, static_cast<const lock_table *>(parsed)->locks_count);
            r = static_cast<const lock_table *>(parsed)->locks;
            ASSERT_NE(nullptr, r);
        }
        EXPECT_EQ(0x4d2u, r->process_id);
        EXPECT_EQ(0x55667788u, r->process_id_start_time);
        EXPECT_EQ(0u, r->max_lock_duration);
        EXPECT_EQ(0x1eu, r->heartbeat_frequency);
        DMNZUB_free(&parsed);
    }
}

// The service-processor client's flags: a 16-bit value read into a 1-byte slot leaves close_sd
// as the document has it.
TEST(SchemaFullWidth, WideClientFlagsStayInTheirSlot)
{
    const char *xml = "<tarvik_client>\n<client_flags>1234</client_flags>\n</tarvik_client>\n";
    void *parsed = nullptr;
    ASSERT_EQ(0, DMNZUB_parse_xmlF(20, &parsed, xml, __FILE__, __LINE__));
    const auto *c = static_cast<const tarvik_client *>(parsed);
    EXPECT_EQ(0x34, c->client_flags);
    EXPECT_EQ(0, c->close_sd);
    DMNZUB_free(&parsed);
}

} // namespace
