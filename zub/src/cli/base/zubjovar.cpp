/*
 * zubjovar.cpp - release of the midrange-array CLI result records.
 *
 * What a record owns is data: one ownership table per record kind, each row
 * naming a member and its shape (buffer, sub-record, array with its count
 * member, linked list, record held inline). One walker frees what a table
 * names, entries in index order, nested parts before the block holding
 * them, and the public release functions stay a line or two each. The
 * records whose release follows its own order (event log, asset tree,
 * control-block texts, first-record-only releases) are written by hand.
 * Everything is returned to the system allocator that the parsers used.
 */
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zub/zub_cil.h"
#include "zub/zub_cil_records.h"
#include "zub_internal.h"
#include "zub_ownwalk.h"

namespace {

using namespace zub::own;

// Describes what each result record owns in constant tables and releases the records by them. A
// table lists the offsets of owned members, shape joins it with the size of the record, and larger
// tables refer to smaller ones declared before them. A public function picks the shape for its
// record type and hands it to the walker, either through free_array and free_record or inside
// framed. The walker sees untyped memory, so a table, its C type and the functions that name it
// must be changed together.
#define OF(type, member) offsetof(type, member)

/* ---- shared parts ---- */
constexpr Own text_own[] = {buf(0)};
// The entries of such an array are themselves the pointers, so the single row sits at offset 0 and
// the element size is that of one pointer.
constexpr Shape text = shape(text_own, sizeof(char *)); /* an entry of an array of owned texts */

// The disk lists of lun, rg, pool_tier, pool, pool_info, thin_info and efd_cache all use this
// shape, so a new owned member in the record needs one more row here and no change in those
// tables.
constexpr Own disk_pos_own[] = {buf(OF(T_ZUB_CIL_DISK_POS, name))};
constexpr Shape disk_pos = shape(disk_pos_own, sizeof(T_ZUB_CIL_DISK_POS));

constexpr Own disk_id_own[] = {buf(OF(T_ZUB_CIL_DISK_ID, name))};
constexpr Shape disk_id = shape(disk_id_own, sizeof(T_ZUB_CIL_DISK_ID));

// Reached through a sub row from pool, poollun and thinlun: the status text is freed first, then
// the operation record that points to it.
constexpr Own pool_op_own[] = {buf(OF(T_ZUB_CIL_POOL_OP, operation_status))};
constexpr Shape pool_op = shape(pool_op_own, sizeof(T_ZUB_CIL_POOL_OP));

constexpr Own text_list_own[] = {arr(OF(T_ZUB_CIL_TEXT_LIST, texts), OF(T_ZUB_CIL_TEXT_LIST, count), text)};
constexpr Shape text_list = shape(text_list_own, sizeof(T_ZUB_CIL_TEXT_LIST));

// The record is taken as an array of text pointers, with row n at n * sizeof(char *). The rows are
// written out by hand, so a larger ZUB_CIL_RESUME_TEXTS needs as many more rows here.
constexpr Own resume_own[ZUB_CIL_RESUME_TEXTS] = {
    buf(0 * sizeof(char *)),  buf(1 * sizeof(char *)),  buf(2 * sizeof(char *)),  buf(3 * sizeof(char *)),
    buf(4 * sizeof(char *)),  buf(5 * sizeof(char *)),  buf(6 * sizeof(char *)),  buf(7 * sizeof(char *)),
    buf(8 * sizeof(char *)),  buf(9 * sizeof(char *)),  buf(10 * sizeof(char *)), buf(11 * sizeof(char *)),
    buf(12 * sizeof(char *)), buf(13 * sizeof(char *)), buf(14 * sizeof(char *)), buf(15 * sizeof(char *)),
};
// The rows above use computed offsets in place of member names, and this check ties them to the
// record: padding or an added member changes the size and stops the build. It does not check the
// number of rows.
static_assert(sizeof(T_ZUB_CIL_RESUME) == ZUB_CIL_RESUME_TEXTS * sizeof(char *), "resume texts");
constexpr Shape resume = shape(resume_own, sizeof(T_ZUB_CIL_RESUME));

// Shared by batteries, their parent record sps, bbu and the enclosure, and used directly by
// ZUB_CilFreeArrayAssets for the environment record it is given.
constexpr Own env_own[] = {buf(OF(T_ZUB_CIL_ENV, power)), buf(OF(T_ZUB_CIL_ENV, temperature))};
constexpr Shape env = shape(env_own, sizeof(T_ZUB_CIL_ENV));

/* ---- provisioning ---- */
constexpr Own lun_own[] = {arr(OF(T_ZUB_CIL_LUN, disks), OF(T_ZUB_CIL_LUN, disk_count), disk_pos, if_count)};
// ZUB_CilFreeLun uses this for whole arrays and ZUB_CilFreeLunList for one LUN at a time, so both
// ways release the same parts.
constexpr Shape lun = shape(lun_own, sizeof(T_ZUB_CIL_LUN));

constexpr Own lun_node_own[] = {sub(OF(T_ZUB_CIL_LUN_NODE, lun), lun)};
constexpr Shape lun_node = shape(lun_node_own, sizeof(T_ZUB_CIL_LUN_NODE));

constexpr Own lun_map_own[] = {arr(OF(T_ZUB_CIL_LUN_MAP, drives), OF(T_ZUB_CIL_LUN_MAP, drive_count), text)};
constexpr Shape lun_map = shape(lun_map_own, sizeof(T_ZUB_CIL_LUN_MAP));

// The number lists use plain in place of an element table, while both disk lists use disk_pos,
// because each disk entry has a name that must go before the list does.
constexpr Own rg_own[] = {
    arr(OF(T_ZUB_CIL_RG, legal_raid_types), OF(T_ZUB_CIL_RG, legal_raid_type_count), plain,
        if_count),
    arr(OF(T_ZUB_CIL_RG, lun_numbers), OF(T_ZUB_CIL_RG, lun_count), plain, if_count),
    arr(OF(T_ZUB_CIL_RG, disk_list), OF(T_ZUB_CIL_RG, disk_count), disk_pos, if_count),
    arr(OF(T_ZUB_CIL_RG, expansion_disk_list), OF(T_ZUB_CIL_RG, expansion_disk_count), disk_pos, if_count),
    buf(OF(T_ZUB_CIL_RG, power_saving)),
};
constexpr Shape rg = shape(rg_own, sizeof(T_ZUB_CIL_RG));

// Innermost of three levels: members belong to a component, components to a detail record, and the
// detail record to a metalun. Each level is freed before the block that points to it, otherwise
// the inner pointers could no longer be read.
constexpr Own metalun_component_own[] = {
    arr(OF(T_ZUB_CIL_METALUN_COMPONENT, members), OF(T_ZUB_CIL_METALUN_COMPONENT, member_count),
        plain)};
constexpr Shape metalun_component = shape(metalun_component_own, sizeof(T_ZUB_CIL_METALUN_COMPONENT));
constexpr Own metalun_detail_own[] = {arr(OF(T_ZUB_CIL_METALUN_DETAIL, components),
                                          OF(T_ZUB_CIL_METALUN_DETAIL, component_count), metalun_component)};
constexpr Shape metalun_detail = shape(metalun_detail_own, sizeof(T_ZUB_CIL_METALUN_DETAIL));
constexpr Own metalun_own[] = {buf(OF(T_ZUB_CIL_METALUN, settings)), buf(OF(T_ZUB_CIL_METALUN, presets)),
                               sub(OF(T_ZUB_CIL_METALUN, detail), metalun_detail)};
constexpr Shape metalun = shape(metalun_own, sizeof(T_ZUB_CIL_METALUN));
constexpr Own metalun_info_own[] = {buf(OF(T_ZUB_CIL_METALUN_INFO, expandable_luns)),
                                    buf(OF(T_ZUB_CIL_METALUN_INFO, member_luns))};
constexpr Shape metalun_info = shape(metalun_info_own, sizeof(T_ZUB_CIL_METALUN_INFO));
// A buf row frees one block and does not look into it. lun_texts is such a row, so no count is
// named for it, unlike the arrays built on the text shape.
constexpr Own metalun_request_own[] = {
    buf(OF(T_ZUB_CIL_METALUN_REQUEST, expansion)), buf(OF(T_ZUB_CIL_METALUN_REQUEST, settings)),
    buf(OF(T_ZUB_CIL_METALUN_REQUEST, lun_texts)), buf(OF(T_ZUB_CIL_METALUN_REQUEST, name))};
constexpr Shape metalun_request = shape(metalun_request_own, sizeof(T_ZUB_CIL_METALUN_REQUEST));

constexpr Own pool_tier_own[] = {
    buf(OF(T_ZUB_CIL_POOL_TIER, tier_name)),
    arr(OF(T_ZUB_CIL_POOL_TIER, disks), OF(T_ZUB_CIL_POOL_TIER, disk_count), disk_pos, if_count)};
constexpr Shape pool_tier = shape(pool_tier_own, sizeof(T_ZUB_CIL_POOL_TIER));
// The pool has a disk list of its own and each tier has another. Both are released, so they have
// to be separate blocks with separate name texts; a shared one would be freed twice.
constexpr Own pool_own[] = {
    buf(OF(T_ZUB_CIL_POOL, thin)),
    sub(OF(T_ZUB_CIL_POOL, current_op), pool_op),
    buf(OF(T_ZUB_CIL_POOL, status)),
    arr(OF(T_ZUB_CIL_POOL, disks), OF(T_ZUB_CIL_POOL, disk_count), disk_pos, if_count),
    arr(OF(T_ZUB_CIL_POOL, lun_numbers), OF(T_ZUB_CIL_POOL, lun_count), plain, if_count),
    arr(OF(T_ZUB_CIL_POOL, tiers), OF(T_ZUB_CIL_POOL, tier_count), pool_tier, if_count),
};
constexpr Shape pool = shape(pool_own, sizeof(T_ZUB_CIL_POOL));
constexpr Own pool_info_own[] = {arr(OF(T_ZUB_CIL_POOL_INFO, available_disks),
                                     OF(T_ZUB_CIL_POOL_INFO, available_disk_count), disk_pos, if_count)};
constexpr Shape pool_info = shape(pool_info_own, sizeof(T_ZUB_CIL_POOL_INFO));
constexpr Own thin_info_own[] = {arr(OF(T_ZUB_CIL_THIN_INFO, available_disks),
                                     OF(T_ZUB_CIL_THIN_INFO, available_disk_count), disk_pos, if_count)};
constexpr Shape thin_info = shape(thin_info_own, sizeof(T_ZUB_CIL_THIN_INFO));

// Pool names occur in a schedule and again in at_pool. Each table frees its own text, so code that
// fills an autotier record must give both places their own copy.
constexpr Own at_schedule_own[] = {
    buf(OF(T_ZUB_CIL_AT_SCHEDULE, name)),
    arr(OF(T_ZUB_CIL_AT_SCHEDULE, pool_names), OF(T_ZUB_CIL_AT_SCHEDULE, pool_count), text)};
constexpr Shape at_schedule = shape(at_schedule_own, sizeof(T_ZUB_CIL_AT_SCHEDULE));
constexpr Own at_pool_own[] = {buf(OF(T_ZUB_CIL_AT_POOL, name))};
constexpr Shape at_pool = shape(at_pool_own, sizeof(T_ZUB_CIL_AT_POOL));
constexpr Own autotier_own[] = {
    arr(OF(T_ZUB_CIL_AUTOTIER, schedules), OF(T_ZUB_CIL_AUTOTIER, schedule_count), at_schedule),
    arr(OF(T_ZUB_CIL_AUTOTIER, pools), OF(T_ZUB_CIL_AUTOTIER, pool_count), at_pool)};
constexpr Shape autotier = shape(autotier_own, sizeof(T_ZUB_CIL_AUTOTIER));

constexpr Own poollun_tier_own[] = {buf(OF(T_ZUB_CIL_POOLLUN_TIER, tier_name))};
constexpr Shape poollun_tier = shape(poollun_tier_own, sizeof(T_ZUB_CIL_POOLLUN_TIER));
constexpr Own poollun_snap_own[] = {
    buf(OF(T_ZUB_CIL_POOLLUN_SNAP, consistency_group)),
    arr(OF(T_ZUB_CIL_POOLLUN_SNAP, mount_points), OF(T_ZUB_CIL_POOLLUN_SNAP, mount_point_count), text),
    buf(OF(T_ZUB_CIL_POOLLUN_SNAP, primary_lun)), buf(OF(T_ZUB_CIL_POOLLUN_SNAP, attached_snapshot))};
constexpr Shape poollun_snap = shape(poollun_snap_own, sizeof(T_ZUB_CIL_POOLLUN_SNAP));
// tiers is a linked list, so the row names no count. It carries the offset of next within the tier
// node instead, which lets the walker follow the links without knowing the type.
constexpr Own poollun_own[] = {
    sub(OF(T_ZUB_CIL_POOLLUN, current_op), pool_op),
    buf(OF(T_ZUB_CIL_POOLLUN, pool_name)),
    buf(OF(T_ZUB_CIL_POOLLUN, name)),
    buf(OF(T_ZUB_CIL_POOLLUN, status)),
    list(OF(T_ZUB_CIL_POOLLUN, tiers), OF(T_ZUB_CIL_POOLLUN_TIER, next), poollun_tier),
    sub(OF(T_ZUB_CIL_POOLLUN, snapshot), poollun_snap),
};
constexpr Shape poollun = shape(poollun_own, sizeof(T_ZUB_CIL_POOLLUN));
constexpr Own thinlun_own[] = {buf(OF(T_ZUB_CIL_THINLUN, recovery_data_state)),
                               sub(OF(T_ZUB_CIL_THINLUN, current_op), pool_op)};
constexpr Shape thinlun = shape(thinlun_own, sizeof(T_ZUB_CIL_THINLUN));
constexpr Own luncmp_own[] = {buf(OF(T_ZUB_CIL_LUNCMP, spare_text)), buf(OF(T_ZUB_CIL_LUNCMP, pool_id)),
                              buf(OF(T_ZUB_CIL_LUNCMP, name))};
constexpr Shape luncmp = shape(luncmp_own, sizeof(T_ZUB_CIL_LUNCMP));

// Whether name is an owned text depends on kind, so the row takes the offsets of both. kind must
// therefore still have the value it had when name was filled in; changing it in between changes
// what is released.
constexpr Own sg_hba_own[] = {buf_if_kind_1(OF(T_ZUB_CIL_SG_HBA, name), OF(T_ZUB_CIL_SG_HBA, kind))};
constexpr Shape sg_hba = shape(sg_hba_own, sizeof(T_ZUB_CIL_SG_HBA));
constexpr Own sg_own[] = {arr(OF(T_ZUB_CIL_SG, hbas), OF(T_ZUB_CIL_SG, hba_count), sg_hba, if_count),
                          buf(OF(T_ZUB_CIL_SG, hlus)), buf(OF(T_ZUB_CIL_SG, slus))};
constexpr Shape sg = shape(sg_own, sizeof(T_ZUB_CIL_SG));

// disk_count is the one count in these tables marked count_64. The mark has to agree with the
// width of the member, since the walker gets an offset and no type.
constexpr Own efd_cache_own[] = {
    arr(OF(T_ZUB_CIL_EFD_CACHE, disks), OF(T_ZUB_CIL_EFD_CACHE, disk_count), disk_pos, count_64),
    buf(OF(T_ZUB_CIL_EFD_CACHE, operation))};
constexpr Shape efd_cache = shape(efd_cache_own, sizeof(T_ZUB_CIL_EFD_CACHE));

// uid_text follows the same rule as the name in sg_hba, with uid_kind deciding. module_slot_text
// has a plain buf row and does not depend on it.
constexpr Own spport_own[] = {buf_if_kind_1(OF(T_ZUB_CIL_SPPORT, uid_text), OF(T_ZUB_CIL_SPPORT, uid_kind)),
                              buf(OF(T_ZUB_CIL_SPPORT, module_slot_text))};
constexpr Shape spport = shape(spport_own, sizeof(T_ZUB_CIL_SPPORT));
constexpr Own spport_connect_own[] = {
    buf(OF(T_ZUB_CIL_SPPORT_CONNECT, ports)),
    buf_if_kind_1(OF(T_ZUB_CIL_SPPORT_CONNECT, uid_text), OF(T_ZUB_CIL_SPPORT_CONNECT, uid_kind)),
    buf(OF(T_ZUB_CIL_SPPORT_CONNECT, server_name))};
constexpr Shape spport_connect = shape(spport_connect_own, sizeof(T_ZUB_CIL_SPPORT_CONNECT));
constexpr Own spport_speed_own[] = {buf(OF(T_ZUB_CIL_SPPORT_SPEED, available_speeds)),
                                    buf(OF(T_ZUB_CIL_SPPORT_SPEED, module_slot_text))};
constexpr Shape spport_speed = shape(spport_speed_own, sizeof(T_ZUB_CIL_SPPORT_SPEED));

constexpr Own iport_own[] = {buf(OF(T_ZUB_CIL_IPORT_CONFIG, ip_address)), buf(OF(T_ZUB_CIL_IPORT_CONFIG, iqn))};
constexpr Shape iport = shape(iport_own, sizeof(T_ZUB_CIL_IPORT_CONFIG));
constexpr Own iuser_own[] = {buf(OF(T_ZUB_CIL_IUSER, user_name)), buf(OF(T_ZUB_CIL_IUSER, secret)),
                             buf(OF(T_ZUB_CIL_IUSER, initiator))};
constexpr Shape iuser = shape(iuser_own, sizeof(T_ZUB_CIL_IUSER));

// The size text hangs below the options record, which in turn hangs below the create record. Code
// that puts another text into size must take it from the system allocator, because this row passes
// it to free.
constexpr Own lun_create_options_own[] = {buf(OF(T_ZUB_CIL_LUN_CREATE_OPTIONS, size))};
constexpr Shape lun_create_options = shape(lun_create_options_own, sizeof(T_ZUB_CIL_LUN_CREATE_OPTIONS));
constexpr Own lun_create_own[] = {sub(OF(T_ZUB_CIL_LUN_CREATE, options), lun_create_options)};
constexpr Shape lun_create = shape(lun_create_own, sizeof(T_ZUB_CIL_LUN_CREATE));
constexpr Own lun_change_own[] = {buf(OF(T_ZUB_CIL_LUN_CHANGE, attributes))};
constexpr Shape lun_change = shape(lun_change_own, sizeof(T_ZUB_CIL_LUN_CHANGE));
constexpr Own lun_numbers_own[] = {buf(OF(T_ZUB_CIL_LUN_NUMBERS, numbers))};
constexpr Shape lun_numbers = shape(lun_numbers_own, sizeof(T_ZUB_CIL_LUN_NUMBERS));

/* ---- replication ---- */
constexpr Own snap_session_own[] = {buf(OF(T_ZUB_CIL_SNAP_SESSION, luns))};
constexpr Shape snap_session = shape(snap_session_own, sizeof(T_ZUB_CIL_SNAP_SESSION));
constexpr Own snap_cache_target_own[] = {buf(OF(T_ZUB_CIL_SNAP_CACHE_TARGET, cache_luns))};
constexpr Shape snap_cache_target = shape(snap_cache_target_own, sizeof(T_ZUB_CIL_SNAP_CACHE_TARGET));
// lun_numbers and session_names are one block each and need no count. targets needs one, because
// every target has its own cache_luns to free before the array goes.
constexpr Own snap_cache_own[] = {
    buf(OF(T_ZUB_CIL_SNAP_CACHE, lun_numbers)), buf(OF(T_ZUB_CIL_SNAP_CACHE, session_names)),
    arr(OF(T_ZUB_CIL_SNAP_CACHE, targets), OF(T_ZUB_CIL_SNAP_CACHE, target_count), snap_cache_target)};
constexpr Shape snap_cache = shape(snap_cache_own, sizeof(T_ZUB_CIL_SNAP_CACHE));

constexpr Own ktz_group_own[] = {
    buf(OF(T_ZUB_CIL_KTZ_SNAP_GROUP, name)), buf(OF(T_ZUB_CIL_KTZ_SNAP_GROUP, description)),
    buf(OF(T_ZUB_CIL_KTZ_SNAP_GROUP, status)),
    arr(OF(T_ZUB_CIL_KTZ_SNAP_GROUP, members), OF(T_ZUB_CIL_KTZ_SNAP_GROUP, member_count), text)};
constexpr Shape ktz_group = shape(ktz_group_own, sizeof(T_ZUB_CIL_KTZ_SNAP_GROUP));
// Each of the three text arrays has its own count, which must match the array at release: a count
// too low loses texts, and one too high makes the walker free whatever lies behind the array.
constexpr Own ktz_snap_own[] = {
    buf(OF(T_ZUB_CIL_KTZ_SNAP, name)),
    buf(OF(T_ZUB_CIL_KTZ_SNAP, description)),
    buf(OF(T_ZUB_CIL_KTZ_SNAP, last_modified_by)),
    buf(OF(T_ZUB_CIL_KTZ_SNAP, source_group)),
    buf(OF(T_ZUB_CIL_KTZ_SNAP, status)),
    arr(OF(T_ZUB_CIL_KTZ_SNAP, source_luns), OF(T_ZUB_CIL_KTZ_SNAP, source_lun_count), text),
    arr(OF(T_ZUB_CIL_KTZ_SNAP, primary_luns), OF(T_ZUB_CIL_KTZ_SNAP, primary_lun_count), text),
    arr(OF(T_ZUB_CIL_KTZ_SNAP, attached_luns), OF(T_ZUB_CIL_KTZ_SNAP, attached_lun_count), text),
};
constexpr Shape ktz_snap = shape(ktz_snap_own, sizeof(T_ZUB_CIL_KTZ_SNAP));

// Start of a chain four levels deep: extra, the detail record, the image array, the mirror array.
// Release goes from the inside out, so a new owned member belongs in the table of the record that
// holds its pointer, not in the outermost one.
constexpr Own mirror_image_detail_own[] = {buf(OF(T_ZUB_CIL_MIRROR_IMAGE_DETAIL, extra))};
constexpr Shape mirror_image_detail = shape(mirror_image_detail_own, sizeof(T_ZUB_CIL_MIRROR_IMAGE_DETAIL));
constexpr Own mirror_image_own[] = {sub(OF(T_ZUB_CIL_MIRROR_IMAGE, detail), mirror_image_detail)};
constexpr Shape mirror_image = shape(mirror_image_own, sizeof(T_ZUB_CIL_MIRROR_IMAGE));
constexpr Own mirror_own[] = {arr(OF(T_ZUB_CIL_MIRROR, images), OF(T_ZUB_CIL_MIRROR, image_count), mirror_image)};
constexpr Shape mirror = shape(mirror_own, sizeof(T_ZUB_CIL_MIRROR));
// ZUB_CilFreeMirrorInfo walks these rows for one record with release_members and frees the block
// itself, as it still writes to the record in between.
constexpr Own mirror_info_own[] = {
    buf(OF(T_ZUB_CIL_MIRROR_INFO, mirrorable_luns)), buf(OF(T_ZUB_CIL_MIRROR_INFO, primary_luns)),
    buf(OF(T_ZUB_CIL_MIRROR_INFO, secondary_luns)),  buf(OF(T_ZUB_CIL_MIRROR_INFO, remote_arrays)),
    buf(OF(T_ZUB_CIL_MIRROR_INFO, enabled_uids)),    buf(OF(T_ZUB_CIL_MIRROR_INFO, extra_a)),
    buf(OF(T_ZUB_CIL_MIRROR_INFO, extra_b))};
constexpr Shape mirror_info = shape(mirror_info_own, sizeof(T_ZUB_CIL_MIRROR_INFO));
constexpr Own mirror_group_member_own[] = {buf(OF(T_ZUB_CIL_MIRROR_GROUP_MEMBER, name))};
constexpr Shape mirror_group_member = shape(mirror_group_member_own, sizeof(T_ZUB_CIL_MIRROR_GROUP_MEMBER));
// Local and remote members use the same element table. Rows are worked off in order, so the name
// and description of the group go after both arrays.
constexpr Own mirror_group_own[] = {
    arr(OF(T_ZUB_CIL_MIRROR_GROUP, members), OF(T_ZUB_CIL_MIRROR_GROUP, member_count), mirror_group_member),
    arr(OF(T_ZUB_CIL_MIRROR_GROUP, remote_members), OF(T_ZUB_CIL_MIRROR_GROUP, remote_member_count),
        mirror_group_member),
    buf(OF(T_ZUB_CIL_MIRROR_GROUP, name)), buf(OF(T_ZUB_CIL_MIRROR_GROUP, description))};
constexpr Shape mirror_group = shape(mirror_group_own, sizeof(T_ZUB_CIL_MIRROR_GROUP));

constexpr Own clone_own[] = {buf(OF(T_ZUB_CIL_CLONE, policy)), buf(OF(T_ZUB_CIL_CLONE, state)),
                             buf(OF(T_ZUB_CIL_CLONE, clone_luns))};
constexpr Shape clone = shape(clone_own, sizeof(T_ZUB_CIL_CLONE));
constexpr Own clone_group_own[] = {
    buf(OF(T_ZUB_CIL_CLONE_GROUP, source)), buf(OF(T_ZUB_CIL_CLONE_GROUP, source_luns)),
    arr(OF(T_ZUB_CIL_CLONE_GROUP, clones), OF(T_ZUB_CIL_CLONE_GROUP, clone_count), clone)};
constexpr Shape clone_group = shape(clone_group_own, sizeof(T_ZUB_CIL_CLONE_GROUP));
/* A group made by the default builder: its clones carry no LUN list of their own. */
constexpr Own clone_request_entry_own[] = {buf(OF(T_ZUB_CIL_CLONE, policy)), buf(OF(T_ZUB_CIL_CLONE, state))};
// The C type is the same as in clone, but there is no clone_luns row, so the walker does not touch
// that member in a default group.
constexpr Shape clone_request_entry = shape(clone_request_entry_own, sizeof(T_ZUB_CIL_CLONE));
// The type does not show which table fits a group: ZUB_CilFreeCloneGroupList works with
// clone_group, ZUB_CilCloneGroupFreeGroup with this one. Swapping them would compile, yet
// clone_luns would be handled by the wrong rule.
constexpr Own default_group_own[] = {
    buf(OF(T_ZUB_CIL_CLONE_GROUP, source)), buf(OF(T_ZUB_CIL_CLONE_GROUP, source_luns)),
    arr(OF(T_ZUB_CIL_CLONE_GROUP, clones), OF(T_ZUB_CIL_CLONE_GROUP, clone_count), clone_request_entry)};
constexpr Shape default_group = shape(default_group_own, sizeof(T_ZUB_CIL_CLONE_GROUP));
// Has no source rows as a group does, but its clones are released by the full clone table,
// clone_luns included.
constexpr Own clone_group_clones_own[] = {
    arr(OF(T_ZUB_CIL_CLONE_GROUP_CLONES, clones), OF(T_ZUB_CIL_CLONE_GROUP_CLONES, clone_count), clone)};
constexpr Shape clone_group_clones = shape(clone_group_clones_own, sizeof(T_ZUB_CIL_CLONE_GROUP_CLONES));
constexpr Own clone_feature_own[] = {buf(OF(T_ZUB_CIL_CLONE_FEATURE, available_luns))};
constexpr Shape clone_feature = shape(clone_feature_own, sizeof(T_ZUB_CIL_CLONE_FEATURE));
constexpr Own clone_request_own[] = {buf(OF(T_ZUB_CIL_CLONE_REQUEST, lun_text)),
                                     buf(OF(T_ZUB_CIL_CLONE_REQUEST, clone_id)),
                                     buf(OF(T_ZUB_CIL_CLONE_REQUEST, features))};
constexpr Shape clone_request = shape(clone_request_own, sizeof(T_ZUB_CIL_CLONE_REQUEST));

/* ---- administration, hardware, statistics ---- */
constexpr Own agent_own[] = {buf(OF(T_ZUB_CIL_AGENT, model_text))};
constexpr Shape agent = shape(agent_own, sizeof(T_ZUB_CIL_AGENT));
constexpr Own agent_config_own[] = {
    buf(OF(T_ZUB_CIL_AGENT_CONFIG, contact_person)), buf(OF(T_ZUB_CIL_AGENT_CONFIG, description)),
    arr(OF(T_ZUB_CIL_AGENT_CONFIG, users), OF(T_ZUB_CIL_AGENT_CONFIG, user_count), text)};
constexpr Shape agent_config = shape(agent_config_own, sizeof(T_ZUB_CIL_AGENT_CONFIG));
// Both user arrays carry if_count_set, which the users row of agent_config does not. The two
// tables look alike but are not interchangeable.
constexpr Own agent_config_change_own[] = {
    buf(OF(T_ZUB_CIL_AGENT_CONFIG_CHANGE, contact_person)),
    buf(OF(T_ZUB_CIL_AGENT_CONFIG_CHANGE, description)),
    buf(OF(T_ZUB_CIL_AGENT_CONFIG_CHANGE, filename)),
    arr(OF(T_ZUB_CIL_AGENT_CONFIG_CHANGE, users_to_add), OF(T_ZUB_CIL_AGENT_CONFIG_CHANGE, add_count), text,
        if_count_set),
    arr(OF(T_ZUB_CIL_AGENT_CONFIG_CHANGE, users_to_remove), OF(T_ZUB_CIL_AGENT_CONFIG_CHANGE, remove_count), text,
        if_count_set),
};
constexpr Shape agent_config_change = shape(agent_config_change_own, sizeof(T_ZUB_CIL_AGENT_CONFIG_CHANGE));
constexpr Own user_info_own[] = {buf(OF(T_ZUB_CIL_USER_INFO, user_name)), buf(OF(T_ZUB_CIL_USER_INFO, password))};
constexpr Shape user_info = shape(user_info_own, sizeof(T_ZUB_CIL_USER_INFO));
constexpr Own user_list_own[] = {
    arr(OF(T_ZUB_CIL_USER_LIST, users), OF(T_ZUB_CIL_USER_LIST, user_count), user_info)};
constexpr Shape user_list = shape(user_list_own, sizeof(T_ZUB_CIL_USER_LIST));

constexpr Own domain_node_own[] = {buf(OF(T_ZUB_CIL_DOMAIN_NODE, name)), buf(OF(T_ZUB_CIL_DOMAIN_NODE, address1)),
                                   buf(OF(T_ZUB_CIL_DOMAIN_NODE, address2))};
constexpr Shape domain_node = shape(domain_node_own, sizeof(T_ZUB_CIL_DOMAIN_NODE));
constexpr Own domain_lite_own[] = {
    arr(OF(T_ZUB_CIL_DOMAIN_LITE, nodes), OF(T_ZUB_CIL_DOMAIN_LITE, node_count), domain_node)};
constexpr Shape domain_lite = shape(domain_lite_own, sizeof(T_ZUB_CIL_DOMAIN_LITE));
// Node of two linked lists, the systems of a subnet entry and the members of a domain system. Both
// rows take the link offset from the node type, so moving next within the type needs no change
// here.
constexpr Own address_node_own[] = {buf(OF(T_ZUB_CIL_ADDRESS_NODE, address)), buf(OF(T_ZUB_CIL_ADDRESS_NODE, name))};
constexpr Shape address_node = shape(address_node_own, sizeof(T_ZUB_CIL_ADDRESS_NODE));
constexpr Own subnet_entry_own[] = {
    buf(OF(T_ZUB_CIL_SUBNET_ENTRY, subnet)), buf(OF(T_ZUB_CIL_SUBNET_ENTRY, mask)),
    buf(OF(T_ZUB_CIL_SUBNET_ENTRY, status)),
    list(OF(T_ZUB_CIL_SUBNET_ENTRY, systems), OF(T_ZUB_CIL_ADDRESS_NODE, next), address_node)};
constexpr Shape subnet_entry = shape(subnet_entry_own, sizeof(T_ZUB_CIL_SUBNET_ENTRY));
// For a scan with 2 entries of 3 systems each, all parts filled, the walker frees 12 node texts, 6
// nodes and the 6 texts of the entries, then the entry array and last the record.
constexpr Own subnet_scan_own[] = {arr(OF(T_ZUB_CIL_SUBNET_SCAN_STATUS, entries),
                                       OF(T_ZUB_CIL_SUBNET_SCAN_STATUS, entry_count), subnet_entry)};
constexpr Shape subnet_scan = shape(subnet_scan_own, sizeof(T_ZUB_CIL_SUBNET_SCAN_STATUS));
constexpr Own domain_system_own[] = {
    buf(OF(T_ZUB_CIL_DOMAIN_SYSTEM, name)), buf(OF(T_ZUB_CIL_DOMAIN_SYSTEM, address1)),
    buf(OF(T_ZUB_CIL_DOMAIN_SYSTEM, address2)), buf(OF(T_ZUB_CIL_DOMAIN_SYSTEM, role)),
    list(OF(T_ZUB_CIL_DOMAIN_SYSTEM, members), OF(T_ZUB_CIL_ADDRESS_NODE, next), address_node)};
constexpr Shape domain_system = shape(domain_system_own, sizeof(T_ZUB_CIL_DOMAIN_SYSTEM));
constexpr Own domain_config_own[] = {
    buf(OF(T_ZUB_CIL_DOMAIN_CONFIG, domain_name)), buf(OF(T_ZUB_CIL_DOMAIN_CONFIG, master)),
    arr(OF(T_ZUB_CIL_DOMAIN_CONFIG, systems), OF(T_ZUB_CIL_DOMAIN_CONFIG, system_count), domain_system)};
constexpr Shape domain_config = shape(domain_config_own, sizeof(T_ZUB_CIL_DOMAIN_CONFIG));

// replacement is a separate record with a name of its own. As the first row it is released, name
// and block, before the texts of the disk itself.
constexpr Own disk_own[] = {
    sub(OF(T_ZUB_CIL_DISK, replacement), disk_id), buf(OF(T_ZUB_CIL_DISK, part_number)),
    buf(OF(T_ZUB_CIL_DISK, luns)),                 buf(OF(T_ZUB_CIL_DISK, tla_part_number)),
    buf(OF(T_ZUB_CIL_DISK, power_saving)),         buf(OF(T_ZUB_CIL_DISK, disk_name))};
constexpr Shape disk = shape(disk_own, sizeof(T_ZUB_CIL_DISK));
constexpr Own be_connection_own[] = {buf(OF(T_ZUB_CIL_BE_CONNECTION, slot_name))};
constexpr Shape be_connection = shape(be_connection_own, sizeof(T_ZUB_CIL_BE_CONNECTION));
constexpr Own loop_info_own[] = {
    arr(OF(T_ZUB_CIL_LOOP_INFO, connections), OF(T_ZUB_CIL_LOOP_INFO, connection_count), be_connection)};
constexpr Shape loop_info = shape(loop_info_own, sizeof(T_ZUB_CIL_LOOP_INFO));

// Serves both ZUB_CilFreePoolLunStat and ZUB_CilFreeLunStat, which take the same record type, so a
// changed row affects both.
constexpr Own lun_stat_own[] = {buf(OF(T_ZUB_CIL_LUN_STAT, per_sp)), buf(OF(T_ZUB_CIL_LUN_STAT, kirn_cache))};
constexpr Shape lun_stat = shape(lun_stat_own, sizeof(T_ZUB_CIL_LUN_STAT));
constexpr Own sniffer_report_own[] = {
    buf(OF(T_ZUB_CIL_SNIFFER_REPORT, full_totals)), buf(OF(T_ZUB_CIL_SNIFFER_REPORT, recovery_totals)),
    buf(OF(T_ZUB_CIL_SNIFFER_REPORT, running)), buf(OF(T_ZUB_CIL_SNIFFER_REPORT, last_completed))};
constexpr Shape sniffer_report = shape(sniffer_report_own, sizeof(T_ZUB_CIL_SNIFFER_REPORT));

// resume lies inside the record, so held releases its texts and no block. A sub row would pass an
// address within the array to free, which is undefined.
constexpr Own pcard_own[] = {held(OF(T_ZUB_CIL_PCARD_RESUME, resume), resume)};
constexpr Shape pcard = shape(pcard_own, sizeof(T_ZUB_CIL_PCARD_RESUME));

/* The asset tree, in the order its parts are freed. */
constexpr Own battery_own[] = {sub(OF(T_ZUB_CIL_BATTERY, env), env)};
constexpr Shape battery = shape(battery_own, sizeof(T_ZUB_CIL_BATTERY));
// env occurs at two levels, once for this record and once for each battery. An entry with 2
// batteries can therefore release three env records with two texts each.
constexpr Own sps_own[] = {sub(OF(T_ZUB_CIL_SPS, env), env),
                           arr(OF(T_ZUB_CIL_SPS, batteries), OF(T_ZUB_CIL_SPS, battery_count), battery)};
constexpr Shape sps = shape(sps_own, sizeof(T_ZUB_CIL_SPS));
constexpr Own lcc_own[] = {buf(OF(T_ZUB_CIL_LCC, revision))};
constexpr Shape lcc = shape(lcc_own, sizeof(T_ZUB_CIL_LCC));
constexpr Own bbu_own[] = {sub(OF(T_ZUB_CIL_BBU, env), env)};
constexpr Shape bbu = shape(bbu_own, sizeof(T_ZUB_CIL_BBU));
// This table and the module tables down to io_carrier hold their resume inline. io_module alone
// adds a name in a block of its own.
constexpr Own resume_unit_own[] = {held(OF(T_ZUB_CIL_RESUME_UNIT, resume), resume)};
constexpr Shape resume_unit = shape(resume_unit_own, sizeof(T_ZUB_CIL_RESUME_UNIT));
constexpr Own mgmt_module_own[] = {held(OF(T_ZUB_CIL_MGMT_MODULE, resume), resume)};
constexpr Shape mgmt_module = shape(mgmt_module_own, sizeof(T_ZUB_CIL_MGMT_MODULE));
constexpr Own cpu_module_own[] = {held(OF(T_ZUB_CIL_CPU_MODULE, resume), resume)};
constexpr Shape cpu_module = shape(cpu_module_own, sizeof(T_ZUB_CIL_CPU_MODULE));
constexpr Own io_module_own[] = {held(OF(T_ZUB_CIL_IO_MODULE, resume), resume), buf(OF(T_ZUB_CIL_IO_MODULE, name))};
constexpr Shape io_module = shape(io_module_own, sizeof(T_ZUB_CIL_IO_MODULE));
constexpr Own io_carrier_own[] = {held(OF(T_ZUB_CIL_IO_CARRIER, resume), resume)};
constexpr Shape io_carrier = shape(io_carrier_own, sizeof(T_ZUB_CIL_IO_CARRIER));
// fans, power_supplies and sp_states are single blocks that need no count, since the walker does
// not look at their entries. The arrays after them have entries with parts of their own, so those
// rows name a count and an element shape.
constexpr Own enclosure_own[] = {
    buf(OF(T_ZUB_CIL_ENCLOSURE, fans)),
    buf(OF(T_ZUB_CIL_ENCLOSURE, power_supplies)),
    buf(OF(T_ZUB_CIL_ENCLOSURE, sp_states)),
    arr(OF(T_ZUB_CIL_ENCLOSURE, lccs), OF(T_ZUB_CIL_ENCLOSURE, lcc_count), lcc),
    arr(OF(T_ZUB_CIL_ENCLOSURE, spss), OF(T_ZUB_CIL_ENCLOSURE, sps_count), sps),
    arr(OF(T_ZUB_CIL_ENCLOSURE, bbus), OF(T_ZUB_CIL_ENCLOSURE, bbu_count), bbu),
    arr(OF(T_ZUB_CIL_ENCLOSURE, resume_units), OF(T_ZUB_CIL_ENCLOSURE, resume_unit_count), resume_unit),
    arr(OF(T_ZUB_CIL_ENCLOSURE, mgmt_modules), OF(T_ZUB_CIL_ENCLOSURE, mgmt_module_count), mgmt_module),
    arr(OF(T_ZUB_CIL_ENCLOSURE, cpu_modules), OF(T_ZUB_CIL_ENCLOSURE, cpu_module_count), cpu_module),
    arr(OF(T_ZUB_CIL_ENCLOSURE, io_modules), OF(T_ZUB_CIL_ENCLOSURE, io_module_count), io_module),
    arr(OF(T_ZUB_CIL_ENCLOSURE, io_carriers), OF(T_ZUB_CIL_ENCLOSURE, io_carrier_count), io_carrier),
    sub(OF(T_ZUB_CIL_ENCLOSURE, env), env),
};
constexpr Shape enclosure = shape(enclosure_own, sizeof(T_ZUB_CIL_ENCLOSURE));

#undef OF

// The array comes as an untyped pointer, so the compiler cannot check that shape and record type
// belong together; a wrong pair would pass arbitrary values to free. The result is 0 in every case
// and says nothing about what was released.
int free_array(const Shape &s, void *array, int count)
{
    release_array(s, array, count);
    return 0;
}

// Releases the parts and then the block itself, so the record has to be a block of its own. For a
// record inside a larger block, or one still needed afterwards, release_members is the one to
// call.
int free_record(const Shape &s, void *rec)
{
    release_record(s, rec);
    return 0;
}

// Fits a body without a result to zub::framed by supplying the 0. A return inside the body leaves
// just the body, so the callers below can stop early and still give 0. The file and line passed on
// are those of this helper, so the trace name is what tells the callers apart.
template <class Fn>
int framed(const char *trace_name, Fn &&fn)
{
    return zub::framed(trace_name, __FILE__, __LINE__, [&]() -> int {
        fn();
        return 0;
    });
}

} // namespace

