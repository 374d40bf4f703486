// opbstr (formatter): the runtime's own printf.  The format is parsed here; each standard conversion is
// handed to the C library one at a time, so that the runtime's own conversions (%#s, %Nm, %*m, %+*m)
// can sit beside them.  %n is refused.
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "qem_int.h"

namespace
{

enum Len { kNone, kHH, kH, kL, kLL, kJ, kZ, kT, kBigL };

struct Conversion {
    std::string flags;
    bool minus = false, plus = false, hash = false;
    int width = -1; // -1: none
    int prec = -1;  // -1: none
    Len len = kNone;
    char conv = 0;
};

// Appends one standard conversion through snprintf with a one-conversion format.
template <typename T> bool emit(std::string &out, const Conversion &sp, const char *lenMod, T value)
{
    std::string f = "%";
    f += sp.flags;
    if (sp.width >= 0)
        f += std::to_string(sp.width);
    if (sp.prec >= 0) {
        f += ".";
        f += std::to_string(sp.prec);
    }
    f += lenMod;
    f += sp.conv;
    char small[128];
    int n = snprintf(small, sizeof(small), f.c_str(), value);
    if (n < 0)
        return false;
    if ((size_t)n < sizeof(small)) {
        out.append(small, (size_t)n);
        return true;
    }
    std::string big((size_t)n + 1, '\0');
    int n2 = snprintf(&big[0], big.size(), f.c_str(), value);
    if (n2 != n)
        return false;
    out.append(big.data(), (size_t)n);
    return true;
}

void pad(std::string &out, const Conversion &sp, const std::string &body)
{
    size_t w = sp.width > 0 ? (size_t)sp.width : 0;
    if (body.size() >= w) {
        out += body;
    } else if (sp.minus) {
        out += body;
        out.append(w - body.size(), ' ');
    } else {
        out.append(w - body.size(), ' ');
        out += body;
    }
}

void xmlEscape(std::string &dst, const char *s, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        switch (s[i]) {
        case '"':
            dst += "&quot;";
            break;
        case '&':
            dst += "&amp;";
            break;
        case '\'':
            dst += "&apos;";
            break;
        case '<':
            dst += "&lt;";
            break;
        case '>':
            dst += "&gt;";
            break;
        default:
            dst += s[i];
            break;
        }
    }
}

void hexBytes(std::string &dst, const unsigned char *p, size_t n, bool lines)
{
    static const char kHex[] = "0123456789abcdef";
    if (lines)
        dst += '\n';
    for (size_t i = 0; i < n; ++i) {
        if (lines && i > 0 && i % 32 == 0)
            dst += '\n';
        dst += kHex[p[i] >> 4];
        dst += kHex[p[i] & 0xF];
    }
}

bool signedConv(std::string &out, const Conversion &sp, va_list *ap)
{
    switch (sp.len) {
    case kHH:
        return emit(out, sp, "", (int)(signed char)va_arg(*ap, int));
    case kH:
        return emit(out, sp, "", (int)(short)va_arg(*ap, int));
    case kNone:
        return emit(out, sp, "", va_arg(*ap, int));
    case kL:
        return emit(out, sp, "l", va_arg(*ap, long));
    case kLL:
        return emit(out, sp, "ll", va_arg(*ap, long long));
    case kJ:
        return emit(out, sp, "j", va_arg(*ap, intmax_t));
    case kZ:
        return emit(out, sp, "z", va_arg(*ap, ssize_t));
    case kT:
        return emit(out, sp, "t", va_arg(*ap, ptrdiff_t));
    default:
        return false;
    }
}

bool unsignedConv(std::string &out, const Conversion &sp, va_list *ap)
{
    switch (sp.len) {
    case kHH:
        return emit(out, sp, "", (unsigned)(unsigned char)va_arg(*ap, unsigned));
    case kH:
        return emit(out, sp, "", (unsigned)(unsigned short)va_arg(*ap, unsigned));
    case kNone:
        return emit(out, sp, "", va_arg(*ap, unsigned));
    case kL:
        return emit(out, sp, "l", va_arg(*ap, unsigned long));
    case kLL:
        return emit(out, sp, "ll", va_arg(*ap, unsigned long long));
    case kJ:
        return emit(out, sp, "j", va_arg(*ap, uintmax_t));
    case kZ:
        return emit(out, sp, "z", va_arg(*ap, size_t));
    case kT:
        return emit(out, sp, "t", va_arg(*ap, ptrdiff_t));
    default:
        return false;
    }
}

