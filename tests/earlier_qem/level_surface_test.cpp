// What the earlier level leaves out of the runtime's surface: the socket
// layer has no TLS, XML-RPC messages are taken as they come (an EBCDIC
// message is not converted, so it does not parse), and the crypto module has
// no random source, credential store or memory scrambler.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "oracle.h"
#include "qem/qem_crypt.h"
#include "qem/qem_main.h"
#include "qem/qem_sock.h"
#include "qem/qem_str.h"
#include "qem/qem_utils.h"
#include "qem/qem_xrpc.h"

namespace {

TEST(EarlierLevel, SocketsHaveNoTls) {
  qemLibInit();
  EXPECT_EQ(qemSockIsSSLSupported(), 0);
  EXPECT_EQ(qemSockSecureInit(), QEM_SOCK_E_NOT_SUPPORTED);
}

const QEM_RPC_PROC kProcs[] = {
    {"ping", 8, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

int parse(const std::string &msg) {
  QEM_RPC_CB *h = nullptr;
  EXPECT_EQ(qemRpcInit(nullptr, &h), 0);
  std::vector<char> buf(msg.begin(), msg.end());
  buf.push_back('\0');
  const QEM_RPC_PROC *m = nullptr;
  char param[8] = {};
  const int rc = qemRpcParseCallMsg2(buf.data(), kProcs, nullptr, &m, param, h, nullptr);
  qemRpcDestroy(&h);
  return rc;
}

TEST(EarlierLevel, EbcdicMessagesAreNotConverted) {
  const std::string ascii = "<qrv-rpc> <call proc='ping' vers='1'> <param>\n</param> </call> </qrv-rpc>\n";
  char path[] = "/tmp/earlier_rpc_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, ascii.data(), ascii.size()), ssize_t(ascii.size()));
  close(fd);
  const std::string ebcdic = inqsupport::oracle_output(std::string("iconv -f ISO-8859-1 -t IBM1047 ") + path);
  unlink(path);
  ASSERT_EQ(ebcdic.size(), ascii.size()) << "iconv gave no EBCDIC form";
  ASSERT_EQ(parse(ascii), 0);
  EXPECT_NE(parse(ebcdic), 0);
}

// Weak references: null unless something linked in defines them.
extern "C" int qemCryptRandBytes(void *, uint32_t, uint32_t) __attribute__((weak));
extern "C" int qemCryptLockBoxGet(void *, const char *, QEM_STRING *, uint32_t, const char *) __attribute__((weak));
extern "C" int qemCryptObfData(void *, uint32_t, uint32_t, uint32_t) __attribute__((weak));
extern "C" int iqemGetHostKey(char *, size_t) __attribute__((weak));

// The symbols an archive defines, by nm.
std::set<std::string> definedIn(const std::string &archive) {
  std::set<std::string> out;
  std::istringstream in(inqsupport::oracle_output("nm -g --defined-only '" + archive + "' 2>/dev/null"));
  for (std::string line; std::getline(in, line);) {
    const size_t sp = line.rfind(' ');
    if (sp != std::string::npos && sp + 1 < line.size()) out.insert(line.substr(sp + 1));
  }
  return out;
}

TEST(EarlierLevel, NoRandomSourceCredentialStoreOrScrambler) {
  const char *const absent[] = {"qemCryptRandBytes", "qemCryptLockBoxGet", "qemCryptLockBoxPut",
                                "qemCryptLockBoxList", "iqemReadLockbox", "iqemGetHostKey", "qemCryptObfData"};
  const std::set<std::string> earlier = definedIn(QEM_EARLIER_ARCHIVE);
  const std::set<std::string> current = definedIn(QEM_CURRENT_ARCHIVE);
  ASSERT_GT(earlier.count("qemCryptSealData"), 0u) << "nm listed nothing for " << QEM_EARLIER_ARCHIVE;
  for (const char *name : absent) {
    EXPECT_EQ(earlier.count(name), 0u) << name << " is in the earlier runtime";
    EXPECT_GT(current.count(name), 0u) << name << " is missing from the current runtime";
  }
  EXPECT_TRUE(qemCryptRandBytes == nullptr);
  EXPECT_TRUE(qemCryptLockBoxGet == nullptr);
  EXPECT_TRUE(qemCryptObfData == nullptr);
  EXPECT_TRUE(iqemGetHostKey == nullptr);
  // The runtime's own random helper still gives bytes (from the system).
  qemLibInit();
  unsigned char a[32] = {}, b[32] = {};
  ASSERT_EQ(qemUtilRandBytes(a, sizeof a, 0), 0);
  ASSERT_EQ(qemUtilRandBytes(b, sizeof b, 0), 0);
  EXPECT_NE(std::string(reinterpret_cast<char *>(a), sizeof a), std::string(reinterpret_cast<char *>(b), sizeof b));
}

}  // namespace
