/*
 * zubapp_records.cpp - release of the appliance result records and the
 * option records' defaults.
 *
 * What a record owns is an ownership table walked by the CLI records'
 * walker (zub_ownwalk.h); the event log, whose items unlink themselves,
 * and the records whose release clears the caller's pointer are written
 * by hand. Blocks come from and go back to the system allocator.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zub/zub_app.h"
#include "zub_internal.h"
#include "zub_ownwalk.h"

namespace {

using namespace zub::own;

#define OF(type, member) offsetof(type, member)

constexpr Own text_own[] = {buf(0)};
constexpr Shape text = shape(text_own, sizeof(char *)); /* an entry of an array of owned texts */

constexpr Own agent_own[] = {buf(OF(T_ZUB_FIL_AGENT, model_text))};
constexpr Shape agent = shape(agent_own, sizeof(T_ZUB_FIL_AGENT));

constexpr Own vol_own[] = {buf(OF(T_ZUB_FIL_VOL, name)), buf(OF(T_ZUB_FIL_VOL, uid)),
                           buf(OF(T_ZUB_FIL_VOL, se_name))};
constexpr Shape vol = shape(vol_own, sizeof(T_ZUB_FIL_VOL));

constexpr Own imported_se_own[] = {buf(OF(T_ZUB_FIL_IMPORTED_SE, name))};
constexpr Shape imported_se = shape(imported_se_own, sizeof(T_ZUB_FIL_IMPORTED_SE));

constexpr Own hba_port_own[] = {buf(OF(T_ZUB_FIL_HBA_PORT, uid)), buf(OF(T_ZUB_FIL_HBA_PORT, address)),
                                buf(OF(T_ZUB_FIL_HBA_PORT, name))};
constexpr Shape hba_port = shape(hba_port_own, sizeof(T_ZUB_FIL_HBA_PORT));

constexpr Own hba_own[] = {
    buf(OF(T_ZUB_FIL_HBA, host_name)), buf(OF(T_ZUB_FIL_HBA, host_address)), buf(OF(T_ZUB_FIL_HBA, uid)),
    buf(OF(T_ZUB_FIL_HBA, vendor)),    buf(OF(T_ZUB_FIL_HBA, model)),        buf(OF(T_ZUB_FIL_HBA, driver)),
    arr(OF(T_ZUB_FIL_HBA, ports), OF(T_ZUB_FIL_HBA, port_count), hba_port),
};
constexpr Shape hba = shape(hba_own, sizeof(T_ZUB_FIL_HBA));

constexpr Own path_own[] = {buf(OF(T_ZUB_FIL_PATH, hba_uid)), buf(OF(T_ZUB_FIL_PATH, target_uid))};
constexpr Shape path = shape(path_own, sizeof(T_ZUB_FIL_PATH));

constexpr Own vf_own[] = {buf(OF(T_ZUB_FIL_VF, name)), buf(OF(T_ZUB_FIL_VF, uid)), buf(OF(T_ZUB_FIL_VF, host)),
                          arr(OF(T_ZUB_FIL_VF, pairs), OF(T_ZUB_FIL_VF, pair_count), path)};
constexpr Shape vf = shape(vf_own, sizeof(T_ZUB_FIL_VF));

constexpr Own component_own[] = {buf(OF(T_ZUB_FIL_METAVOL_COMPONENT, name))};
constexpr Shape component = shape(component_own, sizeof(T_ZUB_FIL_METAVOL_COMPONENT));

constexpr Own metavol_own[] = {
    arr(OF(T_ZUB_FIL_METAVOL, components), OF(T_ZUB_FIL_METAVOL, component_count), component)};
constexpr Shape metavol = shape(metavol_own, sizeof(T_ZUB_FIL_METAVOL));

constexpr Own metavol_info_own[] = {buf(OF(T_ZUB_FIL_METAVOL_INFO, name)), buf(OF(T_ZUB_FIL_METAVOL_INFO, uid))};
constexpr Shape metavol_info = shape(metavol_info_own, sizeof(T_ZUB_FIL_METAVOL_INFO));

constexpr Own expand_own[] = {buf(OF(T_ZUB_FIL_METAVOL_EXPAND, volume))};
constexpr Shape expand = shape(expand_own, sizeof(T_ZUB_FIL_METAVOL_EXPAND));

constexpr Shape features = {nullptr, 0, sizeof(T_ZUB_FIL_CLONE_FEATURES)};

constexpr Own clone_own[] = {buf(OF(T_ZUB_FIL_CLONE, name)), buf(OF(T_ZUB_FIL_CLONE, uid)),
                             sub(OF(T_ZUB_FIL_CLONE, features), features)};
