// fakecli - the fake management CLI. It stands in for the midrange array's
// classic and secure CLIs, the Java interpreter, the host utilities and
// the appliance CLI, under whatever name it is started by.
//
// FAKECLI_SCENARIO names a JSON file:
//   { "rules": [ {
//       "program": "tambcli",            basename of argv[0] (optional)
//       "argv": ["-np", "getlun"],       exactly these words after argv[0], or
//       "has": ["getlun", "5"],          these words in this order among them
//       "stdout": "text", "stdout_file": "path", "repeat": 3,
//       "echo": true,                    "ARG <i> <word>" for each argument
//       "stderr": "text",
//       "answers": 2,                    prompt and read that many lines from stdin
//       "delay_ms": 10, "times": 1,      the rule matches that many runs only
//       "exit": 3 | "signal": "SEGV"     (ABRT, BUS, SEGV, USR1, KILL, TERM or a number)
//   } ] }
// FAKECLI_AS, when set, is the program it stands for (argv[0] otherwise).
// The first rule that matches wins; no match writes "fakecli: no rule" to
// standard error and exits 99. FAKECLI_LOG gets one JSON line per run,
// {"argv": [...], "stdin": [...], "rule": n, "pid": p} (rule -1: no match),
// in one O_APPEND write.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

std::string basename_of(const char *p)
{
    const char *s = std::strrchr(p, '/');
    return s != nullptr ? s + 1 : p;
}

bool read_text(const char *path, std::string &out)
{
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

void write_all(int fd, const std::string &s)
{
    size_t put = 0;
    while (put < s.size()) {
        ssize_t w = ::write(fd, s.data() + put, s.size() - put);
        if (w <= 0)
            return;
        put += static_cast<size_t>(w);
    }
}

std::vector<std::string> words_of(const json &j)
{
    std::vector<std::string> v;
    if (j.is_array())
        for (const auto &w : j)
            if (w.is_string())
                v.push_back(w.get<std::string>());
    return v;
}

bool matches(const json &rule, const std::string &program, const std::vector<std::string> &args)
{
    if (rule.contains("program") && rule["program"] != program)
        return false;
    if (rule.contains("argv") && words_of(rule["argv"]) != args)
        return false;
    if (rule.contains("has")) {
        size_t at = 0;
        for (const auto &w : words_of(rule["has"])) {
            while (at < args.size() && args[at] != w)
                ++at;
            if (at == args.size())
                return false;
            ++at;
        }
    }
    return true;
}

// Earlier runs logged under this rule (the log is locked by the caller).
int runs_of(int fd, int rule)
{
    std::string text;
    char buf[65536];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    int count = 0;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.value("rule", -2) == rule)
            ++count;
    }
    return count;
}

int signal_of(const json &s)
{
    if (s.is_number_integer())
        return s.get<int>();
    static const struct {
        const char *name;
        int sig;
    } kNames[] = {{"ABRT", SIGABRT}, {"BUS", SIGBUS},   {"SEGV", SIGSEGV},
                  {"USR1", SIGUSR1}, {"KILL", SIGKILL}, {"TERM", SIGTERM}};
    std::string n = s.is_string() ? s.get<std::string>() : "";
    for (const auto &k : kNames)
        if (n == k.name)
            return k.sig;
    return SIGTERM;
}

} // namespace

int main(int argc, char **argv)
{
    // Started in place of a program by the emulated host's command table.
    const char *as = std::getenv("FAKECLI_AS");
    std::string shown = as != nullptr && as[0] != '\0' ? as : argv[0];
    std::string program = basename_of(shown.c_str());
    std::vector<std::string> args(argv + 1, argv + argc);
    std::vector<std::string> all = args;
    all.insert(all.begin(), shown);

    json rules = json::array();
    if (const char *sc = std::getenv("FAKECLI_SCENARIO")) {
        std::string text;
        if (read_text(sc, text)) {
            json j = json::parse(text, nullptr, false);
            if (j.is_object() && j.contains("rules") && j["rules"].is_array())
                rules = j["rules"];
        }
    }

    const char *log_path = std::getenv("FAKECLI_LOG");
    int log_fd = log_path != nullptr ? ::open(log_path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600) : -1;
    if (log_fd >= 0)
        ::flock(log_fd, LOCK_EX);

    int chosen = -1;
    for (size_t i = 0; i < rules.size(); ++i) {
        const json &r = rules[i];
        if (!r.is_object() || !matches(r, program, args))
            continue;
        if (r.contains("times") && log_fd >= 0 && runs_of(log_fd, static_cast<int>(i)) >= r["times"].get<int>())
            continue;
        chosen = static_cast<int>(i);
        break;
    }
    json rule = chosen >= 0 ? rules[static_cast<size_t>(chosen)] : json::object();

    // Answers are read before the run is logged, so that the log shows them.
    std::vector<std::string> answers;
    bool refused = false;
    int wanted = chosen >= 0 ? rule.value("answers", 0) : 0;
    for (int i = 0; i < wanted; ++i) {
        write_all(1, "Do you want to continue? (y/n)\n");
        std::string line;
        int c;
        bool any = false;
        while ((c = std::getchar()) != EOF && c != '\n') {
            line += static_cast<char>(c);
            any = true;
        }
        if (!any && c == EOF) {
            refused = true;
            break;
        }
        answers.push_back(line);
        if (line != "y")
            refused = true;
    }

    if (log_fd >= 0) {
        json rec = {{"argv", all},
                    {"stdin", answers},
                    {"rule", chosen},
                    {"pid", static_cast<int>(::getpid())}};
        std::string line = rec.dump() + "\n";
        ssize_t w = ::write(log_fd, line.data(), line.size());
        (void)w;
        ::flock(log_fd, LOCK_UN);
        ::close(log_fd);
    }

    if (chosen < 0) {
        write_all(2, "fakecli: no rule\n");
        return 99;
    }
    if (refused) {
        write_all(1, "Operation cancelled.\n");
        return 1;
    }
    if (rule.contains("delay_ms"))
        ::usleep(static_cast<useconds_t>(rule["delay_ms"].get<int>()) * 1000u);

    std::string out = rule.value("stdout", std::string());
    if (rule.contains("stdout_file")) {
        std::string file;
        if (read_text(rule["stdout_file"].get<std::string>().c_str(), file))
            out += file;
    }
    int repeat = rule.value("repeat", 1);
    for (int i = 0; i < repeat; ++i)
        write_all(1, out);
    if (rule.value("echo", false))
        for (size_t i = 0; i < args.size(); ++i)
            write_all(1, "ARG " + std::to_string(i + 1) + " " + args[i] + "\n");
    write_all(2, rule.value("stderr", std::string()));

    if (rule.contains("signal")) {
        struct rlimit none = {0, 0};
        ::setrlimit(RLIMIT_CORE, &none);
        int sig = signal_of(rule["signal"]);
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
    return rule.value("exit", 0);
}
