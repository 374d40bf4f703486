// inquiry.cpp - main of the tool inquiry: initialise the library, banner,
// command line, build the one list the report needs, run the report (and
// the "-loop" passes), release the list and shut the library down.
//
// Exit status: 0 after a report (whatever the report answered), -1 when
// the library could not be initialised, -2 when the command line was
// refused or help was shown. The parser ends the process with exit(-1)
// for a missing or unusable option argument, the names-file list for an
// unreadable or unfitting file; the HBA API self-test ends it with its
// own result when that is not 0.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "inquiry.h"
#include "zub/zub_lists.h"
#include "zub/zub_session.h"

int main(int argc, char **argv)
{
    int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, zub_rev_string, zub_build_id_string,
                        zub_build_date_string);
    if (rc != 0) {
        T_ZUB_SESSION *s = get_zub_session(0);
        if (s != nullptr && s->output_stream != nullptr)
            std::fprintf(s->output_stream, " Initialization of ZUB failed  rc=%08x\n",
                         static_cast<unsigned>(rc));
        else
            std::fprintf(stderr, "\nInitialization of ZUB failed   rc=%08x\n", static_cast<unsigned>(rc));
        return -1;
    }

    if (!options_specify_skip_header(argc, argv))
        printInquiryHeader();

    T_ZUB_ARRAY_LIST devices, hbas, iscsi;
    T_INQUIRY_OPTIONS opts;
    t_zub_devicelist_options dlo;
    T_ZUB_HBA_LIST_OPTIONS hbo;
    std::memset(&devices, 0, sizeof devices);
    std::memset(&hbas, 0, sizeof hbas);
    std::memset(&iscsi, 0, sizeof iscsi);
    std::memset(&opts, 0, sizeof opts);
    std::memset(&dlo, 0, sizeof dlo);
    std::memset(&hbo, 0, sizeof hbo);
    dlo.qrv_devices_only = 1;

    if (ParseCmdLineOptions(argc, argv, &opts, &dlo) < 0)
        return -2;

    if (opts.mapinfo) {
        opts.hba_snia = 1;
        hbo.target_mapping |= ZUB_HBA_TARGET_MAPPING;
        ZUB_CreateHBAList(&hbas, &hbo, nullptr);
        dlo.printf_dots_f = 0;
    }

    // Exactly one list; the builders' results are not looked at, but for a
    // names file that cannot make its list.
    if (opts.hba_list) {
        inq_copy_hba_options(&opts, &hbo);
        if (opts.mapinfo)
            ZUB_DestroyHBAList(&hbas); // the list "-mapinfo" built is built again here
        ZUB_CreateHBAList(&hbas, &hbo, nullptr);
    } else if (opts.iscsi_list) {
        ZUB_CreateISCSIList(&iscsi, &hbo);
    } else if (!opts.snia_test) {
        if (opts.geometry)
            dlo.gather_geometry = 1;
        if (opts.names_file) {
            if (ZUB_CreateDeviceList_from_file(&devices, &dlo, &opts) != 0)
                inq_refuse_names_file();
        } else if (opts.one_device) {
            ZUB_CreateDeviceList_for_1_device(&devices, &dlo, &opts);
        } else {
            if (opts.win_volumes)
                dlo.get_win_volumes = 1;
            ZUB_CreateDeviceList(&devices, &dlo);
        }
    }

    inq_out("\n");

    if (opts.vql_report) {
#if ZUB_EARLIER_LEVEL
        // This level prints its own reports; their results are not used.
        if (opts.vql_form == 1)
            do_vql_ping(&devices);
        else
            do_vql_list(&devices, &opts);
#else
        inq_run_vql_query(&devices, opts.vql_form);
#endif
    } else if (opts.snia_test) {
        T_ZUB_SESSION *s = get_zub_session(0);
        rc = ZUB_SNIA_Test(s != nullptr ? s->output_stream : nullptr, opts.snia_test_flags);
        if (rc != 0)
            std::exit(rc);
    } else if (opts.display_mode >= INQ_DISPLAY_MODES) {
        std::fputs("ERROR: display not supported\n", stderr);
        std::exit(-1);
    } else {
        T_INQ_REPORT report = {&devices, &hbas, &iscsi, &dlo, &hbo, &opts};
        inq_run_display(&report);
        inq_repeat_loop(&devices, &dlo, &opts);
    }

    // The HBA list of "-mapinfo" alone stays until the process ends.
    if (opts.hba_list)
        ZUB_DestroyHBAList(&hbas);
    else if (opts.iscsi_list)
        ZUB_DestroyISCSIList(&iscsi);
    else if (!opts.snia_test)
        ZUB_DestroyDeviceList(&devices, nullptr);

    ZUB_exit(nullptr);
    return 0;
}
