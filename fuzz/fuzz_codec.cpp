// The hex and base64 decoders of the runtime, and the library's WWN text reader. The first byte
// picks the decoder's flags and a capacity; the rest is the text. Whatever decodes must encode to a
// text that decodes to the same bytes, and a decoder never reports more bytes than it may store.
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "qem/qem_utils.h"
#include "zub_hba_internal.h"

namespace {

constexpr uint32_t kMaxText = 1u << 16;

void hex(const std::string &text, int flags, uint32_t cap)
{
    std::vector<uint8_t> out(cap + 1, 0xEE);   // one byte past the capacity must stay untouched
    uint32_t n = 0xFFFFFFFFu;
    int rc = qemUtilHexToBytes(out.data(), cap, text.c_str(), flags, &n);
    FUZZ_CHECK(out[cap] == 0xEE);
    if (rc == QEM_UTILS_RC_BUF_TOO_SMALL)
        FUZZ_CHECK(n == cap);
    if (rc != 0)
        return;
    FUZZ_CHECK(n <= cap && n <= text.size() / 2);
    std::vector<char> txt(2 * n + n / 2 + 2);
    for (int dash = 0; dash < 2; dash++) {
        FUZZ_CHECK(qemUtilBytesToHex(txt.data(), (uint32_t)txt.size(), out.data(), n, dash) == 0);
        std::vector<uint8_t> back(n + 1);
        uint32_t m = 0;
        FUZZ_CHECK(qemUtilHexToBytes(back.data(), n, txt.data(), dash ? QEM_HEX_SKIP_DASH : 0, &m) == 0);
        FUZZ_CHECK(m == n && std::memcmp(back.data(), out.data(), n) == 0);
    }
}

void b64(const std::string &text, int flags, uint32_t cap)
{
    std::vector<uint8_t> out(cap + 1, 0xEE);
    uint32_t n = 0;
    int rc = qemUtilB64ToBytes(out.data(), cap, text.c_str(), flags, &n);
    FUZZ_CHECK(out[cap] == 0xEE);
    if (rc != 0)
        return;
    FUZZ_CHECK(n <= cap && n <= text.size() / 4 * 3);
    std::vector<char> txt((n + 2) / 3 * 4 + 1);
    FUZZ_CHECK(qemUtilBytesToB64(txt.data(), (uint32_t)txt.size(), out.data(), n) == 0);
    FUZZ_CHECK(std::strlen(txt.data()) == (n + 2) / 3 * 4);
    std::vector<uint8_t> back(n + 1);
    uint32_t m = 0;
    FUZZ_CHECK(qemUtilB64ToBytes(back.data(), n + 1, txt.data(), 0, &m) == 0);
    FUZZ_CHECK(m == n && std::memcmp(back.data(), out.data(), n) == 0);
}

void wwn(const std::string &text)
{
    uint8_t w[8];
    if (!zub::hba::wwn_from_text(text.c_str(), w))
        return;
    char txt[64];
    std::snprintf(txt, sizeof txt, "%02x%02x%02x%02x%02x%02x%02x%02x", w[0], w[1], w[2], w[3], w[4], w[5], w[6],
                  w[7]);
    uint8_t back[8];
    FUZZ_CHECK(zub::hba::wwn_from_text(txt, back));
    FUZZ_CHECK(std::memcmp(back, w, 8) == 0);
}

} // namespace

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t sel = in.u8();
    const uint32_t cap = in.u16() % 4096;
    if (in.left() > kMaxText)
        return 0;
    const std::string text = in.rest_text();   // a NUL ends the text the decoders see
    switch (sel % 3) {
    case 0: hex(text, (sel >> 2) & 3, cap); break;
    case 1: b64(text, (sel >> 2) & 1, cap); break;
    default: wwn(text); break;
    }
    return 0;
}
