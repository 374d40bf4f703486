/*
 * zub_hba_internal.h - what the HBA list, the HBA API binding, the
 * external HBA file and the self-test share: the bound libraries, the
 * code translation, the build-side records and the record allocation.
 */
#ifndef ZUB_HBA_INTERNAL_H
#define ZUB_HBA_INTERNAL_H

#include <ctime> /* hbaapi.h uses struct tm without its header */

#include <hbaapi.h>
#include <vendorhbaapi.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "zub/zub_hba.h"

namespace zub::hba {

/* ---- the binding (zubhbaapi.cpp) ---------------------------------------- */

/* One bound HBA API library: the common library, or one vendor library of
 * /etc/hba.conf with the entry table its HBA_RegisterLibrary filled. */
struct Library {
    std::string name;        /* the name in /etc/hba.conf, or the common library's name */
    std::string path;        /* what the loader loaded (or was asked for) */
    bool common = false;     /* the common library */
    bool registered_v2 = false;
    void *handle = nullptr;
    uint32_t version = 0;    /* GetVersion */
    HBA_STATUS load_status = HBA_STATUS_ERROR; /* LoadLibrary */
    bool loaded = false;     /* LoadLibrary answered OK: FreeLibrary is owed */
    std::string failure;     /* why it is not loaded */
    HBA_ENTRYPOINTSV2 fn{};  /* entries; the version-2 part stays null for version-1 libraries */
    /* Common library only: */
    HBA_UINT32 (*vendor_attributes)(HBA_UINT32, HBA_LIBRARYATTRIBUTES *) = nullptr;
    HBA_UINT32 (*wrapper_attributes)(HBA_LIBRARYATTRIBUTES *) = nullptr;
};

/* The libraries of one scan or test; the destructor frees and unloads them. */
class Binding {
public:
    Binding() = default;
    ~Binding();
    Binding(const Binding &) = delete;
    Binding &operator=(const Binding &) = delete;
    std::vector<Library> libraries;
    /* Number of libraries whose LoadLibrary answered OK. */
    size_t loaded_count() const;
};

/* One line of /etc/hba.conf. */
struct ConfEntry {
    std::string name;
    std::string path;
};

/* The library entries of /etc/hba.conf (through the platform layer);
 * false when the file cannot be opened. */
bool read_hba_conf(std::vector<ConfEntry> &out);
/* Parse one line of /etc/hba.conf; false for comments, empty lines and
 * lines without both name and path. */
bool parse_hba_conf_line(const char *line, ConfEntry &out);

/* Name the common library is bound by. */
constexpr const char *kCommonLibrary = "libHBAAPI.so";
/* Most vendor libraries bound at once. */
constexpr size_t kMaxLibraries = 32;

/* Held while a scan or the self-test uses the HBA API: the common
 * library allows one LoadLibrary ... FreeLibrary span at a time. */
std::mutex &api_lock();

/* Bind the common library and run its LoadLibrary: 0, or -1311. */
int bind_common(Binding &b);
/* Bind every vendor library of /etc/hba.conf: 0 when at least one loaded, else -1311. */
int bind_vendors(Binding &b);
/* The libraries ZUB_SNIA_USE_HBA_API_LIBRARY chooses for the list (see zub_hba.h). */
bool use_common_library();
/* ZUB_MAX_TARGET_MAPPING_ENTRIES, clamped to 1..65536 (default 4096). */
uint32_t max_target_mappings();

/* ---- code translation (zubhbaapi.cpp) ----------------------------------- */

/* HBA API port type / state / speed -> the library's codes (zub_hba.h).
 * current: the port's speed (as opposed to the supported-speed bits). */
uint32_t port_type_from_api(uint32_t api);
uint32_t port_state_from_api(uint32_t api);
uint32_t port_speed_from_api(uint32_t api, bool current);
/* Symbolic name of an HBA_STATUS ("HBA_STATUS_ERROR_MORE_DATA"), or null. */
const char *status_name(HBA_STATUS st);

/* ---- records (zubhba.cpp) ----------------------------------------------- */

/* Build-side forms; turned into the owned C records by make_hba. */
struct PortBuild {
    T_ZUB_HBA_PORT rec;                      /* mappings/mapping_count unused here */
    std::vector<T_ZUB_TARGET_MAPPING> mappings;
};
struct HbaBuild {
    T_ZUB_HBA rec;                           /* ports/port_count unused here */
    std::vector<PortBuild> ports;
};

/* A zero-filled build record with every text "Unknown". */
HbaBuild new_hba_build();
PortBuild new_port_build();

/* Copy at most size-1 bytes of src (itself read only up to src_size
 * bytes) into dst, blanks-only or empty giving "Unknown". */
void set_text(char *dst, size_t size, const char *src, size_t src_size);
/* 8 WWN bytes as 16 upper-case hex digits. */
void wwn_text(char *dst, size_t size, const uint8_t wwn[8]);
/* 16 hex digits (an optional "0x" first, ':' and '-' between pairs) into 8 bytes. */
bool wwn_from_text(const char *text, uint8_t wwn[8]);

/* The collected adapters of one build, as T_ZUB_HBA_L_LIST nodes. */
class Chain {
public:
    Chain() = default;
    ~Chain();
    Chain(const Chain &) = delete;
    Chain &operator=(const Chain &) = delete;
    /* Allocate the owned record of b and append it: 0 or -101. */
    int append(const HbaBuild &b);
    /* Move the chain into the list header (array of record pointers): 0 or -101. */
    int publish(T_ZUB_ARRAY_LIST *list);
    const T_ZUB_HBA_L_LIST *head() const { return head_; }
    int32_t count() const { return count_; }

private:
    T_ZUB_HBA_L_LIST *head_ = nullptr;
    T_ZUB_HBA_L_LIST *tail_ = nullptr;
    int32_t count_ = 0;
};

/* Free one owned HBA record with its ports and mappings. */
void free_hba(T_ZUB_HBA *hba);

/* ---- the HBA API scan (zubhba.cpp) -------------------------------------- */

/* Append every adapter the bound libraries report; with mappings each FC
 * port's target mappings. 0 or -101. */
int scan_libraries(Binding &b, bool mappings, Chain &out);
/* The Fibre Channel adapters of the host through the HBA API (at the
 * earlier level through the multi-library layer, without mappings): 0, or
 * -101. No usable library is an empty part, not a failure. */
int scan_fibre(bool mappings, Chain &out);
/* HBA API attributes into the records. */
void hba_from_api(const char *name, const HBA_ADAPTERATTRIBUTES &aa, T_ZUB_HBA &h);
void port_from_api(const HBA_PORTATTRIBUTES &pa, T_ZUB_HBA_PORT &p);

/* ---- the external HBA file (zubhbafile.cpp) ----------------------------- */

/* Read the file into the chain: 0, -1 when it cannot be opened, -101. */
int read_hba_file(const char *path, Chain &out);
/* Write the adapters of the chain: 0 or -1. */
int write_hba_file(const char *path, const T_ZUB_HBA_L_LIST *head);

} // namespace zub::hba

#endif
