/*
 * inq_tables.h - the row filter, the column helpers, the texts shared by the
 * device tables of inquiry, and the standard and array device tables.
 * Internal to the tool.
 *
 * Every display takes (device list, device-list options, options record),
 * walks the list in order, prints to the session output stream and
 * answers 0. Null records in a list are passed over.
 */
#ifndef INQ_TABLES_H
#define INQ_TABLES_H

#include <stddef.h>
#include <stdint.h>

#include "inquiry.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- row filter and column widths (inq_filter.cpp) ----------------------------------------- */

/*
 * 1 when dev is to be left out of a table, 0 when it is shown. dlo is not
 * consulted. "-no_filters" shows every device; otherwise each filter of
 * opts that is set (equal to 1) may hide the device, so filters combine:
 * a device is shown only when no set filter hides it.
 */
int filters_say_skip_this_device(T_ZUB_DEVICE *dev, t_zub_devicelist_options *dlo,
                                 T_INQUIRY_OPTIONS *opts);

/*
 * Raise *path_width to the longest device path of the list and, when
 * ident_width is not null, *ident_width to the longest identifier text.
 * Every non-null record counts, also those the filter hides. The caller
 * presets both widths. 0.
 */
int calc_maximums(T_ZUB_ARRAY_LIST *list, int *path_width, int *ident_width);

/*
 * Append fill to text until it is width characters long; a longer text is
 * left as it is. text must hold width + 1 bytes. 0.
 */
int pad_str_to_len(char *text, int width, char fill);

/* Character-set hook before each row; this host speaks ASCII. 0. */
int convert_ascii2ebcdic_if_needed(T_ZUB_DEVICE *dev);

/* The standard device table (display mode 0). */
int do_standard_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                        T_INQUIRY_OPTIONS *opts);

/* ---- shared column texts (inq_texts.cpp) --------------------------------------------------- */

/* Room for any of the texts below, NUL included. */
#define INQ_TEXT_LEN 32

/* 1 when the standard INQUIRY data of dev is valid (inquiry_status 1). */
int inq_has_inquiry(const T_ZUB_DEVICE *dev);

/* Bytes offset..offset+length-1 of the INQUIRY data as text (a NUL byte
 * ends it early) into out, which holds length + 1 bytes. Empty when the
 * data is not valid. length at most INQ_TEXT_LEN - 1. */
void inq_inquiry_text(const T_ZUB_DEVICE *dev, int offset, int length, char *out);

/* The product text, bytes 16-31; for a device with an HDS record cut at its
 * first blank. out holds INQ_TEXT_LEN bytes. */
void inq_product_text(const T_ZUB_DEVICE *dev, char *out);

/* The array serial number zelm_serial# as text (at most 12 characters);
 * out holds INQ_TEXT_LEN bytes. */
void inq_array_serial_text(const T_ZUB_DEVICE *dev, char *out);

/* The maker's device flags byte: byte 44, or byte 49 when that is 0, or
 * byte 120 when both are 0. inq holds the INQUIRY data. */
unsigned char inq_device_flags(const unsigned char *inq);

/* Order of the suffixes of a remote-replication device's protection text. */
#define INQ_PROT_MIRRORED_FIRST 0   /* table of all devices */
#define INQ_PROT_VRAID_FIRST    1   /* emulation and type table */

/* Protection text of the maker's device ("RAID-5/mirrored", "VQL1/V-RAID",
 * "unprotected" ...) from its INQUIRY data; out holds INQ_TEXT_LEN bytes.
 * Answers out. */
const char *inq_protection_text(const unsigned char *inq, int order, char *out);

/* Model text of zelm_model: "ZELM3".."ZELM7", "ZELM8" only when with_zelm8,
 * any other value "-----". */
const char *inq_model_text(unsigned zelm_model, int with_zelm8);

/* Director text of director d and port p: "%2d-%d" on model 0x300, else
 * "%2d%c%d" with the director's number within its letter group and the
 * letter ("?" past "z"). out holds INQ_TEXT_LEN bytes. Answers out. */
const char *inq_director_text(unsigned zelm_model, unsigned director, unsigned port, char *out);

/* Capacity in KB: block size times number of blocks, shifted right by 10. */
long inq_capacity_kb(const T_ZUB_DEVICE *dev);

/* ---- array device tables (inq_tables.cpp) -------------------------------------------------- */

int do_all_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_et_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_ckd_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_zub_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_GK_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
int do_connect_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                       T_INQUIRY_OPTIONS *opts);

#ifdef __cplusplus
} /* extern "C" */

#include <string>

namespace inq {

/* The device at index i of the list, or null (also for a null list). */
inline T_ZUB_DEVICE *list_device(const T_ZUB_ARRAY_LIST *list, int i)
{
    if (list == nullptr || list->records == nullptr || i < 0 || i >= list->count)
        return nullptr;
    return static_cast<T_ZUB_DEVICE *>(list->records[i]);
}

inline int list_count(const T_ZUB_ARRAY_LIST *list)
{
    return (list == nullptr || list->records == nullptr || list->count < 0) ? 0 : list->count;
}

/* The device path as text (at most 80 characters). */
std::string device_path(const T_ZUB_DEVICE *dev);

/* A run of n copies of c. */
inline std::string repeat(char c, int n) { return std::string(n > 0 ? static_cast<size_t>(n) : 0, c); }

/* text padded with blanks to width (a longer text is kept whole). */
std::string padded(const std::string &text, int width);

/* The device-column width of a table: 8, raised to the longest path, plus 1. */
int device_column_width(T_ZUB_ARRAY_LIST *list);

} // namespace inq
#endif /* __cplusplus */

#endif /* INQ_TABLES_H */
