// The base daemon's XML messages: the first byte picks the message (low six bits) and whether the
// reader runs with the library's own per-document budget (bit 7) or with a small one under which
// what it reads is written back and read again. A record that reads back must write the same text
// as the record it came from, once the writer has brought it to its own form (a float the writer
// rounds to zero, for one, is dropped by the second write).
#include <string>

#include "dmnzub_xml_internal.h"
#include "fuzz_common.h"
#include "qem/qem_str.h"
#include "zub/dmnzub_errors.h"
#include "zub/dmnzub_xml.h"
#include "zub/zub_rc.h"

namespace {

constexpr DmnParseLimits kSmall = {1u << 20, 1u << 16};
// A record read under kSmall writes at most one element per byte of it.
constexpr DmnParseLimits kWriteBack = {1u << 20, 1u << 22};

std::string write(const T_XML_ELEMENT *root, const void *rec)
{
    QEM_STRING s;
    qemStrInit(&s);
    FUZZ_CHECK(dmn_generate_root(root, rec, &s) == 0);
    std::string out = qemStrText(&s);
    qemStrFree(&s);
    return out;
}

// Control characters other than tab and line breaks travel unescaped and are not XML.
bool plain_xml(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

// The answers a reply can get: read, malformed (-580), the wrong message, not XML at all (the
// parser's failure), no memory, or 1 for a fixed array announced with another size.
bool known_answer(int rc)
{
    return rc == 0 || rc == ZUB_DMN_UNMARSHAL_ARGS || rc == ZUB_XML_ELEMENT_MISMATCH || rc == ZUB_INTERNAL_ERROR ||
           rc == ZUB_CALLOC_FAILURE || rc == 1;
}

void *read(const T_XML_ELEMENT *root, const std::string &text, const DmnParseLimits &limits, int *rc)
{
    void *rec = nullptr;
    *rc = dmn_parse_root(root, &rec, text.c_str(), __FILE__, __LINE__, limits);
    FUZZ_CHECK(known_answer(*rc));
    FUZZ_CHECK((*rc == 0) == (rec != nullptr));
    return rec;
}

} // namespace

FUZZ_TARGET(data, size)
{
    if (size < 1)
        return 0;
    const T_XML_MSG_DEF &def = msg_defs[(data[0] & 0x3F) % msg_defs_count];
    const bool library_budget = (data[0] & 0x80) != 0;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

    if (library_budget) {
        void *rec = nullptr;
        int rc = DMNZUB_parse_xmlF(def.key, &rec, text.c_str(), __FILE__, __LINE__);
        FUZZ_CHECK(known_answer(rc));
        FUZZ_CHECK((rc == 0) == (rec != nullptr));
        if (rec != nullptr)
            FUZZ_CHECK(DMNZUB_free(&rec) == 0);
        return 0;
    }

    int rc;
    void *rec1 = read(def.root, text, kSmall, &rc);
    if (rec1 == nullptr)
        return 0;
    const std::string xml1 = write(def.root, rec1);
    FUZZ_CHECK(DMNZUB_free(&rec1) == 0);
    if (!plain_xml(xml1))
        return 0;
    void *rec2 = read(def.root, xml1, kWriteBack, &rc);
    if (rec2 == nullptr)
        std::fprintf(stderr, "written text does not read back (%d):\n%s\n", rc, xml1.c_str());
    FUZZ_CHECK(rec2 != nullptr);
    const std::string xml2 = write(def.root, rec2);
    FUZZ_CHECK(DMNZUB_free(&rec2) == 0);
    void *rec3 = read(def.root, xml2, kWriteBack, &rc);
    FUZZ_CHECK(rec3 != nullptr);
    const std::string xml3 = write(def.root, rec3);
    FUZZ_CHECK(DMNZUB_free(&rec3) == 0);
    if (xml2 != xml3)
        std::fprintf(stderr, "second write:\n%s\nthird write:\n%s\n", xml2.c_str(), xml3.c_str());
    FUZZ_CHECK(xml2 == xml3);
    return 0;
}
