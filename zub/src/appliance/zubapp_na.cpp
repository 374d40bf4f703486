// zubapp_na.cpp - CLI variants of the appliance operations this build
// cannot run: each checks what it was given, so that a caller's mistake
// reads -18015 whatever the interface, and answers -18016.

#include <cstdlib>

#include "zub/zub_trace.h"
#include "zub_internal.h"
#include "zubapp_internal.h"

namespace {

constexpr int kNull = ZUB_FIL_RC_NULL_ARG;

// The frame of a checking variant: bad() true answers -18015; otherwise the
// failure is traced under the variant's trace name with rc (default -18016).
template <class Bad>
int checked(const char *name, Bad &&bad, int rc = ZUB_FIL_RC_NOT_SUPPORTED)
{
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        int early = bad();
        if (early != 0)
            return early;
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s() failed with status %d", name, rc);
        return rc;
    });
}

int null_if(bool missing) { return missing ? kNull : 0; }

template <class L>
int list_outs(L **list, int32_t *count)
{
    if (list == nullptr || count == nullptr)
        return kNull;
    *list = nullptr;
    *count = 0;
    return 0;
}

bool path_missing(const T_ZUB_FIL_PATH *path)
{
    return path == nullptr || (path->hba_uid == nullptr && path->target_uid == nullptr);
}

int status_array(const char *name, void *clones, int32_t count, int32_t continue_flag, int32_t **statuses)
{
    return zub::framed(name, __FILE__, __LINE__, [&]() -> int {
        if (clones == nullptr || statuses == nullptr)
            return kNull;
        if (count <= 0)
            return 0;
        int32_t *out = static_cast<int32_t *>(std::calloc(static_cast<size_t>(count), sizeof(int32_t)));
        if (out == nullptr)
            return ZUB_FIL_RC_NO_MEMORY;
        for (int32_t i = 0; i < (continue_flag != 0 ? count : 1); ++i)
            out[i] = ZUB_FIL_RC_NOT_SUPPORTED;
        *statuses = out;
        zub::tracef(ZUB_TRACE_ERROR, __FILE__, __LINE__, "%s() failed with status %d", name,
                    ZUB_FIL_RC_NOT_SUPPORTED);
        return ZUB_FIL_RC_NOT_SUPPORTED;
    });
}

} // namespace

