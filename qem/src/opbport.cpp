// opbport.cpp - OS services: clock and sleeps, process and host facts, byte
// reversal, dynamic loading and the child-process pipe.
//
// Host facts (uname, host id), the clock, the sleeps, library loading and the
// pipe go through the platform layer, so that an emulated host answers them;
// facts the platform layer does not carry (processor count, memory, boot
// time, process records) are read from Linux here, in this file only.

#include "qem/qem_port.h"

#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>

#include "plat/plat_clock.h"
#include "plat/plat_cmd.h"
#include "plat/plat_dl.h"
#include "plat/plat_host.h"
#include "qem/qem_main.h"
#include "qem_int.h"
#include "qem/qem_mem.h"
#include "qem/qem_str.h"

// Records the code with a detail text as the thread's error and traces it.
#define QEM_FAIL(code, detail) iqemFail(QEM_MOD_PORT, __FILE__, __LINE__, __func__, (code), (detail))

static_assert(sizeof(QEM_UNAME) == 240, "the host description is 240 bytes");
static_assert(offsetof(QEM_UNAME, nodename) == 32, "nodename @32");
static_assert(offsetof(QEM_UNAME, release) == 96, "release @96");
static_assert(offsetof(QEM_UNAME, version) == 128, "version @128");
static_assert(offsetof(QEM_UNAME, machine) == 160, "machine @160");
static_assert(offsetof(QEM_UNAME, nOsType) == 192, "nOsType @192");
static_assert(offsetof(QEM_UNAME, nArchType) == 196, "nArchType @196");
static_assert(offsetof(QEM_UNAME, nMajorVerNum) == 200, "nMajorVerNum @200");
static_assert(offsetof(QEM_UNAME, nMinorVerNum) == 204, "nMinorVerNum @204");
static_assert(offsetof(QEM_UNAME, nAddlVerNum) == 208, "nAddlVerNum @208");
static_assert(offsetof(QEM_UNAME, nSubOSType) == 212, "nSubOSType @212");
static_assert(offsetof(QEM_UNAME, nNumProcessors) == 216, "nNumProcessors @216");
static_assert(offsetof(QEM_UNAME, nPhysMemMB) == 220, "nPhysMemMB @220");
static_assert(offsetof(QEM_UNAME, nBootTime) == 224, "nBootTime @224");
static_assert(sizeof(QEM_PROC_INFO) == 120, "the process record is 120 bytes");
static_assert(offsetof(QEM_PROC_INFO, nStartTime) == 8, "start time @8");

