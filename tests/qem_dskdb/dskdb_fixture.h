// dskdb_fixture.h - a private directory per test, byte helpers and the
// python struct reader and writer of database files.
#ifndef QEM_DSKDB_FIXTURE_H
#define QEM_DSKDB_FIXTURE_H

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "emu_root.h"
#include "oracle.h"
#include "qem/qem_db.h"

namespace dbtest {

constexpr uint32_t kW = QEM_DB_WRITE | QEM_DB_NO_SECURE | 4;  // writer, 0600

inline std::string readAll(const std::string &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
inline void writeAll(const std::string &p, const std::string &data)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}
inline uint32_t be32(const std::string &b, size_t off)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[off])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[off + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[off + 2])) << 8 | static_cast<uint8_t>(b[off + 3]);
}
inline uint32_t le32(const std::string &b, size_t off)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(b[off])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[off + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[off + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[off + 3])) << 24;
}
inline void putLe32(std::string &b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + i] = static_cast<char>(v >> (8 * i));
}

// The python reader's "key value" lines, key -> value ("entry" and "record" lines by name).
struct Parsed {
    std::map<std::string, std::string> fields;
    std::map<std::string, std::string> entries, records;
    std::vector<std::string> freeEnts;
    std::string error;
    std::string f(const std::string &k) const
    {
        auto it = fields.find(k);
        return it == fields.end() ? "<absent>" : it->second;
    }
};

inline Parsed pyRead(const std::string &file)
{
    Parsed p;
    std::string out = inqsupport::oracle_output(std::string("python3 ") + DSKDB_STRUCT + " read '" + file + "'");
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        size_t sp = l.find(' ');
        std::string k = l.substr(0, sp), v = sp == std::string::npos ? "" : l.substr(sp + 1);
        if (k == "error")
            p.error = v;
        else if (k == "entry" || k == "record") {
            size_t s2 = v.find(' ');
            (k == "entry" ? p.entries : p.records)[v.substr(0, s2)] = v.substr(s2 + 1);
        } else if (k == "freeent") {
            p.freeEnts.push_back(v);
        } else {
            p.fields[k] = v;
        }
    }
    return p;
}
// One "k=v" field of an entry or record line.
inline std::string field(const std::string &line, const std::string &k)
{
    std::istringstream in(line);
    std::string t;
    while (in >> t)
        if (t.compare(0, k.size() + 1, k + "=") == 0)
            return t.substr(k.size() + 1);
    return "<absent>";
}

inline void pyWrite(const std::string &out, const std::string &layoutJson, const std::string &dir)
{
    std::string layout = dir + "/layout.json";
    writeAll(layout, layoutJson);
    inqsupport::oracle_output(std::string("python3 ") + DSKDB_STRUCT + " write '" + out + "' '" + layout + "'");
}
inline void pyOld(const std::string &out, const std::string &kind, int size)
{
    inqsupport::oracle_output(std::string("python3 ") + DSKDB_STRUCT + " old '" + out + "' " + kind + " " +
                              std::to_string(size));
}

inline std::string hex(const std::string &s)
{
    static const char d[] = "0123456789abcdef";
    std::string o;
    for (unsigned char c : s) {
        o += d[c >> 4];
        o += d[c & 15];
    }
    return o;
}

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(inqsupport::have_tool("python3")) << "python3 is missing (scripts/setup installs it)";
        dir_.reset(new inqsupport::TempDir("qem_dskdb_"));
        path_ = dir_->path() + "/test.db";
    }
    QEM_DB *open(uint32_t flags, int expect = 0, const std::string &path = "")
    {
        QEM_DB *h = nullptr;
        int rc = qemDbOpen(path.empty() ? path_.c_str() : path.c_str(), flags, 0, 77, &h);
        EXPECT_EQ(rc, expect);
        if (expect != 0) {
            EXPECT_EQ(h, nullptr);
        }
        return h;
    }
    void put(QEM_DB *h, const std::string &name, const std::string &data, uint64_t *cn = nullptr)
    {
        ASSERT_EQ(qemDbRecWrite(h, name.c_str(), nullptr, data.data(), static_cast<uint32_t>(data.size()), cn), 0)
            << name;
    }
    std::string get(QEM_DB *h, const std::string &name, int *rc = nullptr)
    {
        QEM_DB_REC_INFO info{};
        int r = qemDbRecRead(h, name.c_str(), 0, &info);
        if (rc != nullptr)
            *rc = r;
        else
            EXPECT_EQ(r, 0) << name;
        return r == 0 ? std::string(static_cast<const char *>(info.pData), info.nLength) : std::string();
    }
    void close(QEM_DB *&h, uint32_t flags = 0) { EXPECT_EQ(qemDbClose(flags, &h, nullptr), 0); }
    std::unique_ptr<inqsupport::TempDir> dir_;
    std::string path_;
};

} // namespace dbtest

#endif
