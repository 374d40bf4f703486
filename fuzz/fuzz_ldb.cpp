// The table database's files. First byte: bit 0 chooses the transaction log (else the table file),
// bit 1 a hash table, bit 2 accepting damage, bit 3 refusing another architecture. Table file: the
// rest is the file, opened for reading; an open that succeeds must hand out only keys of 1 to 199
// characters and values of a length the file allowed. Log: a valid table with a log is made, the
// rest overwrites the log from offset 12 (used length, version, spare, records); the open must
// succeed whatever the log holds.
#include <string.h>

#include <string>

#include "fuzz_common.h"
#include "qem/qem_file.h"
#include "qem/qem_ldb.h"
#include "qem/qem_str.h"

namespace {

const char *const kDb = "fuzz";

void setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const std::string root = fuzz::scratch_dir() + "/ldbroot";
    iqemFileSetInstallRoots((root + "/usr").c_str(), (root + "/var").c_str());
    FUZZ_CHECK(qemLdbCreateDb(kDb, 2) == 0);
}

std::string path(const char *tbl)
{
    QEM_STRING s;
    qemStrInit(&s);
    qemFileGetInstallDir(&s, QEM_INSTALL_LDB);
    std::string p = std::string(qemStrText(&s)) + "/" + kDb + "/" + tbl;
    qemStrFree(&s);
    return p;
}

void walk(QEM_LDB *h)
{
    FUZZ_CHECK(qemLdbSelect(h, "", 0) == 0);
    QEM_LDB_REC r;
    int rc;
    while ((rc = qemLdbFetchRec(h, &r, nullptr)) == 0) {
        size_t k = strlen(r.pszKey);
        FUZZ_CHECK(k >= 1 && k <= QEM_LDB_KEY_MAX);
        FUZZ_CHECK(r.nValueLen >= 1 && r.nValueLen <= QEM_LDB_VALUE_MAX);
        FUZZ_CHECK(r.nType <= 1);
        if (r.nType == QEM_LDB_TEXT)
            FUZZ_CHECK(static_cast<const char *>(r.pValue)[r.nValueLen - 1] == '\0');
    }
    FUZZ_CHECK(rc == QEM_LDB_RC_NO_MORE);
}

} // namespace

FUZZ_TARGET(data, size)
{
    setup();
    fuzz::Input in(data, size);
    uint8_t mode = in.u8();
    uint32_t org = (mode & 2 ? QEM_LDB_HASH : 0) | (mode & 4 ? QEM_LDB_ACCEPT_DAMAGE : 0) |
                   (mode & 8 ? QEM_LDB_SAME_ARCH : 0);
    std::vector<uint8_t> rest = in.rest();
    QEM_LDB *h = nullptr;
    if (!(mode & 1)) {
        fuzz::write_file(path("tbl"), rest.data(), rest.size());
        if (qemLdbOpen(kDb, "tbl", org, nullptr, 0, nullptr, 0, &h) == 0) {
            walk(h);
            FUZZ_CHECK(qemLdbClose(&h, 0) == 0);
        }
        return 0;
    }
    qemLdbDeleteTbl(kDb, "log");
    FUZZ_CHECK(qemLdbOpen(kDb, "log", QEM_LDB_UPDATE | QEM_LDB_CREATE | QEM_LDB_XLOG, nullptr, 0, nullptr, 0, &h) == 0);
    FUZZ_CHECK(qemLdbInsert(h, 0, QEM_LDB_TEXT, 0, "seed", "value") == 0);
    FUZZ_CHECK(qemLdbClose(&h, QEM_LDB_CLOSE_KEEP_OPEN) == 0);
    std::string log = fuzz::read_file(path("log") + "#xlog");
    FUZZ_CHECK(log.size() == 65536);
    size_t n = rest.size() < log.size() - 12 ? rest.size() : log.size() - 12;
    if (n > 0)
        memcpy(&log[12], rest.data(), n);
    fuzz::write_file(path("log") + "#xlog", log.data(), log.size());
    FUZZ_CHECK(qemLdbOpen(kDb, "log", QEM_LDB_UPDATE | QEM_LDB_XLOG | org, nullptr, 0, nullptr, 0, &h) == 0);
    walk(h);
    qemLdbClose(&h, QEM_LDB_CLOSE_DISCARD);
    return 0;
}
