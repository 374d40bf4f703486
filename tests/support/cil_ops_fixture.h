// cil_ops_fixture.h - the fixture of the midrange CLI operation tests: a
// control block whose runner starts the fake CLI, its poll words, and the
// runs read back from the fake's log.
#ifndef INQ_TEST_SUPPORT_CIL_OPS_FIXTURE_H
#define INQ_TEST_SUPPORT_CIL_OPS_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "zub/zub_cil.h"

namespace inqsupport {

// A zeroed control block of a model-20 array: CLI version "Major.Minor"
// (two minor digits) and array revision Revision unless others are given.
template <int Major, int Minor, uint32_t Revision> struct CilBlock {
    T_ZUB_CCB c;
    char version[16];
    explicit CilBlock(uint32_t revision = Revision, const char *cli = nullptr)
    {
        std::memset(&c, 0, sizeof c);
        if (cli != nullptr)
            std::snprintf(version, sizeof version, "%s", cli);
        else
            std::snprintf(version, sizeof version, "%d.%02d", Major, Minor);
        c.cli_version = version;
        c.array_revision = revision;
        c.model = 20;
    }
    CilBlock(const CilBlock &) = delete;
    CilBlock &operator=(const CilBlock &) = delete;
};

} // namespace inqsupport

#ifdef FAKECLI_PATH

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_cli.h"
#include "zub_capture.h"

namespace inqsupport {

// BlockT holds the control block as `c` (each area's Block sets its CLI
// version and array revision).
template <class BlockT> class CilOpsTest : public ::testing::Test {
protected:
    using Words = std::vector<std::string>;

    FakeCli fake{FAKECLI_PATH};
    BlockT b;
    uint32_t polled[2] = {0, 0};
    const char *address = "10.0.0.1";

    void SetUp() override
    {
        fake.set_paths(&b.c);
        b.c.sp_address = address;
        b.c.polled = polled;
        ::unsetenv("TAMB_TIMEOUT");
        init_library();
    }

    Words last_argv() const
    {
        auto log = fake.log();
        return log.empty() ? Words() : log.back()["argv"].template get<Words>();
    }
    // The last run's words after the runner's "-h <address>", without the
    // runner's own closing "-nocvprompt"; *no_poll: "-np" came before them.
    Words last_command(bool *no_poll = nullptr) const
    {
        auto log = fake.log();
        if (log.empty())
            return {};
        Words out = after_address(log.back()["argv"].template get<Words>(), no_poll);
        if (!out.empty() && out.back() == "-nocvprompt")
            out.pop_back();
        return out;
    }
    // Each run's words after the address as one line, "-nocvprompt" left out.
    std::vector<std::string> commands(std::vector<bool> *no_poll = nullptr) const
    {
        std::vector<std::string> out;
        for (auto &entry : fake.log()) {
            bool np = false;
            std::string line;
            for (auto &w : after_address(entry["argv"].template get<Words>(), &np))
                if (w != "-nocvprompt")
                    line += (line.empty() ? "" : " ") + w;
            if (no_poll != nullptr)
                no_poll->push_back(np);
            out.push_back(line);
        }
        return out;
    }
    // The classic CLI prints out (answers: how many runs get it, 0 every run).
    void answer(const std::string &out, int answers = 0)
    {
        nlohmann::json rule = {{"program", "tambcli"}, {"stdout", out}};
        if (answers != 0)
            rule["answers"] = answers;
        fake.set_rules(nlohmann::json::array({rule}));
    }
};

} // namespace inqsupport

#endif // FAKECLI_PATH
#endif
