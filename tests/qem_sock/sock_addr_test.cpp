// Address lists, name conversions and IPv4/IPv6 text <-> binary, checked
// against python3's ipaddress module and the host's own files.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "opbsock_int.h"
#include "qem/qem_sock.h"
#include "sock_test_util.h"

namespace {

std::string hex(const unsigned char *p, size_t n) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

std::vector<unsigned char> unhex(const std::string &h) {
  std::vector<unsigned char> v;
  for (size_t i = 0; i + 1 < h.size(); i += 2) v.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return v;
}

// ---- text to binary --------------------------------------------------------------------

// For each input line: "ok <4|6> <packed hex>" or "bad". The zone after "%"
// is ignored by the layer, so the oracle sees the text without it.
const char *kParseOracle = R"PY(
import sys, ipaddress
for line in sys.stdin.read().split("\n")[:-1]:
    t = line.split("%")[0] if ":" in line else line
    try:
        a = ipaddress.ip_address(t)
        print("ok", a.version, a.packed.hex())
    except ValueError:
        print("bad")
)PY";

TEST(SockAddrText, ParseAgainstPythonIpaddress) {
  const std::vector<std::string> texts = {
      "10.1.2.3", "0.0.0.0", "255.255.255.255", "127.0.0.1", "1.2.3", "1.2.3.4.5", "256.1.1.1", "01.2.3.4",
      "1.2.3.", ".1.2.3", "1..2.3", "a.b.c.d", "1.2.3.4 ", "", "::", "::1", "1::", "1:2:3:4:5:6:7:8",
      "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8", "1::2:3:4:5:6:7:8", "fe80::1%hme0",
      "FE80::ABCD:1", "::ffff:10.1.2.3", "::10.1.2.3", "1:2:3:4:5:6:1.2.3.4", "1:2:3:4:5:6:7:1.2.3.4",
      "12345::1", "1:::2", ":1::2", "1::2:", "1:2", "g::1", "::ffff:1.2.3", "::ffff:01.2.3.4", "2001:db8::8:800:200c:417a",
      "0:0:0:0:0:0:0:0", "::1.2.3.4:5"};
  std::string input;
  for (const auto &t : texts) input += t + "\n";
  bool ok = false;
  std::vector<std::string> expect = socktest::lines(socktest::runPython(kParseOracle, input, &ok));
  ASSERT_TRUE(ok) << "python3 is needed as the oracle";
  ASSERT_EQ(expect.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE("text '" + texts[i] + "'");
    unsigned char buf[16];
    int fam = -1;
    int rc = qemSockIPAddrStringToBinary(&fam, buf, sizeof buf, texts[i].c_str());
    if (expect[i] == "bad") {
      EXPECT_EQ(rc, QEM_SOCK_E_INVALID_ARG);
      continue;
    }
    ASSERT_EQ(rc, 0);
    std::string ver = expect[i].substr(3, 1), packed = expect[i].substr(5);
    if (ver == "6") {
      EXPECT_EQ(fam, AF_INET6);
      EXPECT_EQ(hex(buf, 16), packed);
    } else {
      // An IPv4 address into a 16-byte buffer goes to its last 4 bytes.
      EXPECT_EQ(fam, AF_INET);
      EXPECT_EQ(hex(buf, 16), std::string(24, '0') + packed);
      unsigned char four[4];
      ASSERT_EQ(qemSockIPAddrStringToBinary(nullptr, four, sizeof four, texts[i].c_str()), 0);
      EXPECT_EQ(hex(four, 4), packed);
    }
  }
}

