// The midrange-array CLI's line readers over what a CLI prints. The input is the CLI's output: read
// from a stream in whole lines and from memory, every line must come out packed (no tab, CR or LF,
// no blank at either end, no two blanks in a row); without NUL bytes both sources must give the
// same lines, and the fixed-buffer reader must stay within its buffer.
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "zub/zub_cil.h"

namespace {

void check_packed(const char *line)
{
    std::string s = line;
    FUZZ_CHECK(s.find_first_of("\t\r\n") == std::string::npos);
    FUZZ_CHECK(s.empty() || (s.front() != ' ' && s.back() != ' '));
    FUZZ_CHECK(s.find("  ") == std::string::npos);
}

std::vector<std::string> from_stream(std::string bytes)
{
    std::vector<std::string> out;
    if (bytes.empty())
        return out;
    FILE *f = fmemopen(&bytes[0], bytes.size(), "r");
    FUZZ_CHECK(f != nullptr);
    int size = 16, end = 0;
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    for (size_t guard = 0; guard <= bytes.size() + 1; ++guard) {
        int rc = cilGetPackedLineFromStrOrFileDyn2(nullptr, nullptr, f, &line, &size, &end, 0);
        FUZZ_CHECK(rc == 0);
        check_packed(line);
        out.push_back(line);
        if (end)
            break;
    }
    FUZZ_CHECK(end == 1);
    std::free(line);
    std::fclose(f);
    return out;
}

std::vector<std::string> from_memory(std::string bytes)
{
    std::vector<std::string> out;
    char *cursor = &bytes[0];
    int size = 16, end = 0;
    char *line = static_cast<char *>(std::calloc(static_cast<size_t>(size), 1));
    for (size_t guard = 0; guard <= bytes.size() + 1; ++guard) {
        const bool exhausted = *cursor == '\0';
        int rc = cilGetPackedLineFromStrOrFileDyn2(nullptr, &cursor, nullptr, &line, &size, &end, 1);
        FUZZ_CHECK(rc == 0);
        check_packed(line);
        if (exhausted) {
            FUZZ_CHECK(end == 1 && line[0] == '\0');
            break;
        }
        out.push_back(line);
        if (end)
            break;
    }
    FUZZ_CHECK(end == 1);
    std::free(line);
    return out;
}

} // namespace

FUZZ_TARGET(data, size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> s = from_stream(text);
    std::vector<std::string> m = from_memory(text);
    if (text.find('\0') == std::string::npos) {
        // The stream reader delivers a last empty line at the end; memory does not.
        if (!s.empty() && s.back().empty() && (text.empty() || text.back() == '\n'))
            s.pop_back();
        FUZZ_CHECK(s == m);
    }

    std::string copy = text;
    char *cursor = &copy[0];
    char buf[64];
    int end = 0;
    for (size_t guard = 0; guard <= copy.size() + 1 && !end; ++guard) {
        FUZZ_CHECK(cilGetPackedLineFromString(nullptr, &cursor, buf, sizeof buf, &end) == 0);
        FUZZ_CHECK(std::memchr(buf, '\0', sizeof buf) != nullptr);
        check_packed(buf);
    }
    return 0;
}
