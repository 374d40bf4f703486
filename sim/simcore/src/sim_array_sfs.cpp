/*
 * sim_array_sfs.cpp - the array's own file system (see sim_array_sfs.h).
 */
#include "simcore/sim_array_sfs.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "simcore/sim_array.h"
#include "simcore/sim_bytes.h"

namespace simcore {

namespace {

constexpr uint8_t kNoEntry = 2;     /* no such file or directory */
constexpr uint8_t kBadFd = 9;       /* descriptor unknown to this director */
constexpr uint8_t kExists = 17;
constexpr uint8_t kNotSupported = 0xA7;
constexpr uint32_t kChunk = 28672;

struct Node {
    uint64_t number = 0;
    ArraySfs::File f;
    bool removed = false;
};

struct Open {
    size_t node = 0;
    uint64_t offset = 0;
};

class Sfs {
public:
    explicit Sfs(const ArraySfs &fs) : directors_(fs.directors == 0 ? 1 : fs.directors)
    {
        add_node("/", true, {}, 0755, 0);
        for (const auto &f : fs.files)
            add_node(f.path, f.dir, f.data, f.mode, f.mtime);
    }
    F6Reply serve(uint16_t id, const F6Request &rq)
    {
        std::lock_guard<std::mutex> g(mu_);
        const bool generic = id != 0x8143 || rq.sub_format == 1;
        const unsigned header = rq.sub_format == 3 ? 32 : 8;
        Out o;
        o.id = id;
        o.header = header;
        if (generic)
            run_generic(rq, o);
        else
            run_classic(rq, o);
        return o.reply();
    }

private:
    struct Out {
        uint16_t id = 0;
        unsigned header = 8;
        uint8_t status = 0;
        uint32_t count = 0;
        std::vector<uint8_t> payload;
        bool directory = false;
        F6Reply reply() const
        {
            F6Reply rp;
            rp.status = status;
            rp.payload.assign(header, 0);
            put_be32(rp.payload.data(), count);
            rp.payload.insert(rp.payload.end(), payload.begin(), payload.end());
            if (directory && id != 0x815A) {
                /* Here the byte length travels in the record header. */
                rp.flags = 0x1;
                rp.nrec = count;
                rp.bpr = 1;
                rp.max = count;
            }
            return rp;
        }
    };

    size_t add_node(const std::string &path, bool dir, const std::vector<uint8_t> &data, uint16_t mode,
                    uint32_t mtime)
    {
        Node n;
        n.number = ++next_number_;
        n.f.path = path;
        n.f.dir = dir;
        n.f.data = data;
        n.f.mode = mode;
        n.f.mtime = mtime;
        nodes_.push_back(n);
        return nodes_.size() - 1;
    }
    long find(const std::string &path) const
    {
        for (size_t i = 0; i < nodes_.size(); ++i)
            if (!nodes_[i].removed && nodes_[i].f.path == path)
                return static_cast<long>(i);
        return -1;
    }
    static std::string text(const std::vector<uint8_t> &b, size_t at)
    {
        if (at >= b.size())
            return {};
        const size_t end = std::min(b.size(), at + 1024);
        const auto nul = std::find(b.begin() + at, b.begin() + end, 0);
        return std::string(b.begin() + at, nul);
    }
    static std::string parent(const std::string &p)
    {
        const size_t slash = p.rfind('/');
        return slash == 0 || slash == std::string::npos ? "/" : p.substr(0, slash);
    }
    /* The descriptor of the body, held by the director the request names. */
    Open *held(const F6Request &rq, uint32_t fd, uint8_t *status)
    {
        auto it = open_.find(fd);
        if (it == open_.end() || rq.dir_addressing != 1 || rq.dir_num != (((fd >> 16) + 1) & 0xFF)) {
            *status = kBadFd;
            return nullptr;
        }
        return &it->second;
    }
    uint32_t open_fd(size_t node)
    {
        const uint32_t director = (next_fd_ % directors_);
        const uint32_t fd = (director << 16) | (++next_fd_ & 0xFFFF);
        open_[fd] = Open{node, 0};
        return fd;
    }
    void do_open(const std::string &path, bool create, Out &o)
    {
        long n = find(path);
        if (n < 0 && create && find(parent(path)) >= 0)
            n = static_cast<long>(add_node(path, false, {}, 0644, 0));
        if (n < 0) {
            o.status = kNoEntry;
            return;
        }
        o.count = open_fd(static_cast<size_t>(n));
    }
    void do_write(Open *h, const uint8_t *data, uint32_t len, Out &o)
    {
        auto &d = nodes_[h->node].f.data;
        if (d.size() < h->offset + len)
            d.resize(h->offset + len);
        memcpy(d.data() + h->offset, data, len);
        h->offset += len;
        o.count = len;
    }
    void do_read(Open *h, uint32_t len, Out &o)
    {
        const auto &d = nodes_[h->node].f.data;
        const uint64_t left = h->offset < d.size() ? d.size() - h->offset : 0;
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(std::min(len, kChunk), left));
        o.payload.assign(d.begin() + h->offset, d.begin() + h->offset + n);
        h->offset += n;
        o.count = n;
    }
    void do_stat(size_t n, Out &o)
    {
        const Node &nd = nodes_[n];
        std::vector<uint8_t> s(104, 0); /* the record after its header words */
        const size_t at = 0;
        put_be64(&s[at], nd.f.data.size());
        put_be16(&s[at + 8], static_cast<uint16_t>((nd.f.dir ? 0040000 : 0100000) | nd.f.mode));
        put_be16(&s[at + 10], 1);
        put_be32(&s[at + 16], nd.f.mtime);
        put_be64(&s[at + 48], nd.number);
        o.payload = s;
    }
    void do_dir(Open *h, Out &o)
    {
        const std::string dir = nodes_[h->node].f.path;
        std::vector<uint8_t> out;
        for (const Node &n : nodes_) {
            if (n.f.path == "/" || parent(n.f.path) != dir)
                continue;
            const std::string name = n.f.path.substr(n.f.path.rfind('/') + 1);
            const size_t len = (10 + name.size() + 1 + 7) & ~size_t{7};
            std::vector<uint8_t> e(len, 0);
            put_be64(e.data(), n.removed ? 0 : n.number);
            put_be16(&e[8], static_cast<uint16_t>(len));
            memcpy(&e[10], name.data(), name.size());
            out.insert(out.end(), e.begin(), e.end());
        }
        o.payload = out;
        o.count = static_cast<uint32_t>(out.size());
        o.directory = true;
    }
    void remove(const std::string &path, Out &o)
    {
        const long n = find(path);
        if (n < 0)
            o.status = kNoEntry;
        else
            nodes_[static_cast<size_t>(n)].removed = true;
    }

