// ssl_fixture.h - what the TLS layer's tests share: the shim placed where the
// loader looks (an emulated host root), certificates made by the openssl
// tool, OpenSSL peers run as child processes, and loopback connections.
#ifndef QEM_SSL_FIXTURE_H
#define QEM_SSL_FIXTURE_H

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "oracle.h"
#include "emu_root.h"
#include "qem/qem.h"
#include "qem/qem_sock.h"

namespace sslt {

inline bool haveOpenssl() { return inqsupport::have_tool("openssl"); }

inline std::string run(const std::string &cmd) { return inqsupport::oracle_output(cmd); }

inline void copyFile(const std::string &from, const std::string &to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
}

// An emulated host root whose library directories hold the given shim
// builds: lib path -> directory below the root ("usr/lib", "lib").
class ShimRoot {
 public:
  ShimRoot() : dir_("qemssl_root") {
    mkdir((dir_ / "usr").c_str(), 0755);
    mkdir((dir_ / "usr/lib").c_str(), 0755);
    mkdir((dir_ / "lib").c_str(), 0755);
  }
  void place(const std::string &lib, const std::string &sub) { copyFile(lib, dir_ / (sub + "/libquintssl64mt.so")); }
  void remove(const std::string &sub) { ::unlink((dir_ / (sub + "/libquintssl64mt.so")).c_str()); }
  void on() { root_.reset(new inqsupport::HostRoot(dir_.path())); }

 private:
  inqsupport::TempDir dir_;
  std::unique_ptr<inqsupport::HostRoot> root_;
};

// Certificates made once per process by `openssl req`: a CA and a server
// certificate it signed, a second CA, and self-signed odd subjects.
struct Certs {
  inqsupport::TempDir dir{"qemssl_certs"};
  std::string ca, caKey, wrongCa, srv, srvKey, spoof, spoofKey, noCn, noCnKey, evil, evilKey;
  bool ok = false;

