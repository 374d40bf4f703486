// opbauth.cpp - caller identity: login, user and group names, their
// host-qualified form, the caller's group list, the wild-card name comparison
// and the privilege test. User authentication against the system is
// opbauth_user.cpp.
//
// Identity comes from the process credentials (real and effective ids) and
// the password and group databases; the host part is this system's own node
// name, never a name a peer or a reverse look-up supplied.
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qem/qem_auth.h"
#include "qem/qem_base.h"
#include "qem/qem_main.h"
#include "qem/qem_mem.h"
#include "qem/qem_port.h"
#include "qem/qem_str.h"
#include "qem/qem_thrd.h"
#include "qem/qem_utils.h"
#include "opbauth_user.h"
#include "qem_int.h"

namespace {

constexpr size_t kDbBufSize = 2048;  // work buffer of the reentrant database calls
constexpr size_t kHostNameMax = 99;
constexpr int kInnerNameSize = 32;   // inner name of the host-qualified kinds

char achHostName[kHostNameMax + 1];
int onceHostName = QEM_ONCE_NEW;
int onceGroups = QEM_ONCE_NEW;
int onceStrInit = QEM_ONCE_NEW;
QEM_STRING ssGroups;
int authDisabled = 1;

void initHostName() {
  QEM_UNAME2 facts;
  std::memset(&facts, 0, sizeof facts);
  const char *pszNode = (qemUname2(&facts) == 0 && facts.nodename[0] != '\0') ? facts.nodename : "Unknown";
  qemStrncpy_cf(achHostName, sizeof achHostName, pszNode, kHostNameMax, __FILE__, __LINE__, 0);
}

const char *hostName() {
  qemThrdCallOnce(&onceHostName, initHostName);
  return achHostName;
}

void initGroupString() { qemStrInit(&ssGroups); }

int copyOut(char *pszOut, int nSize, const char *pszText) {
  return qem::copyOut(pszOut, nSize, pszText, QEM_AUTH_E_BUFFER_TOO_SMALL);
}

std::string userNameOf(uid_t uid) {
  struct passwd pw;
  struct passwd *pRes = nullptr;
  char buf[kDbBufSize];
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &pRes) == 0 && pRes != nullptr && pRes->pw_name != nullptr)
    return pRes->pw_name;
  return std::to_string(static_cast<unsigned long>(uid));
}

std::string groupNameOf(gid_t gid) {
  struct group gr;
  struct group *pRes = nullptr;
  char buf[kDbBufSize];
  if (getgrgid_r(gid, &gr, buf, sizeof buf, &pRes) == 0 && pRes != nullptr && pRes->gr_name != nullptr)
    return pRes->gr_name;
  return std::to_string(static_cast<unsigned long>(gid));
}

std::string hostQualified(const std::string &name) { return std::string("H:") + hostName() + "\\" + name; }

// The group list: the effective group first, then the supplementary groups,
// each "H:<host>\<name>", separated by commas.
void buildGroupList() {
  qemThrdCallOnce(&onceStrInit, initGroupString);
  char first[256];
  if (qemGetUserName(first, sizeof first, QEM_GROUP_HOST_QUAL) != 0 || first[0] == '\0') return;
  if (std::strchr(first, ',') == nullptr && qemStrcpy(&ssGroups, first) != 0) {
    qemStrcpy(&ssGroups, "");
    return;
  }
  int n = getgroups(0, nullptr);
  std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
  if (n < 0 || (n > 0 && (n = getgroups(n, groups.data())) < 0)) {
    qemRecordErrorInfo(__FILE__, __func__, __LINE__, qemGetTraceMask(QEM_MOD_PORT), QEM_AUTH_E_OS_CALL, errno,
                       "getgroups() failed", nullptr, QEM_REI_RECORD | QEM_REI_TRACE_ERR);
    return;
  }
  groups.resize(static_cast<size_t>(n));
  const gid_t egid = getegid();
  std::vector<gid_t> order;
  order.push_back(egid);
  for (gid_t g : groups)
    if (g != egid) order.push_back(g);
  for (gid_t g : order) {
    std::string name = groupNameOf(g);
    if (name.find(',') != std::string::npos) continue;
    std::string entry = hostQualified(name);
    if (entry.size() > 254) entry.resize(254);  // ",H:%s\%s" of at most 255 characters
    if (entry == first) continue;
    int rc = qemStrlen(&ssGroups) > 0 ? qemStrcat(&ssGroups, ",") : 0;
    if (rc == 0) rc = qemStrcat(&ssGroups, entry.c_str());
    if (rc != 0) {
      qemStrcpy(&ssGroups, "");
      return;
    }
  }
}