TEST(SockAddrText, BufferSizesAndPlacement) {
  unsigned char buf[20];
  std::memset(buf, 0xEE, sizeof buf);
  int fam = 0;
  // Not exactly 16 bytes: the IPv4 bytes go first and the rest is zeroed.
  ASSERT_EQ(qemSockIPAddrStringToBinary(&fam, buf, 8, "10.1.2.3"), 0);
  EXPECT_EQ(hex(buf, 8), "0a01020300000000");
  EXPECT_EQ(buf[8], 0xEE);
  EXPECT_EQ(qemSockIPAddrStringToBinary(&fam, buf, 15, "::1"), QEM_SOCK_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(qemSockIPAddrStringToBinary(&fam, buf, 3, "1.2.3.4"), QEM_SOCK_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(qemSockIPAddrStringToBinary(&fam, nullptr, 16, "1.2.3.4"), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemSockIPAddrStringToBinary(&fam, buf, 16, nullptr), QEM_SOCK_E_INVALID_ARG);
}

// ---- binary to text ----------------------------------------------------------------------

// For each packed hex line: the address's compressed text, and whether its
// first 12 bytes make it an IPv4 form (mapped or compatible).
const char *kFormatOracle = R"PY(
import sys, ipaddress
for h in sys.stdin.read().split():
    b = bytes.fromhex(h)
    a = ipaddress.IPv6Address(b)
    v4 = b[:10] == bytes(10) and b[10:12] in (b"\0\0", b"\xff\xff")
    print(a.compressed, str(ipaddress.IPv4Address(b[12:])) if v4 else "-", "embedded" if v4 else "plain")
)PY";

const char *kRoundTripOracle = R"PY(
import sys, ipaddress
for line in sys.stdin.read().split("\n")[:-1]:
    text, h = line.split()
    print("same" if ipaddress.ip_address(text).packed.hex() == h else "differs")
)PY";

TEST(SockAddrText, FormatAgainstPythonIpaddress) {
  const std::vector<std::string> packed = {
      "00000000000000000000000000000001", "00000000000000000000ffff0a010203", "000000000000000000000000c0a80101",
      "20010db8000000000000000000000001", "20010db8000000010000000000000001", "fe800000000000000000000000000001",
      "00010000000200030004000500060007", "00010000000000020000000000000003", "ffffffffffffffffffffffffffffffff",
      "00000000000000000000fffe0a010203", "0000000000000000000100000a010203", "20010db80000000000000000ffff0102"};
  std::string input;
  for (const auto &p : packed) input += p + "\n";
  bool ok = false;
  std::vector<std::string> expect = socktest::lines(socktest::runPython(kFormatOracle, input, &ok));
  ASSERT_TRUE(ok);
  ASSERT_EQ(expect.size(), packed.size());
  std::string roundTrip;
  for (size_t i = 0; i < packed.size(); ++i) {
    SCOPED_TRACE(packed[i]);
    char compressed[64], v4[32], kind[16];
    ASSERT_EQ(std::sscanf(expect[i].c_str(), "%63s %31s %15s", compressed, v4, kind), 3);
    std::vector<unsigned char> b = unhex(packed[i]);
    char text[64];
    // Family 0 detects the IPv4 forms.
    ASSERT_EQ(qemSockIPAddrBinaryToString(0, text, sizeof text, b.data()), 0);
    if (std::string(kind) == "embedded") {
      EXPECT_STREQ(text, v4);
    } else {
      EXPECT_STREQ(text, compressed);
    }
    // AF_INET6 always gives the IPv6 text; embedded forms may print the
    // dotted quad, so those are checked by reading them back.
    ASSERT_EQ(qemSockIPAddrBinaryToString(AF_INET6, text, 40, b.data()), 0);
    if (std::string(kind) == "plain") {
      EXPECT_STREQ(text, compressed);
    }
    roundTrip += std::string(text) + " " + packed[i] + "\n";
  }
  std::vector<std::string> same = socktest::lines(socktest::runPython(kRoundTripOracle, roundTrip, &ok));
  ASSERT_TRUE(ok);
  for (size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i], "same") << packed[i];

  unsigned char four[4] = {10, 1, 2, 3};
  char text[40];
  ASSERT_EQ(qemSockIPAddrBinaryToString(AF_INET, text, 16, four), 0);
  EXPECT_STREQ(text, "10.1.2.3");
  EXPECT_EQ(qemSockIPAddrBinaryToString(AF_INET, text, 15, four), QEM_SOCK_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(qemSockIPAddrBinaryToString(AF_INET6, text, 39, unhex(packed[0]).data()), QEM_SOCK_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(qemSockIPAddrBinaryToString(AF_UNIX, text, 40, four), QEM_SOCK_E_INVALID_ARG);
}

// ---- address lists ------------------------------------------------------------------------

struct Entry {
  int family;
  std::string addr;
  int port;
};

std::vector<Entry> entries(const QEM_SOCK_ADDR_LIST &l) {
  std::vector<Entry> v;
  for (int i = 0; i < l.numAddrs; ++i) {
    Entry e{};
    char text[64] = "";
    sa_family_t fam;
    std::memcpy(&fam, l.addrs[i], sizeof fam);
    e.family = fam;
    if (fam == AF_INET) {
      sockaddr_in sin;
      std::memcpy(&sin, l.addrs[i], sizeof sin);
      inet_ntop(AF_INET, &sin.sin_addr, text, sizeof text);
      e.port = ntohs(sin.sin_port);
      EXPECT_EQ(l.addrLen[i], static_cast<int>(sizeof sin));
    } else if (fam == AF_INET6) {
      sockaddr_in6 sin6;
      std::memcpy(&sin6, l.addrs[i], sizeof sin6);
      inet_ntop(AF_INET6, &sin6.sin6_addr, text, sizeof text);
      e.port = ntohs(sin6.sin6_port);
      EXPECT_EQ(l.addrLen[i], static_cast<int>(sizeof sin6));
    }
    e.addr = text;
    v.push_back(e);
  }
  return v;
}

TEST(SockAddrList, LoopbackAndPassive) {
  QEM_SOCK_ADDR_LIST l;
  ASSERT_EQ(qemSockGetAddrs(nullptr, "8080", QEM_SOCK_ADDR_V4, &l), 0);
  auto e = entries(l);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].addr, "127.0.0.1");
  EXPECT_EQ(e[0].port, 8080);
  ASSERT_EQ(qemSockGetAddrs(nullptr, nullptr, QEM_SOCK_ADDR_V4 | QEM_SOCK_ADDR_PASSIVE, &l), 0);
  e = entries(l);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].addr, "0.0.0.0");
  EXPECT_EQ(e[0].port, 0);
  ASSERT_EQ(qemSockGetAddrs("::1", "21", QEM_SOCK_ADDR_V6, &l), 0);
  e = entries(l);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].family, AF_INET6);
  EXPECT_EQ(e[0].addr, "::1");
  EXPECT_EQ(e[0].port, 21);
  ASSERT_EQ(qemSockGetAddrs("localhost", "http", QEM_SOCK_ADDR_V4, &l), 0);
  e = entries(l);
  ASSERT_GE(e.size(), 1u);
  EXPECT_EQ(e[0].addr, "127.0.0.1");
  bool ok = false;
  std::string http = socktest::runPython("import socket; print(socket.getservbyname('http', 'tcp'))", "", &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(e[0].port, std::stoi(http));
}

