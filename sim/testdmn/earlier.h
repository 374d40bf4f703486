// earlier.h - the base daemon as a client of the earlier library level sees
// it: that client says so by its handshake version word, sends array
// commands, client requests and configuration queries as flat binary images
// (host byte order) and reads device heads of 281 bytes.
#ifndef TESTDMN_EARLIER_H
#define TESTDMN_EARLIER_H

#include <functional>
#include <string>

#include "qem/qem_ipc.h"
#include "services.h"
#include "zub/zub_device.h"
#include "zub/zub_syscall.h"

namespace testdmn {
namespace earlier {

constexpr int32_t kClientVersion = 0x0603030E;
constexpr size_t kHead = 281;
constexpr size_t kParmsImage = 200;
constexpr size_t kResultsImage = 60;
constexpr size_t kDataArea = 32804; // the earlier reply record's data area

// A request image read into this build's record; extra parameters and hop
// list as they followed it.
struct Request {
    zub_syscall_parms p;
    std::string extra, hops;
};

// false (with the reason) when the segment is shorter than its own lengths say.
bool read_request(const QEM_IPC_SEG &g, Request *r, std::string *why);
// false unless the segment is the 60-byte reply image.
bool read_results(const QEM_IPC_SEG &g, zub_syscall_results *res);
std::string results_image(const zub_syscall_results &res);
// The members a test checks, as one log line's tail.
std::string describe(const zub_syscall_parms &p);

// count devices as one device-list stream with the earlier head.
bool device_stream(int count, T_ZUB_DEVICE *const *devices, std::string *out);

// Functions 16, 17 and 23 of an earlier client: the reply code.
int service_processor(const QEM_IPC_MSG &m, Reply &out, int raw, int *next_client,
                      const std::function<void(const std::string &)> &log);

} // namespace earlier
} // namespace testdmn

#endif
