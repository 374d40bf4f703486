// inq_display.cpp - the report dispatch of inquiry: one row per display
// mode. A report that this build does not have yet is a row without a run;
// asking for it prints "ERROR: display not supported" on standard error
// and the run goes on (the driver does not look at a report's result).
//
// A display that takes (device list, device-list options, options record)
// is plugged in with INQ_DEVICE_DISPLAY(do_xxx_display); the HBA, iSCSI
// and mapping reports take other lists and come with adapters of their own
// (inq_hba_report and kin).

#include <cstdio>

#include "inq_relations.h"
#include "inq_tables.h"
#include "inq_vendor.h"
#include "inq_vql.h"
#include "inquiry.h"

namespace {

int not_supported()
{
    std::fputs("ERROR: display not supported\n", stderr);
    std::fflush(stderr);
    return -1;
}

template <inq_device_display_fn Fn>
int device_display(const T_INQ_REPORT *r)
{
    return Fn(r->devices, r->dlo, r->opts);
}

} // namespace

#define INQ_DEVICE_DISPLAY(fn) (&device_display<&fn>)

// Indexed by display_mode.
const T_INQ_DISPLAY inq_displays[INQ_DISPLAY_MODES] = {
    {0, "do_standard_display", INQ_DEVICE_DISPLAY(do_standard_display)},
    {1, "do_all_display", INQ_DEVICE_DISPLAY(do_all_display)},
    {2, "do_parent_display", INQ_DEVICE_DISPLAY(do_parent_display)},
    {3, "do_et_display", INQ_DEVICE_DISPLAY(do_et_display)},
    {4, "do_ckd_display", INQ_DEVICE_DISPLAY(do_ckd_display)},
    {5, "do_page0_display", INQ_DEVICE_DISPLAY(do_page0_display)},
    {6, "do_page_n_display", INQ_DEVICE_DISPLAY(do_page_n_display)},
    {7, "do_zub_display", INQ_DEVICE_DISPLAY(do_zub_display)},
    {8, "do_GK_display", INQ_DEVICE_DISPLAY(do_GK_display)},
    {9, "do_AS400_display", INQ_DEVICE_DISPLAY(do_AS400_display)},
    {10, "do_jovantis_display", INQ_DEVICE_DISPLAY(do_jovantis_display)},
    {11, "do_storwrks_display", INQ_DEVICE_DISPLAY(do_storwrks_display)},
    {12, "do_hds_display", INQ_DEVICE_DISPLAY(do_hds_display)},
    {13, "do_hba_display", &inq_hba_report},       // (HBA list, HBA-list options, options record)
    {14, "do_iscsi_display", &inq_iscsi_report},   // (iSCSI list)
    {15, "do_s80_display", INQ_DEVICE_DISPLAY(do_s80_display)},
    {16, "do_zelmorant_display", INQ_DEVICE_DISPLAY(do_zelmorant_display)},
    {17, "do_page_c0_display", INQ_DEVICE_DISPLAY(do_page_c0_display)},
    {18, "do_geometry_display", INQ_DEVICE_DISPLAY(do_geometry_display)},
    {19, "do_spc2_display", INQ_DEVICE_DISPLAY(do_spc2_display)},
    {20, "do_loomvex_display", INQ_DEVICE_DISPLAY(do_loomvex_display)},
    {21, "do_shark_display", INQ_DEVICE_DISPLAY(do_shark_display)},
    {22, "do_compaq_display", INQ_DEVICE_DISPLAY(do_compaq_display)},
    {23, "do_netapp_display", INQ_DEVICE_DISPLAY(do_netapp_display)},
    {24, "do_mapping_display", &inq_mapping_report}, // the HBA listing, then (device list, HBA list, options)
    {25, "do_identifier_display", INQ_DEVICE_DISPLAY(do_identifier_display)},
    {26, "do_connect_display", INQ_DEVICE_DISPLAY(do_connect_display)},
    {27, "do_wwn_display", INQ_DEVICE_DISPLAY(do_wwn_display)},
};

extern "C" int inq_run_display(const T_INQ_REPORT *report)
{
    const uint32_t mode = report->opts->display_mode;
    if (mode >= INQ_DISPLAY_MODES || inq_displays[mode].run == nullptr)
        return not_supported();
    return inq_displays[mode].run(report);
}

extern "C" int inq_run_vql_query(T_ZUB_ARRAY_LIST *devices, int form)
{
    return do_vql_query(devices, form);
}
