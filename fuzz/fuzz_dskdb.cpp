// The record database file. First byte: bit 0 also opens the file as a
// writer (which rewrites a record and closes), bit 1 walks the items of every
// record. The rest is the file. An open that succeeds must answer every
// record of its directory with data of the directory's length or a code, and
// the item walk must stay inside the record.
#include <string.h>

#include <string>

#include "fuzz_common.h"
#include "qem/qem_db.h"

namespace {

void walkItems(QEM_DB *h, uint32_t len)
{
    uint32_t id = 0, v = 0;
    uint64_t v64 = 0;
    char buf[64];
    for (uint32_t n = 0; n <= len / 8 + 1; ++n) {
        int rc = qemDbRecGetNextItem(h, &id);
        if (rc != 0) {
            FUZZ_CHECK(rc == QEM_DB_RC_END_OF_RECORD || rc == QEM_DB_RC_REC_CORRUPT);
            return;
        }
        qemDbRecGetInt(h, &v);
        qemDbRecGetInt64(h, &v64);
        if (qemDbRecGetAstr(h, buf, sizeof buf) == 0)
            FUZZ_CHECK(strlen(buf) < sizeof buf);
    }
    FUZZ_CHECK(false && "more items than the record can hold");
}

void readAll(QEM_DB *h, bool items)
{
    if (qemDbRecIterateStart(h, nullptr, 0, 0) != 0)
        return;
    QEM_DB_REC_INFO info{};
    int rc;
    for (int n = 0; n < 100000; ++n) {
        rc = qemDbRecIterateNext(h, 1, &info);
        if (rc == QEM_DB_RC_NO_MORE)
            break;
        if (rc != 0)
            continue;
        FUZZ_CHECK(info.pData != nullptr);
        if (items)
            walkItems(h, info.nLength);
    }
}

} // namespace

FUZZ_TARGET(data, size)
{
    fuzz::Input in(data, size);
    uint8_t mode = in.u8();
    std::vector<uint8_t> rest = in.rest();
    const std::string path = fuzz::scratch_dir() + "/dskdb.db";
    fuzz::write_file(path, rest.data(), rest.size());
    QEM_DB *h = nullptr;
    if (qemDbOpen(path.c_str(), QEM_DB_NO_CACHE, 0, 0, &h) == 0) {
        readAll(h, mode & 2);
        FUZZ_CHECK(qemDbClose(0, &h, nullptr) == 0);
    }
    if (mode & 1) {
        if (qemDbOpen(path.c_str(), QEM_DB_WRITE | QEM_DB_NO_SECURE | QEM_DB_NO_CACHE, 0, 0, &h) == 0) {
            readAll(h, false);
            FUZZ_CHECK(qemDbRecWrite(h, "fuzz", nullptr, "value", 5, nullptr) == 0);
            FUZZ_CHECK(qemDbRecDelete(h, "fuzz", nullptr) == 0);
            qemDbClose(0, &h, nullptr);
            FUZZ_CHECK(qemDbOpen(path.c_str(), QEM_DB_NO_CACHE, 0, 0, &h) == 0);
            readAll(h, true);
            qemDbClose(0, &h, nullptr);
        }
    }
    return 0;
}
