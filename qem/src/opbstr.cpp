// opbstr: bounded calls on fixed buffers, quoting, text copies and the dynamic text QEM_STRING.
#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include <string>
#include <string_view>

#include "qem_int.h"

namespace
{

const char kNullSrc[] = "Null src argument supplied";
const char kNullDst[] = "Null dst argument supplied";
const char kNullFmt[] = "Null format argument supplied";
const char kTooSmall[] = "Dest size is too small";
const char kFormat[] = "Formatting of the text failed";

int fail(int module, const char *file, int line, const char *func, int n, const char *detail)
{
    return iqemFail(QEM_MOD_STR, file, line, func, QEM_RC(module, n), detail);
}

// Shared tail of the bounded formatters: text -> buf (offset off), cut and terminated.
int putBounded(int module, char *buf, size_t size, size_t off, const std::string &text, const char *file,
               int line, const char *func)
{
    size_t room = size - off;
    if (text.size() < room) {
        memcpy(buf + off, text.data(), text.size());
        buf[off + text.size()] = '\0';
        return 0;
    }
    memcpy(buf + off, text.data(), room - 1);
    buf[size - 1] = '\0';
    return fail(module, file, line, func, QEM_GEN_BUF_TOO_SMALL, kTooSmall);
}

int vbounded(int module, char *buf, size_t size, bool append, const char *file, int line, const char *func,
             const char *fmt, va_list ap)
{
    if (buf == nullptr)
        return fail(module, file, line, func, QEM_GEN_INVALID_ARG, kNullDst);
    if (size == 0)
        return fail(module, file, line, func, QEM_GEN_BUF_TOO_SMALL, kTooSmall);
    size_t off = 0;
    if (append) {
        off = strnlen(buf, size);
        if (off == size)
            return fail(module, file, line, func, QEM_GEN_BUF_TOO_SMALL, kTooSmall);
    }
    if (fmt == nullptr) {
        buf[off] = '\0';
        return fail(module, file, line, func, QEM_GEN_INVALID_ARG, kNullFmt);
    }
    std::string text;
    int rc = qem::vformat(text, fmt, ap);
    if (rc != 0) {
        buf[off] = '\0';
        return fail(module, file, line, func, 908, kFormat);
    }
    return putBounded(module, buf, size, off, text, file, line, func);
}

// Copy of n bytes of src behind off in dst (size bytes), cut rule of the bounded copies.
int boundedPut(char *dst, size_t size, size_t off, const char *src, size_t n, int flags, const char *file,
               int line, const char *func)
{
    size_t room = size - off;
    if (n < room) {
        memmove(dst + off, src, n);
        dst[off + n] = '\0';
        return 0;
    }
    memmove(dst + off, src, room);
    if (!(flags & QEM_STR_NONUL))
        dst[size - 1] = '\0';
    return fail(QEM_MOD_STR, file, line, func, QEM_GEN_BUF_TOO_SMALL, kTooSmall);
}

// ---- QEM_STRING ---------------------------------------------------------------------------------
constexpr uint32_t kHeapFlag = 0x80000000u; // data is a tracked block

int check(const QEM_STRING *s)
{
    if (s == nullptr)
        return QEM_RC_STR_NULL_ARG;
    if (s->eye != QEM_EYE_STRING)
        return QEM_RC_STR_NOT_INIT;
    if (s->guard != QEM_STRING_GUARD)
        return QEM_RC_STR_GUARD;
    if (s->data == nullptr || s->len < 0 || s->cap <= s->len)
        return QEM_RC_STR_GUARD;
    return 0;
}

int checkW(QEM_STRING *s, const char *func)
{
    int rc = check(s);
    if (rc != 0)
        return iqemFail(QEM_MOD_STR, __FILE__, __LINE__, func, rc,
                        rc == QEM_RC_STR_NULL_ARG   ? "Null string"
                        : rc == QEM_RC_STR_NOT_INIT ? "String is not initialised"
                                                    : "String guard byte is damaged");
    return 0;
}

void resetInline(QEM_STRING *s)
{
    s->data = s->inl;
    s->cap = QEM_STRING_INLINE;
    s->len = 0;
    s->inl[0] = '\0';
    s->flags &= ~kHeapFlag;
}

void dropBuffer(QEM_STRING *s)
{
    if (s->flags & kHeapFlag) {
        if (s->flags & QEM_STR_FLAG_WIPE)
            qemMemClear(s->data, (size_t)s->cap);
        qemFreeF(s->data, __FILE__, __LINE__);
    } else if (s->flags & QEM_STR_FLAG_WIPE) {
        qemMemClear(s->inl, sizeof(s->inl));
    }
    resetInline(s);
}

// Room for need bytes (terminator included).
int reserve(QEM_STRING *s, size_t need)
{
    if (need <= (size_t)s->cap)
        return 0;
    if (need > QEM_MEM_MAX_SIZE)
        return iqemFail(QEM_MOD_STR, __FILE__, __LINE__, "qemStr", QEM_RC_STR_NOMEM, "text too long");
    size_t cap = (size_t)s->cap * 2;
    if (cap < need)
        cap = need;
    if (cap > QEM_MEM_MAX_SIZE)
        cap = QEM_MEM_MAX_SIZE;
    auto *nd = static_cast<char *>(qemMallocF(cap, QEM_MEMCLASS_STRING, 0, __FILE__, __LINE__));
    if (nd == nullptr)
        return QEM_RC_STR_NOMEM;
    memcpy(nd, s->data, (size_t)s->len + 1);
    uint32_t keepFlags = s->flags;
    int32_t len = s->len;
    dropBuffer(s);
    s->flags = keepFlags | kHeapFlag;
    s->data = nd;
    s->cap = (int32_t)cap;
    s->len = len;
    return 0;
}

// Sets (or appends) n bytes; the source may lie inside the string itself.
int assign(QEM_STRING *s, const char *p, size_t n, bool append, const char *func)
{
    int rc = checkW(s, func);
    if (rc != 0)
        return rc;
    if (p == nullptr)
        return iqemFail(QEM_MOD_STR, __FILE__, __LINE__, func, QEM_RC_STR_NULL_ARG, kNullSrc);
    std::string tmp;
    if (p >= s->data && p < s->data + s->cap) {
        tmp.assign(p, n);
        p = tmp.data();
    }
    size_t base = append ? (size_t)s->len : 0;
    size_t need;
    if (__builtin_add_overflow(base, n + 1, &need) || need > QEM_MEM_MAX_SIZE)
        return iqemFail(QEM_MOD_STR, __FILE__, __LINE__, func, QEM_RC_STR_NOMEM, "text too long");
    rc = reserve(s, need);
    if (rc != 0)
        return rc;
    memcpy(s->data + base, p, n);
    s->len = (int32_t)(base + n);
    s->data[s->len] = '\0';
    return 0;
}

int vstr(QEM_STRING *s, bool append, const char *fmt, va_list ap, const char *func)
{
    int rc = checkW(s, func);
    if (rc != 0)
        return rc;
    if (fmt == nullptr)
        return iqemFail(QEM_MOD_STR, __FILE__, __LINE__, func, QEM_RC_STR_NULL_ARG, kNullFmt);
    std::string text;
    rc = qem::vformat(text, fmt, ap);
    if (rc != 0)
        return iqemFail(QEM_MOD_STR, __FILE__, __LINE__, func, rc, kFormat);
    return assign(s, text.data(), text.size(), append, func);
}

std::string shellWord(const char *src)
{
    std::string w = "'";
    for (const char *p = src; *p; ++p) {
        if (*p == '\'')
            w += "'\\''";
        else
            w += *p;
    }
    w += "'";
    return w;
}

} // namespace

