// Numbered backup versions of table files and the earlier table writer's
// file steps.
#include "opbldb_versions.h"

#include <errno.h>
#include <unistd.h>

#include <cstring>

#include "opbldb_core.h"
#include "qem/qem_file.h"
#include "qem/qem_ldb.h"
#include "qem/qem_main.h"
#include "qem/qem_str.h"

namespace qemldb {

namespace {

constexpr char kMark = '#';

// Characters with a meaning in qemStrmatch patterns.
bool holdsWildcards(const std::string &name) { return name.find_first_of("%?*[]+") != std::string::npos; }

std::string versionName(const std::string &tbl, int digit) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%c%d", kMark, digit);
  return tbl + buf;
}

struct Present {
  bool digit[10] = {};
  int count = 0;
  int newest = 9;  // -1: none met after an absent digit; behaves as 9
};

int listVersions(const VersionedTable &t, Present *p) {
  const std::string pattern = t.tbl + kMark + "%d";
  QEM_STRING list;
  qemStrInit(&list);
  int rc = qemFileListDir(t.dir.c_str(), pattern.c_str(), &list, QEM_FILE_LIST_FILES, ' ');
  if (rc != 0) {
    qemStrFree(&list);
    return rc;
  }
  const std::string names = qemStrText(&list);
  qemStrFree(&list);
  size_t pos = 0;
  while (pos < names.size()) {
    size_t end = names.find(' ', pos);
    if (end == std::string::npos) end = names.size();
    if (end > pos) {
      const char last = names[end - 1];
      if (last >= '0' && last <= '9' && !p->digit[last - '0']) {
        p->digit[last - '0'] = true;
        ++p->count;
      }
    }
    pos = end + 1;
  }
  if (p->count > 0) {
    p->newest = -1;
    bool absentSeen = false;
    for (int d = 9; d >= 0; --d) {
      if (!p->digit[d]) {
        absentSeen = true;
      } else if (absentSeen) {
        p->newest = d;
        break;
      }
    }
  }
  return 0;
}

}  // namespace

int _processBackupVersions(VersionedTable &t, int mode, int age, std::string *pName) {
  if (holdsWildcards(t.tbl)) return QEM_LDB_RC_BAD_TBL_NAME;
  Present p;
  if (int rc = listVersions(t, &p)) return rc;
  const int newest = p.newest < 0 ? 9 : p.newest;
  if (mode == kVersionNext) {
    const int next = newest == 9 ? 0 : newest + 1;
    *pName = versionName(t.tbl, next);
    int count = p.count + 1;
    // Nine digits from next on: the tenth is the newest version, which a
    // keep count of 1 must leave beside the one being made.
    for (int step = 0, d = next; step < 9 && count > t.keep; ++step, d = (d + 1) % 10) {
      if (!p.digit[d]) continue;
      const std::string path = t.dir + "/" + versionName(t.tbl, d);
      const int rc = qemFileDelete(path.c_str());
      if (rc != 0) {
        LDB_TRACE_E("Unable to delete old DB Table version: %s [code %d]", path.c_str(), rc);
        return rc;
      }
      p.digit[d] = false;
      --count;
    }
    return 0;
  }
  if (mode == kVersionByAge) {
    if (age > p.count || age < 1) return QEM_LDB_RC_NO_VERSION;
    int d = newest - age + 1;
    if (d < 0) d += 10;
    if (!p.digit[d]) return QEM_LDB_RC_NO_VERSION;
    *pName = versionName(t.tbl, d);
  }
  return 0;
}

int writeTableFile(VersionedTable &t, uint32_t tblFlags, bool writtenBefore,
                   const std::function<int(const std::string &path)> &writeFile) {
  const std::string table = t.dir + "/" + t.tbl;
  const bool versions = t.keep > 0 && ((tblFlags & kTblEveryWriteVersioned) || !writtenBefore);
  if (!versions && (tblFlags & kTblInPlace)) return writeFile(table);
  const std::string temp = table + "_x";
  if (int rc = writeFile(temp)) return rc;
  if (versions) {
    std::string name;
    if (int rc = _processBackupVersions(t, kVersionNext, 0, &name)) return rc;
    const std::string version = t.dir + "/" + name;
    QEM_TRACE_I(QEM_MOD_LDB, "Creating new backup version of table: %s", version.c_str());
    // The replaced file gains the version's name as a second link, so the
    // table's name never goes missing in between; where links are refused
    // it is renamed.
    if (::link(table.c_str(), version.c_str()) != 0 && errno != ENOENT) {
      const int rc = qemFileRename(table.c_str(), version.c_str());
      if (rc != 0 && rc != QEM_FILE_RC_NOT_FOUND) return rc;
    }
    testHook(kHookVersionKept);
  }
  // Renamed over the table: no moment without a table file, and no delete.
  return qemFileRename(temp.c_str(), table.c_str());
}

int tableFileForAge(VersionedTable &t, int age, std::string *pPath) {
  if (age <= 0) {
    t.lastRead = t.tbl;
  } else {
    std::string name;
    if (int rc = _processBackupVersions(t, kVersionByAge, age, &name)) return rc;
    t.lastRead = name;
  }
  *pPath = t.dir + "/" + t.lastRead;
  return 0;
}

}  // namespace qemldb
