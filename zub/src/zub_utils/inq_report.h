// inq_report.h - text building shared by the per-vendor reports and the
// VPD pages: a report collects its text and writes it to the session output
// stream when it is emitted (before anything else is printed elsewhere, and
// at the latest when it goes out of scope). Internal to the tool.
#ifndef INQ_REPORT_H
#define INQ_REPORT_H

#include <cstddef>
#include <string>

#include "inq_tables.h"
#include "inquiry.h"

namespace inqv {

class Report {
public:
    Report() = default;
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;
    ~Report() { emit(); }

    // printf-style text.
    void add(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Bytes as "%02x" each, nothing between them.
    void hex(const unsigned char *bytes, size_t count);
    // A text padded with blanks to width (a longer text is kept whole).
    void pad(const std::string &text, size_t width);
    // count dashes and a newline.
    void dashes(size_t count);
    // Write what was collected to the session output stream.
    void emit();

private:
    std::string text_;
};

// The text of a fixed character field: up to its first NUL, at most max characters.
std::string field(const char *text, size_t max);
// The device column width of the vendor tables: the longest path, at least 8, plus 2.
size_t vendor_column_width(T_ZUB_ARRAY_LIST *list);
// "BUG(<file>:<line>)\n": the internal-check message, with the source file's base name.
void bug(Report &r, const char *file, int line);

} // namespace inqv

#endif
