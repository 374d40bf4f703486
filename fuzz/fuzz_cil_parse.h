// fuzz_cil_parse.h - what the CLI parser harnesses share: a control block, the rule a list
// parser's result keeps, and the driver that parses one output in memory and through a stream.
#ifndef FUZZ_CIL_PARSE_H
#define FUZZ_CIL_PARSE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "zub/zub_cil.h"

namespace fuzzcil {

struct Block {
    T_ZUB_CCB c;
    char version[16];
    explicit Block(const char *cli = "7.33", uint32_t revision = 0x072100, int model = 20)
    {
        std::memset(&c, 0, sizeof c);
        std::snprintf(version, sizeof version, "%s", cli);
        c.cli_version = version;
        c.array_revision = revision;
        c.model = model;
    }
};

// What a parse handed out: its result and the count of its records (0 when none).
struct Outcome {
    int rc;
    int32_t count;
};

// A list parser either hands out records of the count it reports or nothing.
inline Outcome list_outcome(int rc, const void *records, int32_t n)
{
    if (rc == 0) {
        FUZZ_CHECK(n >= 0);
        FUZZ_CHECK(n == 0 || records != nullptr);
    }
    if (records != nullptr)
        FUZZ_CHECK(n > 0);
    return {rc, records != nullptr ? n : 0};
}

// parse(text, stream, mode) once with a copy of the output in memory (mode 1) and, when the
// output holds no NUL byte, once through a stream of it (mode 0): both must come out alike.
template <class Parse>
void text_and_stream_agree(const std::string &output, Parse parse)
{
    std::string text = output;
    const Outcome in_memory = parse(&text[0], static_cast<FILE *>(nullptr), 1);
    if (output.empty() || output.find('\0') != std::string::npos)
        return; // fmemopen refuses a zero-sized buffer
    std::string copy = output;
    FILE *f = fmemopen(&copy[0], copy.size(), "r");
    FUZZ_CHECK(f != nullptr);
    const Outcome streamed = parse(static_cast<char *>(nullptr), f, 0);
    std::fclose(f);
    FUZZ_CHECK(in_memory.rc == streamed.rc);
    FUZZ_CHECK(in_memory.count == streamed.count);
}

} // namespace fuzzcil

#endif
