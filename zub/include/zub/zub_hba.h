/*
 * zub_hba.h - the HBA list: host bus adapters with their ports and target
 * mappings, gathered through the SNIA HBA API (bound at run time by name),
 * an operating-system scan of the SCSI controllers, or the external HBA
 * file; the target-mapping look-up and the HBA API self-test.
 *
 * Ownership: ZUB_CreateHBAList fills a caller-owned T_ZUB_ARRAY_LIST
 * header whose `records` are T_ZUB_HBA pointers. ZUB_DestroyHBAList frees
 * every HBA, its port records, their mapping arrays and the pointer array;
 * the header stays with the caller (zero-filled afterwards).
 *
 * Codes: the port type, state and speed members hold the library's own
 * codes (ZUB_HBA_PORTTYPE_*, ZUB_HBA_PORTSTATE_*, ZUB_HBA_PORTSPEED_*), not
 * the HBA API's; the binding translates them.
 *
 * Settings (environment):
 *   ZUB_SNIA_USE_HBA_API_LIBRARY   "0": bind the vendor libraries named in
 *       /etc/hba.conf directly (each through its HBA_RegisterLibrary entry);
 *       any other value: bind the common library "libHBAAPI.so". Unset:
 *       the common library on a real host, the vendor libraries under an
 *       emulated host root (the common library reads the host's own
 *       /etc/hba.conf, which the emulation does not redirect).
 *   ZUB_MAX_TARGET_MAPPING_ENTRIES  most target mappings read per port
 *       (1..65536, default 4096). A port that reports more keeps this many.
 * Both are not read while the process runs privileged (defaults then).
 * Vendor library paths of /etc/hba.conf that lie in the host's library
 * directories resolve under an emulated host root like every host path.
 */
#ifndef ZUB_HBA_H
#define ZUB_HBA_H

#include <stdint.h>
#include <stdio.h>

#include "zub/zub_device.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- result codes ------------------------------------------------------- */
#ifndef ZUB_SNIA_INIT_FAILED
#define ZUB_SNIA_INIT_FAILED (-1311)          /* no HBA API library could be loaded */
#endif
#ifndef ZUB_TARGET_MAPPING_NOT_FOUND
#define ZUB_TARGET_MAPPING_NOT_FOUND (-1327)  /* no mapping, or more than one, matches */
#endif
#ifndef ZUB_TARGET_MAPPING_BAD_WWN
#define ZUB_TARGET_MAPPING_BAD_WWN (-1328)    /* a port WWN text does not convert */
#endif

/* ---- options ------------------------------------------------------------ */

/* Size of the external HBA file name, terminator included. */
#define ZUB_HBA_FILE_NAME_LEN 100

/* Bit of target_mapping: gather the target mappings of every port. */
#define ZUB_HBA_TARGET_MAPPING 0x1

/*
 * Options of the HBA list build; also handed to ZUB_CreateISCSIList.
 * Switches are 1 when on. scsi and fibre choose the kinds of adapter
 * (neither: both); hba_api_only leaves out the operating-system scan;
 * use_external_file reads the list from the file instead of scanning;
 * create_external_file writes the scanned list to the file.
 */
typedef struct T_ZUB_HBA_LIST_OPTIONS {
    int32_t scsi;                                /* SCSI scan switch */
    int32_t fibre;                               /* fibre scan switch */
    int32_t hba_api_only;                        /* HBA-API-only switch */
    int32_t use_external_file;                   /* read the external HBA file */
    int32_t create_external_file;                /* write the external HBA file */
    char    external_file_name[ZUB_HBA_FILE_NAME_LEN]; /* external HBA file, NUL-terminated */
    int32_t target_mapping;                      /* ZUB_HBA_TARGET_MAPPING */
} T_ZUB_HBA_LIST_OPTIONS;

/* ---- records ------------------------------------------------------------ */

#define ZUB_HBA_TEXT_LEN     256  /* text members, terminator included */
#define ZUB_HBA_WWN_TEXT_LEN 24   /* WWN texts: 16 upper-case hex digits, or "Unknown" */
#define ZUB_HBA_FC4_LEN      32   /* FC-4 type bit maps */
#define ZUB_HBA_DEVICE_WWN_LEN 16 /* LUN identifier bytes kept per mapping */

/* HBA type */
#define ZUB_HBA_TYPE_FIBRE 1
#define ZUB_HBA_TYPE_SCSI  2

