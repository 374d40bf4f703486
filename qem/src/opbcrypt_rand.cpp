// The runtime's random-byte source: a SHA-1 digest of seed material keys an
// AES-128 counter-mode stream whose key stream is handed out in order. The
// seed material starts with 32 bytes from getrandom(); a child process
// after fork seeds again, so parent and child never share a stream.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "qem/qem_crypt.h"
#include "qem/qem_crypt_internal.h"

namespace {

struct RandState {
  QEM_CRYPT_CB cb;
  int level = 0;        // level of the last seeding, 0 none
  pid_t pid = 0;        // process that seeded
  uint32_t seedings = 0;
  uint64_t handedOut = 0;
};

RandState g_rand;

int levelOf(uint32_t flags) {
  switch (flags & 3) {
    case 0: return 2;
    case 1: return 1;
    default: return 3;
  }
}

// Linux stands in for the kernel statistics chain with these counters.
constexpr const char *kStatFiles[] = {"/proc/stat", "/proc/meminfo", "/proc/diskstats", "/proc/interrupts"};

void hashFile(QEM_HASH_CTX *c, const char *path, size_t limit) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  char buf[4096];
  size_t total = 0;
  while (total < limit) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    qemHashProcessSome(c, buf, uint32_t(n));
    total += size_t(n);
  }
  close(fd);
  iqemCryptTrace(QEM_CRYPT_TRC_ENTRY, "Reading %d bytes of kstat: %s | %s", int(total), "proc", path);
}

// Host facts: time, uname, pid, seeding counter, host id, machine id, file
// system figures. Their layout never leaves the process.
void hashHostFacts(QEM_HASH_CTX *c, uint32_t seedCount) {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  const uint64_t ns = uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
  qemHashProcessSome(c, &ns, sizeof ns);
  clock_gettime(CLOCK_MONOTONIC, &ts);
  qemHashProcessSome(c, &ts, sizeof ts);
  struct utsname un {};
  if (uname(&un) == 0) qemHashProcessSome(c, &un, sizeof un);
  const pid_t pid = getpid();
  qemHashProcessSome(c, &pid, sizeof pid);
  qemHashProcessSome(c, &seedCount, sizeof seedCount);
  const long hostId = gethostid();
  qemHashProcessSome(c, &hostId, sizeof hostId);
  hashFile(c, "/etc/machine-id", 128);
  struct statvfs vfs {};
  if (statvfs("/", &vfs) == 0) qemHashProcessSome(c, &vfs, sizeof vfs);
  if (statvfs("/tmp", &vfs) == 0) qemHashProcessSome(c, &vfs, sizeof vfs);
}

int fillFromOs(uint8_t *p, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = getrandom(p + got, n - got, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    got += size_t(r);
  }
  return 0;
}

// Starts the stream on a 16-byte key: counter word and value 0, one byte
// passed through and dropped. Called with the module mutex held.
int startStream(const uint8_t *key16, int level) {
  int rc = qemCryptInitEncCB(&g_rand.cb, key16, 0, QEM_CRYPT_ID_AES_128);
  if (rc) return rc;
  uint8_t zero = 0, drop = 0;
  rc = qemCryptCtrXcrypt(&g_rand.cb, &zero, &drop, 1, 0, 0, 0);
  if (rc) return rc;
  g_rand.level = level;
  g_rand.pid = getpid();
  return 0;
}

// Called with the module mutex held.
int seed(int level, uint32_t flags) {
  QEM_HASH_CTX c;
  uint8_t osBytes[32], digest[20];
  if (fillFromOs(osBytes, sizeof osBytes) != 0) {
    iqemCryptWipe(osBytes, sizeof osBytes);
    return QEM_CRYPT_RC_OS_CRYPT;
  }
  qemHashStart(&c);
  qemHashProcessSome(&c, osBytes, sizeof osBytes);
  iqemCryptWipe(osBytes, sizeof osBytes);
  if (!(flags & 1))
    for (const char *f : kStatFiles) hashFile(&c, f, 64 * 1024);
  hashHostFacts(&c, ++g_rand.seedings);
  qemHashFinish(&c, digest);
  const int rc = startStream(digest, level);
  iqemCryptWipe(digest, sizeof digest);
  return rc;
}

}  // namespace

extern "C" int qemCryptRandBytes(void *pBuf, uint32_t nCount, uint32_t nFlags) {
  if (!pBuf || nCount == 0) return iqemCryptFail(QEM_CRYPT_RC_BAD_ARG, "qemCryptRandBytes");
  iqemCryptEnsureLib();
  CryptLock lock;
  const int want = levelOf(nFlags);
  if (g_rand.pid != getpid()) g_rand.level = 0;
  if (want > g_rand.level) {
    if (int rc = seed(want, nFlags)) {
      g_rand.level = 0;
      return iqemCryptFail(rc, "qemCryptRandBytes");
    }
  }
  uint8_t *p = static_cast<uint8_t *>(pBuf);
  std::memset(p, 0, nCount);
  uint32_t left = nCount;
  while (left) {
    const int32_t n = left > 0x40000000u ? 0x40000000 : int32_t(left);
    const int rc = qemCryptCtrXcrypt(&g_rand.cb, p, p, n, 0, 0, QEM_CRYPT_CTR_CONTINUE);
    if (rc) return iqemCryptFail(rc, "qemCryptRandBytes");
    p += n;
    left -= uint32_t(n);
  }
  g_rand.handedOut += nCount;
  return 0;
}

extern "C" void iqemCryptRandTestSeed(const uint8_t *pKey16) {
  CryptLock lock;
  startStream(pKey16, 3);
}

extern "C" void iqemCryptRandReset(void) {
  CryptLock lock;
  g_rand.level = 0;
  g_rand.pid = 0;
}

extern "C" int iqemCryptRandLevel(void) {
  CryptLock lock;
  return g_rand.pid == getpid() ? g_rand.level : 0;
}

extern "C" uint32_t iqemCryptRandSeedCount(void) {
  CryptLock lock;
  return g_rand.seedings;
}
