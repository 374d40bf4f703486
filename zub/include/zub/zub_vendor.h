/*
 * zub_vendor.h - per-vendor decoding of inquiry and vital product data.
 *
 * A device's standard INQUIRY data name its family (the maker's high-end
 * array, its midrange array and appliance, its file server, HDS/HP, NetApp,
 * IBM Shark, StorageWorks, Compaq HSV, S80, or generic storage); the family's
 * decoder then fetches the VPD pages it needs and fills the device record's
 * family flag, its vendor record and the maker's fields. The rules of each
 * family are one table in its decoder's source.
 *
 * Vendor records are runtime memory (memory class 55) owned by the device
 * record and released by ZUB_free_device.
 */
#ifndef ZUB_VENDOR_H
#define ZUB_VENDOR_H

#include <stddef.h>
#include <stdint.h>

#include "zub/zub_device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Families the inquiry decoding tells apart. */
typedef enum ZUB_FAMILY {
    ZUB_FAMILY_NONE = 0,    /* no valid inquiry data */
    ZUB_FAMILY_ZELMORANT,   /* the maker's high-end array */
    ZUB_FAMILY_JOVANTIS,    /* the maker's midrange array */
    ZUB_FAMILY_QUILLAR,     /* the maker's virtualisation appliance */
    ZUB_FAMILY_DOVANTI,     /* a LUN of the maker's file server */
    ZUB_FAMILY_HDS,         /* HDS, and HP's arrays built on it */
    ZUB_FAMILY_NETAPP,
    ZUB_FAMILY_SHARK,       /* IBM Shark */
    ZUB_FAMILY_STORWRKS,    /* StorageWorks controllers */
    ZUB_FAMILY_COMPAQ_HSV,
    ZUB_FAMILY_S80,
    ZUB_FAMILY_GENERIC      /* any other device */
} ZUB_FAMILY;

/*
 * Match a fixed-width, blank-padded inquiry field against a pattern: the
 * field's trailing blanks and NULs are ignored; '*' in the pattern matches
 * any run of characters (also none), '?' one character; everything else
 * matches itself exactly (case counts). An empty pattern matches only an
 * empty field. 1 on a match, else 0 (also for null arguments).
 */
int ZUB_inq_field_match(const unsigned char *field, size_t width, const char *pattern);

/* The family of standard INQUIRY data (len bytes received, at least 36 for any family). */
ZUB_FAMILY ZUB_inq_family(const unsigned char *inq, size_t len);

/* One identification descriptor of VPD page 0x83. */
typedef struct ZUB_VPD83_DESIGNATOR {
    uint8_t code_set;          /* 1 binary, 2 ASCII, 3 UTF-8 */
    uint8_t piv;               /* protocol identifier valid */
    uint8_t association;       /* 0 logical unit, 1 target port, 2 target device */
    uint8_t type;              /* 1 T10 vendor id, 2 EUI-64, 3 NAA, 4 relative port, 5 port group, 8 SCSI name */
    uint8_t length;            /* identifier bytes */
    const unsigned char *id;   /* into the page */
} ZUB_VPD83_DESIGNATOR;

#define ZUB_VPD83_ASSOC_LU      0
#define ZUB_VPD83_ASSOC_PORT    1
#define ZUB_VPD83_ASSOC_DEVICE  2
#define ZUB_VPD83_TYPE_T10      1
#define ZUB_VPD83_TYPE_EUI64    2
#define ZUB_VPD83_TYPE_NAA      3
#define ZUB_VPD83_TYPE_REL_PORT 4
#define ZUB_VPD83_TYPE_PORT_GROUP 5

/*
 * Walk the descriptors of a page 0x83 of len received bytes: *pos starts at
 * 0; each call fills *out with the next descriptor that fits entirely in
 * both the page length and the received bytes and answers 1; 0 at the end
 * (also for a page that is not 0x83, and at the first descriptor that does
 * not fit).
 */
int ZUB_vpd83_next(const unsigned char *page, size_t len, size_t *pos, ZUB_VPD83_DESIGNATOR *out);

/*
 * The first descriptor of the given association and type (type 0: NAA,
 * else EUI-64, i.e. the unit's world-wide name). 1 and *out; 0 none.
 */
int ZUB_vpd83_find(const unsigned char *page, size_t len, int association, int type, ZUB_VPD83_DESIGNATOR *out);

/*
 * Decode the family data of an opened device whose standard INQUIRY data
 * are valid: sets the family flag, fetches the family's VPD pages,
 * allocates and fills its vendor record, and for the maker's high-end
 * array `is_QRV_device`, `zelm_serial#`, `zelm_dev_num`, the device WWN,
 * `ucode_level`, `ucode_date`, `zelm_model`, director and port. With
 * opts->read_dovanti the file-server label is read as well. Records and
 * flags a previous decode left are released and cleared first, so a
 * second decode gives the same record. A page the device refuses leaves
 * its fields empty. 0; -105 null device; -103 no valid inquiry data;
 * -101 no memory; -114 disabled.
 */
int ZUB_decode_vendor_data(T_ZUB_DEVICE *dev, const t_zub_open_options *opts);

/*
 * Read the file-server label of an opened device into its label area and
 * label fields (`label_found` 1 when the label is there). 0, also when the
 * device has no label; -105 null device; -114 disabled.
 */
int ZUB_read_dovanti_label(T_ZUB_DEVICE *dev);

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(ZUB_FAMILY) == sizeof(int), "family travels as int");
#endif

#endif /* ZUB_VENDOR_H */