TEST(SockAddrList, BadPortsLeaveTheListEmpty) {
  for (const char *port : {"70000", "80x", "-1", "no-such-service-here", ""}) {
    QEM_SOCK_ADDR_LIST l;
    std::memset(&l, 0x5A, sizeof l);
    EXPECT_EQ(qemSockGetAddrs(nullptr, port, QEM_SOCK_ADDR_V4 | QEM_SOCK_ADDR_QUIET, &l), QEM_SOCK_E_BAD_PORT) << port;
    EXPECT_EQ(l.numAddrs, 0);
    EXPECT_EQ(l.addrs[0][0], 0);
  }
  EXPECT_EQ(qemSockGetAddrs(nullptr, "1", 0, nullptr), QEM_SOCK_E_INVALID_ARG);
  // A port text that getaddrinfo does not take as a number.
  QEM_SOCK_ADDR_LIST l;
  EXPECT_EQ(qemSockGetAddrs(nullptr, "0x1F90", QEM_SOCK_ADDR_V4 | QEM_SOCK_ADDR_QUIET, &l), QEM_SOCK_E_LOOKUP);
}

// The fall-back path (no getaddrinfo) reads port texts in base 0.
class NoGetaddrinfo : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = p_getaddrinfo;
    p_getaddrinfo = nullptr;
  }
  void TearDown() override { p_getaddrinfo = saved_; }
  decltype(p_getaddrinfo) saved_ = nullptr;
};

TEST_F(NoGetaddrinfo, PortTextsAndHosts) {
  struct Case {
    const char *port;
    int value;
  } cases[] = {{"8080", 8080}, {"0x1F90", 8080}, {"017", 15}, {"0", 0}};
  for (const Case &c : cases) {
    QEM_SOCK_ADDR_LIST l;
    ASSERT_EQ(qemSockGetAddrs(nullptr, c.port, QEM_SOCK_ADDR_V4, &l), 0) << c.port;
    auto e = entries(l);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].port, c.value) << c.port;
    EXPECT_EQ(e[0].addr, "127.0.0.1");
  }
  QEM_SOCK_ADDR_LIST l;
  ASSERT_EQ(qemSockGetAddrs(nullptr, "1", QEM_SOCK_ADDR_PASSIVE, &l), 0);
  EXPECT_EQ(entries(l)[0].addr, "0.0.0.0");
  ASSERT_EQ(qemSockGetAddrs("10.9.8.7", "1", 0, &l), 0);
  EXPECT_EQ(entries(l)[0].addr, "10.9.8.7");
  ASSERT_EQ(qemSockGetAddrs("localhost", "1", 0, &l), 0);
  EXPECT_EQ(entries(l)[0].addr, "127.0.0.1");
  EXPECT_EQ(qemSockGetAddrs(nullptr, "1", QEM_SOCK_ADDR_V6 | QEM_SOCK_ADDR_QUIET, &l), QEM_SOCK_E_LOOKUP);
  ASSERT_EQ(qemSockGetAddrs(nullptr, "1", QEM_SOCK_ADDR_V6 | QEM_SOCK_ADDR_V4, &l), 0);
}

