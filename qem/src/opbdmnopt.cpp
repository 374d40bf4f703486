// opbdmnopt.cpp - daemon options (daemon_options) and authorised users
// (daemon_users) of the install's configuration directory.
//
// The options file is cached process-wide under mOptDataLock: its kept lines
// are re-read only when the file's modification time changes, and the time is
// examined at most once every 3 s, so that look-ups on hot paths (every
// gatekeeper lock, every daemon connection) cost a scan of the cached lines.

#include "qem/qem_daemon.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "qem/qem_file.h"
#include "qem/qem_main.h"
#include "qem/qem_port.h"
#include "qem/qem_thrd.h"
#include "qem/qem_utils.h"
#include "opbdemon_int.h"
#include "opbdmnopt_internal.h"

namespace {

constexpr const char *kOptionsFile = "daemon_options";
constexpr const char *kUsersFile = "daemon_users";
constexpr time_t kRecheckSeconds = 3;
constexpr size_t kMaxDaemonName = 255;

// Versioned database-agent names and their generic name; the first row that
// begins the daemon name wins, so the longer spellings come first where one
// begins another.
struct DbAgentName {
    const char *versioned;
    const char *generic;
};
constexpr DbAgentName apDbDmnNames[] = {
    {"quintora64d", "quintorad"},       {"quintsybs11d", "quintsybsd"},
    {"quintsybs12d", "quintsybsd"},     {"quintsybs12.5d", "quintsybsd"},
    {"quintsybs12.5_64d", "quintsybsd"}, {"quintsybs15d", "quintsybsd"},
    {"quintsybs15_64d", "quintsybsd"},
};

struct OptCache {
    std::mutex mOptDataLock;
    std::string ssOptFileData;        // kept lines, each ended by "\n"
    struct timespec tOptFileMTime {}; // of the file at the last read
    time_t tLastCheckedMTime = 0;     // when the file was last examined
    bool bOptionOverridesDone = false;
};

// Never destroyed: the runtime's unload runs at exit, after the static
// destructors of objects made once the runtime had started, and threads
// still running then may look an option up.
OptCache &cache()
{
    static OptCache *s_cache = new OptCache;
    return *s_cache;
}

bool is_trim_char(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string trimmed(const char *begin, const char *end)
{
    while (begin < end && is_trim_char(*begin))
        ++begin;
    while (end > begin && is_trim_char(end[-1]))
        --end;
    return std::string(begin, end);
}

// Calls fn(line) for every line of text trimmed at both ends.
template <class Fn>
void for_each_line(const char *text, Fn &&fn)
{
    const char *p = text;
    while (*p != '\0') {
        const char *nl = std::strchr(p, '\n');
        const char *end = nl ? nl : p + std::strlen(p);
        if (!fn(trimmed(p, end)))
            return;
        if (nl == nullptr)
            break;
        p = nl + 1;
    }
}

// One kept option line split into its parts.
struct OptLine {
    std::string pattern;   // empty: no daemon pattern
    bool has_pattern = false;
    std::string name;
    std::string value;
};

// The grammar of a kept line; false for a line that is ignored.
bool parse_option_line(const std::string &line, OptLine *out)
{
    if (line.empty() || line[0] == '#' || line[0] == '=' ||
        std::isspace(static_cast<unsigned char>(line[0])))
        return false;
    size_t eq = line.find('=');
    if (eq == std::string::npos)
        return false;
    std::string name = line.substr(0, eq);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
        name.pop_back();
    size_t colon = name.find(':');
    out->has_pattern = colon != std::string::npos;
    if (out->has_pattern) {
        out->pattern = name.substr(0, colon);
        out->name = name.substr(colon + 1);
    } else {
        out->pattern.clear();
        out->name = name;
    }
    size_t v = eq + 1;
    while (v < line.size() && std::isspace(static_cast<unsigned char>(line[v])))
        ++v;
    out->value = line.substr(v);
    return true;
}

bool same_nocase(const std::string &a, const char *b)
{
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string config_path(const char *file)
{
    QEM_STRING dir;
    qemStrInit(&dir);
    std::string path;
    if (qemFileGetInstallDir(&dir, QEM_INSTALL_CONFIG) == 0)
        path = std::string(qemStrText(&dir)) + "/" + file;
    qemStrFree(&dir);
    return path;
}

void keep_lines(OptCache &c, const char *text)
{
    for_each_line(text, [&c](const std::string &line) {
        OptLine parsed;
        if (parse_option_line(line, &parsed)) {
            c.ssOptFileData += line;
            c.ssOptFileData += '\n';
        }
        return true;
    });
}

bool same_time(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads the options file into the cache. The caller holds the lock.
void refresh_cache(OptCache &c, int nFlags)
{
    time_t now = qemGetTime(nullptr);
    if (!(nFlags & QEM_DMNOPT_CHECK_NOW) && c.tLastCheckedMTime != 0 && now - c.tLastCheckedMTime < kRecheckSeconds &&
        now >= c.tLastCheckedMTime)
        return;
    c.tLastCheckedMTime = now;
    std::string path = config_path(kOptionsFile);
    if (path.empty())
        return;
    struct stat st;
    bool have_time = ::stat(path.c_str(), &st) == 0;
    if (have_time && same_time(st.st_mtim, c.tOptFileMTime))
        return;
    if (have_time)
        c.tOptFileMTime = st.st_mtim;
    c.ssOptFileData.clear();
    QEM_STRING text;
    qemStrInit(&text);
    int rc = qemFileReadData(path.c_str(), 0, &text);
    if (rc == 0) {
        keep_lines(c, qemStrText(&text));
    } else if (rc != QEM_FILE_RC_NOT_FOUND) {
        const char *what = rc == QEM_FILE_RC_PERMISSION ? "Unable to read daemon_options file - Permissions problem"
                                                        : "Unable to read daemon_options file";
        QEM_RECORD_ERROR(QEM_MOD_DAEMON, rc, errno, what, path.c_str(), QEM_REI_RECORD);
    }
    qemStrFree(&text);
}

std::string fixed_name(const char *name)
{
    char buf[kMaxDaemonName + 1];
    __fixDaemonName(name, buf, sizeof buf);
    return buf;
}

// The three fields of a users-file line (quotes group blanks, backslash
// escapes); answers the number of fields read.
int user_fields(const std::string &line, std::string f[3])
{
    QEM_STRING work;
    qemStrInit(&work);
    int pos = 0, n = 0;
    while (n < 3 && qemStrtoken(line.c_str(), " \t", QEM_TOKEN_QUOTED, &pos, &work, nullptr, 0) == 0)
        f[n++] = qemStrText(&work);
    qemStrFree(&work);
    return n;
}

} // namespace

namespace qem {
void dmnopt_lock() noexcept { cache().mOptDataLock.lock(); }
void dmnopt_unlock() noexcept { cache().mOptDataLock.unlock(); }
void dmnopt_unload() noexcept
{
    OptCache &c = cache();
    std::lock_guard<std::mutex> lk(c.mOptDataLock);
    std::string().swap(c.ssOptFileData);
    c.tOptFileMTime = {};
    c.tLastCheckedMTime = 0;
}
size_t dmnopt_cache_capacity() noexcept
{
    OptCache &c = cache();
    std::lock_guard<std::mutex> lk(c.mOptDataLock);
    return c.ssOptFileData.capacity();
}
void dmnopt_reset_cache() noexcept
{
    OptCache &c = cache();
    std::lock_guard<std::mutex> lk(c.mOptDataLock);
    c.ssOptFileData.clear();
    c.tOptFileMTime = {};
    c.tLastCheckedMTime = 0;
}
} // namespace qem

extern "C" {

int __compNameWC(const char *pszPattern, const char *pszName)
{
    if (pszPattern == nullptr || pszName == nullptr)
        return -1;
    int n = 0;
    for (;; ++n) {
        char p = pszPattern[n], c = pszName[n];
        if (p == '*')
            return n;
        if (p == '\0' && c == '\0')
            return n;
        if (p == '\0' || c == '\0')
            return -1;
        if (std::tolower(static_cast<unsigned char>(p)) != std::tolower(static_cast<unsigned char>(c)))
            return -1;
    }
}

char *__fixDaemonName(const char *pszName, char *pszBuffer, size_t nSize)
{
    if (pszBuffer == nullptr || nSize == 0)
        return pszBuffer;
    const char *name = pszName ? pszName : "";
    std::string out = name;
    for (const DbAgentName &row : apDbDmnNames) {
        size_t n = std::strlen(row.versioned);
        if (std::strncmp(name, row.versioned, n) == 0) {
            std::string fixed = std::string(row.generic) + (name + n);
            if (fixed.size() <= kMaxDaemonName)
                out = fixed;
            break;
        }
    }
    size_t len = out.size() < nSize ? out.size() : nSize - 1;
    std::memcpy(pszBuffer, out.data(), len);
    pszBuffer[len] = '\0';
    return pszBuffer;
}

int __readOptionSettings(const char **ppText, const char *pszContent, int nFlags)
{
    if (ppText == nullptr)
        return QEM_DAEMON_RC_INVALID_ARG;
    OptCache &c = cache();
    if (pszContent != nullptr) {
        c.ssOptFileData.clear();
        keep_lines(c, pszContent);
    } else {
        refresh_cache(c, nFlags);
    }
    *ppText = c.ssOptFileData.c_str();
    return 0;
}

int qemDaemonGetOption(const char *pszDaemon, const char *pszOption, int nFlags, uint32_t *pnValue,
                       QEM_STRING *pValue, const char *pszDefault)
{
    int rc = qemdaemon::start();
    if (rc != 0)
        return rc;
    if (pszDaemon == nullptr || pszOption == nullptr || pValue == nullptr)
        return iqemThrdSetErrMsg(QEM_DAEMON_RC_INVALID_ARG, "qemDaemonGetOption: null argument");
    std::string daemon = fixed_name(pszDaemon);
    OptCache &c = cache();
    bool found = false;
    {
        std::lock_guard<std::mutex> lk(c.mOptDataLock);
        if (c.bOptionOverridesDone) {
            std::string reg = "iDMNOPT" + daemon + "_" + pszOption;
            if (qemMemRegistryGet(reg.c_str(), 0, pValue) == 0)
                found = true;
        }
        if (!found) {
            const char *text = nullptr;
            __readOptionSettings(&text, nullptr, nFlags);
            qemStrcpy(pValue, pszDefault ? pszDefault : "");
            int best = -1;
            for_each_line(text, [&](const std::string &line) {
                OptLine l;
                if (!parse_option_line(line, &l) || !same_nocase(l.name, pszOption))
                    return true;
                int score = l.has_pattern ? __compNameWC(l.pattern.c_str(), daemon.c_str()) : 0;
                if (score < 0 || score < best)
                    return true;
                best = score;
                qemStrcpy(pValue, l.value.c_str());
                return true;
            });
            found = best >= 0;
        }
    }
    if (!found && (nFlags & QEM_DMNOPT_REQUIRED))
        return iqemThrdSetErrMsg(QEM_DAEMON_RC_OPT_NOT_FOUND, pszOption);
    if (nFlags & QEM_DMNOPT_LOWER)
        qemStrtolower(pValue);
    if (nFlags & QEM_DMNOPT_NUMBER) {
        if (pnValue == nullptr)
            return iqemThrdSetErrMsg(QEM_DAEMON_RC_INVALID_ARG, "qemDaemonGetOption: null number");
        const char *v = qemStrText(pValue);
        if (v[0] == '\0')
            return iqemThrdSetErrMsg(QEM_DAEMON_RC_INVALID_NUMBER, pszOption);
        uint32_t n = 0;
        if (qemStrToUInt2(v, &n, nullptr) != 0) {
            qemUserTraceMsgF(3, 0, "Invalid number supplied for option: %-20s = %s", pszOption, v);
            return iqemThrdSetErrMsg(QEM_DAEMON_RC_INVALID_NUMBER, pszOption);
        }
        *pnValue = n;
    }
    if (found && !(nFlags & QEM_DMNOPT_NO_LOG))
        qemUserTraceMsgF(3, 0, "Option setting: %-20s = %s", pszOption, qemStrText(pValue));
    return 0;
}

int qemDaemonOverrideOption(const char *pszDaemon, const char *pszOption, const char *pszValue)
{
    if (pszDaemon == nullptr || pszOption == nullptr)
        return iqemThrdSetErrMsg(QEM_DAEMON_RC_INVALID_ARG, "qemDaemonOverrideOption: null argument");
    OptCache &c = cache();
    std::lock_guard<std::mutex> lk(c.mOptDataLock);
    c.bOptionOverridesDone = true;
    std::string reg = std::string("iDMNOPT") + pszDaemon + "_" + pszOption;
    return qemMemRegistrySet(reg.c_str(), 0, pszValue);
}

int qemDaemonCheckUserAuth(const char *pszDaemon, const char *pszUser, int nFlags, void *pReserved,
                           QEM_STRING *pOut)
{
    (void)pReserved;
    int rc = qemdaemon::start();
    if (rc != 0)
        return rc;
    if (pszDaemon == nullptr || pszUser == nullptr)
        return iqemThrdSetErrMsg(QEM_DAEMON_RC_INVALID_ARG, "qemDaemonCheckUserAuth: null argument");
    std::string daemon = fixed_name(pszDaemon);

    std::string content;
    if ((nFlags & 0x7FFF0000) == QEM_DMNUSER_CONTENT_MARKER && pOut != nullptr) {
        content = qemStrText(pOut);
    } else {
        std::string path = config_path(kUsersFile);
        QEM_STRING text;
        qemStrInit(&text);
        rc = path.empty() ? QEM_FILE_RC_NOT_FOUND : qemFileReadData(path.c_str(), 0, &text);
        if (rc == 0)
            content = qemStrText(&text);
        qemStrFree(&text);
        if (rc == QEM_FILE_RC_NOT_FOUND)
            return iqemThrdSetErrMsg(QEM_DAEMON_RC_NOT_AUTHORIZED, "Not authorized to perform operation on daemon");
        if (rc != 0)
            return rc;
    }

    std::string user = pszUser;
    if (user.find_first_of(" \t") != std::string::npos)
        while (!user.empty() && (user.back() == ' ' || user.back() == '\t'))
            user.pop_back();

    bool granted = false;
    std::string third;
    for_each_line(content.c_str(), [&](const std::string &line) {
        if (line.empty() || line[0] == '#' || std::isspace(static_cast<unsigned char>(line[0])))
            return true;
        std::string f[3];
        int n = user_fields(line, f);
        if (n < 2)
            return true;
        if (f[0] != "<all>" && !same_nocase(f[0], user.c_str()))
            return true;
        if (f[1] != "<all>" && __compNameWC(f[1].c_str(), daemon.c_str()) < 0)
            return true;
        granted = true;
        third = n > 2 ? f[2] : std::string();
        return false;
    });
    if (!granted)
        return iqemThrdSetErrMsg(QEM_DAEMON_RC_NOT_AUTHORIZED, "Not authorized to perform operation on daemon");
    if (pOut != nullptr)
        qemStrcpy(pOut, third.c_str());
    return 0;
}

} // extern "C"
