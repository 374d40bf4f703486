// The tokenizers and number readers of the runtime and the library. The input is a separator set
// (first byte: its length, at most 8) and a text. The in-place splitters and the runtime's plain
// token reader must give the tokens of a reference split (runs of separators count as one); the
// quoted reader and the number readers must stay inside the text and agree with themselves.
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "qem/qem_str.h"
#include "zub/zub_util.h"

namespace {

std::vector<std::string> reference_split(const std::string &text, const std::string &seps)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (seps.find(c) != std::string::npos) {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

template <class Split>
std::vector<std::string> in_place(const std::string &text, const char *seps, Split split)
{
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    std::vector<std::string> out;
    char *state = nullptr;
    for (char *t = split(buf.data(), seps, &state); t != nullptr; t = split(nullptr, seps, &state)) {
        FUZZ_CHECK(t >= buf.data() && t < buf.data() + buf.size());
        out.push_back(t);
        FUZZ_CHECK(out.size() <= text.size());
    }
    return out;
}

std::vector<std::string> runtime_tokens(const std::string &text, const char *seps, int type, int *last)
{
    std::vector<std::string> out;
    QEM_STRING work;
    qemStrInit(&work);
    int pos = 0;
    int rc;
    while (true) {
        const int before = pos;
        uint32_t value = 0;
        rc = qemStrtoken(text.c_str(), seps, type, &pos, &work, &value, 0);
        FUZZ_CHECK(pos >= before && pos <= (int)text.size());
        if (rc != 0)
            break;
        FUZZ_CHECK(pos > before);
        out.push_back(qemStrText(&work));
    }
    qemStrFree(&work);
    *last = rc;
    return out;
}

void numbers(const std::string &text)
{
    char *end = nullptr;
    (void)qemStrToInt(text.c_str(), &end);
    FUZZ_CHECK(end >= text.c_str() && end <= text.c_str() + text.size());
    (void)qemStrToUInt(text.c_str(), &end);
    FUZZ_CHECK(end >= text.c_str() && end <= text.c_str() + text.size());
    (void)qemStrToUInt64(text.c_str(), &end);
    FUZZ_CHECK(end >= text.c_str() && end <= text.c_str() + text.size());
    uint32_t v;
    (void)qemStrToUInt2(text.c_str(), &v, &end);
    FUZZ_CHECK(end >= text.c_str() && end <= text.c_str() + text.size());
    for (int kind = ZUB_RADIX_BINARY; kind <= ZUB_RADIX_HEX; kind++) {
        uint64_t value = 0;
        // exactly the text's bytes: the reader may not look past the length it is given
        std::vector<char> exact(text.begin(), text.end());
        int rc = convert_char_uint64(exact.data(), (int)exact.size(), kind, &value);
        FUZZ_CHECK(rc == 0 || rc == -105 || rc == -112 || rc == -115);
    }
    std::vector<char> stripped(text.size() + 1);
    StripEscapeSequences(stripped.data(), text.c_str());
    FUZZ_CHECK(std::strlen(stripped.data()) <= std::strlen(text.c_str()));
}

} // namespace

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    std::string seps = in.text(in.u8() % 9);
    seps = seps.c_str();   // the separator set is a C text
    const std::string raw = in.rest_text();
    const std::string text = raw.c_str();   // so is the text the splitters see

    const std::vector<std::string> want = reference_split(text, seps);
    FUZZ_CHECK(in_place(text, seps.c_str(), qemStrtok_c) == want);
    FUZZ_CHECK(in_place(text, seps.c_str(), ZUB_strtok) == want);
    int last = 0;
    FUZZ_CHECK(runtime_tokens(text, seps.c_str(), QEM_TOKEN_TEXT, &last) == want);
    (void)runtime_tokens(text, seps.c_str(), QEM_TOKEN_QUOTED, &last);
    (void)runtime_tokens(text, seps.c_str(), QEM_TOKEN_U32, &last);
    numbers(raw);
    return 0;
}