// A resolver stand-in: answers a list of 12 addresses, an AF_UNIX entry
// among them, after a number of EAI_AGAIN answers.
int g_againLeft = 0;
int g_fakeCalls = 0;
int g_fakeFinal = 0;
int fakeGetaddrinfo(const char *, const char *, const struct addrinfo *, struct addrinfo **res) {
  ++g_fakeCalls;
  if (g_againLeft > 0) {
    --g_againLeft;
    return EAI_AGAIN;
  }
  if (g_fakeFinal != 0) return g_fakeFinal;
  struct addrinfo *head = nullptr, **tail = &head;
  for (int i = 0; i < 13; ++i) {
    auto *ai = new addrinfo();
    if (i == 3) {
      auto *sun = new sockaddr_un();
      sun->sun_family = AF_UNIX;
      ai->ai_family = AF_UNIX;
      ai->ai_addr = reinterpret_cast<sockaddr *>(sun);
      ai->ai_addrlen = sizeof *sun;
    } else {
      auto *sin = new sockaddr_in();
      sin->sin_family = AF_INET;
      sin->sin_port = htons(7);
      sin->sin_addr.s_addr = htonl(0x0A000000u + static_cast<uint32_t>(i + 1));
      ai->ai_family = AF_INET;
      ai->ai_addr = reinterpret_cast<sockaddr *>(sin);
      ai->ai_addrlen = sizeof *sin;
    }
    *tail = ai;
    tail = &ai->ai_next;
  }
  *res = head;
  return 0;
}
void fakeFreeaddrinfo(struct addrinfo *ai) {
  while (ai != nullptr) {
    addrinfo *next = ai->ai_next;
    if (ai->ai_family == AF_UNIX) delete reinterpret_cast<sockaddr_un *>(ai->ai_addr);
    else delete reinterpret_cast<sockaddr_in *>(ai->ai_addr);
    delete ai;
    ai = next;
  }
}

class FakeResolver : public ::testing::Test {
 protected:
  void SetUp() override {
    savedGai_ = p_getaddrinfo;
    savedFree_ = p_freeaddrinfo;
    p_getaddrinfo = fakeGetaddrinfo;
    p_freeaddrinfo = fakeFreeaddrinfo;
    g_againLeft = g_fakeCalls = g_fakeFinal = 0;
  }
  void TearDown() override {
    p_getaddrinfo = savedGai_;
    p_freeaddrinfo = savedFree_;
  }
  decltype(p_getaddrinfo) savedGai_ = nullptr;
  decltype(p_freeaddrinfo) savedFree_ = nullptr;
};

TEST_F(FakeResolver, KeepsTheFirstTenInetAddresses) {
  QEM_SOCK_ADDR_LIST l;
  ASSERT_EQ(qemSockGetAddrs("many.example", "7", 0, &l), 0);
  auto e = entries(l);
  ASSERT_EQ(e.size(), 10u);
  const char *expected[] = {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.5", "10.0.0.6",
                            "10.0.0.7", "10.0.0.8", "10.0.0.9", "10.0.0.10", "10.0.0.11"};
  for (size_t i = 0; i < e.size(); ++i) EXPECT_EQ(e[i].addr, expected[i]);
}

TEST_F(FakeResolver, RetriesAndFailureCodes) {
  QEM_SOCK_ADDR_LIST l;
  g_againLeft = 4;
  EXPECT_EQ(qemSockGetAddrs("h", "7", 0, &l), 0);
  EXPECT_EQ(g_fakeCalls, 5);
  g_fakeCalls = 0;
  g_againLeft = 5;
  EXPECT_EQ(qemSockGetAddrs("h", "7", QEM_SOCK_ADDR_QUIET, &l), QEM_SOCK_E_LOOKUP);
  EXPECT_EQ(g_fakeCalls, 5);
  EXPECT_EQ(l.numAddrs, 0);
  g_againLeft = 0;
  g_fakeFinal = EAI_NONAME;
  EXPECT_EQ(qemSockGetAddrs("h", "7", QEM_SOCK_ADDR_QUIET, &l), QEM_SOCK_E_HOST_NOT_FOUND);
  g_fakeFinal = EAI_FAIL;
  EXPECT_EQ(qemSockGetAddrs("h", "7", QEM_SOCK_ADDR_QUIET, &l), QEM_SOCK_E_LOOKUP);
}