constexpr Shape clone = shape(clone_own, sizeof(T_ZUB_FIL_CLONE));

constexpr Own clone_entry_own[] = {
    arr(OF(T_ZUB_FIL_CLONE_LIST_ENTRY, clones), OF(T_ZUB_FIL_CLONE_LIST_ENTRY, clone_count), clone)};
constexpr Shape clone_entry = shape(clone_entry_own, sizeof(T_ZUB_FIL_CLONE_LIST_ENTRY));

constexpr Own group_own[] = {buf(OF(T_ZUB_FIL_CLONE_GROUP, name)), buf(OF(T_ZUB_FIL_CLONE_GROUP, source)),
                             arr(OF(T_ZUB_FIL_CLONE_GROUP, clones), OF(T_ZUB_FIL_CLONE_GROUP, clone_count), clone)};
constexpr Shape group = shape(group_own, sizeof(T_ZUB_FIL_CLONE_GROUP));

constexpr Own feature_list_own[] = {buf(OF(T_ZUB_FIL_CLONE_FEATURE_LIST, features))};
constexpr Shape feature_list = shape(feature_list_own, sizeof(T_ZUB_FIL_CLONE_FEATURE_LIST));

constexpr Own agent_config_own[] = {
    buf(OF(T_ZUB_FIL_AGENT_CONFIG, host_name)),
    buf(OF(T_ZUB_FIL_AGENT_CONFIG, description)),
    buf(OF(T_ZUB_FIL_AGENT_CONFIG, contact)),
    arr(OF(T_ZUB_FIL_AGENT_CONFIG, devices), OF(T_ZUB_FIL_AGENT_CONFIG, device_count), text, if_count_set),
    arr(OF(T_ZUB_FIL_AGENT_CONFIG, users), OF(T_ZUB_FIL_AGENT_CONFIG, user_count), text, if_count_set),
};
constexpr Shape agent_config = shape(agent_config_own, sizeof(T_ZUB_FIL_AGENT_CONFIG));

constexpr Own config_list_own[] = {
    buf(OF(T_ZUB_FIL_AGENT_CONFIG_LIST, host_name)),
    buf(OF(T_ZUB_FIL_AGENT_CONFIG_LIST, description)),
    arr(OF(T_ZUB_FIL_AGENT_CONFIG_LIST, devices), OF(T_ZUB_FIL_AGENT_CONFIG_LIST, device_count), text),
};
constexpr Shape config_list = shape(config_list_own, sizeof(T_ZUB_FIL_AGENT_CONFIG_LIST));

constexpr Own vol_options_own[] = {buf(OF(T_ZUB_FIL_VOL_CREATE_OPTIONS, name))};
constexpr Shape vol_options = shape(vol_options_own, sizeof(T_ZUB_FIL_VOL_CREATE_OPTIONS));

#undef OF

constexpr int32_t kNotSet = 0x7fffffff;

template <class T>
T *zeroed()
{
    return static_cast<T *>(std::calloc(1, sizeof(T)));
}

void set_default_features(T_ZUB_FIL_CLONE_FEATURES *f)
{
    f->sync_rate = kNotSet;
    f->recovery_policy = kNotSet;
    f->threshold = -1;
    f->quiesce_time = kNotSet;
    f->protected_restore = 0;
}

} // namespace

