// zubsdbg.cpp - the library trace: line selection and layout, the output
// stream with its redirection and file wrapping, hex dumps.

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "qem/qem_main.h"
#include "zub/zub_util.h"
#include "zub_internal.h"

namespace {

// Serialises writes to the session output stream and the wrapping state.
std::mutex g_out_mutex;

// Open Enter lines of this thread.
thread_local int t_depth = 0;

// The redirection made by setOutputFile. The path lives in a fixed buffer:
// no object with a constructor at namespace scope.
struct OutputFile {
    bool own;            // the stream is a file this module opened
    bool wrap;           // file wrapping on
    bool single;         // wrap within one file
    unsigned count;      // files kept, current one included
    long size;           // wrap when the file reaches this many bytes
    char path[4096];
};
OutputFile g_file = {false, false, false, 0, 0, {0}};

constexpr long kDefaultWrapSize = 10L * 1024 * 1024;
constexpr unsigned kDefaultWrapCount = 2;
constexpr unsigned kMaxWrapCount = 1000;

bool selected(uint64_t kind, uint64_t mask)
{
    if (mask == 0)
        return false;
    if (kind & (ZUB_DBG_ERROR | ZUB_DBG_TIME))
        return true;
    if (kind & ZUB_DBG_CATEGORY_BITS)
        return (kind & mask & ZUB_DBG_CATEGORY_BITS) != 0;
    return (kind & mask & ZUB_DBG_LEVEL_BITS) != 0;
}

// Move name -> name.1 -> ... -> name.<count-1> and start a new file, or
// start the single file over. Called with g_out_mutex held.
void wrap_file(T_ZUB_SESSION *s)
{
    std::fflush(s->output_stream);
    if (!g_file.single && g_file.count >= 2) {
        std::string base(g_file.path);
        for (unsigned i = g_file.count - 1; i >= 2; --i) {
            std::string from = base + "." + std::to_string(i - 1);
            std::string to = base + "." + std::to_string(i);
            std::rename(from.c_str(), to.c_str());
        }
        std::rename(base.c_str(), (base + ".1").c_str());
    }
    const char *mode = (g_file.single || g_file.count < 2) ? "w" : "a";
    if (std::freopen(g_file.path, mode, s->output_stream) == nullptr) {
        // freopen closed the old stream; carry on on stdout.
        s->output_stream = stdout;
        g_file.own = false;
        g_file.wrap = false;
    }
}

void write_locked(T_ZUB_SESSION *s, const char *data, size_t length)
{
    FILE *f = (s != nullptr && s->output_stream != nullptr) ? s->output_stream : stdout;
    std::fwrite(data, 1, length, f);
    std::fflush(f);
    if (s != nullptr && g_file.own && g_file.wrap && f == s->output_stream) {
        long pos = std::ftell(f);
        if (pos >= 0 && pos >= g_file.size)
            wrap_file(s);
    }
}

// Parse the SDEBUG words of list (colon separated) into a mask.
uint64_t parse_words(const char *list)
{
    static const struct {
        const char *word;
        uint64_t bits;
    } kWords[] = {
        {"DBG1", ZUB_DBG1}, {"DBG2", ZUB_DBG2},     {"DBG3", ZUB_DBG3}, {"DBG4", ZUB_DBG4},
        {"FT", ZUB_DBG_FT}, {"CDB", ZUB_DBG_CDB},   {"SYS", ZUB_DBG_SYS}, {"INL", ZUB_DBG_INL},
        {"IPC", ZUB_DBG_IPC}, {"FD", ZUB_DBG_FD},   {"PID", ZUB_DBG_PID}, {"TIME", ZUB_DBG_TIME},
        {"ALL", ZUB_DBG_ALL},
    };
    uint64_t mask = 0;
    const char *p = list;
    while (p != nullptr && *p != '\0') {
        const char *end = std::strchr(p, ':');
        size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (n == 4 && std::strncmp(p, "NULL", 4) == 0) {
            mask = 0;
        } else {
            for (const auto &w : kWords) {
                if (std::strlen(w.word) == n && std::strncmp(p, w.word, n) == 0) {
                    mask |= w.bits;
                    break;
                }
            }
        }
        p = end ? end + 1 : nullptr;
    }
    return mask;
}

void append_dump(std::string &out, int length, const unsigned char *b)
{
    out += "       00 01 02 03 04 05 06 07  08 09 0A 0B 0C 0D 0E 0F\n";
    out.append(55, '-');
    out += '\n';
    char cell[16];
    for (int off = 0; off < length; off += 16) {
        std::snprintf(cell, sizeof cell, "%04x: ", static_cast<unsigned>(off));
        out += cell;
        int n = (length - off < 16) ? length - off : 16;
        for (int i = 0; i < 16; ++i) {
            if (i < n) {
                std::snprintf(cell, sizeof cell, "%02x ", b[off + i]);
                out += cell;
            } else {
                out += "   ";
            }
            if (i == 7)
                out += ' ';
        }
        for (int i = 0; i < n; ++i) {
            unsigned char c = b[off + i];
            out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '.';
        }
        out += '\n';
    }
    out += '\n';
}

} // namespace