// ---- addresses to names ----------------------------------------------------------------------

sockaddr_in v4(const char *text, int port) {
  sockaddr_in sin{};
  sin.sin_family = AF_INET;
  sin.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, text, &sin.sin_addr);
  return sin;
}

TEST(SockName, LoopbackAndNumericNames) {
  bool ok = false;
  std::string node = socktest::runPython("import socket; print(socket.gethostname())", "", &ok);
  ASSERT_TRUE(ok);
  node = node.substr(0, node.find('\n'));
  auto lo = v4("127.0.0.1", 4711);
  char name[256];
  int port = 0;
  ASSERT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&lo), 0, name, sizeof name, &port), 0);
  EXPECT_STREQ(name, "localhost");
  EXPECT_EQ(port, 4711);
  ASSERT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&lo), QEM_SOCK_NAME_NUMERIC, name, sizeof name, nullptr), 0);
  EXPECT_STREQ(name, "127.0.0.1");
  ASSERT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&lo), QEM_SOCK_NAME_OWNHOST, name, sizeof name, nullptr), 0);
  EXPECT_EQ(name, node);

  sockaddr_in6 lo6{};
  lo6.sin6_family = AF_INET6;
  lo6.sin6_addr = in6addr_loopback;
  ASSERT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&lo6), QEM_SOCK_NAME_NUMERIC, name, sizeof name, nullptr), 0);
  EXPECT_STREQ(name, "::1");
  ASSERT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&lo6), 0, name, sizeof name, nullptr), 0);
  EXPECT_STREQ(name, "localhost");

  auto doc = v4("192.0.2.7", 1);
  ASSERT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&doc), QEM_SOCK_NAME_NUMERIC, name, sizeof name, nullptr), 0);
  EXPECT_STREQ(name, "192.0.2.7");
  EXPECT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&doc), QEM_SOCK_NAME_NUMERIC, name, 9, nullptr),
            QEM_SOCK_E_BUFFER_TOO_SMALL);
  EXPECT_STREQ(name, "192.0.2.");

  // A link-local address with a zone: the zone is cut.
  sockaddr_in6 ll{};
  ll.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "fe80::1", &ll.sin6_addr);
  ll.sin6_scope_id = 1;
  ASSERT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&ll), QEM_SOCK_NAME_NUMERIC, name, sizeof name, nullptr), 0);
  EXPECT_STREQ(name, "fe80::1");

  sockaddr_un sun{};
  sun.sun_family = AF_UNIX;
  EXPECT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&sun), 0, name, sizeof name, nullptr), QEM_SOCK_E_UNIX_DOMAIN);
  sockaddr odd{};
  odd.sa_family = 99;
  EXPECT_EQ(qemSockGetName(&odd, 0, name, sizeof name, nullptr), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemSockGetName(&odd, 0, name, 0, nullptr), QEM_SOCK_E_INVALID_ARG);
}

int failingGetnameinfo(const struct sockaddr *, socklen_t, char *, socklen_t, char *, socklen_t, int) {
  return EAI_FAIL;
}

TEST(SockName, FallbacksWhenNameLookUpFails) {
  auto saved = p_getnameinfo;
  auto doc = v4("192.0.2.9", 1);
  char name[64];
  p_getnameinfo = failingGetnameinfo;  // the text comes from inet_ntop
  EXPECT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&doc), 0, name, sizeof name, nullptr), 0);
  EXPECT_STREQ(name, "192.0.2.9");
  p_getnameinfo = nullptr;  // no getnameinfo at all: dotted text
  EXPECT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&doc), QEM_SOCK_NAME_NUMERIC, name, sizeof name, nullptr), 0);
  EXPECT_STREQ(name, "192.0.2.9");
  sockaddr_in6 six{};
  six.sin6_family = AF_INET6;
  six.sin6_addr.s6_addr[0] = 0x20;
  EXPECT_EQ(qemSockGetName(reinterpret_cast<sockaddr *>(&six), 0, name, sizeof name, nullptr), QEM_SOCK_E_INVALID_ARG);
  p_getnameinfo = saved;
}

