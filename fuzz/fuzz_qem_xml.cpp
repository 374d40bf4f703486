// The runtime's XML parser, with and without the NULL-attribute flag: the events of a document that
// parses are written out again as XML (every text and attribute value escaped) and parsed again
// with the same flag; the second parse must give the same events. A second handle parses the same
// document through a pushed subtree callback and must see the same events too.
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "qem/qem_parse.h"

namespace {

struct Event {
    int kind;
    std::string name;
    std::string text;
    std::vector<std::string> attrs;
    bool operator==(const Event &o) const
    {
        return kind == o.kind && name == o.name && text == o.text && attrs == o.attrs;
    }
};

struct Log {
    std::vector<Event> events;
    bool push_children = false;
};

int record(int kind, void *user, void *, const char *name, const char *text, int nattrs, const char **attrs,
           int *, QEM_PARSE *parse)
{
    Log *log = static_cast<Log *>(user);
    Event e;
    e.kind = kind;
    e.name = name ? name : "";
    e.text = text ? text : "";
    for (int i = 0; attrs && i < nattrs && attrs[i]; i++)
        e.attrs.push_back(attrs[i]);
    log->events.push_back(e);
    if (kind == QEM_PARSE_START && log->push_children)
        FUZZ_CHECK(qemParsePushCommonCB(record, log, 0, parse) == 0);
    return 0;
}

int parse(const std::string &doc, int flags, bool push, std::vector<Event> &out)
{
    Log log;
    log.push_children = push;
    QEM_PARSE *p = nullptr;
    FUZZ_CHECK(qemParseInit(0, &log, record, nullptr, &p) == 0 && p != nullptr);
    int rc = qemParseBuffer(doc.c_str(), flags, p);
    FUZZ_CHECK(qemParseDestroy(&p) == 0);
    FUZZ_CHECK(p == nullptr);
    out = log.events;
    return rc;
}

void escaped(std::string &out, const std::string &s)
{
    for (unsigned char c : s) {
        if (c < 0x20 || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'')
            out += "&#" + std::to_string(c) + ";";
        else
            out += static_cast<char>(c);
    }
}

// The document that gives these events: each element's text just before its end tag.
std::string rebuild(const std::vector<Event> &events)
{
    std::string doc;
    for (const Event &e : events) {
        if (e.kind == QEM_PARSE_START) {
            doc += "<" + e.name;
            for (size_t i = 0; i + 1 < e.attrs.size(); i += 2) {
                doc += " " + e.attrs[i] + "=\"";
                escaped(doc, e.attrs[i + 1]);
                doc += "\"";
            }
            doc += ">";
        } else if (e.kind == QEM_PARSE_TEXT) {
            escaped(doc, e.text);
        } else {
            doc += "</" + e.name + ">";
        }
    }
    return doc;
}

} // namespace

FUZZ_TARGET(data, size)
{
    const std::string doc(reinterpret_cast<const char *>(data), size);
    for (int flags : {0, QEM_PARSE_NULL_ATTR}) {
        std::vector<Event> first;
        int rc = parse(doc, flags, false, first);
        std::vector<Event> pushed;
        FUZZ_CHECK(parse(doc, flags, true, pushed) == rc);
        FUZZ_CHECK(pushed == first);
        if (rc != 0)
            return 0;
        std::vector<Event> again;
        const std::string doc2 = rebuild(first);
        FUZZ_CHECK(parse(doc2, flags, false, again) == 0);
        if (!(again == first))
            std::fprintf(stderr, "rebuilt document parses differently:\n%s\n", doc2.c_str());
        FUZZ_CHECK(again == first);
    }
    return 0;
}