/* Port type */
#define ZUB_HBA_PORTTYPE_UNKNOWN    0
#define ZUB_HBA_PORTTYPE_OTHER      1
#define ZUB_HBA_PORTTYPE_NOTPRESENT 2
#define ZUB_HBA_PORTTYPE_NPORT      3
#define ZUB_HBA_PORTTYPE_NLPORT     4
#define ZUB_HBA_PORTTYPE_FLPORT     5
#define ZUB_HBA_PORTTYPE_FPORT      6
#define ZUB_HBA_PORTTYPE_EPORT      7
#define ZUB_HBA_PORTTYPE_GPORT      8
#define ZUB_HBA_PORTTYPE_LPORT      9
#define ZUB_HBA_PORTTYPE_PTP        10

/* Port state */
#define ZUB_HBA_PORTSTATE_UNKNOWN     0
#define ZUB_HBA_PORTSTATE_ONLINE      1
#define ZUB_HBA_PORTSTATE_OFFLINE     2
#define ZUB_HBA_PORTSTATE_BYPASSED    3
#define ZUB_HBA_PORTSTATE_DIAGNOSTICS 4
#define ZUB_HBA_PORTSTATE_LINKDOWN    5
#define ZUB_HBA_PORTSTATE_ERROR       6
#define ZUB_HBA_PORTSTATE_LOOPBACK    7
#define ZUB_HBA_PORTSTATE_DEGRADED    8

/* Port speed (bits; supported_speed may hold several) */
#define ZUB_HBA_PORTSPEED_UNKNOWN        0x0
#define ZUB_HBA_PORTSPEED_1GBIT          0x1
#define ZUB_HBA_PORTSPEED_2GBIT          0x2
#define ZUB_HBA_PORTSPEED_10GBIT         0x4
#define ZUB_HBA_PORTSPEED_4GBIT          0x8
#define ZUB_HBA_PORTSPEED_8GBIT          0x10
#define ZUB_HBA_PORTSPEED_16GBIT         0x20
#define ZUB_HBA_PORTSPEED_NOT_NEGOTIATED 0x8000

/* One target mapping of a port: a LUN the port reaches, as the host sees it. */
typedef struct T_ZUB_TARGET_MAPPING {
    char     os_device_name[ZUB_HBA_TEXT_LEN];  /* host device path of the LUN, "" when unknown */
    int32_t  bus;                               /* SCSI bus number */
    int32_t  target;                            /* SCSI target number */
    int32_t  lun;                               /* SCSI OS LUN */
    uint32_t target_fcid;                       /* FC address of the target port */
    uint8_t  target_node_wwn[8];
    uint8_t  target_port_wwn[8];
    uint64_t fcp_lun;                           /* FCP LUN, 8 bytes as the API gives it */
    uint8_t  device_wwn[ZUB_HBA_DEVICE_WWN_LEN]; /* LUN identifier (device identification descriptor) */
    uint8_t  device_wwn_len;                    /* 0: not known */
    uint8_t  rsv[7];
} T_ZUB_TARGET_MAPPING;

/* One port of an HBA. Texts the library could not fill read "Unknown". */
typedef struct T_ZUB_HBA_PORT {
    char     node_wwn[ZUB_HBA_WWN_TEXT_LEN];
    char     port_wwn[ZUB_HBA_WWN_TEXT_LEN];
    char     port_os_name[ZUB_HBA_TEXT_LEN];    /* host device name of the port */
    uint32_t port_type;                         /* ZUB_HBA_PORTTYPE_* */
    uint32_t port_speed;                        /* ZUB_HBA_PORTSPEED_* */
    uint32_t supported_speed;                   /* ZUB_HBA_PORTSPEED_* bits */
    uint32_t port_state;                        /* ZUB_HBA_PORTSTATE_* */
    uint32_t port_fcid;
    uint32_t supported_cos;                     /* supported classes of service */
    uint8_t  supported_fc4_types[ZUB_HBA_FC4_LEN];
    uint8_t  active_fc4_types[ZUB_HBA_FC4_LEN];
    uint32_t max_frame_size;
    int32_t  mapping_count;                     /* entries in mappings */
    T_ZUB_TARGET_MAPPING *mappings;             /* owned array, null when none */
} T_ZUB_HBA_PORT;

