// opbsock_addr.cpp - the socket layer's naming half: host and port to address
// lists, addresses back to names, own and peer names, and IPv4/IPv6 text and
// binary conversions.
//
// Names that reverse look-ups give are shown and traced only; nothing in the
// runtime grants access because of them.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "opbsock_int.h"
#include "qem_int.h"

extern "C" {
// qemSockGetAddrs tests this pointer on each call, so a replacement takes effect at the next
// look-up, and null sends it to lookupFallback.
int (*p_getaddrinfo)(const char *, const char *, const struct addrinfo *, struct addrinfo **) =
    ::getaddrinfo;
// Receives the list that p_getaddrinfo allocated, so whoever replaces one of the two must replace
// the other to match.
void (*p_freeaddrinfo)(struct addrinfo *) = ::freeaddrinfo;
// With null here, qemSockGetName can still name IPv4 peers through gethostbyaddr_r, but an IPv6
// address other than ::1 is refused.
int (*p_getnameinfo)(const struct sockaddr *, socklen_t, char *, socklen_t, char *, socklen_t,
                     int) = ::getnameinfo;
// Serves qemSockGetName as its last resort. qemSockIPAddrBinaryToString calls inet_ntop directly,
// so replacing this pointer does not change it.
const char *(*p_inet_ntop)(int, const void *, char *, socklen_t) = ::inet_ntop;
}

namespace {

// Total number of calls, the first one included. Repeats follow at once, with no wait between
// them.
constexpr int kLookupTries = 5;
constexpr int kHostBufSize = 1000;  // work buffer of the reentrant host calls

// Text for traces. The mask keeps the index inside the table whatever other bits are set: 0xD
// becomes 5, "[Passive+V6]". The table is static, so the returned pointer stays valid.
const char *lookupFlagNames(int nFlags) {
  static const char *const names[8] = {"[]",        "[V6]",         "[V4]",         "[V6+V4]",
                                       "[Passive]", "[Passive+V6]", "[Passive+V4]", "[Passive+V6+V4]"};
  return names[nFlags & 0x7];
}

// Copies a text into a caller's buffer: cut and terminated when too small.
int copyOut(char *pszOut, int nSize, const char *pszText) {
  return qem::copyOut(pszOut, nSize, pszText, QEM_SOCK_E_BUFFER_TOO_SMALL);
}

// A port text: a number in base 0 (decimal, 0x hexadecimal, 0 octal) or a TCP
// service name.
int parsePort(const char *pszPort, int *pnPort) {
  // The first character alone picks the branch, so "-1" and an empty text are tried as service
  // names. The cast matters because isdigit is undefined for negative char values.
  if (std::isdigit(static_cast<unsigned char>(pszPort[0]))) {
    // strtol reports overflow through errno and does not reset it on success, so a stale value
    // would reject a good port.
    errno = 0;
    char *pEnd = nullptr;
    long v = std::strtol(pszPort, &pEnd, 0);
    // The whole text must be used up: "0x50" gives 80 and "010" gives 8, but "80x" fails, and so
    // does "08", where octal parsing stops at the 8.
    if (errno != 0 || *pEnd != '\0' || v < 0 || v >= 65536) return QEM_SOCK_E_BAD_PORT;
    *pnPort = static_cast<int>(v);
    return 0;
  }
  struct servent se;
  struct servent *pRes = nullptr;
  char buf[2048];
  // An unknown service can come back as return code 0 with a null result, so both are tested. The
  // entry's strings lie in buf, but the port is a plain number and outlives it.
  if (getservbyname_r(pszPort, "tcp", &se, buf, sizeof buf, &pRes) != 0 || pRes == nullptr)
    return QEM_SOCK_E_BAD_PORT;
  *pnPort = ntohs(static_cast<uint16_t>(pRes->s_port));
  return 0;
}

// Appends one IPv4 entry. The address comes in network byte order but the port in host order.
// There is no bounds check here, so the caller must make sure that numAddrs is below
// QEM_SOCK_MAX_ADDRS.
void putInet(QEM_SOCK_ADDR_LIST *pList, uint32_t unAddrNet, int nPort) {
  int i = pList->numAddrs;
  struct sockaddr_in sin;
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(nPort));
  sin.sin_addr.s_addr = unAddrNet;
  std::memcpy(pList->addrs[i], &sin, sizeof sin);
  pList->addrLen[i] = static_cast<int32_t>(sizeof sin);
  pList->numAddrs = i + 1;
}

