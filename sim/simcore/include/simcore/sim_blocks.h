/*
 * sim_blocks.h - logical units with blocks behind them, and the array's
 * internal copy engine between such units.
 *
 * A BlockDevice serves READ(10)/WRITE(10)/READ(16)/WRITE(16) from an image
 * of 512-byte blocks (in memory, or a file for the tools that compare
 * images) and hands every other command to its SimDevice. Each command's
 * hint bytes (CDB byte 1 and the control byte) are logged. A command past
 * the image ends in CHECK CONDITION, ILLEGAL REQUEST, LBA OUT OF RANGE.
 *
 * The copy engine answers 0x8120 on a SimArray: the 16-byte block (BE16
 * target device at 0, cylinder addresses of the first and last source
 * block at 2 and 6, of the first target block at 10; cylinder BE16, block
 * within the track, head) is decoded with the source unit's geometry and
 * the blocks are moved from the source unit to the target device's unit.
 * Scripted statuses are answered (and nothing copied) first, one each.
 */
#ifndef SIMCORE_SIM_BLOCKS_H
#define SIMCORE_SIM_BLOCKS_H

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "simcore/sim_array.h"
#include "simcore/sim_device.h"

namespace simcore {

/* The copy identity of a device of the maker in its inquiry data: byte 137
 * bit 0x01 copy capable, bytes 138-140 the device number as three
 * upper-case hex digits in EBCDIC. */
void set_copy_identity(DeviceData &d, bool copy_capable, uint16_t devnum);

class BlockDevice {
public:
    struct Hint {
        uint8_t opcode = 0;
        uint8_t byte1 = 0;
        uint8_t control = 0;
        uint64_t lba = 0;
        uint32_t count = 0;
        std::vector<uint8_t> cdb;
    };
    /* image empty: blocks in memory; else the file (created, sized to blocks). */
    BlockDevice(DeviceData data, std::shared_ptr<ArrayModel> array, uint64_t blocks, const std::string &image = "");
    ~BlockDevice();
    BlockDevice(const BlockDevice &) = delete;
    BlockDevice &operator=(const BlockDevice &) = delete;

    static int plat_fn(void *ctx, struct plat_uscsi_cmd *cmd);

    /* Block access for the copy engine and tests; false past the end. */
    bool read(uint64_t lba, uint64_t count, uint8_t *out) const;
    bool write(uint64_t lba, uint64_t count, const uint8_t *in);
    uint64_t blocks() const { return blocks_; }
    std::vector<Hint> hints() const;
    SimDevice &unit() { return unit_; }

private:
    int execute(struct plat_uscsi_cmd *cmd);
    SimDevice unit_;
    uint64_t blocks_;
    std::string image_;
    int fd_ = -1;
    mutable std::vector<uint8_t> mem_;
    mutable std::mutex mu_;
    std::vector<Hint> hints_;
};

class CopyEngine {
public:
    struct Copy {
        uint16_t target = 0;
        uint64_t src_first = 0, src_last = 0, dst_first = 0;
    };
    /* large_track: 128-block tracks on the source. */
    CopyEngine(std::shared_ptr<BlockDevice> source, bool large_track);
    void add_target(uint16_t devnum, std::shared_ptr<BlockDevice> unit);
    /* Statuses answered to the next commands, one each, before any copy. */
    void script(std::vector<uint8_t> statuses);
    F6Reply copy(const F6Request &rq);
    std::vector<Copy> copies() const;

private:
    mutable std::mutex mu_;
    std::shared_ptr<BlockDevice> source_;
    bool large_track_;
    std::map<uint16_t, std::shared_ptr<BlockDevice>> targets_;
    std::deque<uint8_t> script_;
    std::vector<Copy> copies_;
};

/*
 * The array's cache controls: 0x8122 (permanent cache), 0x8121 (prefetch)
 * and 0x811A (fast-write control) log their 16-byte block and answer the
 * code's scripted status (0 when none is left). `pinning` holds the
 * permanent-cache information 0x0132 serves: one record of three BE32 words.
 */
class CacheRecorder {
public:
    struct Command {
        uint16_t code = 0;
        std::vector<uint8_t> block;
        std::array<uint8_t, 12> access_id{};
        uint32_t access_tag = 0;
    };
    void script(uint16_t code, std::vector<uint8_t> statuses);
    F6Reply command(const F6Request &rq);
    std::vector<Command> commands() const;

private:
    mutable std::mutex mu_;
    std::map<uint16_t, std::deque<uint8_t>> script_;
    std::vector<Command> log_;
};

/* Serves the cache controls and 0x0132 (these three words) on the array. */
std::shared_ptr<CacheRecorder> load_cache_recorder(SimArray &a, std::array<uint32_t, 3> pinning);

/* Serves 0x8120 on the array through a new engine. */
std::shared_ptr<CopyEngine> load_copy_engine(SimArray &a, std::shared_ptr<BlockDevice> source, bool large_track);

} // namespace simcore
#endif