/* One host bus adapter. Texts the library could not fill read "Unknown". */
typedef struct T_ZUB_HBA {
    char     hba_name[ZUB_HBA_TEXT_LEN];
    char     host_wwn[ZUB_HBA_WWN_TEXT_LEN];    /* node WWN of the adapter */
    char     vendor_name[ZUB_HBA_TEXT_LEN];
    char     model[ZUB_HBA_TEXT_LEN];
    char     firmware_version[ZUB_HBA_TEXT_LEN];
    char     driver_version[ZUB_HBA_TEXT_LEN];
    char     serial_number[ZUB_HBA_TEXT_LEN];
    uint32_t vendor_code;                       /* vendor-specific id */
    uint32_t hba_type;                          /* ZUB_HBA_TYPE_* */
    int32_t  port_count;                        /* entries in ports */
    T_ZUB_HBA_PORT **ports;                     /* owned array of owned ports, null when none */
} T_ZUB_HBA;

/* Node of the chain the list build collects adapters in before it turns
 * them into the record array. */
typedef struct T_ZUB_HBA_L_LIST {
    T_ZUB_HBA *hba;
    struct T_ZUB_HBA_L_LIST *next;
} T_ZUB_HBA_L_LIST;

/* Question and answer of one target-mapping look-up; zero-filled per device. */
typedef struct T_ZUB_TARGET_MAPPING_LOOKUP {
    char     device_path[81];                   /* NUL-terminated, "" when not given */
    uint8_t  device_wwn_len;                    /* bytes of device_wwn to compare, 0 when not given */
    uint8_t  device_wwn[ZUB_HBA_DEVICE_WWN_LEN];
    uint8_t  rsv[2];
    int32_t  bus;
    int32_t  target;
    int32_t  lun;
    uint8_t  hba_port_wwn[8];                   /* answer */
    uint8_t  target_port_wwn[8];                /* answer */
} T_ZUB_TARGET_MAPPING_LOOKUP;

/* ---- calls -------------------------------------------------------------- */

/*
 * Build the HBA list into list (emptied first). With use_external_file the
 * list is read from the external HBA file; otherwise the HBA API scan
 * (FC adapters; not with scsi alone) and the operating-system scan of SCSI
 * controllers (not with fibre alone or hba_api_only) fill it, and
 * create_external_file then writes it to the file. With
 * ZUB_HBA_TARGET_MAPPING every FC port gets its target mappings.
 * No HBA library or no adapter is an empty list, not a failure.
 * Null options are all switches off. 0; -105 without a header; -1 when
 * the external file cannot be read or written (the list keeps what was
 * gathered); -101 out of memory; -114 when disabled. broker_context may be
 * null.
 */
int ZUB_CreateHBAList(T_ZUB_ARRAY_LIST *list, T_ZUB_HBA_LIST_OPTIONS *options,
                      void *broker_context);

/* Free every HBA record with its ports and mappings, and the array.
 * 0; -105 without a header; -114 when disabled. */
int ZUB_DestroyHBAList(T_ZUB_ARRAY_LIST *list);

/*
 * Find the one target mapping of the list that matches the device: its
 * os_device_name equals device_path, or its device WWN equals the first
 * device_wwn_len bytes of device_wwn with equal bus, target and LUN.
 * 0 with hba_port_wwn (the port's WWN) and target_port_wwn filled;
 * -1327 when none or more than one match (answers cleared); -112 when
 * neither a path nor a non-zero WWN is given; -105 without list or
 * record; -1328 when the matching port's WWN text does not convert
 * (answers cleared); -114 when disabled.
 */
int ZUB_LookupTargetMapping(T_ZUB_ARRAY_LIST *list, T_ZUB_TARGET_MAPPING_LOOKUP *lookup);

/* Flag bits of ZUB_SNIA_Test; 0 tests the common library. */
#define ZUB_SNIA_TEST_HBA_API      0x1   /* the common FC-HBA API library */
#define ZUB_SNIA_TEST_HBA_SPECIFIC 0x2   /* the vendors' HBA-specific libraries of /etc/hba.conf */

/*
 * HBA API self-test: report on out every loaded HBA library (vendor,
 * path, type, status) and the results of the API calls per adapter.
 * 0 after the report; -105 without a stream; -112 when both flag bits are
 * set; -1311 after "!!! SNIA INITIALIZATION FAILED - THIS CONFIGURATION
 * MAY BE UNSUPPORTED !!!\n" when no HBA library could be loaded; -114
 * when disabled.
 */
int ZUB_SNIA_Test(FILE *out, uint32_t flags);

#ifdef __cplusplus
}
#endif
#endif
