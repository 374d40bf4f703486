// fuzz_common.h - what the harnesses share: the entry point every harness defines through
// FUZZ_TARGET (which fails an input that leaves the runtime's tracked memory grown), a reader of the
// fuzzer's bytes and the check that stops the run (abort, so libFuzzer records the input) when a
// decoder breaks a rule it must keep.
#ifndef FUZZ_COMMON_H
#define FUZZ_COMMON_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qem_int.h"

#define FUZZ_CHECK(cond)                                                                         \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

namespace fuzz {

// The runtime's tracked memory (qemMallocF and the families built on it), every class together.
struct MemCount {
    size_t blocks = 0;
    size_t bytes = 0;
    bool operator>(const MemCount &o) const { return blocks > o.blocks || bytes > o.bytes; }
};

inline MemCount mem_count()
{
    MemCount c;
    iqemMemUsage(-1, &c.blocks, &c.bytes);
    return c;
}

// Runs one input through a harness's body and aborts when the body leaves more tracked memory live
// than it found. Every live tracked block stays reachable from the allocator's live set, so
// LeakSanitizer never reports one: these counters are the only witness of such a leak. A decoder may
// keep what it builds on first use for the life of the process (a table, a session, a cache), which
// shows as growth once; so a grown input runs a second time, and only growth on that second run,
// which meets everything the first one built, is a leak.
inline int run_counted(int (*body)(const uint8_t *, size_t), const uint8_t *data, size_t size)
{
    const MemCount before = mem_count();
    const int rc = body(data, size);
    const MemCount after = mem_count();
    if (!(after > before))
        return rc;
    (void)body(data, size);
    const MemCount again = mem_count();
    if (again > after) {
        std::fprintf(stderr,
                     "fuzz check failed: tracked memory grew on one input: %zu blocks, %zu bytes before its "
                     "second run, %zu blocks, %zu bytes after it; the live blocks follow in the trace\n",
                     after.blocks, after.bytes, again.blocks, again.bytes);
        (void)iqemMemTraceLeaks();
        std::abort();
    }
    return rc;
}

} // namespace fuzz

// The harness's body: FUZZ_TARGET(data, size) { ... return 0; } defines libFuzzer's entry point,
// which runs the body under fuzz::run_counted. No harness defines LLVMFuzzerTestOneInput itself.
#define FUZZ_TARGET(data, size)                                                                  \
    static int fuzz_target_body(const uint8_t *data, size_t size);                               \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *fuzz_data_, size_t fuzz_size_)          \
    {                                                                                            \
        return ::fuzz::run_counted(fuzz_target_body, fuzz_data_, fuzz_size_);                    \
    }                                                                                            \
    static int fuzz_target_body(const uint8_t *data, size_t size)

namespace fuzz {

// Takes fields from the front of the input; past its end every field reads as zero.
class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(data), n_(size) {}
    size_t left() const { return n_; }
    uint8_t u8()
    {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() << 8 | u8()); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) << 16 | u16(); }
    // Up to n bytes.
    std::vector<uint8_t> bytes(size_t n)
    {
        if (n > n_)
            n = n_;
        std::vector<uint8_t> v(p_, p_ + n);
        p_ += n;
        n_ -= n;
        return v;
    }
    // A piece whose length is the next 16-bit field.
    std::vector<uint8_t> piece() { return bytes(u16()); }
    std::vector<uint8_t> rest() { return bytes(n_); }
    std::string text(size_t n)
    {
        std::vector<uint8_t> v = bytes(n);
        return std::string(v.begin(), v.end());
    }
    std::string rest_text() { return text(n_); }

private:
    const uint8_t *p_;
    size_t n_;
};

// A caller's block of n bytes (filled with fill) with guard bytes behind it.
struct Guarded {
    static constexpr size_t kLen = 64;
    static constexpr uint8_t kByte = 0xC3;
    explicit Guarded(size_t n, uint8_t fill = 0x5A) : size(n), buf(new unsigned char[n + kLen])
    {
        std::memset(buf.get(), fill, n);
        std::memset(buf.get() + n, kByte, kLen);
    }
    unsigned char *data() { return buf.get(); }
    bool intact() const
    {
        for (size_t i = 0; i < kLen; ++i)
            if (buf[size + i] != kByte)
                return false;
        return true;
    }
    size_t size;
    std::unique_ptr<unsigned char[]> buf;
};

// A private scratch directory for the life of the process (files the decoders read).
inline const std::string &scratch_dir()
{
    static const std::string dir = [] {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/inqfuzz.XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        return std::string(buf.data());
    }();
    return dir;
}

// A record's fixed-size text member must end inside it.
template <size_t N>
void terminated(const char (&text)[N])
{
    FUZZ_CHECK(strnlen(text, N) < N);
}

inline void write_file(const std::string &path, const void *data, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    if (size > 0)
        FUZZ_CHECK(std::fwrite(data, 1, size, f) == size);
    FUZZ_CHECK(std::fclose(f) == 0);
}

inline std::string read_file(const std::string &path)
{
    std::string out;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    std::fclose(f);
    return out;
}

} // namespace fuzz

#endif