namespace zub {

int trace_depth() noexcept { return t_depth; }

void trace_set_depth(int depth, int expected) noexcept
{
    if (t_depth == expected)
        t_depth = depth < 0 ? 0 : depth;
}

void write_output(const char *data, size_t length) noexcept
{
    std::lock_guard<std::mutex> lock(g_out_mutex);
    write_locked(session(), data, length);
}

uint64_t parse_trace_words(const char *list) noexcept { return parse_words(list); }

void vtracef(uint64_t kind, const char *file, int line, const char *format, va_list ap) noexcept
{
    if (getVerbosity() == 0)
        return;
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, format, ap);
    sdebugCall(kind, buf, file, line);
}

void tracef(uint64_t kind, const char *file, int line, const char *format, ...) noexcept
{
    va_list ap;
    va_start(ap, format);
    vtracef(kind, file, line, format, ap);
    va_end(ap);
}

} // namespace zub

extern "C" {

int sdebugCall(uint64_t kind, const char *text, const char *file, int line)
{
    T_ZUB_SESSION *s = zub::session();
    if (s == nullptr || !selected(kind, zub_trace_mask_get(s)))
        return 0;
    try {
        uint64_t stamp = kind | zub_trace_mask_get(s);
        if (kind & ZUB_DBG_LEAVE && t_depth > 0)
            --t_depth;
        std::string out(static_cast<size_t>(t_depth) * 2, ' ');
        if (stamp & ZUB_DBG_TIME) {
            char when[ZUB_TIME_PRECISE_SIZE];
            getQrvTimePrecise(when);
            out += when;
            out += ' ';
        }
        if (stamp & ZUB_DBG_PID) {
            out += '[';
            out += std::to_string(ZUB_getpid());
            out += "] ";
        }
        if (kind & ZUB_DBG_ERROR)
            out += "Error: ";
        if (kind & ZUB_DBG_DEBUG)
            out += "Debug: ";
        if (kind & ZUB_DBG_ENTER)
            out += "Enter: ";
        if (kind & ZUB_DBG_LEAVE)
            out += "Leave: ";
        size_t text_at = out.size();
        out += text ? text : "";
        for (size_t i = text_at; i < out.size(); ++i) {
            if (out[i] == '\n' || out[i] == '\r')
                out[i] = ' ';
        }
        char tail[64];
        if (kind & ZUB_DBG_LEAVE) {
            std::snprintf(tail, sizeof tail, ", Return Value: %d", line);
            out += tail;
        } else if (kind & ZUB_DBG_TIME) {
            out += " File:";
            out += file ? file : "";
            std::snprintf(tail, sizeof tail, " Line:%d", line);
            out += tail;
        }
        out += '\n';
        if (kind & ZUB_DBG_ENTER)
            ++t_depth;
        zub::write_output(out.data(), out.size());
    } catch (...) {
        // Out of memory while tracing: the line is lost, the caller goes on.
    }
    return 0;
}

uint64_t getVerbosity(void)
{
    T_ZUB_SESSION *s = zub::session();
    return s ? zub_trace_mask_get(s) : 0;
}

int setZubDebug(uint32_t mask)
{
    T_ZUB_SESSION *s = zub::session();
    if (s == nullptr)
        return ZUB_NOT_INITIALIZED;
    zub_trace_mask_set(s, mask);
    return 0;
}

int setOutputFile(const char *name)
{
    T_ZUB_SESSION *s = zub::session();
    if (s == nullptr)
        return ZUB_NOT_INITIALIZED;
    if (name == nullptr)
        return ZUB_NULL_PARMS;
    try {
        std::string base(name);
        bool pid = false, wrap = false, single = false;
        unsigned long count = kDefaultWrapCount;
        long size = kDefaultWrapSize;
        // Peel the suffixes off the end, in any order.
        for (;;) {
            size_t colon = base.rfind(':');
            if (colon == std::string::npos)
                break;
            std::string word = base.substr(colon + 1);
            if (word == "PID") {
                pid = true;
            } else if (word == "FW" || word.compare(0, 3, "FW,") == 0) {
                wrap = true;
                const char *p = word.c_str() + 2;
                char *end = nullptr;
                if (*p == ',') {
                    count = std::strtoul(p + 1, &end, 10);
                    p = end;
                }
                if (*p == ',') {
                    size = std::strtol(p + 1, &end, 10);
                    p = end;
                }
                if (*p == ',') {
                    single = std::strtol(p + 1, &end, 10) != 0;
                    p = end;
                }
                if (count == 0 || count > kMaxWrapCount)
                    count = kDefaultWrapCount;
                if (size <= 0)
                    size = kDefaultWrapSize;
            } else {
                break;
            }
            base.erase(colon);
        }
        if (pid)
            base += "_" + std::to_string(ZUB_getpid());

        std::lock_guard<std::mutex> lock(g_out_mutex);
        if (s->output_stream != nullptr)
            std::fflush(s->output_stream);
        FILE *f = base.size() < sizeof g_file.path ? std::fopen(base.c_str(), "a") : nullptr;
        if (g_file.own && s->output_stream != nullptr && s->output_stream != f)
            std::fclose(s->output_stream);
        g_file.own = false;
        g_file.wrap = false;
        if (f == nullptr) {
            s->output_stream = stdout;
            std::fputs("Opening of debug out file failed\n", stdout);
            std::fflush(stdout);
            return 0;
        }
        s->output_stream = f;
        g_file.own = true;
        g_file.wrap = wrap;
        g_file.single = single;
        g_file.count = static_cast<unsigned>(count);
        g_file.size = size;
        std::snprintf(g_file.path, sizeof g_file.path, "%s", base.c_str());
    } catch (...) {
        return ZUB_CALLOC_FAILURE;
    }
    return 0;
}

void dbg_printf(const char *file, int line, uint64_t ctx, char *work, FILE *stream,
                const char *format, ...)
{
    (void)ctx;
    (void)work;
    (void)stream;
    if (format == nullptr)
        return;
    va_list ap;
    va_start(ap, format);
    zub::vtracef(ZUB_DBG_SYS, file, line, format, ap);
    va_end(ap);
}

void PrintBuffer(int length, const void *bytes, int flags, void *r1, void *r2)
{
    (void)flags;
    (void)r1;
    (void)r2;
    if (bytes == nullptr || length < 0)
        return;
    try {
        std::string out;
        append_dump(out, length, static_cast<const unsigned char *>(bytes));
        zub::write_output(out.data(), out.size());
    } catch (...) {
    }
}

void eXPrintBuffer(int length, const void *bytes, const void *second, void *r1, void *r2,
                   uint64_t ctx)
{
    (void)ctx;
    if (getVerbosity() == 0)
        return;
    PrintBuffer(length, bytes, 0, r1, r2);
    if (second != nullptr)
        PrintBuffer(length, second, 0, r1, r2);
}

void OutputLine(int kind, int flags, void *r, const char *text)
{
    (void)kind;
    (void)flags;
    (void)r;
    if (text != nullptr)
        zub::write_output(text, std::strlen(text));
}

void SockLog(const char *tag, const char *text)
{
    // Not taken from the environment of a privileged process: the variable
    // would let the caller choose a file that process appends to.
    const char *name = iqemInitGetenv("ZELAPI_ZUBSOCK_FILENAME", nullptr, 0,
                                      QEM_GETENV_NOT_PRIVILEGED);
    if (name == nullptr || *name == '\0')
        return;
    FILE *f = std::fopen(name, "a");
    if (f == nullptr)
        return;
    char when[ZUB_TIME_PRECISE_SIZE];
    getQrvTimePrecise(when);
    // One entry is one line: line breaks inside the text become blanks.
    std::fprintf(f, "%s %s: ", when, tag ? tag : "");
    for (const char *p = text ? text : ""; *p; ++p)
        std::fputc((*p == '\n' || *p == '\r') ? ' ' : *p, f);
    std::fputc('\n', f);
    std::fclose(f);
}

} // extern "C"
