// Sealed texts. Mode 0 unseals the input as it comes; mode 1 seals a text of the input with our
// writer (V2 or V4), changes a few bytes of the seal as the input says and unseals that. Whatever
// unseals must fit the capacity given, unseal the same in place, and seal and unseal back to itself.
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem/qem_str.h"

namespace {

std::string seal(const std::string &pass, const std::string &text, uint32_t flags)
{
    QEM_STRING out;
    qemStrInit(&out);
    FUZZ_CHECK(qemCryptSealData(pass.c_str(), text.c_str(), (uint32_t)text.size(), flags, &out) == 0);
    std::string s = qemStrText(&out);
    qemStrFree(&out);
    return s;
}

void unseal_checked(const std::string &pass, const std::string &sealed, uint32_t cap)
{
    std::vector<char> out(cap ? cap : 1, 'U');
    uint32_t len = cap;
    int rc = qemCryptUnsealData(pass.c_str(), sealed.c_str(), out.data(), &len);
    if (rc == QEM_CRYPT_RC_OUT_TOO_SMALL)
        FUZZ_CHECK(len > cap);
    if (rc != 0)
        return;
    FUZZ_CHECK(len >= 1 && len <= cap && out[len - 1] == '\0');
    // A text of the length class whose digest is not checked may come back with NULs inside
    // (what an older writer's seal, or a damaged one, decrypts to); the text is what reaches its
    // first NUL.
    const std::string plain(out.data());

    // in place: the sealed text's own buffer
    std::vector<char> inplace(sealed.begin(), sealed.end());
    inplace.push_back('\0');
    uint32_t len2 = (uint32_t)inplace.size();
    if (qemCryptUnsealData(pass.c_str(), inplace.data(), inplace.data(), &len2) == 0) {
        FUZZ_CHECK(len2 == len && std::memcmp(inplace.data(), out.data(), len) == 0);
    } else {
        FUZZ_CHECK(len2 > inplace.size());   // only too small a buffer may fail now
    }

    for (uint32_t flags : {0u, (uint32_t)QEM_CRYPT_SEAL_V2}) {
        const std::string again = seal(pass, plain, flags);
        std::vector<char> back(plain.size() + 1);
        uint32_t blen = (uint32_t)back.size();
        FUZZ_CHECK(qemCryptUnsealData(pass.c_str(), again.c_str(), back.data(), &blen) == 0);
        FUZZ_CHECK(blen == plain.size() + 1 && std::memcmp(back.data(), plain.c_str(), blen) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // the host passphrase is never asked for (every call names one), but keep the store local
    iqemCryptSetLockboxDir(fuzz::scratch_dir().c_str());
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8();
    std::string pass = in.text(in.u8() % 33);
    pass = pass.c_str();
    if (pass.empty())
        pass = "p";   // an empty passphrase would mean the host's own
    const uint32_t cap = in.u16();
    if (mode % 2 == 0) {
        unseal_checked(pass, in.rest_text().c_str(), cap);
        return 0;
    }
    const unsigned edits = in.u8() % 5;
    std::vector<std::pair<uint16_t, uint8_t>> change;
    for (unsigned i = 0; i < edits; i++) {
        uint16_t at = in.u16();
        change.emplace_back(at, in.u8());
    }
    const std::string text = in.rest_text().c_str();
    std::string sealed = seal(pass, text, (mode & 2) ? QEM_CRYPT_SEAL_V2 : 0);
    for (auto &c : change)
        if (!sealed.empty())
            sealed[c.first % sealed.size()] = (char)c.second;
    unseal_checked(pass, sealed.c_str(), cap);
    return 0;
}
