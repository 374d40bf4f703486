// opbstr (texts): case-insensitive compares, number conversions, the pattern matcher and the
// tokenizers.
#include <stdarg.h>
#include <string.h>

#include <string>
#include <vector>

#include "qem_int.h"

namespace
{

// Compares, converts, matches and splits C strings, folding case for ASCII letters only, so no
// comparison depends on the locale. The number readers share parseNumber, which reports what it
// saw, and differ in how they treat signs, range and trailing text. A pattern is first compiled
// into a list of elements and then matched over a table. qemStrtoken leaves its text untouched and
// keeps its place in the caller's position, while qemStrtok_c cuts the text in place and keeps a
// pointer. Nothing is remembered here between calls, so all progress lives in what the caller
// passes back.
inline int lower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
inline bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline int hexVal(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Parses [blanks][sign]digits|0xhex.  ok=false when no digit; overflow when above max of 64 bits or limit.
struct Parsed {
    bool ok = false;
    bool neg = false;
    bool overflow = false;
    bool hex = false;
    // With wrap set this is the number modulo 2^64; after an overflow without wrap it is
    // meaningless.
    uint64_t value = 0;
    // Just past the last digit when ok, otherwise the start of the text, before any blanks or
    // sign.
    const char *end = nullptr;
};

// A leading + is accepted even without allowSign, but a - is then no digit and the parse fails.
// Digits are consumed to their end even after an overflow, so callers must test overflow as well
// as ok before using end.
Parsed parseNumber(const char *text, bool allowSign, uint64_t limit, bool wrap)
{
    Parsed r;
    r.end = text;
    const char *p = text;
    while (isBlank(*p))
        ++p;
    if (*p == '+' || (allowSign && *p == '-')) {
        r.neg = *p == '-';
        ++p;
    }
    const char *digits = p;
    // The prefix counts only when a hex digit follows. "0xg" is therefore read as the decimal 0,
    // with end on the x.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && hexVal(p[2]) >= 0) {
        r.hex = true;
        p += 2;
        digits = p;
        while (hexVal(*p) >= 0) {
            uint64_t v = r.value * 16 + (uint64_t)hexVal(*p);
            // A value above UINT64_MAX >> 4 would lose its top digit in the multiplication, which
            // comparing v with the limit could miss.
            if (!wrap && (r.value > (UINT64_MAX >> 4) || v > limit))
                r.overflow = true;
            r.value = v;
            ++p;
        }
    } else {
        while (isDigit(*p)) {
            uint64_t v = r.value * 10 + (uint64_t)(*p - '0');
            // The first test catches a wrapping multiplication, the second a wrapping addition:
            // 1844674407370955161 passes the first, but with a further digit 6 the sum wraps to 0,
            // below the old value.
            if (!wrap && (r.value > UINT64_MAX / 10 || v < r.value || v > limit))
                r.overflow = true;
            r.value = v;
            ++p;
        }
    }
    // No digit was consumed, as for an empty text or a lone sign; end still points at the start.
    if (p == digits)
        return r;
    r.ok = true;
    r.end = p;
    return r;
}

// ---- pattern matcher -------------------------------------------------------------------------------
enum Kind { kLit, kAlpha, kWord, kDigit, kBlank, kAny, kStar, kSet };
// One step of a compiled pattern. ch matters for kLit only, negate and ranges for kSet only, and
// repeat is never set on kStar.
struct Elem {
    Kind kind;
    bool repeat;
    char ch;
    bool negate;
    std::vector<std::pair<char, char>> ranges;
};

// Turns the pattern into elements, left to right. Returns false for an unknown letter after %, a %
// at the very end or a set without its closing bracket; out may then hold the elements before the
// error.
bool compile(const char *pat, std::vector<Elem> &out)
{
    const char *p = pat;
    while (*p) {
        Elem e{kLit, false, 0, false, {}};
        if (*p == '%') {
            switch (p[1]) {
            case 'a':
                e.kind = kAlpha;
                break;
            case 'w':
                e.kind = kWord;
                break;
            case 'd':
                e.kind = kDigit;
                break;
            case 's':
                e.kind = kBlank;
                break;
            case '%':
                e.ch = '%';
                break;
            default:
                return false;
            }
            p += 2;
        } else if (*p == '?') {
            e.kind = kAny;
            ++p;
        } else if (*p == '*') {
            e.kind = kStar;
            ++p;
        } else if (*p == '[') {
            e.kind = kSet;
            ++p;
            if (*p == '^' || *p == '!') {
                e.negate = true;
                ++p;
            }
            // A ] right after the opening, or after the negation sign, is a member: "[]a]" holds ]
            // and a.
            bool first = true;
            while (*p && (*p != ']' || first)) {
                char lo = *p, hi = *p;
                // A - forms a range only with a character other than ] behind it, so in "[a-]" it
                // stands for itself.
                if (p[1] == '-' && p[2] && p[2] != ']') {
                    hi = p[2];
                    p += 3;
                } else {
                    ++p;
                }
                e.ranges.emplace_back(lo, hi);
                first = false;
            }
            if (*p != ']')
                return false;
            ++p;
        } else {
            e.ch = *p++;
        }
        // After any element but * a + is the repeat mark. Elsewhere it becomes a literal: at the
        // start of a pattern, behind *, or as the second + of "a++".
        if (*p == '+' && e.kind != kStar) {
            e.repeat = true;
            ++p;
        }
        out.push_back(std::move(e));
    }
    return true;
}

// Tests a single character and ignores repeat. kStar falls to the default and yields false, so the
// matcher has to deal with it before calling here.
bool one(const Elem &e, char c, bool nocase)
{
    switch (e.kind) {
    case kLit:
        return nocase ? lower((unsigned char)e.ch) == lower((unsigned char)c) : e.ch == c;
    case kAlpha:
        return isAlpha(c);
    case kWord:
        return isAlpha(c) || isDigit(c) || c == '_';
    case kDigit:
        return isDigit(c);
    case kBlank:
        return isBlank(c);
    case kAny:
        return true;
    case kSet: {
        bool in = false;
        for (const auto &r : e.ranges) {
            int lc = (unsigned char)c;
            if (lc >= (unsigned char)r.first && lc <= (unsigned char)r.second)
                in = true;
            // Both bounds are folded along with the character, so [A-F] takes c under nocase. The
            // unfolded test above still counts, so nocase only ever adds members before negate is
            // applied.
            if (nocase && lower(lc) >= lower((unsigned char)r.first) &&
                lower(lc) <= lower((unsigned char)r.second))
                in = true;
        }
        return in != e.negate;
    }
    default:
        return false;
    }
}

} // namespace