// gethostbyname_r with retries while the resolver answers TRY_AGAIN.
int getHostByName(const char *pszHost, struct hostent *pHe, char *pBuf, size_t nBuf,
                  struct hostent **ppRes, int *pnHErr = nullptr) {
  // On success the strings and address list of *ppRes lie in pBuf, so that buffer must live as
  // long as the result is read.
  int nHErr = 0;
  for (int t = 0; t < kLookupTries; ++t) {
    *ppRes = nullptr;
    int rc = gethostbyname_r(pszHost, pHe, pBuf, nBuf, ppRes, &nHErr);
    if (rc == 0 && *ppRes != nullptr) return 0;
    // Only a temporary resolver failure is worth another try; a definite answer such as
    // HOST_NOT_FOUND ends the loop.
    if (nHErr != TRY_AGAIN) break;
  }
  // Written on failure only, so a caller that wants the detail must preset its variable, as
  // qemSockGetAddrs does with 0.
  if (pnHErr != nullptr) *pnHErr = nHErr;
  return nHErr == HOST_NOT_FOUND ? QEM_SOCK_E_HOST_NOT_FOUND : QEM_SOCK_E_LOOKUP;
}

// The reverse twin of getHostByName, with the same retry rule and the same dependence of the
// result on pBuf, but without handing out the resolver's error code.
int getHostByAddr(const void *pAddr, socklen_t nLen, int nType, struct hostent *pHe, char *pBuf,
                  size_t nBuf, struct hostent **ppRes) {
  int nHErr = 0;
  for (int t = 0; t < kLookupTries; ++t) {
    *ppRes = nullptr;
    int rc = gethostbyaddr_r(pAddr, nLen, nType, pHe, pBuf, nBuf, ppRes, &nHErr);
    if (rc == 0 && *ppRes != nullptr) return 0;
    if (nHErr != TRY_AGAIN) break;
  }
  return nHErr == HOST_NOT_FOUND ? QEM_SOCK_E_HOST_NOT_FOUND : QEM_SOCK_E_LOOKUP;
}

// Appends the resolver's answers to pList, which must come in cleared or validly counted. The port
// goes in as text, so getaddrinfo places it in each address itself. A null host yields the
// wildcard address with AI_PASSIVE and loopback without it.
int lookupWithGetaddrinfo(const char *pszHost, const char *pszPort, int nFlags,
                          QEM_SOCK_ADDR_LIST *pList, int *pnDetail) {
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_flags = (nFlags & QEM_SOCK_ADDR_PASSIVE) ? AI_PASSIVE : 0;
  hints.ai_family = (nFlags & QEM_SOCK_ADDR_V6) ? AF_INET6 : (nFlags & QEM_SOCK_ADDR_V4) ? AF_INET : AF_UNSPEC;
  // Without a socket type getaddrinfo may return the same address once per type, and the
  // duplicates would use up the limited slots.
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo *pRes = nullptr;
  int rc = 0;
  for (int t = 0; t < kLookupTries; ++t) {
    pRes = nullptr;
    rc = p_getaddrinfo(pszHost, pszPort, &hints, &pRes);
    if (rc != EAI_AGAIN) break;
  }
  *pnDetail = rc;
  if (rc != 0) {
    if (pRes != nullptr && p_freeaddrinfo != nullptr) p_freeaddrinfo(pRes);
    return (rc == EAI_NONAME || rc == EAI_NODATA) ? QEM_SOCK_E_HOST_NOT_FOUND : QEM_SOCK_E_LOOKUP;
  }
  if (pRes == nullptr) return QEM_SOCK_E_HOST_NOT_FOUND;
  // Addresses beyond QEM_SOCK_MAX_ADDRS are dropped without an error, which keeps the resolver's
  // order of preference for those that fit.
  for (struct addrinfo *p = pRes; p != nullptr && pList->numAddrs < QEM_SOCK_MAX_ADDRS; p = p->ai_next) {
    if (p->ai_addr == nullptr || (p->ai_family != AF_INET && p->ai_family != AF_INET6)) continue;
    // A length above the slot size would make the copy below run into the next slot. As entries
    // can be skipped, the function may return 0 with numAddrs still 0.
    if (p->ai_addrlen == 0 || p->ai_addrlen > QEM_SOCK_ADDR_SLOT_SIZE) continue;
    std::memcpy(pList->addrs[pList->numAddrs], p->ai_addr, p->ai_addrlen);
    pList->addrLen[pList->numAddrs] = static_cast<int32_t>(p->ai_addrlen);
    pList->numAddrs++;
  }
  // The addresses were copied by value, so pList keeps no pointer into the released list.
  if (p_freeaddrinfo != nullptr) p_freeaddrinfo(pRes);
  return 0;
}