extern "C" {

int ZUB_FilFreeAgent(T_ZUB_FCB *, T_ZUB_FIL_AGENT *agents, int32_t count)
{
    ZUB_FRAME("ZUB_FilFreeAgent");
    release_array(agent, agents, count);
    ZUB_LEAVE(0);
}

int ZUB_FilSpFreeNetworkInfo(T_ZUB_FCB *, T_ZUB_FIL_SP_NETWORK *network)
{
    std::free(network);
    return 0;
}

int ZUB_FilFreeVol(T_ZUB_FCB *, T_ZUB_FIL_VOL *vols, int32_t count)
{
    ZUB_FRAME("ZUB_FilFreeVol");
    release_array(vol, vols, count);
    ZUB_LEAVE(0);
}

int ZUB_FilFreeImportedSE(T_ZUB_FCB *, T_ZUB_FIL_IMPORTED_SE *ses, int32_t count)
{
    ZUB_FRAME("ZUB_FilFreeImportedSE");
    release_array(imported_se, ses, count);
    ZUB_LEAVE(0);
}

int ZUB_FilFreeHBA(T_ZUB_FCB *, T_ZUB_FIL_HBA *hbas, int32_t count)
{
    ZUB_FRAME("ZUB_FilFreeHBA");
    release_array(hba, hbas, count);
    ZUB_LEAVE(0);
}

int ZUB_FilFreeVF(T_ZUB_FCB *, T_ZUB_FIL_VF *vfs, int32_t count)
{
    ZUB_FRAME("ZUB_FilFreeVF");
    release_array(vf, vfs, count);
    ZUB_LEAVE(0);
}

int ZUB_FilFreeSE(T_ZUB_FCB *, void *se)
{
    ZUB_FRAME("ZUB_FilFreeSE");
    std::free(se);
    ZUB_LEAVE(0);
}

int ZUB_FilFreeSEInfo(T_ZUB_FCB *, void *info)
{
    ZUB_FRAME("ZUB_FilFreeSEInfo");
    std::free(info);
    ZUB_LEAVE(0);
}

int ZUB_FilFreeSoftwareList(T_ZUB_FCB *, void *list)
{
    ZUB_FRAME("ZUB_FilFreeSoftwareList");
    std::free(list);
    ZUB_LEAVE(0);
}

int ZUB_FilAgentFreeConfigList(T_ZUB_FCB *, T_ZUB_FIL_AGENT_CONFIG_LIST *list)
{
    ZUB_FRAME("ZUB_FilAgentFreeConfigList");
    release_record(config_list, list);
    ZUB_LEAVE(0);
}

int ZUB_FilLogItemFree(T_ZUB_FCB *, T_ZUB_FIL_LOG *log, T_ZUB_FIL_LOG_ITEM *item)
{
    if (log == nullptr)
        return 0;
    if (item != nullptr) {
        std::free(item->source);
        std::free(item->text);
        if (item->next != nullptr)
            item->next->previous = item->previous;
        if (item->previous != nullptr)
            item->previous->next = item->next;
        if (log->first == item)
            log->first = item->next;
        if (log->last == item)
            log->last = item->previous;
        std::free(item);
    }
    if (log->count != 0)
        --log->count;
    return 0;
}

int ZUB_FilLogFree(T_ZUB_FCB *fcb, T_ZUB_FIL_LOG *log)
{
    ZUB_FRAME("ZUB_FilLogFree");
    if (log != nullptr) {
        while (log->first != nullptr)
            ZUB_FilLogItemFree(fcb, log, log->first);
        std::free(log);
    }
    ZUB_LEAVE(0);
}

int ZUB_FilMetaVolExpandFree(T_ZUB_FCB *, T_ZUB_FIL_METAVOL_EXPAND **expand_rec)
{
    ZUB_FRAME("ZUB_FilMetaVolFree");
    if (expand_rec == nullptr)
        ZUB_LEAVE(ZUB_FIL_RC_NULL_ARG);
    release_record(expand, *expand_rec);
    // The caller's pointer would dangle otherwise.
    *expand_rec = nullptr;
    ZUB_LEAVE(0);
}

int ZUB_FilFreeVolCreateOptions(T_ZUB_FCB *, T_ZUB_FIL_VOL_CREATE_OPTIONS *options)
{
    ZUB_FRAME("ZUB_FilFreeVolCreateOptions");
    if (options == nullptr)
        ZUB_LEAVE(ZUB_FIL_RC_NULL_ARG);
    release_record(vol_options, options);
    ZUB_LEAVE(0);
}

int ZUB_FilMetaVolListFree(T_ZUB_FCB *, T_ZUB_FIL_METAVOL *list, int32_t count)
{
    release_array(metavol, list, count);
    return 0;
}

int ZUB_FilMetaVolInfoFree(T_ZUB_FCB *, T_ZUB_FIL_METAVOL_INFO *info)
{
    release_record(metavol_info, info);
    return 0;
}

int ZUB_FilSoftwareFreeStatus(T_ZUB_FCB *, void *status)
{
    std::free(status);
    return 0;
}

int ZUB_FilSpFreeTime(T_ZUB_FCB *, void *time)
{
    std::free(time);
    return 0;
}

int ZUB_FilFreeCloneGroupList(T_ZUB_FCB *, T_ZUB_FIL_CLONE_GROUP *groups, int32_t count)
{
    release_array(group, groups, count);
    return 0;
}

int ZUB_FilCloneGroupFreeGroup(T_ZUB_FCB *, T_ZUB_FIL_CLONE_GROUP *one)
{
    release_record(group, one);
    return 0;
}

int ZUB_FilCloneFreeSettableFeatures(T_ZUB_FCB *, T_ZUB_FIL_CLONE_FEATURES *f)
{
    std::free(f);
    return 0;
}

int ZUB_FilFreeCloneFeatureList(T_ZUB_FCB *, T_ZUB_FIL_CLONE_FEATURE_LIST *list)
{
    release_record(feature_list, list);
    return 0;
}

int ZUB_FilFreeCloneList(T_ZUB_FCB *, T_ZUB_FIL_CLONE_LIST_ENTRY *list, int32_t count)
{
    release_array(clone_entry, list, count);
    return 0;
}

int ZUB_FilCloneFreeClone(T_ZUB_FCB *fcb, T_ZUB_FIL_CLONE *one)
{
    if (one == nullptr)
        return 0;
    std::free(one->name);
    std::free(one->uid);
    ZUB_FilCloneFreeSettableFeatures(fcb, one->features);
    std::free(one);
    return 0;
}

int ZUB_FilAgentConfigFreeDefaultConfig(T_ZUB_FIL_AGENT_CONFIG *config)
{
    release_record(agent_config, config);
    return 0;
}

int ZUB_FilMetaVolBuildDefaultExpand(T_ZUB_FCB *, T_ZUB_FIL_METAVOL_EXPAND **out)
{
    ZUB_FRAME("ZUB_FilMetaVolBuildDefaultExpand");
    if (out == nullptr)
        ZUB_LEAVE(0);
    T_ZUB_FIL_METAVOL_EXPAND *e = zeroed<T_ZUB_FIL_METAVOL_EXPAND>();
    if (e != nullptr) {
        e->expansion_type = 0;
        e->stripe_size = kNotSet;
    }
    *out = e;
    ZUB_LEAVE(0);
}

int ZUB_FilCloneGroupBuildDefaultGroup(T_ZUB_FIL_CLONE_GROUP **out)
{
    if (out == nullptr)
        return ZUB_FIL_RC_NULL_ARG;
    *out = zeroed<T_ZUB_FIL_CLONE_GROUP>();
    return *out != nullptr ? 0 : ZUB_FIL_RC_NO_MEMORY;
}

int ZUB_FilCloneBuildDefaultSettableFeatures(T_ZUB_FIL_CLONE_FEATURES **out)
{
    if (out == nullptr)
        return ZUB_FIL_RC_NULL_ARG;
    *out = zeroed<T_ZUB_FIL_CLONE_FEATURES>();
    if (*out == nullptr)
        return ZUB_FIL_RC_NO_MEMORY;
    set_default_features(*out);
    return 0;
}

int ZUB_FilCloneBuildDefaultClone(T_ZUB_FIL_CLONE **out)
{
    if (out == nullptr)
        return ZUB_FIL_RC_NULL_ARG;
    T_ZUB_FIL_CLONE *c = zeroed<T_ZUB_FIL_CLONE>();
    *out = c;
    if (c == nullptr)
        return ZUB_FIL_RC_NO_MEMORY;
    int rc = ZUB_FilCloneBuildDefaultSettableFeatures(&c->features);
    if (rc != 0) {
        ZUB_FilCloneFreeClone(nullptr, c);
        *out = nullptr;
        return rc;
    }
    return 0;
}

int ZUB_FilAgentConfigBuildDefaultConfig(T_ZUB_FIL_AGENT_CONFIG **out)
{
    if (out == nullptr)
        return ZUB_FIL_RC_NULL_ARG;
    T_ZUB_FIL_AGENT_CONFIG *c = zeroed<T_ZUB_FIL_AGENT_CONFIG>();
    *out = c;
    if (c == nullptr)
        return ZUB_FIL_RC_NO_MEMORY;
    c->device_count = -1; // no list yet
    c->user_count = -1;
    c->poll_interval = -1;
    c->baud_rate = 0;
    return 0;
}

int ZUB_FilBuildDefaultVolCreateOptions(T_ZUB_FIL_VOL_CREATE_OPTIONS **out)
{
    if (out == nullptr)
        return ZUB_FIL_RC_NULL_ARG;
    T_ZUB_FIL_VOL_CREATE_OPTIONS *o = zeroed<T_ZUB_FIL_VOL_CREATE_OPTIONS>();
    if (o != nullptr) {
        o->name = static_cast<char *>(std::calloc(9, 1));
        if (o->name == nullptr) {
            std::free(o);
            o = nullptr;
        }
    }
    *out = o;
    if (o == nullptr)
        return ZUB_FIL_RC_NO_MEMORY;
    o->number = -1;
    o->raid_type = kNotSet;
    o->blocks = -1;
    return 0;
}

} // extern "C"
