// fake_cli.h - the fake management CLI (sim/fakecli) for a test: a
// temporary directory whose CLI names link to the fake, a scenario file,
// the fake's log read back, and a control block's paths set to the links.
#ifndef INQ_TEST_SUPPORT_FAKE_CLI_H
#define INQ_TEST_SUPPORT_FAKE_CLI_H

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zub/zub_cil.h"

namespace inqsupport {

class FakeCli {
public:
    // The names the runners start; each a link to the fake.
    static constexpr const char *kNames[] = {"tambcli", "tambseccli", "java", "pelvik", "felvik", "lomxcli"};

    explicit FakeCli(const char *fake_path)
    {
        char tmpl[] = "/tmp/fakecli.XXXXXX";
        dir_ = ::mkdtemp(tmpl) != nullptr ? tmpl : "";
        for (const char *n : kNames) {
            int rc = ::symlink(fake_path, path(n).c_str());
            (void)rc;
        }
        std::ofstream(path("tambcli.jar")) << "archive\n";
        scenario_ = path("scenario.json");
        log_ = path("log.jsonl");
        set_rules(nlohmann::json::array());
        ::setenv("FAKECLI_SCENARIO", scenario_.c_str(), 1);
        ::setenv("FAKECLI_LOG", log_.c_str(), 1);
    }
    FakeCli(const FakeCli &) = delete;
    FakeCli &operator=(const FakeCli &) = delete;
    ~FakeCli()
    {
        ::unsetenv("FAKECLI_SCENARIO");
        ::unsetenv("FAKECLI_LOG");
        if (!dir_.empty()) {
            std::string cmd = "rm -rf '" + dir_ + "'";
            int rc = std::system(cmd.c_str());
            (void)rc;
        }
    }

    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    const std::string &dir() const { return dir_; }

    void set_rules(const nlohmann::json &rules)
    {
        std::ofstream(scenario_, std::ios::trunc) << nlohmann::json{{"rules", rules}}.dump();
    }

    // One record per run, oldest first.
    std::vector<nlohmann::json> log() const
    {
        std::vector<nlohmann::json> out;
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line))
            out.push_back(nlohmann::json::parse(line, nullptr, false));
        return out;
    }
    void clear_log() const { std::ofstream(log_, std::ios::trunc); }

    // Point the block's program paths at the links.
    void set_paths(T_ZUB_CCB *ccb)
    {
        keep_ = {path("tambcli"), path("tambseccli"), path("java"), path("tambcli.jar"), path("pelvik"),
                 path("felvik")};
        ccb->classic_cli_path = &keep_[0][0];
        ccb->secure_cli_path = &keep_[1][0];
        ccb->java_path = &keep_[2][0];
        ccb->java_cli_path = &keep_[3][0];
        ccb->snap_util_path = &keep_[4][0];
        ccb->copy_util_path = &keep_[5][0];
    }

private:
    std::string dir_, scenario_, log_;
    std::vector<std::string> keep_;
};

// The words of a logged classic run after the runner's "-h <address>" (after the
// program when there is none); no_poll, when given, whether "-np" came before it.
inline std::vector<std::string> after_address(const std::vector<std::string> &argv, bool *no_poll = nullptr)
{
    size_t h = 1;
    while (h < argv.size() && argv[h] != "-h")
        ++h;
    if (no_poll != nullptr)
        *no_poll = std::find(argv.begin(), argv.begin() + static_cast<long>(h), "-np") != argv.begin() + static_cast<long>(h);
    return {argv.begin() + static_cast<long>(std::min(argv.size(), h + 2)), argv.end()};
}

// A command text split at its blanks, runs of blanks making no empty words.
inline std::vector<std::string> blank_words(const std::string &text)
{
    std::vector<std::string> w;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find(' ', i);
        if (j == std::string::npos)
            j = text.size();
        if (j > i)
            w.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return w;
}

} // namespace inqsupport

#endif