    void run_generic(const F6Request &rq, Out &o)
    {
        const auto &b = rq.body;
        auto u32 = [&](size_t at) { return at + 4 <= b.size() ? get_be32(&b[at]) : 0u; };
        uint8_t st = 0;
        switch (rq.sub_command) {
        case 1: { /* write */
            Open *h = held(rq, u32(0), &st);
            const uint32_t len = std::min<uint32_t>(u32(4), b.size() > 16 ? static_cast<uint32_t>(b.size() - 16) : 0);
            if (h != nullptr)
                do_write(h, b.data() + 16, len, o);
            break;
        }
        case 2: {
            Open *h = held(rq, u32(0), &st);
            if (h != nullptr)
                do_read(h, u32(4), o);
            break;
        }
        case 3:
        case 5:
            do_open(text(b, 16), rq.sub_command == 5, o);
            break;
        case 4: {
            const uint32_t fd = u32(0);
            if (held(rq, fd, &st) != nullptr)
                open_.erase(fd);
            break;
        }
        case 6:
        case 14:
            remove(text(b, 16), o);
            break;
        case 9:
            if (find(text(b, 16)) >= 0)
                st = kExists;
            else
                add_node(text(b, 16), true, {}, static_cast<uint16_t>(b.size() >= 2 ? get_be16(&b[0]) : 0755), 0);
            break;
        case 10: {
            const long n = find(text(b, 16));
            if (n < 0)
                st = kNoEntry;
            else
                do_stat(static_cast<size_t>(n), o);
            break;
        }
        case 12: {
            Open *h = held(rq, u32(0), &st);
            if (h != nullptr)
                do_stat(h->node, o);
            break;
        }
        case 13: {
            Open *h = held(rq, u32(0), &st);
            if (h != nullptr && !nodes_[h->node].f.dir)
                st = 20; /* not a directory */
            else if (h != nullptr)
                do_dir(h, o);
            break;
        }
        case 65: {
            const long n = find(text(b, 16));
            if (n < 0) {
                st = kNoEntry;
            } else {
                o.payload = nodes_[static_cast<size_t>(n)].f.data;
                o.count = static_cast<uint32_t>(o.payload.size());
            }
            break;
        }
        default:
            st = kNotSupported;
            break;
        }
        if (st != 0)
            o.status = st;
    }

    void run_classic(const F6Request &rq, Out &o)
    {
        const auto &b = rq.body;
        auto u32 = [&](size_t at) { return at + 4 <= b.size() ? get_be32(&b[at]) : 0u; };
        Open *h = nullptr;
        switch (rq.sub_command) {
        case 4:
            if ((h = classic_fd(u32(0), o)) != nullptr)
                do_write(h, b.data() + std::min<size_t>(8, b.size()),
                         std::min<uint32_t>(u32(4), b.size() > 8 ? static_cast<uint32_t>(b.size() - 8) : 0), o);
            break;
        case 5:
            if ((h = classic_fd(u32(0), o)) != nullptr)
                do_read(h, u32(4), o);
            break;
        case 6:
        case 31:
            do_open(text(b, 0), rq.sub_command == 31, o);
            break;
        case 7:
            if (classic_fd(u32(0), o) != nullptr)
                open_.erase(u32(0));
            break;
        case 22:
            if ((h = classic_fd(u32(0), o)) != nullptr)
                do_dir(h, o);
            break;
        default:
            o.status = kNotSupported;
            break;
        }
    }
    /* Classic operations never route. */
    Open *classic_fd(uint32_t fd, Out &o)
    {
        auto it = open_.find(fd);
        if (it == open_.end()) {
            o.status = kBadFd;
            return nullptr;
        }
        return &it->second;
    }

    std::mutex mu_;
    std::vector<Node> nodes_;
    std::map<uint32_t, Open> open_;
    uint64_t next_number_ = 0;
    uint32_t next_fd_ = 0;
    uint32_t directors_;
};

} // namespace

void load_sfs(SimArray &a, const ArraySfs &fs)
{
    auto s = std::make_shared<Sfs>(fs);
    for (uint16_t id : {uint16_t{0x8143}, uint16_t{0x8157}, uint16_t{0x815A}})
        a.on(id, -1, [s, id](const F6Request &rq) { return s->serve(id, rq); });
}

} // namespace simcore