namespace {


void copyCut(char *pDst, size_t nSize, const char *pszSrc) {
  size_t n = strnlen(pszSrc, nSize - 1);
  memcpy(pDst, pszSrc, n);
  memset(pDst + n, 0, nSize - n);
}

// ---- Linux facts ------------------------------------------------------------

uint32_t linuxBootTime() {
  long long nBoot = plat_boot_time();
  return nBoot > 0 ? static_cast<uint32_t>(nBoot) : 0;
}

// Counted once per process: the count reads a file of the kernel's at each
// ask, and every host description this process makes carries the same one.
uint32_t linuxProcessors() {
  static const uint32_t s_count = [] {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<uint32_t>(n) : 1u;
  }();
  return s_count;
}

uint32_t linuxMemoryMB() {
  struct sysinfo si;
  if (sysinfo(&si) != 0) return 0;
  unsigned long long nBytes = static_cast<unsigned long long>(si.totalram) * si.mem_unit;
  return static_cast<uint32_t>(nBytes / (1024ull * 1024ull));
}

// 0 and the record, or -1 when /proc has no such process.
int linuxProcInfo(int nPid, QEM_PROC_INFO *pInfo) {
  char achPath[64];
  snprintf(achPath, sizeof achPath, "/proc/%d/stat", nPid);
  FILE *f = fopen(achPath, "r");
  if (f == nullptr) return -1;
  char achStat[1024];
  size_t n = fread(achStat, 1, sizeof achStat - 1, f);
  fclose(f);
  achStat[n] = '\0';
  // "pid (comm) state ppid ..." - comm may hold blanks and parentheses.
  char *pOpen = strchr(achStat, '(');
  char *pClose = strrchr(achStat, ')');
  if (pOpen == nullptr || pClose == nullptr || pClose < pOpen) return -1;
  *pClose = '\0';
  copyCut(pInfo->achName, sizeof pInfo->achName, pOpen + 1);
  // Fields after comm: 3 state, 4 ppid, ... 22 starttime (clock ticks after boot).
  char chState = 0;
  int nPpid = 0;
  unsigned long long nStart = 0;
  int nFields = 0;
  char *pSave = nullptr;
  int nField = 3;
  for (char *tok = strtok_r(pClose + 1, " ", &pSave); tok != nullptr; tok = strtok_r(nullptr, " ", &pSave), ++nField) {
    if (nField == 3) { chState = tok[0]; ++nFields; }
    if (nField == 4) { nPpid = static_cast<int>(strtol(tok, nullptr, 10)); ++nFields; }
    if (nField == 22) { nStart = strtoull(tok, nullptr, 10); ++nFields; break; }
  }
  if (nFields != 3 || chState == 0) return -1;
  long nTicks = sysconf(_SC_CLK_TCK);
  if (nTicks <= 0) nTicks = 100;
  pInfo->nPid = nPid;
  pInfo->nParentPid = nPpid;
  pInfo->nStartTime = linuxBootTime() + nStart / static_cast<unsigned long long>(nTicks);
  struct stat st;
  snprintf(achPath, sizeof achPath, "/proc/%d", nPid);
  pInfo->nUid = stat(achPath, &st) == 0 ? st.st_uid : 0;
  return 0;
}

// ---- host facts -----------------------------------------------------------

uint32_t osType(const char *pszSysname) {
  if (strcmp(pszSysname, "SunOS") == 0) return QEM_OS_TYPE_SOLARIS;
  if (strcmp(pszSysname, "Linux") == 0) return QEM_OS_TYPE_LINUX;
  if (strcmp(pszSysname, "AIX") == 0) return QEM_OS_TYPE_AIX;
  if (strcmp(pszSysname, "HP-UX") == 0) return QEM_OS_TYPE_HPUX;
  return QEM_OS_TYPE_UNKNOWN;
}

uint32_t archType(const char *pszMachine) {
  if (strcmp(pszMachine, "i86pc") == 0 || strcmp(pszMachine, "x86_64") == 0 ||
      strcmp(pszMachine, "amd64") == 0)
    return QEM_ARCH_THIS_BUILD;
  return QEM_ARCH_UNKNOWN;
}

// "5.10" -> 5, 10, 0; "6.1.0-18-amd64" -> 6, 1, 0.
void releaseNumbers(const char *pszRelease, uint32_t *pMajor, uint32_t *pMinor, uint32_t *pAddl) {
  uint32_t *apOut[3] = {pMajor, pMinor, pAddl};
  const char *p = pszRelease;
  for (uint32_t *pOut : apOut) {
    *pOut = 0;
    if (*p < '0' || *p > '9') continue;
    char *pEnd = nullptr;
    *pOut = static_cast<uint32_t>(strtoul(p, &pEnd, 10));
    p = pEnd;
    if (*p == '.') ++p;
  }
}

// The host id, which the extended description alone carries, is looked up
// only when asked for: it may go through the resolver.
int readHost(QEM_UNAME2 *pOut, bool bHostId) {
  struct utsname u;
  if (plat_uname(&u) != 0) return QEM_FAIL(QEM_PORT_RC_OS_CALL, "uname failed");
  memset(pOut, 0, sizeof *pOut);
  copyCut(pOut->sysname, sizeof pOut->sysname, u.sysname);
  copyCut(pOut->nodename, sizeof pOut->nodename, u.nodename);
  copyCut(pOut->release, sizeof pOut->release, u.release);
  copyCut(pOut->version, sizeof pOut->version, u.version);
  copyCut(pOut->machine, sizeof pOut->machine, u.machine);
  pOut->nOsType = osType(u.sysname);
  pOut->nArchType = archType(u.machine);
  releaseNumbers(u.release, &pOut->nMajorVerNum, &pOut->nMinorVerNum, &pOut->nAddlVerNum);
  pOut->nNumProcessors = linuxProcessors();
  pOut->nPhysMemMB = linuxMemoryMB();
  pOut->nBootTime = linuxBootTime();
  if (bHostId) pOut->nHostId = static_cast<uint32_t>(plat_gethostid());
  return 0;
}

struct HostCache {
  std::once_flag once;
  int rc = 0;
  QEM_UNAME2 facts{};
};

HostCache &hostCache() {
  static HostCache s_cache;
  return s_cache;
}

// ---- dynamic loading --------------------------------------------------------

int loadCode(const char *pszReason) {
  if (strstr(pszReason, "No such file") != nullptr || strstr(pszReason, "not found") != nullptr)
    return QEM_PORT_RC_NO_LIBRARY;
  if (strstr(pszReason, "ELF") != nullptr || strstr(pszReason, "file too short") != nullptr ||
      strstr(pszReason, "wrong ELF class") != nullptr)
    return QEM_PORT_RC_BAD_LIBRARY;
  return QEM_PORT_RC_LOAD_FAILED;
}

// The target system numbers its signals apart from this host's; callers
// compare them with the target's numbers (SIGBUS 10, SIGUSR1 16 ...).
int targetSignal(int nHost) {
  static const struct { int host, target; } kMap[] = {
      {SIGHUP, 1},   {SIGINT, 2},   {SIGQUIT, 3},  {SIGILL, 4},    {SIGTRAP, 5},  {SIGABRT, 6},
      {SIGFPE, 8},   {SIGKILL, 9},  {SIGBUS, 10},  {SIGSEGV, 11},  {SIGSYS, 12},  {SIGPIPE, 13},
      {SIGALRM, 14}, {SIGTERM, 15}, {SIGUSR1, 16}, {SIGUSR2, 17},  {SIGCHLD, 18}, {SIGPWR, 19},
      {SIGWINCH, 20}, {SIGURG, 21}, {SIGIO, 22},   {SIGSTOP, 23},  {SIGTSTP, 24}, {SIGCONT, 25},
      {SIGTTIN, 26}, {SIGTTOU, 27}, {SIGVTALRM, 28}, {SIGPROF, 29}, {SIGXCPU, 30}, {SIGXFSZ, 31},
  };
  for (const auto &m : kMap)
    if (m.host == nHost) return m.target;
  return nHost;
}

// The process id is asked for on every message a connection sends: it is
// taken from the kernel once and again only in the child of a fork.
std::atomic<int> g_nPid{0};

void forgetPid() { g_nPid.store(0, std::memory_order_relaxed); }

struct PidReset {
  PidReset() { pthread_atfork(nullptr, nullptr, forgetPid); }
} g_pidReset;

}  // namespace