extern "C" {

// A null pointer sorts before any string and equals another null. Bytes are compared as unsigned
// char, so those from 0x80 up sort after ASCII whether or not char is signed.
int qemStrcmpNC(const char *a, const char *b)
{
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    for (;; ++a, ++b) {
        int ca = lower((unsigned char)*a), cb = lower((unsigned char)*b);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
}

// The null rule comes before the length, so a null and a non-null string differ even when n is 0;
// two non-null strings are then equal.
int qemStrncmpNC(const char *a, const char *b, size_t n)
{
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : (a == nullptr ? -1 : 1);
    for (size_t i = 0; i < n; ++i) {
        int ca = lower((unsigned char)a[i]), cb = lower((unsigned char)b[i]);
        if (ca != cb)
            return ca - cb;
        if (ca == 0)
            return 0;
    }
    return 0;
}

// Any failure on a non-null text returns 0 with *end at the start of the text, which is how a
// caller tells it from a parsed 0.
int32_t qemStrToInt(const char *text, char **end)
{
    if (text == nullptr) {
        if (end)
            *end = nullptr;
        return 0;
    }
    Parsed r = parseNumber(text, true, 0xFFFFFFFFull, false);
    int32_t v = 0;
    bool ok = r.ok && !r.overflow;
    if (ok) {
        if (r.hex) {
            // So 0xFFFFFFFF gives -1, while the decimal 4294967295 is refused below.
            v = (int32_t)(uint32_t)r.value; // 0x texts give the 32-bit pattern
            if (r.neg)
                v = (int32_t)(0u - (uint32_t)v);
        } else if (r.neg) {
            // The negative side reaches one further: -2147483648 is accepted and 2147483648 is
            // not. The negation is done in 64 bits, where 2^31 has a negative counterpart.
            ok = r.value <= 0x80000000ull;
            v = ok ? (int32_t)(0 - (int64_t)r.value) : 0;
        } else {
            ok = r.value <= 0x7FFFFFFFull;
            v = ok ? (int32_t)r.value : 0;
        }
    }
    if (end)
        *end = const_cast<char *>(ok ? r.end : text);
    return ok ? v : 0;
}

uint32_t qemStrToUInt(const char *text, char **end)
{
    if (text == nullptr) {
        if (end)
            *end = nullptr;
        return 0;
    }
    Parsed r = parseNumber(text, false, 0xFFFFFFFFull, false);
    bool ok = r.ok && !r.overflow;
    if (end)
        *end = const_cast<char *>(ok ? r.end : text);
    return ok ? (uint32_t)r.value : 0;
}

uint64_t qemStrToUInt64(const char *text, char **end)
{
    if (text == nullptr) {
        if (end)
            *end = nullptr;
        return 0;
    }
    // With wrap no overflow is ever reported: 18446744073709551616 yields 0, with *end behind its
    // digits.
    Parsed r = parseNumber(text, false, UINT64_MAX, true);
    if (end)
        *end = const_cast<char *>(r.ok ? r.end : text);
    return r.ok ? r.value : 0;
}

// Unlike its siblings it returns a code, and *value is written only on success. Passing end
// accepts whatever follows the number; without it, only blanks and line ends may follow.
int qemStrToUInt2(const char *text, uint32_t *value, char **end)
{
    if (text == nullptr || value == nullptr)
        return iqemThrdSetErrMsg(QEM_RC_STR_NULL_ARG, "qemStrToUInt2: null argument");
    Parsed r = parseNumber(text, false, 0xFFFFFFFFull, false);
    if (!r.ok || r.overflow) {
        if (end)
            *end = const_cast<char *>(text);
        return iqemThrdSetErrMsg(QEM_RC_STR_NOT_NUMBER, "not a decimal or 0x-hexadecimal 32-bit number");
    }
    if (end) {
        *end = const_cast<char *>(r.end);
    } else {
        const char *p = r.end;
        while (isBlank(*p) || *p == '\r' || *p == '\n')
            ++p;
        if (*p != '\0')
            return iqemThrdSetErrMsg(QEM_RC_STR_NOT_NUMBER, "trailing text after the number");
    }
    *value = (uint32_t)r.value;
    return 0;
}

int qemStrmatch(const char *text, int flags, const char *pattern, int maxLen, ...)
{
    if (text == nullptr || pattern == nullptr)
        return iqemThrdSetErrMsg(QEM_RC_STR_NULL_ARG, "qemStrmatch: null argument");
    size_t n = strlen(text);
    // A maxLen of 0 or less sets no bound. A longer text is simply no match, and no error message
    // is recorded.
    if (maxLen > 0 && n > (size_t)maxLen)
        return QEM_RC_STR_NO_MATCH;
    std::vector<Elem> el;
    try {
        if (!compile(pattern, el))
            return iqemThrdSetErrMsg(QEM_RC_STR_BAD_PATTERN, pattern);
        bool nocase = (flags & QEM_MATCH_NOCASE) != 0;
        // ok[j][i]: elements j.. match text i..; filled from the end.
        size_t m = el.size();
        // The table takes (m + 1) * (n + 1) bytes, so work and memory grow with the product and
        // never exponentially, however many stars there are. For "a*" on "ab" the rows fill as 0 0
        // 1 (end), 1 1 1 (star) and 1 0 0 (a), and the first cell says match.
        std::vector<std::vector<char>> ok(m + 1, std::vector<char>(n + 1, 0));
        ok[m][n] = 1;
        for (size_t j = m; j-- > 0;) {
            const Elem &e = el[j];
            // i must run downwards, because a repeating element reads ok[j][i + 1] from its own
            // row.
            for (size_t i = n + 1; i-- > 0;) {
                bool r;
                if (e.kind == kStar || e.repeat) {
                    // zero occurrences, or one and stay on this element
                    r = ok[j + 1][i] ||
                        (i < n && (e.kind == kStar || one(e, text[i], nocase)) && ok[j][i + 1]);
                } else {
                    // The i < n test goes first: it keeps both the text and the next column within
                    // bounds.
                    r = i < n && one(e, text[i], nocase) && ok[j + 1][i + 1];
                }
                ok[j][i] = r ? 1 : 0;
            }
        }
        return ok[0][0] ? 0 : QEM_RC_STR_NO_MATCH;
    } catch (...) {
        return iqemThrdSetErrMsg(QEM_RC_STR_NOMEM, "qemStrmatch");
    }
}

// Fetches the token at or after *pos and leaves *pos on the separator that ended it, so repeated
// calls walk the text until QEM_RC_STR_END. For QEM_TOKEN_U32 work is optional and receives the
// token's text.
int qemStrtoken(const char *text, const char *separators, int type, int *pos, QEM_STRING *work, void *value,
                int reserved)
{
    (void)reserved;
    if (text == nullptr || separators == nullptr || pos == nullptr ||
        (type == QEM_TOKEN_U32 && value == nullptr) || (type != QEM_TOKEN_U32 && work == nullptr))
        return iqemThrdSetErrMsg(QEM_RC_STR_NULL_ARG, "qemStrtoken: null argument");
    if (type != QEM_TOKEN_TEXT && type != QEM_TOKEN_QUOTED && type != QEM_TOKEN_U32)
        return iqemThrdSetErrMsg(QEM_RC_STR_NULL_ARG, "qemStrtoken: unknown token type");
    size_t len = strlen(text);
    if (*pos < 0 || (size_t)*pos > len)
        return iqemThrdSetErrMsg(QEM_RC_STR_RANGE, "qemStrtoken: position");
    // strchr also finds the terminator of separators, so a zero character has to be ruled out
    // first.
    auto isSep = [separators](char c) { return c != '\0' && strchr(separators, c) != nullptr; };
    size_t i = (size_t)*pos;
    while (i < len && isSep(text[i]))
        ++i;
    if (i >= len) {
        *pos = (int)len;
        return QEM_RC_STR_END;
    }
    std::string tok;
    // Quotes may open and close inside a token: with a blank as separator, a'b c'd gives ab cd. A
    // backslash takes the next character literally outside quotes and inside double ones, but is
    // ordinary within single quotes.
    if (type == QEM_TOKEN_QUOTED) {
        char quote = 0;
        for (; i < len; ++i) {
            char c = text[i];
            if (quote) {
                if (c == quote) {
                    quote = 0;
                } else if (c == '\\' && quote == '"' && i + 1 < len) {
                    tok += text[++i];
                } else {
                    tok += c;
                }
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '\\' && i + 1 < len) {
                tok += text[++i];
            } else if (isSep(c)) {
                break;
            } else {
                tok += c;
            }
        }
        // Returns before *pos is updated, so the caller's position still marks where this token
        // was looked for.
        if (quote)
            return iqemThrdSetErrMsg(QEM_RC_STR_QUOTE, "qemStrtoken: unbalanced quote");
    } else {
        size_t b = i;
        while (i < len && !isSep(text[i]))
            ++i;
        tok.assign(text + b, i - b);
    }
    *pos = (int)i;
    if (work != nullptr) {
        int rc = qemStrcpy(work, tok.c_str());
        if (rc != 0)
            return rc;
    }
    // By now *pos and work are already set, so a token that is no number is reported once and the
    // next call goes on behind it.
    if (type == QEM_TOKEN_U32) {
        uint32_t v = 0;
        int rc = qemStrToUInt2(tok.c_str(), &v, nullptr);
        if (rc != 0)
            return rc;
        *static_cast<uint32_t *>(value) = v;
    }
    return 0;
}

// Pass the text on the first call and null afterwards. Separators are overwritten with
// terminators, so the text must be writable, and the tokens point into it.
char *qemStrtok_c(char *text, const char *separators, char **state)
{
    if (separators == nullptr || state == nullptr)
        return nullptr;
    char *p = text ? text : *state;
    if (p == nullptr)
        return nullptr;
    while (*p && strchr(separators, *p))
        ++p;
    if (*p == '\0') {
        *state = p;
        return nullptr;
    }
    char *tok = p;
    while (*p && !strchr(separators, *p))
        ++p;
    // The last token has no separator to overwrite; *state then rests on the terminator and the
    // next call returns null.
    if (*p)
        *p++ = '\0';
    *state = p;
    return tok;
}

} // extern "C"
