// plat_internal.h - what the platform layer's source files share.
#ifndef PLAT_INTERNAL_H
#define PLAT_INTERNAL_H

#include <string>
#include <vector>

#include <sys/stat.h>

#include "plat/plat_uscsi.h"

namespace plat {

// The emulated root ("" when the real backend serves).
std::string root();

// Mapped Linux path of a host path (the path itself when not mapped).
std::string map(const char *path);

// map(), and a final-component link whose absolute target is a fixed host
// path followed inside the root.
std::string reroot_links(const char *path);

// A host fact from host.json; false when there is no root, no file or no
// such text member.
bool host_fact(const char *key, std::string &value);
// Several host facts from one look at host.json: found[i] tells whether
// keys[i] is there as text, and values[i] then holds it.
void host_facts(const char *const *keys, size_t n, std::string *values, bool *found);
// The library name map of host.json: true with the mapped value.
bool host_library(const std::string &name, std::string &value);

// Read a whole small file; false on failure.
bool read_file(const std::string &path, std::string &out, size_t limit = 16u << 20);

// Attached models.
bool model_attached(const std::string &path);
std::vector<std::string> models_in_dir(const std::string &dir);
void model_stat(struct stat *st);

// A regular file at a mapped Linux path that holds an iscsi:// URL; url
// receives the URL. known, when given, is the file's status as the caller
// just took it: a file already read with that status is not read again.
bool is_iscsi_node(const std::string &linux_path, std::string *url, const struct stat *known = nullptr);

// Backends of plat_uscsi, each filling the out fields of cmd.
struct node {
    virtual ~node() = default;
    virtual int kind() const = 0;
    virtual int exec(plat_uscsi_cmd *cmd) = 0; // 0 or -1 with cmd->err
    virtual int fd() const { return -1; }
};

node *open_sg_node(const std::string &linux_path, int oflags, int &err);
node *open_socket_node(const std::string &linux_path, int &err);
node *open_iscsi_node(const std::string &url, int &err);

// Fills status/sense out fields from a status byte and raw sense bytes.
void deliver_sense(plat_uscsi_cmd *cmd, uint8_t status, const uint8_t *sense, size_t sense_len);

// Effective timeout in seconds of a request.
inline int timeout_of(const plat_uscsi_cmd *cmd)
{
    return cmd->timeout > 0 ? cmd->timeout : PLAT_USCSI_DEFAULT_TIMEOUT;
}

} // namespace plat

#endif