struct SplitName {
  char type;
  std::string domain;
  std::string user;
};

// "<type letter>:<domain>\<user>", "<domain>\<user>" or "<user>". A
// backslash marks a domain only from the fourth character on.
SplitName splitName(const char *pszText, bool bPattern) {
  SplitName s;
  const char *pBs = std::strlen(pszText) > 3 ? std::strchr(pszText + 3, '\\') : nullptr;
  if (pBs == nullptr) {
    s.type = '*';
    s.domain = "*";
    s.user = pszText;
    return s;
  }
  s.user = pBs + 1;
  const char *pDom = pszText;
  if (std::isalpha(static_cast<unsigned char>(pszText[0])) && pszText[1] == ':') {
    s.type = static_cast<char>(std::toupper(static_cast<unsigned char>(pszText[0])));
    pDom = pszText + 2;
  } else {
    s.type = bPattern ? 'D' : '*';
  }
  s.domain.assign(pDom, static_cast<size_t>(pBs - pDom));
  return s;
}

bool equalNoCase(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

extern "C" {

int qemGetUserName(char *pszBuffer, int nSize, int nKind) {
  if (pszBuffer == nullptr || nSize <= 0 || nKind < 0 || nKind > 9) return QEM_AUTH_E_INVALID_ARG;
  pszBuffer[0] = '\0';
  hostName();
  if (nKind == QEM_USER_HOST_QUAL) {
    const int rc = iqemAuthUserName(pszBuffer, nSize);
    if (rc != QEM_AUTH_E_NOT_SUPPORTED) return rc;
  }
  if (nKind >= 7) {
    char inner[kInnerNameSize];
    int rc = qemGetUserName(inner, sizeof inner, nKind == QEM_GROUP_HOST_QUAL ? QEM_GROUP_EFFECTIVE : QEM_USER_EFFECTIVE);
    if (rc != 0) return rc;
    return copyOut(pszBuffer, nSize, hostQualified(inner).c_str());
  }
  if (nKind >= 4) return copyOut(pszBuffer, nSize, groupNameOf(nKind == QEM_GROUP_REAL ? getgid() : getegid()).c_str());
  std::string name;
  if (nKind == QEM_USER_EFFECTIVE || nKind == QEM_USER_AUTH) {
    name = userNameOf(geteuid());
  } else {
    char login[kDbBufSize];
    if (getlogin_r(login, sizeof login) == 0 && login[0] != '\0') name = login;
    else name = userNameOf(getuid());
  }
  if (nKind == QEM_USER_FULL_NAME) {
    QEM_STRING full;
    qemStrInit(&full);
    if (qemGetUserInfo(name.c_str(), QEM_USERINFO_GECOS, &full) == 0 && qemStrlen(&full) > 0) name = qemStrText(&full);
    qemStrFree(&full);
  }
  return copyOut(pszBuffer, nSize, name.c_str());
}

int qemGetGroupNames(QEM_STRING *pssOut, int nKind) {
  if (pssOut == nullptr || nKind != QEM_GROUP_HOST_QUAL) return QEM_AUTH_E_INVALID_ARG;
  qemThrdCallOnce(&onceGroups, [] {
    try {
      buildGroupList();
    } catch (...) {  // out of memory: the list stays as far as it got
    }
  });
  if (qemStrlen(&ssGroups) <= 0) return 0;
  return qemStrcpy(pssOut, qemStrText(&ssGroups));
}

int qemCompareUserName(const char *pszName, const char *pszPattern) {
  if (pszName == nullptr || pszPattern == nullptr) return QEM_AUTH_E_INVALID_ARG;
  SplitName name = splitName(pszName, false);
  SplitName pat = splitName(pszPattern, true);
  if (pat.user != "*" && name.user != pat.user) return QEM_AUTH_E_NAME_MISMATCH;
  if (pat.type != '*' && pat.type != name.type) return QEM_AUTH_E_NAME_MISMATCH;
  if (pat.domain != "*" && !equalNoCase(pat.domain, name.domain)) return QEM_AUTH_E_NAME_MISMATCH;
  return 0;
}

int qemIsCallerPrivileged(int nReserved) {
  (void)nReserved;
  return geteuid() == 0 ? 0 : QEM_AUTH_E_NOT_PRIVILEGED;
}

int qemGetUserInfo(const char *pszUser, int nKind, QEM_STRING *pssOut) {
  if (pszUser == nullptr || pssOut == nullptr) return QEM_AUTH_E_INVALID_ARG;
  if (!((nKind >= QEM_USERINFO_HOME && nKind <= QEM_USERINFO_GID) || nKind == QEM_USERINFO_PASSWORD))
    return QEM_AUTH_E_INVALID_ARG;
  struct passwd pw;
  struct passwd *pRes = nullptr;
  char buf[kDbBufSize];
  if (getpwnam_r(pszUser, &pw, buf, sizeof buf, &pRes) != 0 || pRes == nullptr) return QEM_AUTH_E_OS_CALL;
  std::string value;
  switch (nKind) {
    case QEM_USERINFO_HOME: value = pRes->pw_dir != nullptr ? pRes->pw_dir : ""; break;
    case QEM_USERINFO_GECOS: value = pRes->pw_gecos != nullptr ? pRes->pw_gecos : ""; break;
    case QEM_USERINFO_SHELL: value = pRes->pw_shell != nullptr ? pRes->pw_shell : ""; break;
    case QEM_USERINFO_LOGIN: value = pRes->pw_name != nullptr ? pRes->pw_name : ""; break;
    case QEM_USERINFO_UID: value = std::to_string(static_cast<unsigned long>(pRes->pw_uid)); break;
    case QEM_USERINFO_GID: value = std::to_string(static_cast<unsigned long>(pRes->pw_gid)); break;
    default: value = pRes->pw_passwd != nullptr ? pRes->pw_passwd : ""; break;
  }
  int rc = qemStrcpy(pssOut, value.c_str());
  qemMemClear(buf, sizeof buf);  // the entry's password field was in it
  return rc;
}

int iqemAuthDisable(int nMode) {
  if (nMode == 1) {
    authDisabled = 1;
  } else if (nMode == 0) {
    QEM_UNAME2 facts;
    std::memset(&facts, 0, sizeof facts);
    if (qemUname2(&facts) != 0)
      authDisabled = 1;
    else
      authDisabled = (std::strcmp(facts.sysname, "SunOS") == 0 && facts.nMajorVerNum == 5 && facts.nMinorVerNum <= 9) ? 1 : 0;
  } else {
    return authDisabled;
  }
  qemSetPreference(QEM_PREF_USER_AUTH, authDisabled);
  return authDisabled;
}

int iqemAuthInit(int nFlag) {
  if (nFlag == QEM_HOOK_START) {
    qemThrdCallOnce(&onceStrInit, initGroupString);
    qemSetPreference(QEM_PREF_USER_AUTH, authDisabled);
#if ZUB_EARLIER_LEVEL
    __qemAuthInit();
#endif
  }
#if ZUB_EARLIER_LEVEL
  else if (nFlag == QEM_HOOK_UNLOAD) {
    __qemAuthUnload();
  }
#endif
  return 0;
}

void qemAuthTrcInit(unsigned int nMask) { (void)nMask; }

int qemMapSSCNameToRole(const char *pszName, int *pnRole) {
  (void)pszName;
  (void)pnRole;
  return QEM_AUTH_E_NOT_SUPPORTED;
}

int qemValidateSSC(const char *pszSSC) {
  (void)pszSSC;
  return QEM_AUTH_E_NOT_SUPPORTED;
}

int qemGetSLCRole(const char *pszUser, int *pnRole) {
  (void)pszUser;
  (void)pnRole;
  return QEM_AUTH_E_NOT_SUPPORTED;
}

}  // extern "C"
