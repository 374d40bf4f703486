/*
 * zubhba_layer.h - the multi-library HBA API layer of the earlier library
 * level: every vendor library of /etc/hba.conf loaded and registered by the
 * library itself, and the few HBA API calls the HBA scan makes, over all of
 * them. An adapter handle of the layer names its library slot in the high
 * bits (slot x 65536 + the low 16 bits of the library's own handle).
 *
 * Not thread-safe: the libraries loaded once are remembered process-wide.
 */
#ifndef ZUBHBA_LAYER_H
#define ZUBHBA_LAYER_H

#include <ctime> /* hbaapi.h uses struct tm without its header */

#include <hbaapi.h>
#include <vendorhbaapi.h>

#include <stdint.h>

#define ZUB_HBA_MAX_LIBRARIES 32
#define ZUB_HBA_MAX_ADAPTERS 64
#define ZUB_HBA_LIB_NAME_LEN 64
#define ZUB_HBA_LIB_PATH_LEN 256
#define ZUB_HBA_ADAPTER_NAME_LEN 64
#define ZUB_HBA_DESCRIPTION_LEN 256

/* Slot status. */
#define ZUB_HBA_SLOT_EMPTY 0
#define ZUB_HBA_SLOT_LOADED 1
#define ZUB_HBA_SLOT_FAILED 2

/* What ZUB_HBA_LoadLibrary answers when no library could be used. */
#define ZUB_HBA_NO_LIBRARY (-1311)

extern "C" {

/* The vendor entry a library may set right after the standard table:
 * (adapter index, 8-byte result, three texts with their sizes, a further
 * result) -> 0 when the third text describes the adapter. */
typedef HBA_UINT32 (*ZUB_HBA_VENDOR_ENTRY)(HBA_UINT32 index, void *result, char *text1, HBA_UINT32 size1,
                                           char *text2, HBA_UINT32 size2, char *text3, HBA_UINT32 size3,
                                           void *more);

/* What HBA_RegisterLibrary fills: the version-1 table, then the vendor entry. */
typedef struct T_ZUB_HBA_ENTRIES {
    HBA_ENTRYPOINTS fn;
    ZUB_HBA_VENDOR_ENTRY vendor;
} T_ZUB_HBA_ENTRIES;

typedef struct T_ZUB_HBA_LIB_SLOT {
    char name[ZUB_HBA_LIB_NAME_LEN];
    char path[ZUB_HBA_LIB_PATH_LEN];
    void *handle;
    T_ZUB_HBA_ENTRIES entries;
    int32_t status;
} T_ZUB_HBA_LIB_SLOT;

typedef struct T_ZUB_HBA_ADAPTER_ENTRY {
    char name[ZUB_HBA_ADAPTER_NAME_LEN];
    char description[ZUB_HBA_DESCRIPTION_LEN];
    int32_t status;
    int32_t slot;
    /* The library's own handle of the adapter while it is open (0: not open),
     * which a layer handle maps back to. */
    HBA_HANDLE library_handle;
} T_ZUB_HBA_ADAPTER_ENTRY;

/* One scan's state; the caller zero-fills it. */
typedef struct T_ZUB_HBA_STATE {
    T_ZUB_HBA_LIB_SLOT libs[ZUB_HBA_MAX_LIBRARIES];
    T_ZUB_HBA_ADAPTER_ENTRY adapters[ZUB_HBA_MAX_ADAPTERS];
    int32_t adapter_count;
} T_ZUB_HBA_STATE;

/* Loads and registers the libraries of /etc/hba.conf (or, after a first
 * load in the process, the remembered ones): 0 when at least one is loaded,
 * else -1311 (also when the file cannot be opened). */
int ZUB_HBA_LoadLibrary(T_ZUB_HBA_STATE *state);
/* Calls FreeLibrary of every loaded slot and marks it failed; the
 * libraries stay mapped and remembered. 0. */
int ZUB_HBA_FreeLibrary(T_ZUB_HBA_STATE *state);
/* 1. */
int ZUB_HBA_GetVersion(void);
/* Records the adapters of every loaded library (at most 64 in all; names
 * over 63 characters are left out): their number. */
int ZUB_HBA_GetNumberOfAdapters(T_ZUB_HBA_STATE *state);
/* The recorded name into name (ZUB_HBA_ADAPTER_NAME_LEN bytes): 0, or -1
 * for an index outside the recorded adapters. */
int ZUB_HBA_GetAdapterName(int32_t index, char *name, T_ZUB_HBA_STATE *state);
/* The layer handle of the first recorded adapter of that name, or 0 (name
 * unknown, open failed, or no handle of its own: see zubhba_layer.cpp). */
HBA_HANDLE ZUB_HBA_OpenAdapter(const char *name, T_ZUB_HBA_STATE *state);
/* The slot and the library's own handle of a layer handle: 0, or -1 when
 * the slot is outside 0..31 (a negative handle included) or not loaded. */
int ZUB_HBA_CheckLibrary(HBA_HANDLE handle, int32_t *slot, HBA_HANDLE *library_handle, T_ZUB_HBA_STATE *state);
void ZUB_HBA_CloseAdapter(HBA_HANDLE handle, T_ZUB_HBA_STATE *state);
/* The library's status; -1 for a refused handle; HBA_STATUS_ERROR_NOT_SUPPORTED
 * when the library has no such entry. */
int ZUB_HBA_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES *attributes, T_ZUB_HBA_STATE *state);
int ZUB_HBA_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port, HBA_PORTATTRIBUTES *attributes,
                                     T_ZUB_HBA_STATE *state);

} /* extern "C" */

#endif
