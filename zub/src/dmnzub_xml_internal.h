/*
 * dmnzub_xml_internal.h - the message table and the reference-counted
 * result block of the XML marshalling, for the daemon client's other parts
 * and for tests.
 */
#ifndef DMNZUB_XML_INTERNAL_H
#define DMNZUB_XML_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "qem/qem_mem.h"
#include "zub/dmnzub_xml.h"

/* The 54 message definitions, in the order of the message table. */
extern const T_XML_MSG_DEF *const msg_defs;
extern const size_t msg_defs_count;

/* The definition of key, or null when the key has none. */
const T_XML_MSG_DEF *get_msg_definition(unsigned int key);

/* The engine under a root description of its own (the public calls look the key up first). */
int dmn_generate_root(const T_XML_ELEMENT *root, const void *record, QEM_STRING *str);
/* What one document may make the reader allocate (the record included) and how many elements
 * it may hold; past either the parse fails with -580 and frees what it built. */
struct DmnParseLimits {
    uint64_t bytes;
    uint64_t elements;
};
constexpr DmnParseLimits kDmnParseLimits = {(uint64_t)256 << 20, (uint64_t)1 << 20};
int dmn_parse_root(const T_XML_ELEMENT *root, void **record, const char *text, const char *file, int line,
                   const DmnParseLimits &limits = kDmnParseLimits);

/* Header in front of a shared record: the record's memory stack and a reference count
 * (0 = one holder); the record starts 16 bytes after the header. */
struct DmnBlockHeader {
    QEM_MEM_STACK *stack;
    volatile int32_t refs;
    uint32_t pad;
};
static_assert(sizeof(DmnBlockHeader) == 16, "record follows a 16-byte header");

/* A zero-filled record of size bytes behind a block header, with a new memory stack of
 * memClass; the record pointer, or null (*rc: -109 no stack, -101 no memory). Released
 * with DMNZUB_free. */
void *dmn_block_new(size_t size, int memClass, const char *file, int line, int *rc);
/* The memory stack of a record made by dmn_block_new. */
QEM_MEM_STACK *dmn_block_stack(void *record);

#endif /* DMNZUB_XML_INTERNAL_H */
