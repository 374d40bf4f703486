// ldb_fixture.h - the qem_ldb tests' LDB directory (a private variable root
// set before the module's first call), file helpers and the python reader.
#ifndef QEM_LDB_FIXTURE_H
#define QEM_LDB_FIXTURE_H

#include <sys/stat.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu_root.h"
#include "oracle.h"
#include "qem/qem_file.h"
#include "qem/qem_ldb.h"
#include "qem/qem_str.h"

namespace ldbtest {

// The variable root of this process, fixed before the first LDB call (the
// module builds its directory once).
inline const std::string &varRoot()
{
    static std::unique_ptr<inqsupport::TempDir> dir;
    static std::string root;
    if (!dir) {
        dir.reset(new inqsupport::TempDir("qem_ldb_"));
        root = dir->path() + "/var";
        iqemFileSetInstallRoots((dir->path() + "/usr").c_str(), root.c_str());
    }
    return root;
}
inline std::string ldbDir() { return varRoot() + "/ldb"; }
inline std::string tblPath(const std::string &db, const std::string &tbl) { return ldbDir() + "/" + db + "/" + tbl; }

inline bool exists(const std::string &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}
inline long fileSize(const std::string &p)
{
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}
inline void writeBytes(const std::string &p, const std::string &data)
{
    FILE *f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
}

// A fresh database directory per test.
class LdbTest : public ::testing::Test {
public:
    void SetUp() override
    {
        varRoot();
        const ::testing::TestInfo *ti = ::testing::UnitTest::GetInstance()->current_test_info();
        db_ = std::string("d") + ti->name();
        for (char &c : db_)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        if (db_.size() > 60)
            db_.resize(60);
        qemLdbDeleteDb(db_.c_str());
        ASSERT_EQ(qemLdbCreateDb(db_.c_str(), 2), 0);
    }
    std::string path(const std::string &tbl) const { return tblPath(db_, tbl); }
    QEM_LDB *open(const std::string &tbl, uint32_t flags, int *rc = nullptr, int maxRecs = 0)
    {
        QEM_LDB *h = nullptr;
        int r = qemLdbOpen(db_.c_str(), tbl.c_str(), flags, nullptr, maxRecs, nullptr, 0, &h);
        if (rc != nullptr)
            *rc = r;
        else
            EXPECT_EQ(r, 0) << tbl;
        return h;
    }
    std::string db_;
};

// Every key and text value in key order (a sorted select of everything).
inline std::map<std::string, std::string> contents(QEM_LDB *h)
{
    std::map<std::string, std::string> out;
    EXPECT_EQ(qemLdbSelect(h, "", 0), 0);
    QEM_LDB_REC r;
    int rc;
    while ((rc = qemLdbFetchRec(h, &r, nullptr)) == 0)
        out[r.pszKey] = std::string(static_cast<const char *>(r.pValue), r.nValueLen - (r.nType == 0 ? 1 : 0));
    EXPECT_EQ(rc, QEM_LDB_RC_NO_MORE);
    return out;
}

// The reader's lines of a table file ("error ..." for a damaged one).
inline std::vector<std::string> readerLines(const std::string &file)
{
    std::string out = inqsupport::oracle_output(std::string("python3 ") + LDB_READER + " '" + file + "'");
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l))
        lines.push_back(l);
    return lines;
}

inline std::string readerField(const std::vector<std::string> &lines, const std::string &name)
{
    for (const auto &l : lines)
        if (l.compare(0, name.size() + 1, name + " ") == 0)
            return l.substr(name.size() + 1);
    return "<absent>";
}

} // namespace ldbtest

#endif
