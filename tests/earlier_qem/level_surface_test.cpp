// What the earlier level leaves out of the runtime's surface: the socket
// layer has no TLS, and XML-RPC messages are taken as they come (an EBCDIC
// message is not converted, so it does not parse).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "qem/qem_main.h"
#include "qem/qem_sock.h"
#include "qem/qem_str.h"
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

}  // namespace
