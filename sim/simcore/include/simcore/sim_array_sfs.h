/*
 * sim_array_sfs.h - the high-end array's own file system: directories and
 * files with contents, modes and times, served on the classic command
 * 0x8143 (sub-format 1: the generic numbering) and the generic commands
 * 0x8157 and 0x815A.
 *
 * Descriptors carry the director that holds them in bits 16-23; an
 * operation on a descriptor sent to another director (director number not
 * the holder + 1) gets status 9. Replies: an 8-byte header (word 0 the
 * count), or 32 bytes in format 3; stat records of 112 bytes (136 in
 * format 3): size 64-bit at 8, mode 16-bit at 16, links 16-bit at 18,
 * mtime 32-bit at 24. Directory data: entries {u64 number (0: a removed
 * name), u16 record length, name, NUL}, 8-byte aligned; its byte length in
 * word 0 and, on 0x8143 and 0x8157, in the record header's count.
 */
#ifndef SIMCORE_SIM_ARRAY_SFS_H
#define SIMCORE_SIM_ARRAY_SFS_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

namespace simcore {

class SimArray;

struct ArraySfs {
    struct File {
        std::string path;   /* absolute, "/dir/name" */
        std::vector<uint8_t> data;
        uint16_t mode = 0644;
        uint32_t mtime = 0;
        bool dir = false;
    };
    std::vector<File> files;
    uint8_t directors = 4; /* descriptors are spread over directors 0..n-1 */
};

/* Serves the file system from a; the state lives as long as a. */
void load_sfs(SimArray &a, const ArraySfs &fs);

} // namespace simcore

#endif