extern "C" {

const char *qemPortErrorToStr(int n) {
  switch (n) {
    case 1: return "Error from lo-level OS call";
    case 2: return "Unable to load requested library";
    case 3: return "Unable to find requested entry point in library";
    case 4: return "Unable to locate requested library";
    case 5: return "Requested process does not exist";
    // 7, 12, 13, 15, 16 and 19 belong to the caller-identity entry points,
    // which share this module's number.
    case 7: return "Caller is not privileged";
    case 8: return "Child process ended by a signal";
    case 10: return "File is not a loadable library for this process";
    case 12: return "Authentication check failed - user name or password incorrect";
    case 13: return "Authentication check could not be performed";
    case 15: return "Authentication check failed - credentials missing or invalid";
    case 16: return "Authentication check failed - General Kerberos problem";
    case 19: return "User name doesn't match";
    default: return nullptr;
  }
}

uint64_t qemClockGetTime2(QEM_CLOCK_TIME *pClock, int nFlags) {
  int64_t ns = (nFlags & QEM_CLOCK_HIRES) ? plat_clock_monotonic_ns() : plat_clock_realtime_ns();
  if (ns < 0) ns = plat_clock_realtime_ns();
  if (pClock != nullptr) {
    pClock->nSeconds = ns / 1000000000LL;
    pClock->nNanoSeconds = ns % 1000000000LL;
  }
  return static_cast<uint64_t>(ns);
}

time_t qemGetTime(int *pnMilliSeconds) {
  int64_t ns = plat_clock_realtime_ns();
  if (pnMilliSeconds != nullptr) *pnMilliSeconds = static_cast<int>((ns / 1000000LL) % 1000LL);
  return static_cast<time_t>(ns / 1000000000LL);
}

int qemLocaltime(const time_t *pTime, struct tm *pTm) {
  if (pTm == nullptr) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemLocaltime: null record");
  time_t t = pTime != nullptr ? *pTime : plat_time();
  if (localtime_r(&t, pTm) == nullptr) {
    memset(pTm, 0, sizeof *pTm);
    return QEM_FAIL(QEM_PORT_RC_OS_CALL, "qemLocaltime: localtime_r failed");
  }
  return 0;
}

void qemSleep(unsigned int nSeconds) { plat_sleep(nSeconds); }

void qemSleepMS(unsigned int nMilliSeconds) { plat_sleep_ms(nMilliSeconds); }

int qemGetPid(void) {
  int pid = g_nPid.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = static_cast<int>(getpid());
    g_nPid.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

int qemGetProcPid(void) { return qemGetPid(); }

int qemGetProcInfo(int nPid, QEM_PROC_INFO *pInfo) {
  if (pInfo == nullptr || nPid <= 0) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemGetProcInfo: invalid argument");
  memset(pInfo, 0, sizeof *pInfo);
  if (linuxProcInfo(nPid, pInfo) != 0) {
    memset(pInfo, 0, sizeof *pInfo);
    return QEM_FAIL(QEM_PORT_RC_NO_PROCESS, "qemGetProcInfo: no such process");
  }
  return 0;
}

int qemUname2(QEM_UNAME2 *pFacts) {
  if (pFacts == nullptr) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemUname2: null record");
  HostCache &c = hostCache();
  std::call_once(c.once, [&c] { c.rc = readHost(&c.facts, true); });
  if (c.rc != 0) return c.rc;
  *pFacts = c.facts;
  return 0;
}

int qemUname(QEM_UNAME *pUname) {
  if (pUname == nullptr) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemUname: null record");
  QEM_UNAME2 f;
  int rc = readHost(&f, false);
  memset(pUname, 0, sizeof *pUname);
  if (rc != 0) return rc;
  copyCut(pUname->sysname, sizeof pUname->sysname, f.sysname);
  copyCut(pUname->nodename, sizeof pUname->nodename, f.nodename);
  copyCut(pUname->release, sizeof pUname->release, f.release);
  copyCut(pUname->version, sizeof pUname->version, f.version);
  copyCut(pUname->machine, sizeof pUname->machine, f.machine);
  pUname->nOsType = f.nOsType;
  pUname->nArchType = f.nArchType;
  pUname->nMajorVerNum = f.nMajorVerNum;
  pUname->nMinorVerNum = f.nMinorVerNum;
  pUname->nAddlVerNum = f.nAddlVerNum;
  pUname->nSubOSType = 0;
  pUname->nNumProcessors = f.nNumProcessors;
  pUname->nPhysMemMB = f.nPhysMemMB;
  pUname->nBootTime = f.nBootTime;
  return 0;
}

QEM_ARCH_TYPE_E qemGetBuildArchType(void) { return QEM_ARCH_THIS_BUILD; }

int qemGetVmwareInfo(QEM_VMWARE_INFO *pInfo) {
  if (pInfo == nullptr) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemGetVmwareInfo: null record");
  memset(pInfo, 0, sizeof *pInfo);
  return 0;
}

uint16_t qemReverse2Bytes(uint16_t nValue) { return __builtin_bswap16(nValue); }
uint32_t qemReverse4Bytes(uint32_t nValue) { return __builtin_bswap32(nValue); }
uint64_t qemReverse8Bytes(uint64_t nValue) { return __builtin_bswap64(nValue); }

int qemDlsupLoad(const char *pszLibrary, int nFlags, QEM_STRING *pPath, void **phLibrary) {
  if (phLibrary != nullptr) *phLibrary = nullptr;
  if (pszLibrary == nullptr || pszLibrary[0] == '\0' || phLibrary == nullptr)
    return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemDlsupLoad: invalid argument");
  char achFound[1024] = "";
  void *h = plat_dlopen(pszLibrary, nFlags & (PLAT_DL_LAZY | PLAT_DL_LOCAL), achFound, sizeof achFound);
  if (h == nullptr) {
    std::string detail = std::string(pszLibrary) + ": " + plat_dlerror();
    if (pPath != nullptr) qemStrcpy(pPath, pszLibrary);
    return QEM_FAIL(loadCode(plat_dlerror()), detail.c_str());
  }
  if (pPath != nullptr) qemStrcpy(pPath, achFound[0] != '\0' ? achFound : pszLibrary);
  *phLibrary = h;
  return 0;
}

int qemDlsupLoadLookup(const char *pszLibrary, int nFlags, const QEM_DLSUP_ENTRY *pTable,
                       QEM_STRING *pPath, void **phLibrary) {
  if (phLibrary != nullptr) *phLibrary = nullptr;
  if (pTable == nullptr) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemDlsupLoadLookup: null table");
  if (pszLibrary == nullptr) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemDlsupLoadLookup: null library name");
  for (const QEM_DLSUP_ENTRY *e = pTable; e->pszName != nullptr; ++e)
    if (e->ppSlot == nullptr) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemDlsupLoadLookup: entry without a slot");
  void *h = nullptr;
  int rc = qemDlsupLoad(pszLibrary, nFlags, pPath, &h);
  if (rc != 0) return rc;
  // Look every entry up first and fill the slots only when all required
  // ones exist, so that a failure leaves no slot pointing into a library
  // that is unloaded again.
  size_t nEntries = 0;
  for (const QEM_DLSUP_ENTRY *e = pTable; e->pszName != nullptr; ++e) ++nEntries;
  void **apFound = static_cast<void **>(calloc(nEntries + 1, sizeof(void *)));
  if (apFound == nullptr) {
    plat_dlclose(h);
    return QEM_FAIL(QEM_PORT_RC_NOMEM, "qemDlsupLoadLookup: no memory");
  }
  for (size_t i = 0; i < nEntries; ++i) {
    const QEM_DLSUP_ENTRY &e = pTable[i];
    apFound[i] = plat_dlsym(h, e.pszName);
    if (apFound[i] == nullptr && !(e.nFlags & QEM_DLSUP_OPTIONAL)) {
      if (pPath != nullptr) {
        qemStrcat(pPath, " : ");
        qemStrcat(pPath, e.pszName);
      }
      free(apFound);
      plat_dlclose(h);
      std::string detail = std::string(pszLibrary) + " : " + e.pszName;
      return QEM_FAIL(QEM_PORT_RC_NO_SYMBOL, detail.c_str());
    }
  }
  for (size_t i = 0; i < nEntries; ++i)
    if (apFound[i] != nullptr) *pTable[i].ppSlot = apFound[i];
  free(apFound);
  if (phLibrary != nullptr) *phLibrary = h;
  return 0;
}

int qemDlsupClose(void **phLibrary) {
  if (phLibrary == nullptr) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemDlsupClose: null slot");
  if (*phLibrary == nullptr) return 0;
  int rc = plat_dlclose(*phLibrary);
  *phLibrary = nullptr;
  return rc == 0 ? 0 : QEM_FAIL(QEM_PORT_RC_OS_CALL, "qemDlsupClose: unload failed");
}

FILE *qemPipeOpen(const char *pszCommand, const char *pszMode, int nFlags, int *pnPid, char **ppszError) {
  if (ppszError != nullptr) *ppszError = nullptr;
  if (pnPid != nullptr) *pnPid = -1;
  auto failText = [ppszError](int nCode, const std::string &text) -> FILE * {
    QEM_FAIL(nCode, text.c_str());
    if (ppszError != nullptr) *ppszError = qemCopyStringF(text.c_str(), QEM_MEMCLASS_RUNTIME, __FILE__, __LINE__);
    return nullptr;
  };
  if (pszCommand == nullptr || pszCommand[0] == '\0' || pnPid == nullptr)
    return failText(QEM_PORT_RC_INVALID_ARG, "qemPipeOpen: invalid argument");
  // Only reading pipes exist: every caller reads the command's output.
  if (pszMode != nullptr && strcmp(pszMode, "r") != 0)
    return failText(QEM_PORT_RC_NOT_SUPPORTED, std::string("qemPipeOpen: mode not supported: ") + pszMode);
  int nPlatFlags = 0;
  if (nFlags & QEM_PIPE_DIRECT) nPlatFlags |= PLAT_POPEN_DIRECT;
  if (nFlags & QEM_PIPE_STDERR) nPlatFlags |= PLAT_POPEN_STDERR;
  pid_t pid = -1;
  FILE *f = plat_popen(pszCommand, nPlatFlags, &pid);
  if (f == nullptr) {
    int nErr = errno;
    return failText(QEM_PORT_RC_OS_CALL, std::string("Unable to start child process: ") + strerror(nErr));
  }
  *pnPid = static_cast<int>(pid);
  return f;
}

int qemPipeClose(FILE *pStream, int nPid) {
  if (pStream == nullptr || nPid <= 0) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemPipeClose: invalid argument");
  int nSignal = 0;
  int rc = plat_pclose(pStream, static_cast<pid_t>(nPid), &nSignal);
  if (rc >= 0) return rc;
  if (rc == PLAT_PCLOSE_SIGNALED) return QEM_FAIL(QEM_PORT_RC_CHILD_SIGNALED, "child process ended by a signal");
  return QEM_FAIL(QEM_PORT_RC_OS_CALL, "qemPipeClose: close or wait failed");
}

int qemPipeCloseSig(FILE *pStream, int nPid, int nFlags, int *pnSignal) {
  if (pnSignal != nullptr) *pnSignal = 0;
  if (pStream == nullptr || nPid <= 0) return QEM_FAIL(QEM_PORT_RC_INVALID_ARG, "qemPipeCloseSig: invalid argument");
  int nSignal = 0;
  int rc = plat_pclose(pStream, static_cast<pid_t>(nPid), &nSignal);
  // A shell reports a command ended by signal N as exit status 128+N.
  if (rc > 128 && rc < 128 + NSIG && (nFlags & QEM_PIPE_SHELL_STATUS)) {
    nSignal = rc - 128;
    rc = PLAT_PCLOSE_SIGNALED;
  }
  if (rc >= 0) return rc;
  if (rc == PLAT_PCLOSE_SIGNALED) {
    if (pnSignal != nullptr) *pnSignal = targetSignal(nSignal);
    return QEM_FAIL(QEM_PORT_RC_CHILD_SIGNALED, "child process ended by a signal");
  }
  return QEM_FAIL(QEM_PORT_RC_OS_CALL, "qemPipeCloseSig: close or wait failed");
}

}  // extern "C"