// One conversion of the runtime's own or of C.  False on a format error.
bool convert(std::string &out, Conversion &sp, va_list *ap, int savedErrno)
{
    switch (sp.conv) {
    case 'd':
    case 'i':
        return signedConv(out, sp, ap);
    case 'u':
    case 'o':
    case 'x':
    case 'X':
        return unsignedConv(out, sp, ap);
    case 'c':
        if (sp.len == kL)
            return emit(out, sp, "l", (wint_t)va_arg(*ap, wint_t));
        if (sp.len != kNone)
            return false;
        return emit(out, sp, "", va_arg(*ap, int));
    case 's': {
        if (sp.len == kL) {
            const wchar_t *ws = va_arg(*ap, const wchar_t *);
            if (ws == nullptr)
                ws = L"(null)";
            return emit(out, sp, "l", ws);
        }
        if (sp.len != kNone)
            return false;
        const char *s = va_arg(*ap, const char *);
        if (s == nullptr)
            s = "(null)";
        size_t n = sp.prec >= 0 ? strnlen(s, (size_t)sp.prec) : strlen(s);
        std::string body;
        if (sp.hash)
            xmlEscape(body, s, n);
        else
            body.assign(s, n);
        pad(out, sp, body);
        return true;
    }
    case 'p':
        if (sp.len != kNone)
            return false;
        return emit(out, sp, "", va_arg(*ap, void *));
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (sp.len == kBigL)
            return emit(out, sp, "L", va_arg(*ap, long double));
        if (sp.len != kNone && sp.len != kL)
            return false;
        return emit(out, sp, "", va_arg(*ap, double));
    case 'm': {
        if (sp.width < 0) { // the C library's %m: the text of errno
            char eb[256];
            std::string body = strerror_r(savedErrno, eb, sizeof(eb));
            pad(out, sp, body);
            return true;
        }
        const auto *p = static_cast<const unsigned char *>(va_arg(*ap, const void *));
        if (p == nullptr && sp.width > 0)
            return false;
        hexBytes(out, p, (size_t)sp.width, sp.plus);
        return true;
    }
    default:
        return false; // includes %n
    }
}

int run(std::string &out, const char *fmt, va_list *ap)
{
    int savedErrno = errno;
    const char *p = fmt;
    while (*p) {
        if (*p != '%') {
            const char *q = strchr(p, '%');
            size_t n = q ? (size_t)(q - p) : strlen(p);
            out.append(p, n);
            p += n;
            continue;
        }
        ++p;
        if (*p == '%') {
            out += '%';
            ++p;
            continue;
        }
        Conversion sp;
        for (;; ++p) {
            char c = *p;
            if (c == '-')
                sp.minus = true;
            else if (c == '+')
                sp.plus = true;
            else if (c == '#')
                sp.hash = true;
            else if (c != ' ' && c != '0' && c != '\'')
                break;
            sp.flags += c;
        }
        bool negStar = false;
        if (*p == '*') {
            ++p;
            int w = va_arg(*ap, int);
            if (w < 0) {
                // A negative width: left-justified for C conversions, refused as a byte count of %m.
                negStar = true;
                sp.minus = true;
                sp.flags += '-';
                w = w == INT32_MIN ? INT32_MAX : -w;
            }
            sp.width = w;
        } else {
            long w = 0;
            bool any = false;
            while (*p >= '0' && *p <= '9') {
                w = w * 10 + (*p++ - '0');
                any = true;
                if (w > 0x0FFFFFFF)
                    return QEM_RC_STR_FORMAT;
            }
            if (any)
                sp.width = (int)w;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                ++p;
                int pr = va_arg(*ap, int);
                sp.prec = pr < 0 ? -1 : pr;
            } else {
                long pr = 0;
                while (*p >= '0' && *p <= '9') {
                    pr = pr * 10 + (*p++ - '0');
                    if (pr > 0x0FFFFFFF)
                        return QEM_RC_STR_FORMAT;
                }
                sp.prec = (int)pr;
            }
        }
        switch (*p) {
        case 'h':
            ++p;
            if (*p == 'h') {
                sp.len = kHH;
                ++p;
            } else
                sp.len = kH;
            break;
        case 'l':
            ++p;
            if (*p == 'l') {
                sp.len = kLL;
                ++p;
            } else
                sp.len = kL;
            break;
        case 'q':
            sp.len = kLL;
            ++p;
            break;
        case 'j':
            sp.len = kJ;
            ++p;
            break;
        case 'z':
            sp.len = kZ;
            ++p;
            break;
        case 't':
            sp.len = kT;
            ++p;
            break;
        case 'L':
            sp.len = kBigL;
            ++p;
            break;
        default:
            break;
        }
        sp.conv = *p;
        if (sp.conv == '\0')
            return QEM_RC_STR_FORMAT;
        ++p;
        if (sp.conv == 'm' && negStar)
            return QEM_RC_STR_FORMAT;
        if (sp.conv == '%') {
            out += '%';
            continue;
        }
        if (!convert(out, sp, ap, savedErrno))
            return QEM_RC_STR_FORMAT;
    }
    return 0;
}

} // namespace

namespace qem
{

int vformat(std::string &out, const char *fmt, va_list ap)
{
    if (fmt == nullptr)
        return QEM_RC_STR_FORMAT;
    size_t keep = out.size();
    va_list aq;
    va_copy(aq, ap);
    int rc;
    try {
        rc = run(out, fmt, &aq);
    } catch (...) {
        rc = QEM_RC_STR_NOMEM;
    }
    va_end(aq);
    if (rc != 0)
        out.resize(keep);
    return rc;
}

int format(std::string &out, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int rc = vformat(out, fmt, ap);
    va_end(ap);
    return rc;
}

} // namespace qem
