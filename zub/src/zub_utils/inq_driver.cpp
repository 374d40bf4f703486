// inq_driver.cpp - what the driver of inquiry does besides its run: the
// banner, the names-file and one-device lists, and the "-loop" passes with
// their count check.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "inquiry.h"
#include "qem/qem_base.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"
#include "zub/zub_rc.h"
#include "zub/zub_scsi.h"
#include "zub/zub_session.h"
#include "zub/zub_trace.h"

namespace {

#if ZUB_EARLIER_LEVEL
constexpr const char *kToolVersion = "Inquiry utility, Version V7.3-782 (Rev 1.0) ";
#else
constexpr const char *kToolVersion = "Inquiry utility, Version V7.5.1.0 (Edit Level: 1655) ";
#endif
constexpr size_t kMaxNames = 1000;                      // names a names file may hold
constexpr size_t kPathLimit = ZUB_DEV_NAME_LEN - 1;     // characters of a device path
constexpr unsigned kMarksPerLine = 79;

// The word of text that starts at pos (up to a blank), or "" past the end.
std::string word_at(const std::string &text, size_t pos)
{
    if (pos >= text.size())
        return std::string();
    size_t end = text.find(' ', pos);
    return text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
}

std::string or_unknown(const std::string &s) { return s.empty() ? std::string("?") : s; }

t_zub_open_options open_options(const t_zub_devicelist_options *dlo)
{
    t_zub_open_options o;
    std::memset(&o, 0, sizeof o);
    o.skip_inquiry = dlo->skip_inq;
    o.skip_readcap = dlo->skip_read;
    o.get_extdata = 1;
    o.read_dovanti = dlo->dovanti;
    o.get_dev_ident = dlo->dev_ident_type;
    o.use_backend_inquiry_data = dlo->use_backend_inquiry_data;
    return o; // get_spoofed_inquiry_data stays 0
}

// One record per name, in order, each opened and closed once; a failed
// open leaves the record in the list with what the open filled. An
// allocation failure leaves the list empty rather than short.
int build_named_list(T_ZUB_ARRAY_LIST *list, const t_zub_devicelist_options *dlo,
                     const std::vector<std::string> &names)
{
    list->records = nullptr;
    list->count = 0;
    if (names.empty())
        return 0;
    void **records = static_cast<void **>(
        QEM_MALLOC(names.size() * sizeof(void *), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO));
    if (records == nullptr)
        return ZUB_CALLOC_FAILURE;
    for (size_t i = 0; i < names.size(); ++i) {
        records[i] = QEM_MALLOC(sizeof(T_ZUB_DEVICE), QEM_MEMCLASS_LIBRARY, QEM_MEM_ZERO);
        if (records[i] == nullptr) {
            for (size_t k = 0; k < i; ++k)
                QEM_FREE(records[k]);
            QEM_FREE(records);
            return ZUB_CALLOC_FAILURE;
        }
    }
    list->records = records;
    list->count = static_cast<int32_t>(names.size());
    t_zub_open_options oo = open_options(dlo);
    for (size_t i = 0; i < names.size(); ++i) {
        auto *dev = static_cast<T_ZUB_DEVICE *>(records[i]);
        qemStrcpy_cf(dev->dev_name, sizeof dev->dev_name, names[i].c_str(), __FILE__, __LINE__, 0);
        ZUB_open_device(dev, &oo);
        ZUB_close_device(dev, nullptr);
    }
    return 0;
}

// One line of the names file by its length, without its newline: a NUL is
// a character of the line like any other. At most keep characters are kept;
// *longer tells that the line had more. False at the end of the file.
bool read_names_line(FILE *f, size_t keep, std::string &line, bool *longer)
{
    line.clear();
    *longer = false;
    int c;
    bool any = false;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() < keep)
            line += static_cast<char>(c);
        else
            *longer = true;
    }
    return any;
}

// Text of inq_out held back for one write (inq_out_hold), else null.
thread_local std::string *t_held = nullptr;

void out_text(const char *text, size_t n)
{
    if (t_held != nullptr) {
        try {
            t_held->append(text, n);
            return;
        } catch (...) {
            inq_out_release(); // out of memory: what is held goes out first
        }
    }
    OutputLine(1, 0, nullptr, text);
}

} // namespace

extern "C" {

void inq_out(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    va_list copy;
    va_copy(copy, ap);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, ap);
    va_end(ap);
    if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        out_text(small, static_cast<size_t>(n));
    } else if (n >= 0) {
        std::vector<char> big(static_cast<size_t>(n) + 1);
        std::vsnprintf(big.data(), big.size(), format, copy);
        out_text(big.data(), static_cast<size_t>(n));
    }
    va_end(copy);
}

void inq_out_hold(void)
{
    if (t_held == nullptr)
        t_held = new (std::nothrow) std::string();
}

void inq_out_release(void)
{
    std::string *held = t_held;
    t_held = nullptr;
    if (held == nullptr)
        return;
    if (!held->empty())
        OutputLine(1, 0, nullptr, held->c_str());
    delete held;
}

int options_specify_skip_header(int argc, char **argv)
{
    // The earlier level knows neither option: its banner always comes.
    for (int i = 0; i < argc && !ZUB_EARLIER_LEVEL; ++i) {
        if (argv[i] != nullptr &&
            (std::strcmp(argv[i], "-no_header") == 0 || std::strcmp(argv[i], "-snia_test") == 0))
            return 1;
    }
    return 0;
}

