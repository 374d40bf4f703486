// The midrange-array CLI's replication parsers over what a CLI prints: the remote-mirror
// write-intent logs, mirrors with their images and feature information ("duplivex -listlog",
// "-list", "-info"), the clone groups, clone feature and clone lists, and the copy sessions, their
// destinations and settings. The first byte picks the parser (and, for the copy sessions, the peer
// and reserved flags); the rest is the output. Whatever it holds, a parser either hands out records
// of the count it reports or nothing, releasing them leaves nothing behind, and without NUL bytes,
// text and stream agree.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_cil_parse.h"
#include "zub/zub_cil_records.h"
#include "zubjovan_clone_internal.h"
#include "zubjovan_ferlin_internal.h"
#include "zubjovan_mirrorlist_internal.h"

namespace {

constexpr int kParsers = 9;

using fuzzcil::Outcome;
namespace fl = zub::cil::ferlin;

Outcome parse(int kind, int flags, char *t, FILE *f, int mode)
{
    fuzzcil::Block b("6.06.0", 0x060600);
    int32_t n = -7;
    int rc = 0;
    switch (kind) {
    case 0: {
        T_ZUB_CIL_MIRROR_LOG *r = nullptr;
        rc = zub::cil::mirror_log_parse(&b.c, t, f, mode, &r, &n);
        const Outcome o = fuzzcil::list_outcome(rc, r, n);
        ZUB_CilFreeMirrorListLog(nullptr, r, r != nullptr ? n : 0);
        return o;
    }
    case 1: {
        T_ZUB_CIL_MIRROR *r = nullptr;
        rc = zub::cil::mirror_list_parse(&b.c, t, f, mode, &r, &n);
        const Outcome o = fuzzcil::list_outcome(rc, r, n);
        ZUB_CilFreeMirrorList(nullptr, r, r != nullptr ? n : 0);
        return o;
    }
    case 2: {
        T_ZUB_CIL_MIRROR_INFO *r = nullptr;
        rc = zub::cil::mirror_info_parse(&b.c, t, f, mode, &r, &n);
        const Outcome o = fuzzcil::list_outcome(rc, r, n);
        ZUB_CilFreeMirrorInfo(nullptr, r, r != nullptr ? n : 0);
        return o;
    }
    case 3: {
        T_ZUB_CIL_CLONE_GROUP *r = nullptr;
        zub::cil::ListRead st;
        FUZZ_CHECK(zub::cil::parse_clone_groups(&b.c, t, f, mode, &st, &r, &n));
        const Outcome o = fuzzcil::list_outcome(st.result, r, n);
        ZUB_CilFreeCloneGroupList(nullptr, r, r != nullptr ? n : 0);
        return o;
    }
    case 4: {
        T_ZUB_CIL_CLONE_FEATURE *r = nullptr;
        zub::cil::ListRead st;
        FUZZ_CHECK(zub::cil::parse_clone_feature(&b.c, t, f, mode, &st, &r));
        const Outcome o{st.result, r != nullptr ? 1 : 0};
        if (r != nullptr)
            ZUB_CilFreeCloneFeatureList(nullptr, r);
        return o;
    }
    case 5: {
        T_ZUB_CIL_CLONE_GROUP_CLONES *r = nullptr;
        uint32_t count = 0;
        zub::cil::ListRead st;
        FUZZ_CHECK(zub::cil::parse_clones(&b.c, t, f, mode, &st, &r, &count));
        const Outcome o = fuzzcil::list_outcome(st.result, r, static_cast<int32_t>(count));
        ZUB_CilFreeCloneList(nullptr, r, r != nullptr ? static_cast<int>(count) : 0);
        return o;
    }
    case 6: {
        T_ZUB_CIL_FERLIN_COPYINFO *r = nullptr;
        rc = fl::parse_copy_info(&b.c, &r, &n, flags & 1, (flags >> 1) & 1, t, f, mode);
        if (r != nullptr)
            FUZZ_CHECK(n > 0);
        const Outcome o{rc, r != nullptr ? n : 0};
        if (r != nullptr)
            (void)ZUB_CilFerlinFreeCopyInfo_na(&b.c, r, n);
        return o;
    }
    case 7: {
        T_ZUB_CIL_FERLIN_DESTINFO *r = nullptr;
        rc = fl::parse_dest_info(&b.c, &r, &n, t, f, mode);
        if (r != nullptr)
            FUZZ_CHECK(n > 0);
        const Outcome o{rc, r != nullptr ? n : 0};
        if (r != nullptr)
            (void)ZUB_CilFerlinFreeDestInfo_na(&b.c, r, n);
        return o;
    }
    default: {
        T_ZUB_CIL_FERLIN_SETTINGS *r = nullptr;
        rc = fl::parse_settings(&b.c, &r, t, f, mode);
        const Outcome o{rc, r != nullptr ? 1 : 0};
        if (r != nullptr)
            (void)ZUB_CilFerlinFreeSettings_na(&b.c, r);
        return o;
    }
    }
}

} // namespace

FUZZ_TARGET(data, size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const int kind = (data[0] & 0x0F) % kParsers;
    const int flags = (data[0] >> 4) & 3;
    fuzzcil::text_and_stream_agree(std::string(reinterpret_cast<const char *>(data + 1), size - 1),
                                   [&](char *t, FILE *f, int mode) { return parse(kind, flags, t, f, mode); });
    return 0;
}
