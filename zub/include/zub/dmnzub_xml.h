/*
 * dmnzub_xml.h - schema-driven XML marshalling of the base daemon's records
 * (marshalling level 1002).
 *
 * One engine turns any record described by the message table into XML and
 * any XML text back into a newly allocated record. The descriptions are
 * constant tables (dmnzub_schema.def); keys 0 to 56 except 14, 33 and 35.
 *
 * A parsed record lives in its own runtime memory stack (memory class 57)
 * behind a 16-byte header holding the stack and a reference count; every
 * pointer inside the record points into that stack. Each holder releases the
 * record once with DMNZUB_free; DMNZUB_AddRefToMemory adds a holder.
 *
 * Results: 0, or -105 null argument, -112 unknown key, -101 no memory,
 * -109 internal failure, -180 the document is not the expected message,
 * -580 malformed content (bad base64, an index or size outside the record,
 * a text longer than its member, an array element without its array), and
 * 1 when a fixed array arrives with another size. Callers test for != 0.
 */
#ifndef DMNZUB_XML_H
#define DMNZUB_XML_H

#include <stdint.h>

#include "qem/qem_str.h"
#include "zub/dmnzub_errors.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Scalar type bits of T_XML_ELEMENT.type (searched in dt_map order). */
#define XML_TYPE_INT      0x1
#define XML_TYPE_UINT     0x2
#define XML_TYPE_LONG     0x4
#define XML_TYPE_ULONG    0x8
#define XML_TYPE_SHORT    0x10
#define XML_TYPE_USHORT   0x20
#define XML_TYPE_FLOAT    0x40
#define XML_TYPE_STRING   0x80
#define XML_TYPE_CHAR     0x100
#define XML_TYPE_UCHAR    0x200
#define XML_TYPE_INT64    0x400
#define XML_TYPE_UINT64   0x800
#define XML_TYPE_BYTES    0x1000
/* Modifier bits. */
#define XML_MOD_CHAIN     0x10000    /* linked-list pointer (not used by the schema) */
#define XML_MOD_ARRAY     0x40000
#define XML_MOD_STRUCT    0x80000
#define XML_MOD_ROOT1     0x100000   /* root descriptions only, not interpreted */
#define XML_MOD_ROOT2     0x200000
#define XML_MOD_POINTER   0x400000
#define XML_MOD_FIXED     0x800000
#define XML_MOD_COUNTED   0x1000000

/* One member of a record (a message's root uses the same form). */
typedef struct T_XML_ELEMENT {
    const char *name;                       /* XML element name */
    uint32_t type;                          /* scalar type bit and modifier bits */
    uint32_t offset;                        /* byte offset in the holding record */
    uint64_t size;                          /* bytes of one value (record size, text array size) */
    const struct T_XML_ELEMENT *members;    /* member table of a nested record */
    uint64_t member_count;
    uint64_t stride;                        /* distance between array elements */
    uint64_t dimension;                     /* 1, or N for a fixed array */
    int32_t count_offset;                   /* counted arrays: offset of the count, else -1 */
    int32_t count_width;                    /* 1, 2 or 4 */
} T_XML_ELEMENT;

typedef struct T_XML_MSG_DEF {
    uint32_t key;
    const T_XML_ELEMENT *root;
} T_XML_MSG_DEF;

/* Appends the XML of message key built from record to str (made growable). */
int DMNZUB_generate_xml(unsigned int key, const void *record, QEM_STRING *str);

/* Parses text as message key into a new record; *record is set only on success. */
int DMNZUB_parse_xmlF(unsigned int key, void **record, const char *text, const char *file, int line);

/* Adds one holder of a parsed record; null is ignored. Answers 0. */
int DMNZUB_AddRefToMemory(void *record);

/* Removes one holder; the last one releases the record and sets *record to null.
 * -105 for a null pointer or record, -112 / -109 when the release fails. */
int DMNZUB_free(void **record);

#ifdef __cplusplus
}
#endif
#endif /* DMNZUB_XML_H */