int inq_print_banner(const char *revision_text, const char *notice)
{
    T_ZUB_SESSION *s = get_zub_session(0);
    if (s != nullptr && s->output_stream != nullptr)
        std::fflush(s->output_stream);
    std::fflush(stderr);

    // "rev V7.5-1655 (Rev 1.0) ...": the version token four characters
    // after "rev", split at its first "-"; the revision four characters
    // after "Rev", cut at ")".
    const std::string rev(revision_text != nullptr ? revision_text : "");
    std::string token, version, edit, revision;
    size_t at = rev.find("rev");
    if (at != std::string::npos) {
        token = word_at(rev, at + 4);
        size_t dash = token.find('-');
        version = token.substr(0, dash);
        if (dash != std::string::npos)
            edit = token.substr(dash + 1);
    }
    at = rev.find("Rev");
    if (at != std::string::npos) {
        revision = word_at(rev, at + 4);
        revision = revision.substr(0, revision.find(')'));
    }
    const char *note = notice != nullptr ? notice : "";

    if (token.find("dev") != std::string::npos) {
        std::fprintf(stderr, "\nWARNING: \nWARNING: %s\n", note);
        std::fputs("WARNING: This is a development Inquiry Utility\n"
                   "WARNING: It is not intended for general use.\n"
                   "WARNING: \n\n",
                   stderr);
        std::fflush(stderr);
    }

    inq_out("%sbuilt with ZELAPI Version %s.%s (Edit Level %s)\n", kToolVersion,
            or_unknown(version).c_str(), or_unknown(revision).c_str(), or_unknown(edit).c_str());
    inq_out("%s\n", note);
    inq_out("Use \"inquiry -h\" to list the options.\n\n");
    return 0;
}

int printInquiryHeader(void)
{
    return inq_print_banner(zub_rev_string, zub_notice_string);
}

int ZUB_CreateDeviceList_from_file(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                   T_INQUIRY_OPTIONS *opts)
{
    FILE *f = std::fopen(opts->names_file_name, "r");
    if (f == nullptr) {
        std::printf("Failed opening the Jovantis device file: %s\n", opts->names_file_name);
        std::fflush(stdout);
        std::exit(-1);
    }
    std::vector<std::string> names;
    std::string line;
    bool longer = false;
    bool fits = true;
    // A long comment is still a comment; a name longer than a device path,
    // or one holding a NUL, cannot name a device.
    while (read_names_line(f, kPathLimit, line, &longer)) {
        if (!line.empty() && line[0] == '#')
            continue;
        if (longer || line.find('\0') != std::string::npos || names.size() >= kMaxNames) {
            fits = false;
            break;
        }
        names.push_back(line); // empty lines are names too
    }
    std::fclose(f);
    list->records = nullptr;
    list->count = 0;
    if (!fits)
        return ZUB_BAD_PARMS;
    return build_named_list(list, dlo, names);
}

int ZUB_CreateDeviceList_for_1_device(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                      T_INQUIRY_OPTIONS *opts)
{
    // The parser accepts no path longer than a device path; the copy into
    // the record is bounded all the same.
    std::string name(opts->device_name, strnlen(opts->device_name, sizeof opts->device_name));
    return build_named_list(list, dlo, std::vector<std::string>{name});
}

// A names file that does not fit the list (a name longer than a device
// path or holding a NUL, more names than the table holds, no memory for
// the list) is a usage error like a bad argument of "-jova_file".
void inq_refuse_names_file(void)
{
    std::puts("\n\n\tERROR: invalid use of -jova_file option.\n");
    std::fflush(stdout);
    std::exit(-1);
}

void inq_copy_hba_options(const T_INQUIRY_OPTIONS *opts, T_ZUB_HBA_LIST_OPTIONS *hbo)
{
    if (opts->hba_scsi)
        hbo->scsi = 1;
    if (opts->hba_fibre)
        hbo->fibre = 1;
    if (opts->hba_snia)
        hbo->hba_api_only = 1;
    if (opts->hba_use_file) {
        qemStrncpy_cf(hbo->external_file_name, sizeof hbo->external_file_name, opts->hba_file_name,
                      sizeof opts->hba_file_name, __FILE__, __LINE__, 0);
        hbo->use_external_file = 1;
    } else if (opts->hba_create_file) {
        qemStrncpy_cf(hbo->external_file_name, sizeof hbo->external_file_name, opts->hba_file_name,
                      sizeof opts->hba_file_name, __FILE__, __LINE__, 0);
        hbo->create_external_file = 1;
    }
}

int verify_loop_data(T_ZUB_ARRAY_LIST *first, T_ZUB_ARRAY_LIST *fresh)
{
    if (first->count != fresh->count) {
        std::printf("%d %d\n", first->count, fresh->count);
        std::printf(" ERROR: Device count does not match !!! %d %d\n", first->count, fresh->count);
        std::fflush(stdout);
    }
    return 0;
}

void inq_repeat_loop(T_ZUB_ARRAY_LIST *devices, t_zub_devicelist_options *dlo,
                     const T_INQUIRY_OPTIONS *opts)
{
    if (!opts->loop || opts->loop_count == 0)
        return;
    uint32_t pass = 0;
    unsigned marks = 0;
    do {
        if (opts->loop_count == INQ_LOOP_ENDLESS)
            pass = 0;
        T_ZUB_ARRAY_LIST fresh;
        std::memset(&fresh, 0, sizeof fresh);
        ZUB_CreateDeviceList(&fresh, dlo);
        if (dlo->printf_dots_f) {
            std::puts("#");
        } else {
            std::putchar('#');
            if (++marks % kMarksPerLine == 0)
                std::putchar('\n');
        }
        std::fflush(stdout);
        verify_loop_data(devices, &fresh);
        ZUB_DestroyDeviceList(&fresh, nullptr);
        ++pass;
    } while (pass < opts->loop_count);
}

} // extern "C"
