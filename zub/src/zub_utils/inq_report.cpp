// inq_report.cpp - text building of the per-vendor reports and VPD pages.
#include "inq_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zub/zub_trace.h"

namespace inqv {

// Collects formatted text in one string and hands it to the session output in a single OutputLine
// call. The building calls append in the order they are made, so a row can be put together piece
// by piece, and nothing appears before emit or the destructor. After emit the string is empty and
// the report can be filled again.
void Report::add(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list copy;
    // The first vsnprintf uses up ap, so a second pass needs its own copy.
    va_copy(copy, ap);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        text_.append(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        // n does not count the NUL: a text of 300 characters needs 301 bytes. Texts of 256
        // characters or more come here.
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, copy);
        text_.append(big.data(), static_cast<size_t>(n));
    }
    va_end(copy);
}

void Report::hex(const unsigned char *bytes, size_t count)
{
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        text_.push_back(kDigits[bytes[i] >> 4]);
        text_.push_back(kDigits[bytes[i] & 0x0F]);
    }
}

void Report::pad(const std::string &text, size_t width)
{
    text_ += inq::padded(text, static_cast<int>(width));
}

void Report::dashes(size_t count)
{
    text_.append(count, '-');
    text_.push_back('\n');
}

void Report::emit()
{
    // Lets the destructor run after an explicit emit without writing an empty line.
    if (text_.empty())
        return;
    OutputLine(1, 0, nullptr, text_.c_str());
    text_.clear();
}

std::string field(const char *text, size_t max)
{
    if (text == nullptr)
        return std::string();
    return std::string(text, strnlen(text, max));
}

size_t vendor_column_width(T_ZUB_ARRAY_LIST *list)
{
    int width = 8;
    calc_maximums(list, &width, nullptr);
    return static_cast<size_t>(width) + 2;
}

void bug(Report &r, const char *file, int line)
{
    const char *base = std::strrchr(file, '/');
    r.add("BUG(%s:%d)\n", base != nullptr ? base + 1 : file, line);
}

} // namespace inqv
