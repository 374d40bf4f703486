// The midrange-array CLI's operations whose answers are read in the operation itself: the
// remote-mirror image changes (synchronise and fracture per image, remove, promote), the
// auto-tiering information, and the mirror list of one mirror. The runner and its close are
// replaced at link time: no program runs, and every run of an operation answers with the input,
// once as text and once as a stream. The first byte picks the operation (bit 0x10: go on after a
// failed image); the rest is the output. Whatever it holds, an operation ends, hands out what it
// reports or nothing, releasing it leaves nothing behind, and without NUL bytes both roads agree.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_cil_parse.h"
#include "fuzz_wrapped_runner.h"
#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"

namespace {

constexpr int kOperations = 7;

const uint8_t kMirror[16] = {0x60, 0x06, 0x01, 0x60, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0, 0, 0, 1};
const uint8_t kImage[8] = {0x50, 0x06, 0x01, 0x60, 0, 0, 0, 2};

using fuzzcil::Outcome;

Outcome run(int op, int go_on)
{
    // An array below 6.7 takes the image changes of the older command set.
    fuzzcil::Block b("6.24.0", 0x060600);
    int32_t n = -7;
    switch (op) {
    case 0:
    case 1: {
        const T_ZUB_CIL_MIRROR_IMAGE_REF images[] = {{kMirror, kImage, 2}, {kMirror, kImage, 2}};
        int32_t *status = nullptr;
        const int rc = op == 0 ? ZUB_CilMirrorSync_na(&b.c, images, 2, go_on, &status)
                               : ZUB_CilMirrorFracture_na(&b.c, images, 2, go_on, &status);
        int32_t sum = 0;
        if (status != nullptr)
            sum = status[0] * 3 + status[1];
        std::free(status);
        return {rc, sum};
    }
    case 2:
        return {ZUB_CilMirrorRemove_na(&b.c, kMirror, kImage, 2), 0};
    case 3:
        return {ZUB_CilMirrorPromote_na(&b.c, kMirror, kImage, 2, 1), 0};
    case 4: {
        fuzzcil::Block t; // a tiering array
        void *record = nullptr;
        const int rc = ZUB_CilAutoTierInfo_na(&t.c, &record);
        if (rc != 0)
            FUZZ_CHECK(record == nullptr);
        const Outcome o{rc, record != nullptr ? 1 : 0};
        if (record != nullptr)
            ZUB_CilAutoTierInfoFree(&t.c, static_cast<T_ZUB_CIL_AUTOTIER *>(record));
        return o;
    }
    case 5: {
        void *records = nullptr;
        const int rc = ZUB_CilMirrorList_na(&b.c, &records, &n, go_on != 0 ? "mirror 1" : nullptr,
                                            go_on != 0 ? nullptr : kMirror, 2);
        const Outcome o = fuzzcil::list_outcome(rc, records, n);
        if (records != nullptr)
            ZUB_CilFreeMirrorList(nullptr, static_cast<T_ZUB_CIL_MIRROR *>(records), n);
        return o;
    }
    default: {
        void *records = nullptr;
        const int rc = ZUB_CilMirrorInfo_na(&b.c, &records, &n, 2);
        const Outcome o = fuzzcil::list_outcome(rc, records, n);
        if (records != nullptr)
            ZUB_CilFreeMirrorInfo(nullptr, static_cast<T_ZUB_CIL_MIRROR_INFO *>(records), n);
        return o;
    }
    }
}

// What the replaced runner hands out, as the source kind the caller asked for.
int serve(FILE **stream, char **text, int *source_kind)
{
    FUZZ_CHECK(source_kind != nullptr);
    *source_kind = fuzz::wrapped::as_text ? ZUB_CIL_SOURCE_TEXT : ZUB_CIL_SOURCE_STREAM;
    return fuzz::wrapped::serve(stream, text);
}

} // namespace

extern "C" {

int __real_ZUB_CilExecute(T_ZUB_CCB *, const char *, const char *, FILE **, char **, int *);
int __real_ZUB_CilExecuteEx(T_ZUB_CCB *, const char *, const char *, FILE **, char **, int *, int);
int __real_ZUB_CilPclose(T_ZUB_CCB *, FILE *, int, int *);

int __wrap_ZUB_CilExecute(T_ZUB_CCB *, const char *, const char *, FILE **stream, char **text, int *source_kind)
{
    return serve(stream, text, source_kind);
}

int __wrap_ZUB_CilExecuteEx(T_ZUB_CCB *, const char *, const char *, FILE **stream, char **text, int *source_kind,
                            int)
{
    return serve(stream, text, source_kind);
}

// The close: the stream ends cleanly.
int __wrap_ZUB_CilPclose(T_ZUB_CCB *, FILE *stream, int, int *status)
{
    return fuzz::wrapped::close(stream, status);
}

} // extern "C"

FUZZ_TARGET(data, size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int op = (data[0] & 0x0F) % kOperations;
    const int go_on = (data[0] >> 4) & 1;
    const std::string output(reinterpret_cast<const char *>(data + 1), size - 1);
    fuzz::wrapped::text_and_stream_agree(output, [&] { return run(op, go_on); });
    return 0;
}
