// cil_test_common.h - what the midrange CLI tests share beyond the support
// headers: small text and id helpers, an answer in memory for the readers,
// a TZ value for a test's scope, and the fixtures whose runner starts the
// fake CLI (the change and feature runs: a model-5 block at CLI version
// 7.29.0, every run matching a rule of the fake).
#ifndef INQ_TESTS_ZUB_CIL_TEST_COMMON_H
#define INQ_TESTS_ZUB_CIL_TEST_COMMON_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_cli.h"
#include "qem/qem_crypt.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_capture.h"
#include "zubjovan_frame_internal.h"

namespace ciltest {

// The words of text parted at single spaces only (runs of them making no
// empty words).
inline std::vector<std::string> split(const char *text) { return inqsupport::blank_words(text); }

// The texts of a result's text list (none for a null list).
inline std::vector<std::string> texts(const T_ZUB_CIL_TEXT_LIST *l)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; l != nullptr && i < l->count; ++i)
        out.push_back(l->texts[i]);
    return out;
}

// An object id by number.
inline T_ZUB_CIL_OBJ_ID by_number(uint32_t n)
{
    T_ZUB_CIL_OBJ_ID id{};
    id.id_kind = 0;
    id.id_number = n;
    return id;
}

// An answer in memory, as the runner hands out an answer file's text.
inline zub::cil::RunOut text_answer(const std::string &text)
{
    zub::cil::RunOut run;
    run.text = static_cast<char *>(std::malloc(text.size() + 1));
    std::memcpy(run.text, text.c_str(), text.size() + 1);
    run.kind = ZUB_CIL_SOURCE_TEXT;
    return run;
}

// A zeroed control block for the readers that take an answer in memory.
class ReaderTest : public ::testing::Test {
protected:
    T_ZUB_CCB c;
    void SetUp() override
    {
        std::memset(&c, 0, sizeof c);
        inqsupport::init_library();
    }
};

// A TZ value for the scope of a test.
class Zone {
public:
    explicit Zone(const char *tz)
    {
        const char *old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_)
            saved_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~Zone()
    {
        if (had_)
            ::setenv("TZ", saved_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    Zone(const Zone &) = delete;
    Zone &operator=(const Zone &) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

#ifdef FAKECLI_PATH

// A control block of the CLI version, model and array revision given whose
// runner starts the fake CLI; poll words are there for the tests that hand
// them to the runner.
class FakeCliTest : public ::testing::Test {
protected:
    using Words = std::vector<std::string>;

    inqsupport::FakeCli fake{FAKECLI_PATH};
    T_ZUB_CCB c;
    char version[16];
    uint32_t polled[2] = {0, 0};
    const char *address = "10.0.0.1";

    FakeCliTest(const char *cli, int32_t model, uint32_t revision) : model_(model), revision_(revision)
    {
        std::snprintf(version, sizeof version, "%s", cli);
    }

    void SetUp() override
    {
        std::memset(&c, 0, sizeof c);
        fake.set_paths(&c);
        c.cli_version = version;
        c.sp_address = address;
        c.array_revision = revision_;
        c.model = model_;
        ::unsetenv("TAMB_TIMEOUT");
        inqsupport::init_library();
    }

private:
    int32_t model_;
    uint32_t revision_;
};

// Change and feature runs on a model-5 array at CLI version 7.29.0 (below
// 7.30: no "-nocvprompt" after the command); every run must match a rule.
class FakeCliOps : public FakeCliTest {
protected:
    explicit FakeCliOps(uint32_t revision) : FakeCliTest("7.29.0", 5, revision) {}

    void TearDown() override
    {
        for (const auto &r : fake.log())
            EXPECT_NE(-1, r.value("rule", -1)) << "a run matched no rule: " << r.dump();
    }
    // Each run's whole argv.
    std::vector<Words> argvs() const
    {
        std::vector<Words> out;
        for (const auto &r : fake.log())
            out.push_back(r["argv"].get<Words>());
        return out;
    }
    // Each run's words after the program path and the runner's switches
    // ("-np", "-h <address>"); *no_poll: whether "-np" came, run by run.
    std::vector<Words> runs(std::vector<bool> *no_poll = nullptr) const
    {
        std::vector<Words> out;
        for (const auto &argv : argvs()) {
            bool np = false;
            out.push_back(inqsupport::after_address(argv, &np));
            if (no_poll != nullptr)
                no_poll->push_back(np);
        }
        return out;
    }
    // The last run's words after the runner's switches (none without a run).
    Words last(bool *no_poll) const
    {
        auto log = fake.log();
        if (log.empty())
            return {};
        return inqsupport::after_address(log.back()["argv"].get<Words>(), no_poll);
    }
    // Every run prints nothing.
    void answer_nothing() { fake.set_rules(nlohmann::json::array({{{"stdout", ""}}})); }
};

// Runs through the classic interface with a password the test may set (held
// obfuscated, as the block keeps it); the password goes with the test.
class ClassicOps : public FakeCliOps {
protected:
    explicit ClassicOps(uint32_t revision) : FakeCliOps(revision) {}
    void SetUp() override
    {
        FakeCliOps::SetUp();
        c.interface_choice = ZUB_CIL_IF_CLASSIC;
    }
    void TearDown() override
    {
        std::free(c.password);
        FakeCliOps::TearDown();
    }
    void set_password(const char *clear)
    {
        std::free(c.password);
        c.password = strdup(clear);
        qemCryptObfData(c.password, QEM_OBF_TEXT, 0, 0);
    }
};

#endif // FAKECLI_PATH

} // namespace ciltest

#endif
