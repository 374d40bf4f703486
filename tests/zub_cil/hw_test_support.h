// hw_test_support.h - the control block, the parse helpers (memory and
// stream) and the fake-CLI fixture of the hardware-inventory tests.
#ifndef ZUB_CIL_HW_TEST_SUPPORT_H
#define ZUB_CIL_HW_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fake_cli.h"
#include "zub/zub_cil.h"
#include "zub_capture.h"

namespace hwtest {

// c.cli_version points at the version array inside the same object, so a Block must be used in
// place: a copy would still point into the object it was copied from.
struct Block {
    T_ZUB_CCB c;
    char version[16] = "7.33";
    Block()
    {
        std::memset(&c, 0, sizeof c);
        c.cli_version = version;
        c.array_revision = CIL_REV(7, 33, 0x14);
        c.model = 20;
    }
    // Rewrites the buffer c.cli_version already points at, so the new version is seen without
    // touching c; text beyond 15 characters is cut.
    void cli(const char *v) { std::snprintf(version, sizeof version, "%s", v); }
};

// Run parse over text in memory (mode 1) or through a stream (mode 0).
template <class Fn>
int over(std::string text, bool stream, Fn parse)
{
    // text is this call's own copy, which parse may overwrite; nothing parse hands back may point
    // into it after the return.
    if (!stream)
        return parse(&text[0], static_cast<FILE *>(nullptr), 1);
    FILE *f = fmemopen(&text[0], text.size(), "r");
    if (f == nullptr)
        return -1;
    int rc = parse(static_cast<char *>(nullptr), f, 0);
    std::fclose(f);
    return rc;
}

inline std::vector<std::string> words(const std::string &line)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < line.size()) {
        size_t b = line.find(' ', at);
        if (b == std::string::npos)
            b = line.size();
        // A second blank in a row gives b == at and adds nothing, so "a  b" yields just "a" and
        // "b". Tabs are not separators.
        if (b > at)
            out.push_back(line.substr(at, b - at));
        at = b + 1;
    }
    return out;
}

#ifdef FAKECLI_PATH
class FakeOps : public ::testing::Test {
protected:
    inqsupport::FakeCli fake{FAKECLI_PATH};
    Block b;
    uint32_t polled[2] = {0, 0};
    const char *address = "10.0.0.1";

    void SetUp() override
    {
        fake.set_paths(&b.c);
        b.c.sp_address = address;
        b.c.polled = polled;
        ::unsetenv("TAMB_TIMEOUT");
        inqsupport::init_library();
    }
    // The CLI words after "-h <address>" of every run, oldest first.
    std::vector<std::vector<std::string>> commands()
    {
        std::vector<std::vector<std::string>> all;
        for (auto &rec : fake.log()) {
            auto argv = rec["argv"].get<std::vector<std::string>>();
            auto h = std::find(argv.begin(), argv.end(), "-h");
            // Without "-h" in argv, h is the end and min(2, 0) adds nothing, so the run gives an
            // empty list instead of stepping past the end.
            std::vector<std::string> out(h + std::min<ptrdiff_t>(2, argv.end() - h), argv.end());
            if (!out.empty() && out.back() == "-nocvprompt")
                out.pop_back();
            all.push_back(out);
        }
        return all;
    }
    static nlohmann::json rule(const std::string &match, nlohmann::json r)
    {
        // r is a copy, and "program" and "has" are set last, so they replace any such keys the
        // caller passed.
        r["program"] = "tambcli";
        r["has"] = words(match);
        return r;
    }
};
#endif

} // namespace hwtest

#endif
