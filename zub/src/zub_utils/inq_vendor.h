/*
 * inq_vendor.h - the per-vendor WWN and serial-number reports and the
 * vital product data pages of the tool. Internal to the tool.
 *
 * Every report prints to the session output stream, except the decoded
 * page 0x83 of "-page 83", which goes to standard output, and the help
 * screen that follows an invalid array serial number (standard output as
 * every help screen).
 *
 * Dispatchers and tables take (device list, device-list options, options
 * record); a one-device report looks at the first record of the list.
 * Results: 0, or -1 after a refusal message, unless said otherwise.
 */
#ifndef INQ_VENDOR_H
#define INQ_VENDOR_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "inquiry.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- the maker's high-end array ("-zel_wwn", "-zeldev", "-sid_wwn") ------------------------ */

/*
 * The 16-byte device WWN of one of the maker's high-end devices:
 *   bytes 0-3   65 A7 C3 10 (NAA 6, company id 0x5A7C31, a zero nibble);
 *   bytes 4-9   the 12 serial characters in pairs, (first << 4) + second,
 *               8 bits kept; a digit counts its value, a letter its
 *               distance from 'A' or 'a';
 *   bytes 10-15 "ZEL" + 3 hex digits of devnum below 0x1000; "ZE", the
 *               letter 'G' + ((devnum >> 8) & 0xF) and 3 hex digits up
 *               to 0x1FFF; "Z" + 5 hex digits from 0x2000 (upper case).
 * Any other serial character (the end of a short serial included) prints
 * "Invalid Zelmorant serial number %s\n" and the help screen and answers
 * -1; out keeps what was written before it. -114 while the test hook
 * disables the function.
 */
int get_zelm_wwn(const char *serial, int devnum, unsigned char *out);

int do_zelmorant_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_zelmorant_single_dev_display(T_ZUB_ARRAY_LIST *list, T_INQUIRY_OPTIONS *opts);
int do_zelmorant_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                       T_INQUIRY_OPTIONS *opts);

/* ---- the midrange array ("-jova_wwn") and the appliance ("-quillar_wwn") ------------------- */

int do_jovantis_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_jovantis_single_dev_display(T_ZUB_ARRAY_LIST *list, T_INQUIRY_OPTIONS *opts);
int do_jovantis_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                      T_INQUIRY_OPTIONS *opts);
/* The names-file table ("-jova_wwn -jova_file"): no row filter; a device
 * of another family gets its refusal line and the table goes on. 0. */
int do_jovantis_devs_display_2(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                               T_INQUIRY_OPTIONS *opts);

int do_loomvex_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_loomvex_single_dev_display(T_ZUB_ARRAY_LIST *list);
int do_loomvex_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                     T_INQUIRY_OPTIONS *opts);

/* RAID type text of standard INQUIRY byte 111 (low four bits). */
const char *inq_raid_type_text(unsigned char byte111);

/* ---- other vendors' arrays (inq_vendor_other.cpp) ------------------------------------------- */

int do_netapp_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_netapp_single_dev_display(T_ZUB_ARRAY_LIST *list);
int do_netapp_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                    T_INQUIRY_OPTIONS *opts);

int do_compaq_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_compaq_single_dev_display(T_ZUB_ARRAY_LIST *list);
int do_compaq_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                    T_INQUIRY_OPTIONS *opts);

int do_shark_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_shark_single_dev_display(T_ZUB_ARRAY_LIST *list);
int do_shark_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                   T_INQUIRY_OPTIONS *opts);

int do_s80_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_s80_single_dev_display(T_ZUB_ARRAY_LIST *list);
int do_s80_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                 T_INQUIRY_OPTIONS *opts);

int do_hds_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_hds_single_dev_display(T_ZUB_ARRAY_LIST *list);
int do_hds_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                 T_INQUIRY_OPTIONS *opts);

int do_storwrks_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_storwrks_single_dev_display(T_ZUB_ARRAY_LIST *list);
int do_storwrks_multiple_devs_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                                      T_INQUIRY_OPTIONS *opts);

/* ---- vital product data pages (inq_vpd.cpp) ------------------------------------------------- */

/* "-page0": the standard INQUIRY data held in the record, dumped (at most
 * the bytes the record holds) and decoded, then the file-server block.
 * 0; -1 without valid inquiry data; -101 without memory. */
int do_page0_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
/* "-page N": fetches page vpd_page; the library dumps it; page 0x83 is
 * then decoded on standard output. 0 (also when the fetch fails); -101. */
int do_page_n_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
/* "-pagec0": page 0xC0 of a midrange or appliance LUN, raw and decoded.
 * 0; -1 after a failure message; -114 while disabled by the test hook. */
int do_page_c0_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);

/* The file-server label block and the file-server LUN block of one device. */
void dovanti_print(T_ZUB_DEVICE *dev);
void idovanti_print(T_ZUB_DEVICE *dev);

/* Decode of a page 0x83 of which limit bytes arrived (page[1] must be
 * 0x83): the raw bytes of the page (at most limit), NAA, company id,
 * VSID and the legend of the maker's identifier, written to out. Bytes the
 * device did not return count as absent: they are not dumped, and a
 * field lying past them reads 0. */
void inq_print_page83(const unsigned char *page, size_t limit, FILE *out);

/* Decoded rows of page 0xC0 (68 bytes) on the session output stream. */
void inq_print_page_c0_rows(const unsigned char *page);

#ifdef __cplusplus
}
#endif
#endif