  Certs() {
    auto req = [&](const std::string &name, const std::string &subj) {
      std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -keyout " + (dir / name) +
                        ".key -out " + (dir / name) + ".pem -subj '" + subj + "' >/dev/null 2>&1";
      return system(cmd.c_str()) == 0;
    };
    ok = req("ca", "/O=Test CA/CN=test-ca") && req("wrong", "/O=Other CA/CN=other-ca") &&
         req("spoof", "/O=xCN=victim/CN=real") && req("nocn", "/C=XX/O=org");
    // Certificates the CA signed: the server's, which names node7 and
    // 127.0.0.1, and one that names only evil.example.
    auto signedBy = [&](const std::string &name, const std::string &subj, const std::string &alt) {
      std::string ext;
      if (!alt.empty()) {
        std::ofstream(dir / (name + ".ext")) << "subjectAltName=" << alt << "\n";
        ext = " -extfile " + (dir / (name + ".ext"));
      }
      std::string cmd = "openssl req -newkey rsa:2048 -nodes -keyout " + (dir / name) + ".key -out " + (dir / name) +
                        ".csr -subj '" + subj + "' >/dev/null 2>&1 && openssl x509 -req -days 2 -in " +
                        (dir / name) + ".csr -CA " + (dir / "ca.pem") + " -CAkey " + (dir / "ca.key") +
                        " -CAcreateserial -out " + (dir / name) + ".pem" + ext + " >/dev/null 2>&1";
      return system(cmd.c_str()) == 0;
    };
    ok = ok && signedBy("srv", "/C=XX/O=org/CN=node7/OU=unit", "DNS:node7,IP:127.0.0.1") &&
         signedBy("evil", "/O=org/CN=evil.example", "");
    ca = dir / "ca.pem";
    caKey = dir / "ca.key";
    wrongCa = dir / "wrong.pem";
    srv = dir / "srv.pem";
    srvKey = dir / "srv.key";
    spoof = dir / "spoof.pem";
    spoofKey = dir / "spoof.key";
    noCn = dir / "nocn.pem";
    noCnKey = dir / "nocn.key";
    evil = dir / "evil.pem";
    evilKey = dir / "evil.key";
  }
};

inline Certs &certs() {
  static Certs c;
  return c;
}

// The one-line name the openssl tool shows for a certificate ("subject" or "issuer").
inline std::string oracleName(const std::string &pem, const std::string &which) {
  std::string out = run("openssl x509 -noout -" + which + " -nameopt compat -in " + pem);
  std::string prefix = which + "=";
  if (out.rfind(prefix, 0) == 0) out = out.substr(prefix.size());
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A child process with pipes to its standard input and from its output
// (standard error joined); stopped by its pid.
class Peer {
 public:
  explicit Peer(const std::vector<std::string> &argv) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      close(in[1]);
      close(out[0]);
      std::vector<char *> args;
      for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Peer() { stop(); }
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;

  void send(const std::string &s) {
    if (in_ >= 0 && ::write(in_, s.data(), s.size()) < 0) ADD_FAILURE() << "write to peer failed";
  }
  void closeInput() {
    if (in_ >= 0) close(in_);
    in_ = -1;
  }
  // Reads until text appears in the output (or the peer ends, or 20 s pass
  // as a guard against a hung peer); answers whether it appeared.
  bool waitFor(const std::string &text) {
    for (int rounds = 0; rounds < 200; ++rounds) {
      if (output_.find(text) != std::string::npos) return true;
      struct pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n <= 0) return output_.find(text) != std::string::npos;
        output_.append(buf, static_cast<size_t>(n));
      }
    }
    return output_.find(text) != std::string::npos;
  }
  // Waits for the peer to end by itself (same guard); true when it did.
  // The output may end before the process does, so the guard is a deadline
  // rather than a count of reads.
  bool waitExit() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      struct pollfd p{out_, POLLIN, 0};
      if (out_ >= 0 && poll(&p, 1, 100) > 0) {
        char buf[4096];
        ssize_t n = read(out_, buf, sizeof buf);
        if (n > 0) output_.append(buf, static_cast<size_t>(n));
        else usleep(10000);
      } else if (out_ < 0) {
        usleep(10000);
      }
    }
    return false;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
  }
  const std::string &output() const { return output_; }
  // The port of a "ACCEPT 0.0.0.0:port" line of s_server.
  int acceptPort() {
    if (!waitFor("ACCEPT")) return -1;
    size_t at = output_.find("ACCEPT");
    size_t colon = output_.find(':', at);
    size_t eol = output_.find('\n', at);
    if (colon == std::string::npos || eol == std::string::npos) {
      if (!waitFor("\n")) return -1;
    }
    colon = output_.find(':', at);
    return colon == std::string::npos ? -1 : atoi(output_.c_str() + colon + 1);
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string output_;
};

inline struct sockaddr_in loopback(int port) {
  struct sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A runtime socket connected to 127.0.0.1:port (null on failure).
inline QEM_SOCKET_T connectTo(int port) {
  QEM_SOCKET_T h = nullptr;
  if (qemSockSocket(&h, AF_INET, SOCK_STREAM, 0) != 0) return nullptr;
  struct sockaddr_in a = loopback(port);
  if (qemSockConnect(h, reinterpret_cast<struct sockaddr *>(&a), sizeof a) != 0) {
    qemSockCloseSocket(h);
    return nullptr;
  }
  return h;
}

// Reads from a secure socket until text has arrived: the text read, or "" on a failure.
inline std::string recvUntil(QEM_SOCKET_T h, const std::string &text) {
  std::string got;
  char buf[1024];
  while (got.find(text) == std::string::npos) {
    int n = 0;
    if (qemSockRecv(h, buf, sizeof buf, 0, &n) != 0) return got;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// The shim placed in the emulated root and the layer set up; every test runs
// in a child of its own, since the layer's state lasts for the process.
inline ShimRoot *shimReady() {
  auto *r = new ShimRoot;
  r->place(QUINTSSL_PATH, "usr/lib");
  r->on();
  return r;
}

}  // namespace sslt

#define SSLT_NEED_OPENSSL() \
  if (!sslt::haveOpenssl()) GTEST_SKIP() << "the openssl tool is not installed"

#endif