extern "C" {

int ZUB_FilDisconnectHost_na(T_ZUB_FCB *, const char *host)
{
    return checked("ZUB_FilDisconnectHost_na", [&] { return null_if(host == nullptr); });
}

int ZUB_FilRemoveHBA_na(T_ZUB_FCB *, void *)
{
    return checked("ZUB_FilHBARemoveHBA_na", [] { return 0; });
}

int ZUB_FilCreateVF_na(T_ZUB_FCB *, const char *name)
{
    return checked("ZUB_FilCreateVF_na", [&] { return null_if(name == nullptr); });
}

#define FIL_LIST_NA(op)                                                               \
    int ZUB_Fil##op##_na(T_ZUB_FCB *, void **list, int32_t *count)                    \
    {                                                                                 \
        return checked("ZUB_Fil" #op "_na", [&] { return list_outs(list, count); }); \
    }
FIL_LIST_NA(VFList)
FIL_LIST_NA(HBAList)
FIL_LIST_NA(SEList)
FIL_LIST_NA(SEInfo)
#undef FIL_LIST_NA

#define FIL_PLAIN_NA(op, trace)                                \
    int ZUB_Fil##op##_na(T_ZUB_FCB *, void *)                  \
    {                                                          \
        return checked(trace, [] { return 0; });               \
    }
FIL_PLAIN_NA(MetaVolList, "ZUB_FilMetaVolList_na")
FIL_PLAIN_NA(MetaVolGetInfo, "ZUB_FilMetaVolGetInfo_na")
FIL_PLAIN_NA(MetaVolExpand, "ZUB_FilMetaVolExpand_na")
FIL_PLAIN_NA(ImportSE, "ZUB_FilImportSE_na")
FIL_PLAIN_NA(VolDestroy, "ZUB_FilVolDestroy_na")
FIL_PLAIN_NA(VolCreate, "ZUB_FilVolCreate_na")
FIL_PLAIN_NA(CloneListFeature, "ZUB_FilCloneListFeature_na")
FIL_PLAIN_NA(CloneCreateGroup, "ZUB_FilCloneCreateGroup_na")
FIL_PLAIN_NA(CloneChange, "ZUB_FilCloneChange_na")
FIL_PLAIN_NA(CloneAdd, "ZUB_FilCloneAdd_na")
FIL_PLAIN_NA(CloneChangeGroup, "ZUB_FiCloneChangeGroup_na")
#undef FIL_PLAIN_NA

#define FIL_ARG_NA(op, trace)                                                \
    int ZUB_Fil##op##_na(T_ZUB_FCB *, void *arg)                             \
    {                                                                        \
        return checked(trace, [&] { return null_if(arg == nullptr); });      \
    }
FIL_ARG_NA(MetaVolDestroy, "ZUB_FilMetavolDestroy_na")
FIL_ARG_NA(UnimportSE, "ZUB_FilUnimportSE_na")
FIL_ARG_NA(CloneReverseSync, "ZUB_FilCloneReverseSync_na")
FIL_ARG_NA(CloneRemove, "ZUB_FilCloneRemove_na")
FIL_ARG_NA(CloneDestroyGroup, "ZUB_FilCloneDestroyGroup_na")
#undef FIL_ARG_NA

int ZUB_FilCloneList_na(T_ZUB_FCB *, void *, void *, int32_t *count)
{
    return checked("ZUB_FilCloneList_na", [&] {
        if (count == nullptr)
            return kNull;
        *count = 0;
        return 0;
    });
}

int ZUB_FilVFRemoveHlu_na(T_ZUB_FCB *, const char *name, const char *uid, uint32_t)
{
    return checked("ZUB_FilVFRemoveHlu_na", [&] { return null_if(name == nullptr && uid == nullptr); });
}

int ZUB_FilVFAddHlu_na(T_ZUB_FCB *, const char *name, const char *uid, T_ZUB_FIL_HLU_PAIR *pair)
{
    return checked("ZUB_FilVFAddHlu_na",
                   [&] { return null_if((name == nullptr && uid == nullptr) || pair == nullptr); });
}

int ZUB_FilVFDeletePath_na(T_ZUB_FCB *, T_ZUB_FIL_PATH *path)
{
    return checked("ZUB_FilDeletePath_na", [&] { return null_if(path_missing(path)); });
}

int ZUB_FilSetPath_na(T_ZUB_FCB *, T_ZUB_FIL_PATH *path, const char *, const char *, const char *name,
                      const char *uid, int32_t)
{
    return checked("ZUB_FilSetPath_na",
                   [&] { return null_if(path_missing(path) || (name == nullptr && uid == nullptr)); });
}

int ZUB_FilRenameVF_na(T_ZUB_FCB *, const char *name, const char *uid, const char *new_name)
{
    // Naming the frame both ways is a parameter error of its own.
    int rc = name != nullptr && uid != nullptr ? -18070 : ZUB_FIL_RC_NOT_SUPPORTED;
    return checked(
        "ZUB_FilRenameVF_na", [&] { return null_if(new_name == nullptr || (name == nullptr && uid == nullptr)); },
        rc);
}

int ZUB_FilDeleteVF_na(T_ZUB_FCB *, const char *name, const char *uid)
{
    return checked("ZUB_FilDeleteVF_na", [&] { return null_if((name == nullptr) == (uid == nullptr)); });
}

int ZUB_FilVolList_na(T_ZUB_FCB *, void *, int32_t, void **list, int32_t *count)
{
    return checked("ZUB_FilVolList_na", [&] { return list_outs(list, count); });
}

int ZUB_FilImportedSEList_na(T_ZUB_FCB *, void *, int32_t, void **list, int32_t *count)
{
    return checked("ZUB_FilImportedSEList_na", [&] { return list_outs(list, count); });
}

int ZUB_FilCloneListGroup_na(T_ZUB_FCB *, void *, int32_t, void *, void **output)
{
    return checked("ZUB_FilCloneListGroup_na", [&] { return null_if(output == nullptr); });
}

int ZUB_FilCloneSync_na(T_ZUB_FCB *, void *clones, int32_t count, int32_t continue_flag, int32_t **statuses)
{
    return status_array("ZUB_FilCloneSync_na", clones, count, continue_flag, statuses);
}

int ZUB_FilCloneFracture_na(T_ZUB_FCB *, void *clones, int32_t count, int32_t continue_flag, int32_t **statuses)
{
    return status_array("ZUB_FilCloneFracture_na", clones, count, continue_flag, statuses);
}

} // extern "C"