// IPv4-only path for when p_getaddrinfo is null. It tries the cheap cases first: no host, then
// dotted text, and asks the resolver last. *pnDetail changes only if the resolver fails.
int lookupFallback(const char *pszHost, int nPort, int nFlags, QEM_SOCK_ADDR_LIST *pList, int *pnDetail) {
  // Only a request for IPv6 alone is refused; with both family bits set the caller gets the IPv4
  // addresses.
  if ((nFlags & QEM_SOCK_ADDR_V6) && !(nFlags & QEM_SOCK_ADDR_V4)) {
    QEM_SOCK_TRACE(QEM_TRC_DEBUG, "IPv6 not supported here");
    return QEM_SOCK_E_LOOKUP;
  }
  if (pszHost == nullptr) {
    putInet(pList, (nFlags & QEM_SOCK_ADDR_PASSIVE) ? htonl(INADDR_ANY) : htonl(INADDR_LOOPBACK), nPort);
    return 0;
  }
  struct in_addr ia;
  // A leading digit is not proof of an address: inet_aton rejects a name like "4ever.example",
  // which then goes to the resolver. It accepts short forms too, so "127.1" means 127.0.0.1.
  if (std::isdigit(static_cast<unsigned char>(pszHost[0])) && inet_aton(pszHost, &ia) != 0) {
    putInet(pList, ia.s_addr, nPort);
    return 0;
  }
  struct hostent he;
  struct hostent *pRes = nullptr;
  char buf[kHostBufSize];
  int rc = getHostByName(pszHost, &he, buf, sizeof buf, &pRes, pnDetail);
  if (rc != 0) return rc;
  // The loop below copies exactly four bytes per address, which holds only for entries of this
  // length.
  if (pRes->h_length != 4 || pRes->h_addr_list == nullptr) return QEM_SOCK_E_LOOKUP;
  for (int i = 0; pRes->h_addr_list[i] != nullptr && pList->numAddrs < QEM_SOCK_MAX_ADDRS; ++i) {
    uint32_t a;
    // The entries are char pointers without an alignment promise, hence a copy instead of a cast
    // to uint32_t.
    std::memcpy(&a, pRes->h_addr_list[i], 4);
    putInet(pList, a, nPort);
  }
  return pList->numAddrs == 0 ? QEM_SOCK_E_LOOKUP : 0;
}

bool isLoopback(const struct sockaddr *pAddr) {
  if (pAddr->sa_family == AF_INET) {
    struct sockaddr_in sin;
    std::memcpy(&sin, pAddr, sizeof sin);
    return sin.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
  }
  if (pAddr->sa_family == AF_INET6) {
    struct sockaddr_in6 sin6;
    std::memcpy(&sin6, pAddr, sizeof sin6);
    return IN6_IS_ADDR_LOOPBACK(&sin6.sin6_addr);
  }
  return false;
}

