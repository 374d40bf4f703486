// fuzz_common.h - what the harnesses share: a reader of the fuzzer's bytes and the check that stops
// the run (abort, so libFuzzer records the input) when a decoder breaks a rule it must keep.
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

#define FUZZ_CHECK(cond)                                                                         \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                        \
        }                                                                                        \
    } while (0)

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
