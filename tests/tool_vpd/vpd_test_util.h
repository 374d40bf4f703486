// vpd_test_util.h - fixtures of the vendor-report and VPD-page tests: the
// library session with its output stream (and standard output) captured,
// hand-built device records and lists.
#ifndef VPD_TEST_UTIL_H
#define VPD_TEST_UTIL_H

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inq_vendor.h"
#include "zub/zub.h"
#include "zub_capture.h"

namespace vpdtest {

using bytes = std::vector<uint8_t>;

using inqsupport::init_library;

inline std::string read_all(FILE *f)
{
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

// While it lives: the session output stream in a file. Standard output is
// collected only while run() runs its function (test failures still show).
class Capture {
public:
    Capture()
    {
        init_library();
        s_ = get_zub_session(0);
        saved_stream_ = s_->output_stream;
        saved_mask_ = s_->verbosity;
        session_ = std::tmpfile();
        s_->output_stream = session_;
        s_->verbosity = 0;
        stdout_ = std::tmpfile();
    }
    ~Capture()
    {
        s_->output_stream = saved_stream_;
        s_->verbosity = saved_mask_;
        std::fclose(session_);
        std::fclose(stdout_);
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    template <class F>
    int run(F &&fn)
    {
        std::fflush(stdout);
        const int saved = ::dup(1);
        ::dup2(::fileno(stdout_), 1);
        const int rc = fn();
        std::fflush(stdout);
        ::dup2(saved, 1);
        ::close(saved);
        return rc;
    }
    std::string session() { return read_all(session_); }
    std::string out() { return read_all(stdout_); }

private:
    T_ZUB_SESSION *s_;
    FILE *saved_stream_;
    uint64_t saved_mask_;
    FILE *session_;
    FILE *stdout_;
};

// A hand-built device record with its INQUIRY buffer; vendor records are
// owned by the test (never handed to ZUB_free_device).
struct Dev {
    T_ZUB_DEVICE rec{};
    ZEL_INQ_PAGE0 inq{};
    explicit Dev(const std::string &path)
    {
        std::snprintf(rec.dev_name, sizeof rec.dev_name, "%s", path.c_str());
        rec.inquiry_data = &inq;
    }
    Dev(const Dev &) = delete;
    Dev &operator=(const Dev &) = delete;
};

// A device list over records the test owns.
struct List {
    std::vector<void *> ptrs;
    T_ZUB_ARRAY_LIST list{};
    explicit List(std::initializer_list<T_ZUB_DEVICE *> devs)
    {
        for (T_ZUB_DEVICE *d : devs)
            ptrs.push_back(d);
        list.records = ptrs.data();
        list.count = static_cast<int32_t>(ptrs.size());
    }
    T_ZUB_ARRAY_LIST *get() { return &list; }
};

inline T_INQUIRY_OPTIONS options()
{
    T_INQUIRY_OPTIONS o;
    std::memset(&o, 0, sizeof o);
    return o;
}

// True when s is "BUG(<file>:<digits>)\n".
inline bool is_bug_message(const std::string &s, const std::string &file)
{
    const std::string head = "BUG(" + file + ":";
    if (s.compare(0, head.size(), head) != 0 || s.size() < head.size() + 3 || s.compare(s.size() - 2, 2, ")\n") != 0)
        return false;
    for (size_t i = head.size(); i < s.size() - 2; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// The text after the first "key" up to the next "stop", or "" (found false) without key.
inline std::string between(const std::string &s, const std::string &key, const std::string &stop, bool *found = nullptr)
{
    const size_t a = s.find(key);
    if (found != nullptr)
        *found = a != std::string::npos;
    if (a == std::string::npos)
        return std::string();
    const size_t b = s.find(stop, a + key.size());
    return s.substr(a + key.size(), b == std::string::npos ? std::string::npos : b - a - key.size());
}

inline std::string dashes(size_t n) { return std::string(n, '-') + "\n"; }
inline std::string pad(const std::string &s, size_t w) { return s.size() >= w ? s : s + std::string(w - s.size(), ' '); }

} // namespace vpdtest
#endif