// Hexadecimal digit value or -1.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four decimal parts 0..255 separated by dots, no leading zeros, over [p, pEnd).
bool parseIPv4(const char *p, const char *pEnd, unsigned char out[4]) {
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p >= pEnd || *p != '.') return false;
      ++p;
    }
    int nDigits = 0;
    int v = 0;
    const char *pStart = p;
    // Reading stops after a fourth digit, so v stays at or below 9999 and cannot overflow; the
    // length test after the loop then rejects the part.
    while (p < pEnd && *p >= '0' && *p <= '9' && nDigits < 4) {
      v = v * 10 + (*p - '0');
      ++p;
      ++nDigits;
    }
    if (nDigits == 0 || nDigits > 3 || v > 255) return false;
    // A lone "0" passes, but "010" is refused because some parsers would read it as octal 8.
    if (nDigits > 1 && *pStart == '0') return false;
    out[part] = static_cast<unsigned char>(v);
  }
  return p == pEnd;
}

// IPv6 text over [p, pEnd): hexadecimal groups, at most one "::", an optional
// dotted quad as the last 32 bits.
bool parseIPv6(const char *p, const char *pEnd, unsigned char out[16]) {
  // Groups are gathered in written order without room for "::"; the zeros are put in only at the
  // end, when the number of groups is known.
  uint16_t groups[8] = {0};
  int nGroups = 0;
  int nGap = -1;  // group index where "::" stands
  // A leading colon is valid only as part of "::". Both are consumed here, so the loop always
  // starts at a group, and ":::" fails there as an empty group.
  if (p < pEnd && *p == ':') {
    if (pEnd - p < 2 || p[1] != ':') return false;
    nGap = 0;
    p += 2;
    if (p == pEnd) {
      std::memset(out, 0, 16);
      return true;
    }
  }
  while (p < pEnd) {
    // One group or a trailing dotted quad.
    const char *q = p;
    while (q < pEnd && *q != ':' && *q != '.') ++q;
    if (q < pEnd && *q == '.') {
      if (nGroups > 6) return false;
      unsigned char v4[4];
      if (!parseIPv4(p, pEnd, v4)) return false;
      groups[nGroups++] = static_cast<uint16_t>(v4[0] << 8 | v4[1]);
      groups[nGroups++] = static_cast<uint16_t>(v4[2] << 8 | v4[3]);
      p = pEnd;
      break;
    }
    size_t nDigits = static_cast<size_t>(q - p);
    // The count test also guards the array: a ninth group is refused before it could be stored.
    if (nDigits < 1 || nDigits > 4 || nGroups >= 8) return false;
    unsigned v = 0;
    for (const char *r = p; r < q; ++r) {
      int h = hexValue(*r);
      if (h < 0) return false;
      v = v << 4 | static_cast<unsigned>(h);
    }
    groups[nGroups++] = static_cast<uint16_t>(v);
    p = q;
    if (p == pEnd) break;
    // p is at ':'.
    ++p;
    // A second colon marks the gap at the current group count. A second gap is refused since the
    // zeros could not be divided between the two. Ending right after "::" is valid, as in
    // "fe80::".
    if (p < pEnd && *p == ':') {
      if (nGap >= 0) return false;
      nGap = nGroups;
      ++p;
      if (p == pEnd) break;
    } else if (p == pEnd) {
      return false;  // a single trailing ':'
    }
  }
  if (nGap >= 0) {
    if (nGroups > 7) return false;  // "::" stands for at least one zero group
  } else if (nGroups != 8) {
    return false;
  }
  uint16_t full[8] = {0};
  // Groups before the gap stay at the front and the rest move to the end. For "2001:db8::1", nGap
  // is 2 and nGroups 3, so nTail is 1: the 1 lands in full[7] and full[2] to full[6] stay zero.
  if (nGap >= 0) {
    int nTail = nGroups - nGap;
    for (int i = 0; i < nGap; ++i) full[i] = groups[i];
    for (int i = 0; i < nTail; ++i) full[8 - nTail + i] = groups[nGap + i];
  } else {
    for (int i = 0; i < 8; ++i) full[i] = groups[i];
  }
  // The high byte goes first, which gives network byte order on any host.
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = static_cast<unsigned char>(full[i] >> 8);
    out[2 * i + 1] = static_cast<unsigned char>(full[i] & 0xFF);
  }
  return true;
}

}  // namespace

