// fuzz_wrapped_runner.h - what the harnesses share whose CLI runner is replaced at link time by one
// that runs no program and hands out the fuzzer's input: the runner's answer, the close, and the
// driver that runs an operation once with the output as text and once as a stream.
#ifndef FUZZ_WRAPPED_RUNNER_H
#define FUZZ_WRAPPED_RUNNER_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"

namespace fuzz {
namespace wrapped {

// The output the replaced runner hands out, and whether as a text (else as a stream).
inline const std::string *output = nullptr;
inline bool as_text = true;

// The runner's answer: a NUL-ended copy of the output in *text, or a stream over it in *stream.
inline int serve(FILE **stream, char **text)
{
    FUZZ_CHECK(output != nullptr && stream != nullptr && text != nullptr);
    if (as_text) {
        *text = static_cast<char *>(std::malloc(output->size() + 1));
        FUZZ_CHECK(*text != nullptr);
        std::memcpy(*text, output->data(), output->size());
        (*text)[output->size()] = '\0';
        return 0;
    }
    *stream = fmemopen(const_cast<char *>(output->data()), output->size(), "r");
    FUZZ_CHECK(*stream != nullptr);
    return 0;
}

// The close: the stream ends cleanly and the program exits with 0.
inline int close(FILE *stream, int *exit_code)
{
    if (exit_code != nullptr)
        *exit_code = 0;
    if (stream != nullptr)
        std::fclose(stream);
    return 0;
}

// run() once with out handed out as text and, when a stream can carry the same (fmemopen refuses
// a zero-sized buffer, and a NUL ends a text but not a stream), once as a stream: both must report
// the same result and count.
template <class Run>
void text_and_stream_agree(const std::string &out, Run run)
{
    output = &out;
    as_text = true;
    const auto text = run();
    if (!out.empty() && out.find('\0') == std::string::npos) {
        as_text = false;
        const auto streamed = run();
        FUZZ_CHECK(text.rc == streamed.rc);
        FUZZ_CHECK(text.count == streamed.count);
    }
    output = nullptr;
}

} // namespace wrapped
} // namespace fuzz

#endif
