// The credential store's files. The input gives the primary and the backup file, each either as raw
// bytes or as a plain entry text that our own writer seals under the store's file key; the store is
// then read, listed and every listed entry fetched. With bit 2 of the first byte an entry is added:
// when the store was readable, the new store lists every old name and the new one, and gives the
// new value back.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"
#include "qem/qem_str.h"

namespace {

// The store's file key as shipped (the default of the "lockbox_file_key" setting).
const char *const kFileKey = "u8jzPde0IgxLd6GncfBAepfJBd0Kh8oOOL8dKLzd";
const char *const kPass = "fuzz-pass";

std::string dir() { return fuzz::scratch_dir() + "/lb"; }

void put_file(const char *name, bool seal, const std::string &content)
{
    const std::string path = dir() + "/" + name;
    if (content.empty() && !seal) {
        ::unlink(path.c_str());
        return;
    }
    std::string bytes = content;
    if (seal) {
        QEM_STRING s;
        qemStrInit(&s);
        const std::string plain = content.c_str();
        FUZZ_CHECK(qemCryptSealData(kFileKey, plain.c_str(), (uint32_t)plain.size(), 0, &s) == 0);
        bytes = qemStrText(&s);
        qemStrFree(&s);
    }
    fuzz::write_file(path, bytes.data(), bytes.size());
}

std::vector<std::string> list_names(int *rc)
{
    QEM_STRING s;
    qemStrInit(&s);
    *rc = qemCryptLockBoxList(nullptr, &s);
    std::vector<std::string> names;
    const std::string text = qemStrText(&s);
    qemStrFree(&s);
    if (*rc != 0)
        return names;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        FUZZ_CHECK(nl != std::string::npos);   // every name ends with a line break
        names.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    return names;
}

int get(const std::string &name, std::string *value, const char *pass)
{
    QEM_STRING s;
    qemStrInit(&s);
    int rc = qemCryptLockBoxGet(nullptr, name.c_str(), &s, 0, pass);
    *value = qemStrText(&s);
    qemStrFree(&s);
    return rc;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ::mkdir(dir().c_str(), 0700);
    iqemCryptSetLockboxDir(dir().c_str());
    return 0;
}

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    const uint8_t mode = in.u8();
    const std::string primary = in.text(in.u16());
    const std::string backup = in.rest_text();
    put_file("lockboxp", mode & 1, primary);
    put_file("lockboxb", mode & 2, backup);
    iqemCryptForgetHostKey();

    QEM_STRING plain;
    qemStrInit(&plain);
    const int read_rc = iqemReadLockbox(&plain);
    qemStrFree(&plain);
    int list_rc;
    const std::vector<std::string> names = list_names(&list_rc);
    if (read_rc == 0)
        FUZZ_CHECK(list_rc == 0);
    for (const std::string &n : names) {
        std::string v;
        (void)get(n, &v, nullptr);
        (void)get(n, &v, kPass);
    }
    if (!(mode & 4))
        return 0;

    // bit 3: the value is stored sealed under a passphrase
    const char *pass = (mode & 8) ? kPass : nullptr;
    const std::string name = "fuzz-entry";
    const std::string value = "value-" + std::to_string(mode);
    int rc = qemCryptLockBoxPut(nullptr, name.c_str(), value.c_str(), QEM_LB_REBUILD, pass);
    if (read_rc != 0 && rc != 0)
        return 0;
    FUZZ_CHECK(rc == 0);
    std::string back;
    FUZZ_CHECK(get(name, &back, pass) == 0 && back == value);
    const std::vector<std::string> after = list_names(&list_rc);
    FUZZ_CHECK(list_rc == 0);
    if (read_rc == 0)
        for (const std::string &n : names)
            FUZZ_CHECK(n == name || std::find(after.begin(), after.end(), n) != after.end());
    FUZZ_CHECK(std::find(after.begin(), after.end(), name) != after.end());
    return 0;
}