TEST(SockName, LocalPeerAndHostLookUps) {
  QEM_SOCKET_T l = nullptr, c = nullptr, s = nullptr;
  ASSERT_EQ(qemSockSocket(&l, AF_INET, SOCK_STREAM, 0), 0);
  auto any = v4("127.0.0.1", 0);
  ASSERT_EQ(qemSockBind(l, reinterpret_cast<sockaddr *>(&any), sizeof any), 0);
  ASSERT_EQ(qemSockListen(l, 1), 0);
  char name[64];
  EXPECT_EQ(qemSockGetPeerName(l, name, sizeof name, 0), 0);  // no peer
  EXPECT_STREQ(name, "UNKNOWN");
  EXPECT_EQ(qemSockGetLocalName(l, 0, name, sizeof name), 0);
  EXPECT_STREQ(name, "!Local!");
  int port = 0;
  ASSERT_EQ(qemSockGetPort(l, 0, &port), 0);
  ASSERT_EQ(qemSockSocket(&c, AF_INET, SOCK_STREAM, 0), 0);
  auto to = v4("127.0.0.1", port);
  ASSERT_EQ(qemSockConnect(c, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
  ASSERT_EQ(qemSockAccept(l, nullptr, nullptr, &s), 0);
  EXPECT_EQ(qemSockGetPeerName(s, name, sizeof name, 0), 0);
  EXPECT_STREQ(name, "!Local!");
  EXPECT_EQ(qemSockGetPeerName(s, name, sizeof name, 0x10 | QEM_SOCK_NAME_NUMERIC), 0);  // bits above 0x3: flags 0
  EXPECT_STREQ(name, "!Local!");
  EXPECT_EQ(qemSockGetPeerName(s, name, sizeof name, QEM_SOCK_NAME_NUMERIC), 0);
  EXPECT_STREQ(name, "127.0.0.1");
  EXPECT_EQ(qemSockGetPeerName(s, name, 5, 0), QEM_SOCK_E_BUFFER_TOO_SMALL);
  for (QEM_SOCKET_T h : {s, c, l}) qemSockCloseSocket(h);

  bool ok = false;
  std::vector<std::string> facts = socktest::lines(socktest::runPython(
      "import socket\n"
      "print(socket.getaddrinfo('localhost', None, 0, socket.SOCK_STREAM)[0][4][0])\n"
      "print(socket.gethostbyname('localhost'))\n"
      "print(socket.gethostbyaddr('127.0.0.1')[0])\n",
      "", &ok));
  ASSERT_TRUE(ok);
  ASSERT_EQ(facts.size(), 3u);
  const std::string first = facts[0], ip = facts[1], revName = facts[2];
  char text[64];
  ASSERT_EQ(qemSockNameToIpaddr("localhost", text, sizeof text), 0);
  EXPECT_EQ(text, first);

  struct hostent he;
  std::vector<char> buf(1000);
  EXPECT_EQ(qemGetHostByName("localhost", &he, buf.data(), 999), QEM_SOCK_E_BUFFER_TOO_SMALL);
  ASSERT_EQ(qemGetHostByName("localhost", &he, buf.data(), 1000), 0);
  EXPECT_EQ(he.h_addrtype, AF_INET);
  EXPECT_EQ(he.h_length, 4);
  ASSERT_NE(he.h_addr_list[0], nullptr);
  EXPECT_EQ(inet_ntop(AF_INET, he.h_addr_list[0], text, sizeof text), std::string(ip));
  unsigned char a4[4] = {127, 0, 0, 1};
  EXPECT_EQ(qemGetHostByAddr(a4, 16, AF_INET, &he, buf.data(), 1000), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemGetHostByAddr(a4, 4, AF_INET6, &he, buf.data(), 1000), QEM_SOCK_E_INVALID_ARG);
  EXPECT_EQ(qemGetHostByAddr(a4, 4, AF_INET, &he, buf.data(), 10), QEM_SOCK_E_BUFFER_TOO_SMALL);
  ASSERT_EQ(qemGetHostByAddr(a4, 4, AF_INET, &he, buf.data(), 1000), 0);
  EXPECT_EQ(std::string(he.h_name), revName);

  char z[] = "fe80::1%hme0";
  EXPECT_STREQ(stripInterfaceID(z), "fe80::1");
}

}  // namespace