extern "C" {

// Cuts the text in place at the first '%', so "fe80::1%eth0" becomes "fe80::1". The return value
// is the argument itself, null included.
char *stripInterfaceID(char *pszText) {
  if (pszText != nullptr) {
    char *p = std::strchr(pszText, '%');
    if (p != nullptr) *p = '\0';
  }
  return pszText;
}

// Checks the port, then fills pList through one of the two look-up helpers. From the point where
// pList is cleared, a failing return leaves it all zero, so callers do not see a partial result.
int qemSockGetAddrs(const char *pszHost, const char *pszPort, int nFlags, QEM_SOCK_ADDR_LIST *pList) {
  int rc = qemsock::startCheck();
  if (rc != 0) return rc;
  if (pList == nullptr) return QEM_SOCK_E_INVALID_ARG;
  std::memset(pList, 0, sizeof *pList);
  // Port "0" lets callers such as qemSockNameToIpaddr resolve a host when the port does not
  // matter.
  const char *pszPortText = pszPort != nullptr ? pszPort : "0";
  const bool bQuiet = (nFlags & QEM_SOCK_ADDR_QUIET) != 0;
  int nPort = 0;
  // Done on both paths, although only lookupFallback takes the number: a bad port thus gets its
  // own error code before any host look-up starts.
  rc = parsePort(pszPortText, &nPort);
  if (rc != 0) {
    if (!bQuiet) QEM_SOCK_TRACE(QEM_TRC_ERROR, "Invalid or Unknown service/port name: %s [%d]", pszPortText, rc);
    return rc;
  }
  int nDetail = 0;
  const char *pszMethod;
  if (p_getaddrinfo != nullptr) {
    pszMethod = "getaddrinfo";
    rc = lookupWithGetaddrinfo(pszHost, pszPortText, nFlags, pList, &nDetail);
  } else {
    pszMethod = "gethostbyname_r";
    rc = lookupFallback(pszHost, nPort, nFlags, pList, &nDetail);
  }
  const char *pszHostText = pszHost != nullptr ? pszHost : "(null)";
  if (rc != 0) {
    std::memset(pList, 0, sizeof *pList);
    if (!bQuiet)
      QEM_SOCK_TRACE(QEM_TRC_ERROR, "Lookup of %s [%s] %s failed, h_errno/error_num= %d", pszHostText, pszMethod,
                     lookupFlagNames(nFlags), nDetail);
    return rc;
  }
  QEM_SOCK_TRACE(QEM_TRC_DEBUG, "Success ... %d address(es) looked up for %s [%s]", pList->numAddrs, pszHostText,
                 lookupFlagNames(nFlags));
  return 0;
}

// The names and addresses in pHostent point into pBuffer, so the caller must keep the buffer
// unchanged while using them.
int qemGetHostByName(const char *pszHost, struct hostent *pHostent, char *pBuffer, int nBufSize) {
  if (pszHost == nullptr || pHostent == nullptr || pBuffer == nullptr) return QEM_SOCK_E_INVALID_ARG;
  if (nBufSize < kHostBufSize) return QEM_SOCK_E_BUFFER_TOO_SMALL;
  struct hostent *pRes = nullptr;
  return getHostByName(pszHost, pHostent, pBuffer, static_cast<size_t>(nBufSize), &pRes);
}

int qemGetHostByAddr(const void *pAddr, int nLen, int nType, struct hostent *pHostent, char *pBuffer,
                     int nBufSize) {
  if (pAddr == nullptr || pHostent == nullptr || pBuffer == nullptr) return QEM_SOCK_E_INVALID_ARG;
  // Only four-byte IPv4 addresses are accepted for this reverse look-up.
  if (nLen != 4 || nType != AF_INET) return QEM_SOCK_E_INVALID_ARG;
  if (nBufSize < kHostBufSize) return QEM_SOCK_E_BUFFER_TOO_SMALL;
  struct hostent *pRes = nullptr;
  return getHostByAddr(pAddr, 4, AF_INET, pHostent, pBuffer, static_cast<size_t>(nBufSize), &pRes);
}

// Builds the name in a string and copies it out at the end, so the branches need not care about
// nSize. The port is stored before the name is sought and stays set even if that fails; it is 0
// for families other than IPv4 and IPv6.
int qemSockGetName(const struct sockaddr *pAddr, int nFlags, char *pszName, int nSize, int *pnPort) {
  int rc = qemsock::startCheck();
  if (rc != 0) return rc;
  if (pAddr == nullptr || pszName == nullptr || nSize <= 0) return QEM_SOCK_E_INVALID_ARG;
  pszName[0] = '\0';
  const bool bNumeric = (nFlags & QEM_SOCK_NAME_NUMERIC) != 0;
  const int nFamily = pAddr->sa_family;
  if (pnPort != nullptr) {
    *pnPort = 0;
    if (nFamily == AF_INET || nFamily == AF_INET6) {
      struct sockaddr_in sin;  // the port sits at the same place in both families
      std::memcpy(&sin, pAddr, sizeof sin);
      *pnPort = ntohs(sin.sin_port);
    }
  }
  std::string name;
  // Loopback is settled before any resolver call. The fixed text "localhost" is also what the
  // own-name and peer-name functions compare with to report "!Local!".
  if (isLoopback(pAddr)) {
    if (bNumeric) {
      name = nFamily == AF_INET ? "127.0.0.1" : "::1";
    } else if (nFlags & QEM_SOCK_NAME_OWNHOST) {
      char host[128];
      if (gethostname(host, sizeof host) == 0) {
        // gethostname need not terminate a name that it had to cut.
        host[sizeof host - 1] = '\0';
        name = host;
      } else {
        name = "localhost";
      }
    } else {
      name = "localhost";
    }
  } else if (nFamily == AF_UNIX) {
    return QEM_SOCK_E_UNIX_DOMAIN;
  } else if (nFamily != AF_INET && nFamily != AF_INET6) {
    QEM_SOCK_TRACE(QEM_TRC_ERROR, "Could not determine socket address family");
    return QEM_SOCK_E_INVALID_ARG;
  } else if (p_getnameinfo != nullptr) {
    const socklen_t nLen = nFamily == AF_INET ? sizeof(struct sockaddr_in) : sizeof(struct sockaddr_in6);
    char host[1025];
    int nRc = 0;
    for (int t = 0; t < kLookupTries; ++t) {
      nRc = p_getnameinfo(pAddr, nLen, host, sizeof host, nullptr, 0, bNumeric ? NI_NUMERICHOST : 0);
      if (nRc != EAI_AGAIN) break;
    }
    // After a failed name look-up the numeric form is requested, which needs no name server, so an
    // unreachable resolver still yields a usable text.
    if (nRc != 0 && !bNumeric) nRc = p_getnameinfo(pAddr, nLen, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    if (nRc != 0) {
      // Last resort: the raw address is formatted directly, and an error is recorded only if that
      // fails too.
      const void *pRaw = nFamily == AF_INET ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(pAddr)->sin_addr)
                                            : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(pAddr)->sin6_addr);
      unsigned char raw[16];
      std::memcpy(raw, pRaw, nFamily == AF_INET ? 4 : 16);
      if (p_inet_ntop == nullptr || p_inet_ntop(nFamily, raw, host, sizeof host) == nullptr)
        return qemsock::record(QEM_SOCK_E_LOOKUP, 0, __func__, __LINE__, "getnameinfo() failed", nullptr);
    }
    host[sizeof host - 1] = '\0';
    name = host;
  } else {
    if (nFamily != AF_INET) return QEM_SOCK_E_INVALID_ARG;
    struct sockaddr_in sin;
    std::memcpy(&sin, pAddr, sizeof sin);
    if (!bNumeric) {
      struct hostent he;
      struct hostent *pRes = nullptr;
      char buf[kHostBufSize];
      if (getHostByAddr(&sin.sin_addr, 4, AF_INET, &he, buf, sizeof buf, &pRes) == 0 && pRes->h_name != nullptr)
        name = pRes->h_name;
    }
    // Still empty when a numeric name was requested or when the reverse look-up gave nothing; both
    // end in dotted text.
    if (name.empty()) {
      const unsigned char *b = reinterpret_cast<const unsigned char *>(&sin.sin_addr);
      char dotted[16];
      std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
      name = dotted;
    }
  }
  // getnameinfo can append an interface to a link-local IPv6 address, as in "fe80::1%eth0"; that
  // part is cut here.
  size_t nPct = name.find('%');
  if (nPct != std::string::npos) name.resize(nPct);
  return copyOut(pszName, nSize, name.c_str()) != 0 ? QEM_SOCK_E_BUFFER_TOO_SMALL : 0;
}

