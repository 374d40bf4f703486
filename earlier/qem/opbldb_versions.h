// Numbered backup versions of table files at the earlier level: beside a
// table lie up to ten older copies named by the table, '#' and one digit,
// the digits used cyclically. Found from the directory at every call.
#ifndef QEM_EARLIER_OPBLDB_VERSIONS_H
#define QEM_EARLIER_OPBLDB_VERSIONS_H

#include <stdint.h>

#include <functional>
#include <string>

#include "qem/qem_ldb.h"

namespace qemldb {

// The members of a table handle that the versions use.
struct VersionedTable {
  std::string dir;       // the database directory
  std::string tbl;       // the table name
  int keep = 0;          // versions kept; 0: none
  std::string lastRead;  // name of the file last read
};

constexpr int kVersionNext = 1;   // name the next version, delete the surplus
constexpr int kVersionByAge = 2;  // name the version of an age (1 newest)

// Table flags of the writer at this level.
constexpr uint32_t kTblEveryWriteVersioned = 0x1000;
constexpr uint32_t kTblInPlace = 0x200;

// The test hook point between keeping the replaced file as a version and
// putting the new file in its place.
constexpr int kHookVersionKept = 21;

// Writes the file name (without directory) into *pName for modes 1 and 2;
// any other mode only lists the directory. 700011013 when the version of
// that age does not exist; 700011003 for a table name holding the
// listing's wildcard characters (its pattern would match other tables).
int _processBackupVersions(VersionedTable &t, int mode, int age, std::string *pName);

// The writer's file steps: writeFile writes the whole table to the path it
// is given. With versions (keep > 0, and flag 0x1000 or the first write of
// the handle) the replaced file is kept as the next version; the new file
// is written beside the table (table "_x") and renamed over it, so that a
// table file exists at every moment. Without versions and with flag 0x200
// the table file itself is written.
int writeTableFile(VersionedTable &t, uint32_t tblFlags, bool writtenBefore,
                   const std::function<int(const std::string &path)> &writeFile);

// The path of the file to read for an age (0 the table itself, 1 or more a
// version), kept in t.lastRead.
int tableFileForAge(VersionedTable &t, int age, std::string *pPath);

}  // namespace qemldb

extern "C" {
// The table's keep count (0 to 10 versions), written with the table at its
// next write.
int iqemLdbSetKeep(QEM_LDB *pHandle, int nKeep);
// qemLdbOpen of the version of an age (0 the table itself, 1 the newest
// version); 700011013 when there is no such version.
int iqemLdbOpenVersion(const char *pszDbName, const char *pszTblName, uint32_t nFlags, int nAge, int nMaxRecs,
                       int nMemClass, QEM_LDB **ppHandle);
// The name of the file the handle was read from.
const char *iqemLdbLastRead(const QEM_LDB *pHandle);
}

#endif