extern "C" {

const char *qemStrErrorToStr(int n)
{
    static const char *const kTexts[] = {
        nullptr,
        "String is not initialised",       // 1
        "String guard byte is damaged",    // 2
        "Text not found",                  // 3
        "No further token in text",        // 4
        "Text is not a valid number",      // 5
        "Unbalanced quote in text",        // 6
        "Position is outside the text",    // 7
        "Text does not match the pattern", // 8
        "Invalid pattern",                 // 9
    };
    if (n < 1 || n >= (int)(sizeof(kTexts) / sizeof(kTexts[0])))
        return nullptr;
    return kTexts[n];
}

// ---- bounded calls --------------------------------------------------------------------------------
int qemStrcpy_cf(char *dst, size_t size, const char *src, const char *file, int line, int flags)
{
    if (dst == nullptr)
        return fail(QEM_MOD_STR, file, line, "qemStrcpy_cf", QEM_GEN_INVALID_ARG, kNullDst);
    if (size == 0)
        return fail(QEM_MOD_STR, file, line, "qemStrcpy_cf", QEM_GEN_BUF_TOO_SMALL, kTooSmall);
    if (src == nullptr) {
        memset(dst, 0, size);
        return fail(QEM_MOD_STR, file, line, "qemStrcpy_cf", QEM_GEN_INVALID_ARG, kNullSrc);
    }
    return boundedPut(dst, size, 0, src, strnlen(src, size), flags, file, line, "qemStrcpy_cf");
}

int qemStrncpy_cf(char *dst, size_t size, const char *src, size_t count, const char *file, int line,
                  int flags)
{
    if (dst == nullptr)
        return fail(QEM_MOD_STR, file, line, "qemStrncpy_cf", QEM_GEN_INVALID_ARG, kNullDst);
    if (size == 0)
        return fail(QEM_MOD_STR, file, line, "qemStrncpy_cf", QEM_GEN_BUF_TOO_SMALL, kTooSmall);
    if (src == nullptr) {
        memset(dst, 0, size);
        return fail(QEM_MOD_STR, file, line, "qemStrncpy_cf", QEM_GEN_INVALID_ARG, kNullSrc);
    }
    size_t n = strnlen(src, count < size ? count : size);
    memmove(dst, src, n);
    memset(dst + n, 0, size - n);
    if (dst[size - 1] != '\0') {
        if (!(flags & QEM_STR_NONUL))
            dst[size - 1] = '\0';
        return fail(QEM_MOD_STR, file, line, "qemStrncpy_cf", QEM_GEN_BUF_TOO_SMALL, kTooSmall);
    }
    return 0;
}

static int catCommon(char *dst, size_t size, const char *src, size_t limit, const char *file, int line,
                     int flags, const char *func)
{
    if (dst == nullptr)
        return fail(QEM_MOD_STR, file, line, func, QEM_GEN_INVALID_ARG, kNullDst);
    if (size == 0)
        return fail(QEM_MOD_STR, file, line, func, QEM_GEN_BUF_TOO_SMALL, kTooSmall);
    if (src == nullptr)
        return fail(QEM_MOD_STR, file, line, func, QEM_GEN_INVALID_ARG, kNullSrc);
    size_t off = strnlen(dst, size);
    if (off == size)
        return fail(QEM_MOD_STR, file, line, func, QEM_GEN_BUF_TOO_SMALL, kTooSmall);
    size_t room = size - off;
    return boundedPut(dst, size, off, src, strnlen(src, limit < room ? limit : room), flags, file, line,
                      func);
}

int qemStrcat_cf(char *dst, size_t size, const char *src, const char *file, int line, int flags)
{
    return catCommon(dst, size, src, (size_t)-1, file, line, flags, "qemStrcat_cf");
}

int qemStrncat_cf(char *dst, size_t size, const char *src, size_t count, const char *file, int line,
                  int flags)
{
    return catCommon(dst, size, src, count, file, line, flags, "qemStrncat_cf");
}

int qemSprintf_cf(char *buf, size_t size, const char *file, int line, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int rc = vbounded(QEM_MOD_STR, buf, size, false, file, line, "qemSprintf_cf", fmt, ap);
    va_end(ap);
    return rc;
}

int qemSprintfA_cf(char *buf, size_t size, const char *file, int line, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int rc = vbounded(QEM_MOD_STR, buf, size, true, file, line, "qemSprintfA_cf", fmt, ap);
    va_end(ap);
    return rc;
}

int qemVSprintf_cf(char *buf, size_t size, const char *file, int line, const char *fmt, va_list ap)
{
    return vbounded(QEM_MOD_STR, buf, size, false, file, line, "qemVSprintf_cf", fmt, ap);
}

int iqemVSprintfMod_cf(int module, char *buf, size_t size, const char *file, int line, const char *fmt,
                       va_list ap)
{
    if (module < 0 || module >= QEM_MOD_COUNT)
        module = QEM_MOD_STR;
    return vbounded(module, buf, size, false, file, line, "qemVSprintf_cf", fmt, ap);
}

int qemSprintf_c(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int rc = vbounded(QEM_MOD_STR, buf, size, false, nullptr, 0, "qemSprintf_c", fmt, ap);
    va_end(ap);
    return rc;
}

// ---- quoting ------------------------------------------------------------------------------------------
int qemStrEscape_c(char *dst, size_t size, const char *src, int unused)
{
    (void)unused;
    if (dst == nullptr)
        return fail(QEM_MOD_STR, nullptr, 0, "qemStrEscape_c", QEM_GEN_INVALID_ARG, kNullDst);
    if (src == nullptr)
        return fail(QEM_MOD_STR, nullptr, 0, "qemStrEscape_c", QEM_GEN_INVALID_ARG, kNullSrc);
    size_t len = strlen(src), quotes = 0;
    for (const char *p = src; *p; ++p)
        if (*p == '"')
            ++quotes;
    if (len + quotes + 3 > size) {
        if (size > 0)
            dst[0] = '\0';
        return fail(QEM_MOD_STR, nullptr, 0, "qemStrEscape_c", QEM_GEN_BUF_TOO_SMALL, kTooSmall);
    }
    char *o = dst;
    *o++ = '"';
    for (const char *p = src; *p; ++p) {
        if (*p == '"')
            *o++ = '\\';
        *o++ = *p;
    }
    *o++ = '"';
    *o = '\0';
    return 0;
}

int qemStrShellQuote_c(char *dst, size_t size, const char *src, int flags)
{
    (void)flags;
    if (dst == nullptr)
        return fail(QEM_MOD_STR, nullptr, 0, "qemStrShellQuote_c", QEM_GEN_INVALID_ARG, kNullDst);
    if (src == nullptr) {
        if (size > 0)
            dst[0] = '\0';
        return fail(QEM_MOD_STR, nullptr, 0, "qemStrShellQuote_c", QEM_GEN_INVALID_ARG, kNullSrc);
    }
    std::string w = shellWord(src);
    if (w.size() + 1 > size) {
        if (size > 0)
            dst[0] = '\0';
        return fail(QEM_MOD_STR, nullptr, 0, "qemStrShellQuote_c", QEM_GEN_BUF_TOO_SMALL, kTooSmall);
    }
    memcpy(dst, w.c_str(), w.size() + 1);
    return 0;
}

int qemStrShellQuoteA(QEM_STRING *str, const char *src)
{
    if (src == nullptr)
        return iqemFail(QEM_MOD_STR, nullptr, 0, "qemStrShellQuoteA", QEM_RC_STR_NULL_ARG, kNullSrc);
    std::string w = shellWord(src);
    return assign(str, w.data(), w.size(), true, "qemStrShellQuoteA");
}

char *qemCopyStringF(const char *text, int memClass, const char *file, int line)
{
    if (text == nullptr) {
        fail(QEM_MOD_STR, file, line, "qemCopyStringF", QEM_GEN_INVALID_ARG, kNullSrc);
        return nullptr;
    }
    size_t n = strlen(text) + 1;
    auto *p = static_cast<char *>(qemMallocF(n, memClass, 0, file, line));
    if (p)
        memcpy(p, text, n);
    return p;
}

// ---- QEM_STRING --------------------------------------------------------------------------------------
int qemStrInit(QEM_STRING *str)
{
    if (str == nullptr)
        return iqemFail(QEM_MOD_STR, nullptr, 0, "qemStrInit", QEM_RC_STR_NULL_ARG, "Null string");
    memset(str, 0, sizeof(*str));
    str->eye = QEM_EYE_STRING;
    str->guard = QEM_STRING_GUARD;
    resetInline(str);
    return 0;
}

int qemStrFree(QEM_STRING *str)
{
    int rc = checkW(str, "qemStrFree");
    if (rc != 0)
        return rc;
    dropBuffer(str);
    return 0;
}

const char *qemStrText(const QEM_STRING *str)
{
    return check(str) == 0 ? str->data : "";
}

int qemStrlen(const QEM_STRING *str)
{
    return check(str) == 0 ? str->len : 0;
}

int qemStrcpy(QEM_STRING *str, const char *text)
{
    return assign(str, text, text ? strlen(text) : 0, false, "qemStrcpy");
}

int qemStrcat(QEM_STRING *str, const char *text)
{
    return assign(str, text, text ? strlen(text) : 0, true, "qemStrcat");
}

int qemStrncat(QEM_STRING *str, const char *text, int count)
{
    if (count < 0)
        count = 0;
    return assign(str, text, text ? strnlen(text, (size_t)count) : 0, true, "qemStrncat");
}

int qemStrcatBytes(QEM_STRING *str, const void *bytes, int count)
{
    if (count < 0)
        return iqemFail(QEM_MOD_STR, nullptr, 0, "qemStrcatBytes", QEM_RC_STR_NULL_ARG, "negative count");
    return assign(str, static_cast<const char *>(bytes), (size_t)count, true, "qemStrcatBytes");
}

int qemSprintf(QEM_STRING *str, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int rc = vstr(str, false, fmt, ap, "qemSprintf");
    va_end(ap);
    return rc;
}

int qemSprintfA(QEM_STRING *str, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int rc = vstr(str, true, fmt, ap, "qemSprintfA");
    va_end(ap);
    return rc;
}

int qemVSprintf(QEM_STRING *str, const char *fmt, va_list ap)
{
    return vstr(str, false, fmt, ap, "qemVSprintf");
}

int qemVSprintfA(QEM_STRING *str, const char *fmt, va_list ap)
{
    return vstr(str, true, fmt, ap, "qemVSprintfA");
}

int qemStrtrunc(QEM_STRING *str, int len)
{
    int rc = checkW(str, "qemStrtrunc");
    if (rc != 0)
        return rc;
    if (len < 0)
        return iqemFail(QEM_MOD_STR, nullptr, 0, "qemStrtrunc", QEM_RC_STR_RANGE, "negative length");
    if (len < str->len) {
        if (str->flags & QEM_STR_FLAG_WIPE)
            qemMemClear(str->data + len, (size_t)(str->len - len));
        str->len = len;
        str->data[len] = '\0';
    }
    return 0;
}

int qemStrtrim(QEM_STRING *str, const char *chars)
{
    int rc = checkW(str, "qemStrtrim");
    if (rc != 0)
        return rc;
    if (chars == nullptr)
        chars = " \t\r\n";
    size_t b = 0, e = (size_t)str->len;
    while (b < e && strchr(chars, str->data[b]) != nullptr && str->data[b] != '\0')
        ++b;
    while (e > b && strchr(chars, str->data[e - 1]) != nullptr && str->data[e - 1] != '\0')
        --e;
    memmove(str->data, str->data + b, e - b);
    str->len = (int32_t)(e - b);
    str->data[str->len] = '\0';
    return 0;
}

static int caseMap(QEM_STRING *str, bool upper, const char *func)
{
    int rc = checkW(str, func);
    if (rc != 0)
        return rc;
    for (int32_t i = 0; i < str->len; ++i) {
        char c = str->data[i];
        if (upper && c >= 'a' && c <= 'z')
            str->data[i] = (char)(c - 'a' + 'A');
        if (!upper && c >= 'A' && c <= 'Z')
            str->data[i] = (char)(c - 'A' + 'a');
    }
    return 0;
}

int qemStrtoupper(QEM_STRING *str)
{
    return caseMap(str, true, "qemStrtoupper");
}
int qemStrtolower(QEM_STRING *str)
{
    return caseMap(str, false, "qemStrtolower");
}

int qemStrfind(const QEM_STRING *str, const char *text, int start, int *pos)
{
    int rc = check(str);
    if (rc != 0)
        return iqemThrdSetErrMsg(rc, "qemStrfind: invalid string");
    if (text == nullptr || pos == nullptr)
        return iqemThrdSetErrMsg(QEM_RC_STR_NULL_ARG, "qemStrfind: null argument");
    if (start < 0 || start > str->len)
        return iqemThrdSetErrMsg(QEM_RC_STR_RANGE, "qemStrfind: start");
    std::string_view hay(str->data, (size_t)str->len);
    size_t at = hay.find(text, (size_t)start);
    if (at == std::string_view::npos)
        return QEM_RC_STR_NOT_FOUND;
    *pos = (int)at;
    return 0;
}

int qemStrextract(QEM_STRING *str, const char *text, int start, int len)
{
    if (text == nullptr)
        return iqemFail(QEM_MOD_STR, nullptr, 0, "qemStrextract", QEM_RC_STR_NULL_ARG, kNullSrc);
    size_t tl = strlen(text);
    if (start < 0 || (size_t)start > tl || len < 0)
        return iqemFail(QEM_MOD_STR, nullptr, 0, "qemStrextract", QEM_RC_STR_RANGE,
                        "start or length outside the text");
    size_t n = tl - (size_t)start;
    if ((size_t)len < n)
        n = (size_t)len;
    return assign(str, text + start, n, false, "qemStrextract");
}

char *qemStrExtractMemBuf(QEM_STRING *str, int *len)
{
    if (checkW(str, "qemStrExtractMemBuf") != 0)
        return nullptr;
    char *out;
    if (str->flags & kHeapFlag) {
        out = str->data; // already a tracked block
    } else {
        out =
            static_cast<char *>(qemMallocF((size_t)str->len + 1, QEM_MEMCLASS_STRING, 0, __FILE__, __LINE__));
        if (out == nullptr)
            return nullptr;
        memcpy(out, str->data, (size_t)str->len + 1);
        if (str->flags & QEM_STR_FLAG_WIPE)
            qemMemClear(str->inl, sizeof(str->inl));
    }
    if (len)
        *len = str->len;
    resetInline(str);
    return out;
}

int qemStrSetFlags(QEM_STRING *str, int flags)
{
    int rc = checkW(str, "qemStrSetFlags");
    if (rc != 0)
        return rc;
    if (flags > 0)
        str->flags |= (uint32_t)flags & ~kHeapFlag;
    else if (flags < 0 && flags != INT32_MIN)
        str->flags &= ~((uint32_t)(-flags) & ~kHeapFlag);
    return 0;
}

} // extern "C"