int qemSockGetLocalName(QEM_SOCKET_T hSock, int nFlags, char *pszName, int nSize) {
  int rc = qemsock::checkHandle(hSock);
  if (rc != 0) return rc;
  if (pszName == nullptr || nSize <= 0) return QEM_SOCK_E_INVALID_ARG;
  struct sockaddr_storage ss;
  std::memset(&ss, 0, sizeof ss);
  socklen_t nLen = sizeof ss;
  if (getsockname(hSock->sock, reinterpret_cast<struct sockaddr *>(&ss), &nLen) != 0)
    return qemsock::record(QEM_SOCK_E_INVALID_ARG, 0, __func__, __LINE__,
                           "qemSockGetLocalName() failed using system function", hSock);
  rc = qemSockGetName(reinterpret_cast<struct sockaddr *>(&ss), nFlags, pszName, nSize, nullptr);
  if (rc != 0) return rc;
  if (std::strcmp(pszName, "localhost") == 0) return copyOut(pszName, nSize, "!Local!");
  return 0;
}

int qemSockGetPeerName(QEM_SOCKET_T hSock, char *pszName, int nSize, int nFlags) {
  int rc = qemsock::checkHandle(hSock);
  if (rc != 0) return rc;
  if (pszName == nullptr || nSize <= 0) return QEM_SOCK_E_INVALID_ARG;
  // One bit outside the lower two discards all the flags, not just the unknown one: 0x5 becomes 0.
  if (nFlags & ~0x3) nFlags = 0;
  struct sockaddr_storage ss;
  std::memset(&ss, 0, sizeof ss);
  socklen_t nLen = sizeof ss;
  // A failing getpeername is traced but not returned as an error: the caller gets the text
  // "UNKNOWN" and the result of copying it.
  if (getpeername(hSock->sock, reinterpret_cast<struct sockaddr *>(&ss), &nLen) != 0) {
    QEM_SOCK_TRACE(QEM_TRC_WARN, "getpeername() failure [fd=%u] errno=%d", static_cast<unsigned>(hSock->sock), errno);
    return copyOut(pszName, nSize, "UNKNOWN");
  }
  // The comparison with "localhost" needs the full name, so it is built here and not in the
  // caller's buffer. Eight bytes are then enough for the caller to receive "!Local!".
  char name[1025];
  rc = qemSockGetName(reinterpret_cast<struct sockaddr *>(&ss), nFlags, name, sizeof name, nullptr);
  if (rc != 0) return rc;
  stripInterfaceID(name);
  return copyOut(pszName, nSize, std::strcmp(name, "localhost") == 0 ? "!Local!" : name);
}

