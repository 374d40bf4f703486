/*
 * inq_relations.h - the HBA and iSCSI listings, the relation, WWN, mapping
 * and identifier tables and the host tables (AS/400, SCSI standards,
 * geometry) of inquiry. Internal to the tool.
 *
 * do_hba_display, do_iscsi_display and do_mapping_display are declared in
 * inquiry.h. Every display prints to the session output stream and
 * answers 0; null records in a list are passed over, a null list prints
 * as an empty one.
 */
#ifndef INQ_RELATIONS_H
#define INQ_RELATIONS_H

#include "inquiry.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- code texts of the HBA listing (inq_hba.cpp) ------------------------------------------- */

/* "Fibre Channel", "SCSI", any other code "UNKNOWN". */
const char *inq_hba_type_text(uint32_t hba_type);
/* ZUB_HBA_PORTTYPE_*: "OTHER" .. "PTP", any other code (0 included) "UNKNOWN". */
const char *inq_port_type_text(uint32_t port_type);
/* One ZUB_HBA_PORTSPEED_* code: "1GBIT" .. "16GBIT", "NOT NEGOTIATED";
 * 0, a combination of bits or any other code "UNKNOWN". */
const char *inq_port_speed_text(uint32_t speed);
/* ZUB_HBA_PORTSTATE_*: "UNKNOWN", "ONLINE" .. "DEGRADED", other "UNKNOWN". */
const char *inq_port_state_text(uint32_t port_state);

/* ---- relation, WWN and identifier tables (inq_relations.cpp) -------------------------------- */

/* Role text of a relation word: "ZUB_DEV_PARENT", "ZUB_DEV_CHILD",
 * "ZUB_DEV_SIBLING", "ZUB_DEV_ORPHAN"; any other value (combinations
 * included) "------". */
const char *inq_relation_text(unsigned relation);

/* Relation table, display mode 2 ("-parent"). Row filter applies. */
int do_parent_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);

/* WWN table, display mode 27 ("-wwn"). Row filter applies; devices
 * without valid inquiry data get no row. */
int do_wwn_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);

/* The WWN text of the WWN table for dev: upper-case hex of the first
 * source that applies, or "N/A". out holds INQ_WWN_TEXT_LEN bytes. */
#define INQ_WWN_TEXT_LEN 256
void inq_device_wwn_text(const T_ZUB_DEVICE *dev, char *out);

/* Identifier table, display mode 25 ("-identifier"): headed by the kind in
 * dlo->dev_ident_type; any other kind prints
 * "ERROR: Device identifier type not set\n" and no table. Row filter applies. */
int do_identifier_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                          T_INQUIRY_OPTIONS *opts);

/* ---- host tables (inq_host_tables.cpp) ------------------------------------------------------ */

/* AS/400 table, display mode 9: the header only (this host has no AS/400 devices). */
int do_AS400_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
/* SCSI standards table, display mode 19: every device of the list. */
int do_spc2_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo, T_INQUIRY_OPTIONS *opts);
/* Geometry table, display mode 18: every device of the list. */
int do_geometry_display(T_ZUB_ARRAY_LIST *list, t_zub_devicelist_options *dlo,
                        T_INQUIRY_OPTIONS *opts);

/* ---- report adapters for the dispatch (T_INQ_REPORT) ---------------------------------------- */

/* Mode 13: do_hba_display(report->hbas, report->hba_options, report->opts). */
int inq_hba_report(const T_INQ_REPORT *report);
/* Mode 14: do_iscsi_display(report->iscsi). */
int inq_iscsi_report(const T_INQ_REPORT *report);
/* Mode 24: the HBA listing, then do_mapping_display(report->devices, report->hbas, report->opts). */
int inq_mapping_report(const T_INQ_REPORT *report);

#ifdef __cplusplus
}
#endif
#endif /* INQ_RELATIONS_H */
