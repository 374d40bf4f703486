// zub_capture.h - the library session of the tests: p_ZUB_init in this
// process, and the session output stream sent to a temporary file (with a
// given trace mask) while a Capture lives.
#ifndef INQ_TEST_SUPPORT_ZUB_CAPTURE_H
#define INQ_TEST_SUPPORT_ZUB_CAPTURE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "zub/zub_session.h"

namespace inqsupport {

// p_ZUB_init in this process (0 on the first call, 1 after); aborts otherwise.
inline void init_library()
{
    int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "test", "test build", "today");
    if (rc != 0 && rc != 1)
        std::abort();
}

// Sends the session output stream to a temporary file while it lives and
// restores the stream and the trace mask afterwards.
class Capture {
public:
    explicit Capture(uint64_t mask)
    {
        init_library();
        s_ = get_zub_session(0);
        saved_stream_ = s_->output_stream;
        saved_mask_ = s_->verbosity;
        f_ = std::tmpfile();
        s_->output_stream = f_;
        s_->verbosity = mask;
    }
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;
    ~Capture()
    {
        s_->output_stream = saved_stream_;
        s_->verbosity = saved_mask_;
        std::fclose(f_);
    }
    // All written so far; writing goes on at the end.
    std::string text()
    {
        std::fflush(f_);
        long n = std::ftell(f_);
        std::string out(static_cast<size_t>(n), '\0');
        std::rewind(f_);
        size_t got = std::fread(&out[0], 1, out.size(), f_);
        out.resize(got);
        std::fseek(f_, 0, SEEK_END);
        return out;
    }
    T_ZUB_SESSION *session() const { return s_; }

private:
    T_ZUB_SESSION *s_;
    FILE *saved_stream_;
    uint64_t saved_mask_;
    FILE *f_;
};

} // namespace inqsupport

#endif