// Reports the first address in the resolver's order. The numeric flag keeps qemSockGetName from
// turning it back into a name.
int qemSockNameToIpaddr(const char *pszHost, char *pszAddr, int nSize) {
  if (pszHost == nullptr || pszAddr == nullptr || nSize <= 0) return QEM_SOCK_E_INVALID_ARG;
  pszAddr[0] = '\0';
  QEM_SOCK_ADDR_LIST list;
  int rc = qemSockGetAddrs(pszHost, nullptr, 0, &list);
  if (rc != 0) return rc;
  // A successful look-up can still have an empty list when the resolver's entries were all
  // skipped.
  if (list.numAddrs == 0) return QEM_SOCK_E_HOST_NOT_FOUND;
  return qemSockGetName(reinterpret_cast<const struct sockaddr *>(list.addrs[0]), QEM_SOCK_NAME_NUMERIC, pszAddr,
                        nSize, nullptr);
}

// A colon anywhere selects IPv6, anything else is parsed as IPv4. *pnFamily is written only on
// success.
int qemSockIPAddrStringToBinary(int *pnFamily, void *pBinary, int nSize, const char *pszText) {
  if (pszText == nullptr || pBinary == nullptr || nSize < 0) return QEM_SOCK_E_INVALID_ARG;
  // Clears the whole buffer first, so a rejected text leaves zeros, and an IPv4 address in a
  // 16-byte buffer has zeros before it.
  std::memset(pBinary, 0, static_cast<size_t>(nSize));
  unsigned char *pOut = static_cast<unsigned char *>(pBinary);
  const char *pEnd = pszText + std::strlen(pszText);
  if (std::strchr(pszText, ':') != nullptr) {
    if (nSize < 16) return QEM_SOCK_E_BUFFER_TOO_SMALL;
    // The interface part is left out of parsing and is not stored, so "fe80::1%eth0" and "fe80::1"
    // give the same bytes.
    const char *pPct = std::strchr(pszText, '%');
    unsigned char a[16];
    if (!parseIPv6(pszText, pPct != nullptr ? pPct : pEnd, a))
      return qemsock::record(QEM_SOCK_E_INVALID_ARG, EINVAL, __func__, __LINE__,
                             "qemSockIPAddrStringToBinary() failed", nullptr);
    std::memcpy(pOut, a, 16);
    if (pnFamily != nullptr) *pnFamily = AF_INET6;
    return 0;
  }
  if (nSize < 4) return QEM_SOCK_E_BUFFER_TOO_SMALL;
  // parseIPv4 stores parts as it goes, so a text failing at its last part would leave three bytes
  // behind if it wrote straight to the caller.
  unsigned char a[4];
  if (!parseIPv4(pszText, pEnd, a))
    return qemsock::record(QEM_SOCK_E_INVALID_ARG, EINVAL, __func__, __LINE__,
                           "qemSockIPAddrStringToBinary() failed", nullptr);
  std::memcpy(nSize == 16 ? pOut + 12 : pOut, a, 4);
  if (pnFamily != nullptr) *pnFamily = AF_INET;
  return 0;
}

