// fuzz_zub.h - what the harnesses share that run the storage interface library: its start, an
// emulated host's root below the scratch folder for the decoders that read the host, the caller's
// guarded reply block, external buffer and extra parameters, and the laying of a scripted reply's
// records into the caller's reply area.
#ifndef FUZZ_ZUB_H
#define FUZZ_ZUB_H

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "fuzz_common.h"
#include "plat/plat.h"
#include "zub/zub.h"

namespace fuzz {

// Starts the storage interface library; 1 says it was started already.
inline void start_zub()
{
    const int rc = p_ZUB_init(0, 0, ZUB_VERSION_WORD, "fuzz", "fuzz", "fuzz");
    FUZZ_CHECK(rc == 0 || rc == 1);
}

// An emulated host's root below the scratch folder: its .plat folder with host.json holding host,
// and the folders below the root that dirs names. Returns the root.
inline std::string make_host_root(const std::string &host = "{}",
                                  std::initializer_list<const char *> dirs = {})
{
    const std::string root = scratch_dir() + "/root";
    ::mkdir(root.c_str(), 0700);
    ::mkdir((root + "/.plat").c_str(), 0700);
    for (const char *d : dirs)
        ::mkdir((root + "/" + d).c_str(), 0700);
    write_file(root + "/.plat/host.json", host.data(), host.size());
    return root;
}

// The emulated host's command table: what its programs print, by command line.
inline void write_commands(const std::string &root, const std::string &table)
{
    write_file(root + "/.plat/commands.json", table.data(), table.size());
}

// Points the platform layer at the emulated host under root.
inline void use_host(const std::string &root)
{
    ::setenv(PLAT_HOST_ROOT_ENV, root.c_str(), 1);
    plat_reinit();
}

// The caller's reply block and an external buffer of ext_size bytes filled with fill, each with
// guard bytes behind it; and the block the request's extra parameters are copied into.
struct CallerBlocks {
    CallerBlocks(size_t ext_size, uint8_t fill, const std::vector<uint8_t> &params)
        : reply(sizeof(zub_syscall_results), 0), ext(ext_size, fill), extra(params.size(), 0),
          r(reinterpret_cast<zub_syscall_results *>(reply.data()))
    {
        if (!params.empty())
            std::memcpy(extra.data(), params.data(), params.size());
    }
    // The request asks for the external buffer with the flag value ask; unless withheld, the reply
    // carries it.
    void ask_ext(zub_syscall_parms *p, int8_t ask, bool withheld)
    {
        p->use_ext_data_buff_f = ask;
        if (!withheld) {
            r->ext_data_buffer = ext.data();
            r->ext_data_buffer_size = static_cast<uint32_t>(ext.size);
        }
    }
    Guarded reply, ext, extra;
    zub_syscall_results *r;
};

// Lays a scripted reply's record bytes, as many as fit, into the external buffer when the request
// asks for one and the caller gave it, else into the reply block's data, and sets that area's data
// length. Returns the bytes laid.
inline size_t lay_records(const zub_syscall_parms *p, zub_syscall_results *r, const std::vector<uint8_t> &recs)
{
    const bool ext = p->use_ext_data_buff_f != 0 && r->ext_data_buffer != nullptr;
    unsigned char *area = ext ? r->ext_data_buffer : r->data;
    const size_t room = ext ? r->ext_data_buffer_size : sizeof r->data;
    const size_t n = std::min(room, recs.size());
    if (n > 0)
        std::memcpy(area, recs.data(), n);
    if (ext)
        r->ext_data_length = static_cast<uint32_t>(n);
    else
        r->data_length = static_cast<uint16_t>(n);
    return n;
}

} // namespace fuzz

#endif