extern "C" {

/* ---- without the frame ---- */

int ZUB_CilFreeMemory(void *block)
{
    // free accepts null, so the one-line releases built on this function need no test of their
    // own.
    std::free(block);
    return 0;
}

int ZUB_CilFreePoolLunStat(T_ZUB_CIL_LUN_STAT *array, int count) { return free_array(lun_stat, array, count); }
int ZUB_CilFreeLunStat(T_ZUB_CIL_LUN_STAT *array, int count) { return free_array(lun_stat, array, count); }

void FreeAllSessions(T_ZUB_CIL_SNAP_SESSION_STAT *blocks[2])
{
    if (blocks == nullptr)
        return;
    // The slots belong to the caller and are set to null, so a second call frees nothing.
    // Functions that take the record pointer by value cannot do this for their callers.
    for (int i = 0; i < 2; ++i) {
        std::free(blocks[i]);
        blocks[i] = nullptr;
    }
}

// The control block parameter is unnamed and unused, so its state has no influence here. The
// record pointer is passed by value: the caller's copy is stale after the call and must not be
// handed in again.
int ZUB_CilEfdCacheInfoFree(T_ZUB_CCB *, T_ZUB_CIL_EFD_CACHE *record) { return free_record(efd_cache, record); }
// Records released through ZUB_CilFreeMemory go as a single block. Should such a type gain an
// owned member, it needs a table and free_record instead.
int ZUB_CilPowerSavingStatsFree(T_ZUB_CCB *, T_ZUB_CIL_POWER_SAVING_STATS *record) { return ZUB_CilFreeMemory(record); }
int ZUB_CilPowerSavingInfoFree(T_ZUB_CCB *, T_ZUB_CIL_POWER_SAVING_INFO *record) { return ZUB_CilFreeMemory(record); }
int ZUB_CilAutoTierInfoFree(T_ZUB_CCB *, T_ZUB_CIL_AUTOTIER *record) { return free_record(autotier, record); }
int ZUB_CilPoolInfoFree(T_ZUB_CCB *, T_ZUB_CIL_POOL_INFO *record) { return free_record(pool_info, record); }
int ZUB_CilThinInfoFree(T_ZUB_CCB *, T_ZUB_CIL_THIN_INFO *record) { return free_record(thin_info, record); }
int ZUB_CilLunCmpListFree(T_ZUB_CCB *, T_ZUB_CIL_LUNCMP *array, int count) { return free_array(luncmp, array, count); }
int ZUB_CilPoollunListFree(T_ZUB_CCB *, T_ZUB_CIL_POOLLUN *array, int count)
{
    return free_array(poollun, array, count);
}
int ZUB_CilThinlunListFree(T_ZUB_CCB *, T_ZUB_CIL_THINLUN *array, int count)
{
    return free_array(thinlun, array, count);
}
int ZUB_CilFreeStoragePoolList(T_ZUB_CCB *, T_ZUB_CIL_POOL *array, int count) { return free_array(pool, array, count); }
int ZUB_CilMetalunListFree(T_ZUB_CCB *, T_ZUB_CIL_METALUN *array, int count)
{
    return free_array(metalun, array, count);
}
int ZUB_CilMetalunInfoFree(T_ZUB_CCB *, T_ZUB_CIL_METALUN_INFO *record) { return free_record(metalun_info, record); }
void ZUB_CilLunCreateFreeLun_ids(T_ZUB_CIL_LUN_NUMBERS *record) { release_record(lun_numbers, record); }
int ZUB_CilLunCreateFreeDefaultLun(T_ZUB_CIL_LUN_CREATE *record) { return free_record(lun_create, record); }

int ZUB_CilLunChangeFreeDefaultOptions(T_ZUB_CIL_LUN_CHANGE *record)
{
    // Null is reported as an error here, while the neighbouring one-line functions pass the
    // pointer on without a test.
    if (record == nullptr)
        return ZUB_CIL_RC_NULL_ARG;
    return free_record(lun_change, record);
}

// The count is ignored, because the array is one block and its entries are not walked.
int ZUB_CilSnapRollbackListFree(T_ZUB_CCB *, T_ZUB_CIL_SNAP_ROLLBACK *array, int) { return ZUB_CilFreeMemory(array); }
int ZUB_CilFreeSgs(T_ZUB_CCB *, T_ZUB_CIL_SG *array, int count) { return free_array(sg, array, count); }
int ZUB_CilFreeSnapSessions(T_ZUB_CCB *, T_ZUB_CIL_SNAP_SESSION *array, int count)
{
    return free_array(snap_session, array, count);
}

// Empties owned_texts and password but leaves the control block itself and the version texts
// marked in owned_versions alone. Both members are set to null, so a second call frees nothing
// twice.
int ZUB_CilFreeCCBNotCILCache(T_ZUB_CCB *ccb)
{
    if (ccb == nullptr)
        return 0;
    auto *texts = static_cast<T_ZUB_CIL_OWNED_TEXTS *>(ccb->owned_texts);
    if (texts != nullptr) {
        std::free(texts->first);
        std::free(texts->third);
        std::free(texts);
        ccb->owned_texts = nullptr;
    }
    std::free(ccb->password);
    ccb->password = nullptr;
    return 0;
}

/* A count of 0 or less leaves even the array: the query made none. */
int ZUB_CilPcardFreeAssetInfo(T_ZUB_CIL_PCARD_RESUME *array, int count)
{
    if (count <= 0)
        return 0;
    return free_array(pcard, array, count);
}

int ZUB_CilSoftwareFreeStatus(T_ZUB_CIL_SOFTWARE_STATUS *record) { return ZUB_CilFreeMemory(record); }
int ZUB_CilSpPortFreeSpeed(T_ZUB_CIL_SPPORT_SPEED *array, int count) { return free_array(spport_speed, array, count); }
int ZUB_CilSpPortFreeAlpa(T_ZUB_CIL_SPPORT_ALPA *array, int) { return ZUB_CilFreeMemory(array); }
int ZUB_CilSpFreeTime(T_ZUB_CIL_SP_TIME *array, int) { return ZUB_CilFreeMemory(array); }
int ZUB_CilSpFreeNetworkInfo(T_ZUB_CIL_SP_NETWORK *record) { return ZUB_CilFreeMemory(record); }

/* The SP asset query gives one record per matching section and ends the
 * list with a zeroed record (no name): the walk stops there. */
int ZUB_CilSpFreeAssetInfo(T_ZUB_CIL_SP_RESUME *list)
{
    // With two named records and the closing one, the first pass finds a name in r[1] and goes on,
    // and the second finds the empty name and stops. r[1] is read on each pass, so the closing
    // record has to be there.
    for (T_ZUB_CIL_SP_RESUME *r = list; r != nullptr; ++r) {
        // resume is an inline part, so just its texts are released here. The list is one block and
        // is freed once, after the walk.
        release_members(resume, reinterpret_cast<char *>(&r->resume));
        if (r[1].sp_name[0] == '\0')
            break;
    }
    return ZUB_CilFreeMemory(list);
}

int ZUB_CilSnifferFreeDefaultChange(T_ZUB_CIL_SNIFFER_CHANGE *record) { return ZUB_CilFreeMemory(record); }
int ZUB_CilCacheFreeDefaultChange(T_ZUB_CIL_CACHE_INFO *record) { return ZUB_CilFreeMemory(record); }
int ZUB_CilCloneFreeSettableFeatures(T_ZUB_CIL_CLONE_SETTABLE *record) { return ZUB_CilFreeMemory(record); }
int ZUB_CilKTZSnapGroupListFree(T_ZUB_CCB *, T_ZUB_CIL_KTZ_SNAP_GROUP *array, int count)
{
    return free_array(ktz_group, array, count);
}
int ZUB_CilKTZSnapListFree(T_ZUB_CCB *, T_ZUB_CIL_KTZ_SNAP *array, int count)
{
    return free_array(ktz_snap, array, count);
}
int ZUB_CilKTZSnapFtInfoFree(T_ZUB_CCB *, T_ZUB_CIL_KTZ_SNAP_FEATURE *record) { return ZUB_CilFreeMemory(record); }
int ZUB_CilLunCmpFtInfoFree(T_ZUB_CCB *, T_ZUB_CIL_LUNCMP_FEATURE *record) { return ZUB_CilFreeMemory(record); }

// Takes one item out and corrects both ends and the count, so the log stays usable after each
// call. ZUB_CilLogFree depends on this to empty a log.
int ZUB_CilLogItemFree(T_ZUB_CCB *, T_ZUB_CIL_LOG *log, T_ZUB_CIL_LOG_ITEM *item)
{
    if (log == nullptr || item == nullptr)
        return 0;
    std::free(item->device);
    std::free(item->description);
    // For items A, B and C, taking out B makes C the next of A and A the previous of C. At either
    // end the missing neighbour is null and skipped.
    if (item->previous != nullptr)
        item->previous->next = item->next;
    if (item->next != nullptr)
        item->next->previous = item->previous;
    // The only item of a log has neither neighbour, so last and first both become null and the
    // list is empty.
    if (log->last == item)
        log->last = item->previous;
    if (log->first == item)
        log->first = item->next;
    // Freed only now, because the steps above still read the links of the item.
    std::free(item);
    // A count already at 0 is left there, so it cannot run below zero.
    if (log->item_count > 0)
        --log->item_count;
    return 0;
}

int ZUB_CilFreeCloneGroupList(T_ZUB_CCB *, T_ZUB_CIL_CLONE_GROUP *array, int count)
{
    return free_array(clone_group, array, count);
}
// Takes a single group and releases it by default_group, which leaves clone_luns alone. Groups
// that come as an array belong to ZUB_CilFreeCloneGroupList.
int ZUB_CilCloneGroupFreeGroup(T_ZUB_CIL_CLONE_GROUP *record) { return free_record(default_group, record); }
int ZUB_CilFreeCloneFeatureList(T_ZUB_CCB *, T_ZUB_CIL_CLONE_FEATURE *record)
{
    return free_record(clone_feature, record);
}
int ZUB_CilFreeCloneList(T_ZUB_CCB *, T_ZUB_CIL_CLONE_GROUP_CLONES *array, int count)
{
    return free_array(clone_group_clones, array, count);
}
int ZUB_CilCloneFreeClone(T_ZUB_CIL_CLONE_REQUEST *record) { return free_record(clone_request, record); }
int ZUB_CilArrayRegisterFree(T_ZUB_CCB *, T_ZUB_CIL_ARRAY_REGISTER *array, int) { return ZUB_CilFreeMemory(array); }
int ZUB_CilAgentConfigFreeDefaultConfig(T_ZUB_CIL_AGENT_CONFIG_CHANGE *record)
{
    return free_record(agent_config_change, record);
}

/* ---- framed ---- */

/* The attribute records as the object-attribute query makes them: each
 * record's descriptor list (texts included), its text value, the record. */
int ZUB_CilFreeObjAttrGet(T_ZUB_CCB *, T_ZUB_ATTR_RECORD *first)
{
    return framed("ZUB_CilFreeObjAttrGet", [&] {
        for (T_ZUB_ATTR_RECORD *r = first; r != nullptr;) {
            for (T_ZUB_OBJ_DESC *d = r->descriptors; d != nullptr;) {
                // The link must be copied before the descriptor is freed, since reading it
                // afterwards would be undefined.
                T_ZUB_OBJ_DESC *next = d->next;
                std::free(d->text);
                std::free(d);
                d = next;
            }
            // The descriptors are gone by now. The record itself goes last, because it holds the
            // list head, the text pointer and the link to the next record.
            std::free(r->text_value);
            T_ZUB_ATTR_RECORD *next = r->next;
            std::free(r);
            r = next;
        }
    });
}

int ZUB_CilFreeSpPortConnect(T_ZUB_CCB *, T_ZUB_CIL_SPPORT_CONNECT *array, int count)
{
    return framed("ZUB_CilFreeSpPortConnect", [&] { release_array(spport_connect, array, count); });
}
int ZUB_CilFreeSpPort(T_ZUB_CCB *, T_ZUB_CIL_SPPORT *array, int count)
{
    return framed("ZUB_CilFreeSpPort", [&] { release_array(spport, array, count); });
}
int ZUB_CilFreeSoftwareList(T_ZUB_CCB *, T_ZUB_CIL_SOFTWARE *array, int)
{
    // The software records are freed as one block, so the count has no name and no use.
    return framed("ZUB_CilFreeSoftwareList", [&] { std::free(array); });
}
int ZUB_CilFreeSnapCache(T_ZUB_CCB *, T_ZUB_CIL_SNAP_CACHE *array, int count)
{
    return framed("ZUB_CilFreeSnapCache", [&] { release_array(snap_cache, array, count); });
}
int ZUB_CilLunMapFreeInfo(T_ZUB_CCB *, T_ZUB_CIL_LUN_MAP *array, int count)
{
    return framed("ZUB_CilLunMapFreeInfo", [&] { release_array(lun_map, array, count); });
}
int ZUB_CilFreeRg(T_ZUB_CCB *, T_ZUB_CIL_RG *array, int count)
{
    return framed("ZUB_CilFreeRg", [&] { release_array(rg, array, count); });
}
int ZUB_CilFreeFibreLoopInfo(T_ZUB_CCB *, T_ZUB_CIL_LOOP_INFO *record)
{
    return framed("ZUB_CilFreeFibreLoopInfo", [&] { release_record(loop_info, record); });
}
int ZUB_CilFreeMirrorGroupList(T_ZUB_CCB *, T_ZUB_CIL_MIRROR_GROUP *array, int count, void *extra)
{
    return framed("ZUB_CilFreeMirrorGroupList", [&] {
        release_array(mirror_group, array, count);
        // extra has to be null or a block of its own from the system allocator. It is freed as it
        // stands, without a table, so nothing inside it is followed.
        std::free(extra);
    });
}
int ZUB_CilFreeMirrorListLog(T_ZUB_CCB *, T_ZUB_CIL_MIRROR_LOG *array, int)
{
    return framed("ZUB_CilFreeMirrorListLog", [&] { std::free(array); });
}
int ZUB_CilFreeMirrorList(T_ZUB_CCB *, T_ZUB_CIL_MIRROR *array, int count)
{
    return framed("ZUB_CilFreeMirrorList", [&] { release_array(mirror, array, count); });
}

/* The query makes one information record per array: the lists of the first
 * one are released, whatever the count says. */
int ZUB_CilFreeMirrorInfo(T_ZUB_CCB *, T_ZUB_CIL_MIRROR_INFO *array, int)
{
    return framed("ZUB_CilFreeMirrorInfo", [&] {
        // The lines below use the record directly and write to it, so null has to be turned away
        // here. The return leaves the lambda, and the function still gives 0.
        if (array == nullptr)
            return;
        // release_members frees the lists but keeps the record, which lets the next line write to
        // it. The block itself must be freed after that.
        release_members(mirror_info, reinterpret_cast<char *>(array));
        array->extra_b_count = 0;
        std::free(array);
    });
}

int ZUB_CilMetalunFree(T_ZUB_CCB *, T_ZUB_CIL_METALUN_REQUEST *record)
{
    return framed("ZUB_CilMetalunFree", [&] { release_record(metalun_request, record); });
}
int ZUB_CilFreeAgent(T_ZUB_CCB *, T_ZUB_CIL_AGENT *array, int count)
{
    return framed("ZUB_CilFreeAgent", [&] { release_array(agent, array, count); });
}

int ZUB_CilFreeLunList(T_ZUB_CCB *, T_ZUB_CIL_LUN_NODE **head)
{
    // The frame is given another name than that of the function, so ZUB_CilFreeElementList is the
    // text to look for in a trace.
    return framed("ZUB_CilFreeElementList", [&] {
        // head is the address of the caller's pointer, which becomes null at the end. An empty
        // list skips the loop and ends the same way.
        if (head == nullptr)
            return;
        for (T_ZUB_CIL_LUN_NODE *node = *head; node != nullptr;) {
            // The link and the LUN pointer are both copied out before the node is freed. The node
            // goes before its LUN, the reverse of the order the tables follow, which is possible
            // because the LUN is a block of its own.
            T_ZUB_CIL_LUN_NODE *next = node->next;
            T_ZUB_CIL_LUN *carried = node->lun;
            std::free(node);
            release_record(lun, carried);
            node = next;
        }
        *head = nullptr;
    });
}

int ZUB_CilFreeLun(T_ZUB_CCB *, T_ZUB_CIL_LUN *array, int count)
{
    return framed("ZUB_CilFreeLun", [&] { release_array(lun, array, count); });
}
int ZUB_CilFreeDisk(T_ZUB_CCB *, T_ZUB_CIL_DISK *array, int count)
{
    return framed("ZUB_CilFreeDisk", [&] { release_array(disk, array, count); });
}

int ZUB_CilFreeArrayAssets(T_ZUB_CCB *, T_ZUB_CIL_ENCLOSURE *array, int count, T_ZUB_CIL_ENV *environment)
{
    return framed("ZUB_CilFreeArrayAssets", [&] {
        // environment is one record apart from the enclosures, each of which has its own env in
        // the table. The two must not be the same record, or it would be freed twice.
        release_record(env, environment);
        release_array(enclosure, array, count);
    });
}

int ZUB_CilFreePelvikPdevnames(T_ZUB_CCB *, T_ZUB_CIL_PELVIK_DEVICE_NAME *names)
{
    // Here too the trace name, ZUB_CilFreePelvikPdevs, differs from the name of the function.
    return framed("ZUB_CilFreePelvikPdevs", [&] { std::free(names); });
}
int ZUB_CilFreeiUserList(T_ZUB_CCB *, T_ZUB_CIL_IUSER *array, int count)
{
    return framed("ZUB_CilFreeiUserList", [&] { release_array(iuser, array, count); });
}
int ZUB_CilFreeiPortGetConfig(T_ZUB_CCB *, T_ZUB_CIL_IPORT_CONFIG *array, int count)
{
    return framed("ZUB_CilFreeiPortGetConfig", [&] { release_array(iport, array, count); });
}
int ZUB_CilSnifferFreeReport(T_ZUB_CCB *, T_ZUB_CIL_SNIFFER_REPORT *record)
{
    return framed("ZUB_CilSnifferFreeReport", [&] { release_record(sniffer_report, record); });
}

int ZUB_CilLogFree(T_ZUB_CCB *ccb, T_ZUB_CIL_LOG *log)
{
    return framed("ZUB_CilLogFree", [&] {
        if (log == nullptr)
            return;
        // Each call moves log->last to the item before it, so the loop ends once the first item is
        // gone. No pointer needs saving, but the previous links must be right: an item they do not
        // reach is not freed.
        while (log->last != nullptr)
            ZUB_CilLogItemFree(ccb, log, log->last);
        std::free(log);
    });
}

int ZUB_CilAgentFreeConfigList(T_ZUB_CCB *, T_ZUB_CIL_AGENT_CONFIG *record)
{
    return framed("ZUB_CilAgentFreeConfigList", [&] { release_record(agent_config, record); });
}
int ZUB_CilMgmtSrvrUserListFree(T_ZUB_CCB *, T_ZUB_CIL_USER_LIST *record)
{
    // A list of 3 users releases up to 6 texts, a name and a password each, then the user array
    // and the record.
    return framed("ZUB_CilMgmtSrvrUserListFree", [&] { release_record(user_list, record); });
}
int ZUB_CilSubNetScanStatusFree(T_ZUB_CCB *, T_ZUB_CIL_SUBNET_SCAN_STATUS *record)
{
    return framed("ZUB_CilSubNetScanStatusFree", [&] { release_record(subnet_scan, record); });
}
int ZUB_CilFreeDomainLite(T_ZUB_CCB *, T_ZUB_CIL_DOMAIN_LITE *record)
{
    return framed("ZUB_CilFreeDomainLite", [&] { release_record(domain_lite, record); });
}
int ZUB_CilFreeDomainConfig(T_ZUB_CCB *, T_ZUB_CIL_DOMAIN_CONFIG *record)
{
    // One call covers the two texts of the domain, every system with its four texts and its linked
    // member nodes, then the system array and the record.
    return framed("ZUB_CilFreeDomainConfig", [&] { release_record(domain_config, record); });
}

} // extern "C"