// pBinary must hold 4 bytes for AF_INET and 16 for AF_INET6 or family 0, where the content decides
// the family.
int qemSockIPAddrBinaryToString(int nFamily, char *pszText, int nSize, const void *pBinary) {
  if (pszText == nullptr || pBinary == nullptr) return QEM_SOCK_E_INVALID_ARG;
  if (nFamily != 0 && nFamily != AF_INET && nFamily != AF_INET6) return QEM_SOCK_E_INVALID_ARG;
  const unsigned char *pIn = static_cast<const unsigned char *>(pBinary);
  const unsigned char *pAddr = pIn;
  if (nFamily == 0) {
    bool bZero10 = true;
    for (int i = 0; i < 10; ++i) bZero10 = bZero10 && pIn[i] == 0;
    bool bV4 = bZero10 && ((pIn[10] == 0 && pIn[11] == 0) || (pIn[10] == 0xFF && pIn[11] == 0xFF));
    nFamily = bV4 ? AF_INET : AF_INET6;
    if (bV4) pAddr = pIn + 12;
  }
  // Room for the longest form with its terminator: 15 + 1 for dotted text, and 32 digits, 7 colons
  // and 1 for IPv6. It is required even when the actual text is as short as "::1".
  const int nNeed = nFamily == AF_INET ? 16 : 40;
  if (nSize < nNeed) return QEM_SOCK_E_BUFFER_TOO_SMALL;
  unsigned char raw[16];
  std::memcpy(raw, pAddr, nFamily == AF_INET ? 4 : 16);
  if (inet_ntop(nFamily, raw, pszText, static_cast<socklen_t>(nSize)) == nullptr)
    return qemsock::record(QEM_SOCK_E_OS_CALL, 0, __func__, __LINE__, "inet_ntop() failed", nullptr);
  return 0;
}

}  // extern "C"
