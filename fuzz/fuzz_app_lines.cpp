// The appliance CLI's line tables over what its CLI prints: the version banners of both CLIs, the
// volume rename answer, the SP list, the SP network settings and the agent list, each read once as
// text and once as a stream (the runner is replaced at link time by one that hands out the input),
// and the Java CLI's numeric errors with their messages. The first byte picks the reader; for the
// error map the next four bytes are the code and the rest the message, else the rest is the
// output. Whatever it holds, an operation ends, hands out what it reports or nothing, releasing it
// leaves nothing behind, and without NUL bytes both roads agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_common.h"
#include "fuzz_wrapped_runner.h"
#include "zub/zub_app.h"

namespace {

struct Outcome {
    int rc;
    int32_t count;
};

Outcome run(int kind)
{
    T_ZUB_FCB fcb;
    std::memset(&fcb, 0, sizeof fcb);
    int32_t n = -7;
    switch (kind) {
    case 0:
    case 1: {
        char *version = nullptr;
        const int rc = kind == 0 ? ZUB_FilGetLomxcliVersion_na(&fcb, &version)
                                 : ZUB_FilGetLomxcliJavaVersion_na(&fcb, &version);
        const Outcome o{rc, version != nullptr ? static_cast<int32_t>(std::strlen(version)) + 1 : 0};
        std::free(version);
        return o;
    }
    case 2:
        return {ZUB_FilVolChange_na(&fcb, 7, "vol 7"), 0};
    case 3: {
        T_ZUB_FIL_SP_INFO *list = nullptr;
        const int rc = ZUB_FilSpList_na(&fcb, &list, &n);
        if (list != nullptr)
            FUZZ_CHECK(n > 0);
        const Outcome o{rc, list != nullptr ? n : 0};
        std::free(list);
        return o;
    }
    case 4: {
        T_ZUB_FIL_SP_NETWORK *network = nullptr;
        const int rc = ZUB_FilSpNetworkInfoGet_na(&fcb, &network);
        const Outcome o{rc, network != nullptr ? 1 : 0};
        if (network != nullptr)
            ZUB_FilSpFreeNetworkInfo(&fcb, network);
        return o;
    }
    default: {
        T_ZUB_FIL_AGENT *agents = nullptr;
        const int rc = ZUB_FilGetAgent_na(&fcb, &agents, &n);
        if (agents != nullptr)
            FUZZ_CHECK(n > 0);
        const Outcome o{rc, agents != nullptr ? n : 0};
        if (agents != nullptr)
            ZUB_FilFreeAgent(&fcb, agents, n);
        return o;
    }
    }
}

} // namespace

extern "C" {

int __real_ZUB_FilExecute(T_ZUB_FCB *, const char *, const char *, FILE **, char **, int *);
int __real_ZUB_FilPclose(T_ZUB_FCB *, FILE *, int, int *);

// The runner: no program runs; the output is the fuzzer's input.
int __wrap_ZUB_FilExecute(T_ZUB_FCB *, const char *, const char *, FILE **stream, char **text, int *output_mode)
{
    FUZZ_CHECK(output_mode != nullptr);
    *output_mode = fuzz::wrapped::as_text ? ZUB_FIL_OUTPUT_TEXT : ZUB_FIL_OUTPUT_STREAM;
    return fuzz::wrapped::serve(stream, text);
}

int __wrap_ZUB_FilPclose(T_ZUB_FCB *, FILE *stream, int, int *exit_code)
{
    return fuzz::wrapped::close(stream, exit_code);
}

} // extern "C"

FUZZ_TARGET(data, size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int kind = (data[0] & 0x7F) % 7;
    if (kind == 6) {
        fuzz::Input in(data + 1, size - 1);
        const int32_t code = static_cast<int32_t>(in.u32());
        std::string message = in.rest_text();
        std::string version = "6.4";
        T_ZUB_FCB fcb;
        std::memset(&fcb, 0, sizeof fcb);
        fcb.java_cli_version = (data[0] & 0x80) != 0 ? &version[0] : nullptr;
        T_ZUB_FIL_JAR_ERROR e{code, 0, 0, &message[0]};
        (void)ZUB_LOMXMapJarError(&fcb, &e);
        return 0;
    }
    const std::string output(reinterpret_cast<const char *>(data + 1), size - 1);
    fuzz::wrapped::text_and_stream_agree(output, [&] { return run(kind); });
    return 0;
}
