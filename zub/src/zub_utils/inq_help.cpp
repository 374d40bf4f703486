// inq_help.cpp - the help screens, printed from the help rows of the
// option table (inq_options.cpp) between the screens' fixed rows.
//
// Every row is padded with blanks to the screen's width (79 for the main
// screen, 78 for the remote-replication one) unless a row says otherwise;
// a longer row stays as it is.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "inq_options.h"

namespace inq {
namespace {

constexpr size_t kMainWidth = 79;
constexpr size_t kVqlWidth = 78;
constexpr const char *kIndent = "       ";

void row(const std::string &text, size_t width)
{
    std::string line = text;
    if (line.size() < width)
        line.append(width - line.size(), ' ');
    line += '\n';
    std::fputs(line.c_str(), stdout);
}

std::string pad(const char *text, size_t width)
{
    std::string s(text);
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// The help rows of one section in the order of their sequence numbers.
std::vector<const Help *> section_rows(Section section)
{
    std::vector<const Help *> rows;
    for (size_t i = 0; i < kOptionCount; ++i) {
        if (!at_this_level(kOptions[i]))
            continue;
        for (const Help &h : kOptions[i].help) {
            if (h.label != nullptr && h.section == section)
                rows.push_back(&h);
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Help *a, const Help *b) { return a->seq < b->seq; });
    return rows;
}

// Option rows: the option padded to the column of ": ", then the text.
// The column is 24 (label field 17) on the main screen, 26 in the HBA
// section, 22 on the remote-replication screen.
void option_rows(Section section, size_t label_width, size_t width)
{
    for (const Help *h : section_rows(section)) {
        size_t w = h->width != 0 ? h->width : width;
        if (h->flags & HELP_TEXT_BELOW) {
            row(std::string(kIndent) + h->label, w);
            row(std::string(7 + label_width, ' ') + ": " + h->text, w);
        } else {
            row(std::string(kIndent) + pad(h->label, label_width) + ": " + h->text, w);
        }
        if (h->more != nullptr)
            row(h->more, w);
    }
}

struct MainSection {
    Section section;
    const char *title;
    size_t label_width;
};

constexpr MainSection kSections[] = {
    {Section::Display, "    display types:", 17},
    {Section::Filter, "    filter options:", 17},
    {Section::Query, "    query options:", 17},
    {Section::Device, "    device options:", 17},
    {Section::Other, "    other options:", 17},
    {Section::ZelWwn, "    zel_wwn options:", 17},
    {Section::Hba, "    HBA specific options:", 19},
};

} // namespace
} // namespace inq

extern "C" void help_screen(void)
{
    using namespace inq;
    const size_t w = kMainWidth;
    row("", w);
    row("Usage: inquiry <options>", w);
    row("", w);
    for (const MainSection &s : kSections) {
        row(s.title, w);
        option_rows(s.section, s.label_width, w);
        if (s.section == Section::Hba) {
            row("      Usage :", w);
            row("       inquiry -hba [-fibre [-hba_file <file>] [-create]] [-scsi] [-iscsi]", 80);
        }
        row("", w);
    }
    row("Release notes:", w);
    row("     Only options listed above are supported, although other options", w);
    row("     may continue to work, they are subject to change or removal.", w);
    row("", w);
    row("     the following parameter changes have occurred", w);
    for (const Help *h : section_rows(Section::Renamed))
        row(std::string(kIndent) + pad(h->label, 21) + "->  " + h->text, w);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

extern "C" void vql_help_screen(void)
{
    using namespace inq;
    const size_t w = kVqlWidth;
    row("", w);
    row(ZUB_EARLIER_LEVEL ? "Usage: inquiry -vql <options>" : "Usage: inquiry      <vql_options>", w);
    row("", w);
    row("    options:", w);
    option_rows(Section::Vql, 15, w);
    row("", w);
    std::fflush(stdout);
}
