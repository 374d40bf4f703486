/*
 * inquiry.h - the tool inquiry: its options record, the command line, the
 * driver's helpers and the report dispatch. Internal to the tool.
 *
 * Streams: reports go to the session output stream (inq_out); help
 * screens, command-line errors and the repeat loop's marks and count check
 * go to standard output; "ERROR: display not supported" goes to standard
 * error.
 */
#ifndef INQUIRY_H
#define INQUIRY_H

#include <stdint.h>
#include <stdio.h>

#include "zub/zub_device.h"
#include "zub/zub_lists.h"

#ifdef __cplusplus
extern "C" {
#endif

#define INQ_DEVICE_NAME_LEN     100  /* device_name, hba_file_name */
#define INQ_NAMES_FILE_NAME_LEN 50   /* names_file_name */
#define INQ_SID_SERIAL_LEN      13   /* sid_serial: 12 characters and NUL */
#define INQ_LOOP_ENDLESS        0xFFFFu
#define INQ_DISPLAY_MODES       28   /* display_mode 0..27 */

/* The tool's options record: zero-filled by the driver, filled by
 * ParseCmdLineOptions, read by every display. Flags are 0 or 1. */
typedef struct T_INQUIRY_OPTIONS {
    uint32_t display_mode;       /* 0..27, see inq_displays */
    uint8_t  no_filters;         /* the row filter lets every device through */
    uint8_t  hide_no_data;       /* hide devices with neither inquiry data nor capacity */
    uint8_t  f_glimmark;         /* only the multipath driver's parent devices */
    uint8_t  f_pseudo;           /* only OS multipathing parent devices */
    uint8_t  f_real;             /* only devices that are neither */
    uint8_t  f_qrv;              /* only the maker's array devices */
    uint8_t  f_ckd;              /* only the maker's CKD devices */
    uint8_t  f_dovanti;          /* only file-server devices */
    uint8_t  f_jovantis;         /* only midrange-array devices */
    uint8_t  f_storwrks;         /* only StorageWorks devices */
    uint8_t  f_hds;              /* only HDS/HP array devices */
    uint8_t  f_s80;              /* only S80 devices */
    uint8_t  hba_list;           /* build and show the HBA list */
    uint8_t  f_quillar;          /* only virtualisation-appliance devices */
    uint8_t  iscsi_list;         /* build and show the iSCSI list */
    uint8_t  f_shark;            /* only IBM Shark devices */
    uint8_t  f_compaq;           /* only Compaq HSV devices */
    uint8_t  f_netapp;           /* only NetApp devices */
    uint8_t  show_dovanti;       /* file-server column of the standard table */
    uint8_t  show_jovantis;      /* midrange-array columns of the standard table */
    uint8_t  filter_4k;          /* only array device numbers up to 4095 */
    uint8_t  f_size;             /* filter by capacity */
    uint32_t max_size_kb;        /* capacity limit of f_size, KB */
    uint8_t  f_qrv_or_jova;      /* only high-end or midrange-array devices */
    uint32_t vpd_page;           /* VPD page of modes 6 and 17 */
    uint8_t  one_device;         /* build a one-device list */
    char     device_name[INQ_DEVICE_NAME_LEN];         /* its path, NUL-terminated */
    uint8_t  names_file;         /* build the list from a names file */
    char     names_file_name[INQ_NAMES_FILE_NAME_LEN]; /* its file name, NUL-terminated */
    uint8_t  f_zelmvol;          /* only the array device number zelmvol_number */
    uint32_t zelmvol_number;
    uint8_t  show_volume;        /* Volume column of the standard table */
    uint8_t  compat;             /* old format of the standard table */
    uint8_t  show_btl;           /* bus/target/LUN columns */
    uint8_t  vql_report;         /* remote-replication report instead of a display */
    int8_t   vql_form;           /* 1 ping, 2 list, 3 XML, 9 raw */
    uint8_t  vql_form_given;
    uint8_t  hba_fibre;          /* HBA list: fibre switch */
    uint8_t  hba_scsi;           /* HBA list: SCSI switch */
    uint8_t  hba_snia;           /* HBA list: HBA-API-only switch */
    uint8_t  hba_create_file;    /* HBA list: write the external HBA file */
    uint8_t  hba_file_given;     /* a file name followed "-hba_file" */
    uint8_t  hba_use_file;       /* HBA list: read the external HBA file */
    char     hba_file_name[INQ_DEVICE_NAME_LEN];       /* NUL-terminated */
    uint8_t  loop;               /* repeat the scan after the report */
    uint32_t loop_count;         /* passes; INQ_LOOP_ENDLESS never ends */
    char     sid_serial[INQ_SID_SERIAL_LEN];           /* array serial of "-sid_wwn" */
    uint8_t  sid_wwn;            /* "-sid_wwn" was given */
    uint8_t  geometry;           /* gather disk geometry */
    uint8_t  spc2;               /* "-spc2" was given */
    uint8_t  f_sid;              /* only devices of the array sid_serial */
    uint8_t  win_volumes;        /* ask the list build for volume data */
    uint8_t  mapinfo;            /* build the HBA list with target mappings as well */
    uint8_t  snia_test;          /* run the HBA API self-test instead of a report */
    uint32_t snia_test_flags;    /* ZUB_SNIA_TEST_HBA_API, ZUB_SNIA_TEST_HBA_SPECIFIC */
    uint8_t  wwn_display;        /* "-wwn" was given */
} T_INQUIRY_OPTIONS;

/* ---- command line (inq_options.cpp, inq_help.cpp) ------------------------------------------ */

/*
 * Parse argv[1..argc-1] into opts and the device-list options. 0 when the
 * command line is accepted; -1 after a help screen (asked for or after an
 * error message). A missing or unusable option argument prints its
 * "invalid use" message and ends the process with exit(-1).
 */
int ParseCmdLineOptions(int argc, char **argv, T_INQUIRY_OPTIONS *opts,
                        t_zub_devicelist_options *dlo);

/* The main and the remote-replication help screens, on standard output. */
void help_screen(void);
void vql_help_screen(void);

/* ---- driver helpers (inq_driver.cpp) ------------------------------------------------------- */

/* 1 when any element of argv, argv[0] included, is "-no_header" or "-snia_test". */
int options_specify_skip_header(int argc, char **argv);

/* The banner on the session output stream (a development build also
 * warns on standard error). 0. */
int printInquiryHeader(void);
/* The banner from a revision text of the form "rev V7.5-1655 (Rev 1.0) ..."
 * and the notice line; a part that is not found prints as "?", a version
 * token holding "dev" adds the development warning on standard error. 0. */
int inq_print_banner(const char *revision_text, const char *notice);

/* The device list of the names file names_file_name / of device_name:
 * one record per name, opened and closed once. 0. An unreadable names
 * file ends the process with exit(-1). A file that does not fit the list
 * (a name longer than a device path or holding a NUL byte, more than 1000
 * names) gives ZUB_BAD_PARMS and an allocation failure ZUB_CALLOC_FAILURE,
 * both with an empty list; the driver ends the run with
 * inq_refuse_names_file. */
int ZUB_CreateDeviceList_from_file(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                   T_INQUIRY_OPTIONS *opts);
/* The usage error of a names file that cannot make its list: the message
 * of a bad "-jova_file" argument, then exit(-1). */
void inq_refuse_names_file(void) __attribute__((noreturn));
int ZUB_CreateDeviceList_for_1_device(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                      T_INQUIRY_OPTIONS *opts);

/* The switches of "-hba" into the HBA-list options: each becomes 1 when its
 * option byte is set and keeps its value otherwise; the file name goes
 * with the use-file switch, else with the create-file switch. */
void inq_copy_hba_options(const T_INQUIRY_OPTIONS *opts, T_ZUB_HBA_LIST_OPTIONS *hbo);

/* Count check of "-loop" on standard output. 0. */
int verify_loop_data(T_ZUB_ARRAY_LIST *first, T_ZUB_ARRAY_LIST *fresh);

/* The "-loop" passes after the report. */
void inq_repeat_loop(T_ZUB_ARRAY_LIST *devices, t_zub_devicelist_options *dlo,
                     const T_INQUIRY_OPTIONS *opts);

/* Text of inq_out from here on goes out in one write at inq_out_release
 * (a report of many rows costs one system call, not one per piece). */
void inq_out_hold(void);
void inq_out_release(void);

/* printf-style text on the session output stream (standard output before
 * the session exists). */
void inq_out(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

/* ---- reports (inq_display.cpp) ------------------------------------------------------------- */

/* Everything a report may look at. */
typedef struct T_INQ_REPORT {
    T_ZUB_ARRAY_LIST        *devices;
    T_ZUB_ARRAY_LIST        *hbas;
    T_ZUB_ARRAY_LIST        *iscsi;
    t_zub_devicelist_options *dlo;
    T_ZUB_HBA_LIST_OPTIONS  *hba_options;
    T_INQUIRY_OPTIONS       *opts;
} T_INQ_REPORT;

/* One row of the dispatch: the display of a mode. A null run means the
 * display is not part of this build; the dispatch then refuses it. */
typedef struct T_INQ_DISPLAY {
    uint32_t    mode;
    const char *name;
    int (*run)(const T_INQ_REPORT *report);
} T_INQ_DISPLAY;

extern const T_INQ_DISPLAY inq_displays[INQ_DISPLAY_MODES];

/* Run the display of report->opts->display_mode (0..27). Its result: 0, or
 * -1 after a refusal ("ERROR: display not supported\n" on standard error
 * for a display this build lacks). */
int inq_run_display(const T_INQ_REPORT *report);

/* The remote-replication report of "-vql_*" (form 1, 2, 3 or 9). 0 or -1. */
int inq_run_vql_query(T_ZUB_ARRAY_LIST *devices, int form);
#if ZUB_EARLIER_LEVEL
/* The earlier level's own reports of "-vql -ping" and "-vql -list" (earlier/inquiry). */
int do_vql_ping(T_ZUB_ARRAY_LIST *devices);
int do_vql_list(T_ZUB_ARRAY_LIST *devices, T_INQUIRY_OPTIONS *opts);
#endif

/* Displays as the reports define them. Each takes the device list, the
 * device-list options and the options record unless said otherwise,
 * prints to the session output stream and answers 0, or -1 after a
 * refusal message. */
typedef int (*inq_device_display_fn)(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                     T_INQUIRY_OPTIONS *opts);
int do_hba_display(T_ZUB_ARRAY_LIST *hbas, T_ZUB_HBA_LIST_OPTIONS *hba_options,
                   T_INQUIRY_OPTIONS *opts);
int do_iscsi_display(T_ZUB_ARRAY_LIST *iscsi);
int do_mapping_display(T_ZUB_ARRAY_LIST *devices, T_ZUB_ARRAY_LIST *hbas,
                       T_INQUIRY_OPTIONS *opts);
int do_vql_query(T_ZUB_ARRAY_LIST *devices, int form);

#ifdef __cplusplus
}
#endif
#endif
