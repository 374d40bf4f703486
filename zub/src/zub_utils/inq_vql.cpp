// inq_vql.cpp - the remote-replication (VQL) report: the arrays the host
// sees and those they replicate to (ping), the host's remote-replication
// devices per array (list), the whole summary (raw) and its XML form.
#include "inq_vql.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "inq_report.h"
#include "inq_tables.h"
#include "zub/zub_host.h"
#include "zub/zub_util.h"

namespace {

using inqv::Report;

constexpr const char *kInquiryRev = "Inquiry utility, Version V7.5.1.0 (Edit Level: 1655) ";
// All 13 bytes are compared when serials are matched, so the terminating NUL of a 12-character
// serial counts too, and so do the bytes behind an earlier NUL.
constexpr int kSerialLen = 13;

// "2", "1" or "X" after the R of a mirror's type.
char mirror_letter(unsigned char side)
{
    // Bit 0x02 is tested first, so a side of 0x03 gives '2'. The callers skip side 0, which leaves
    // 'X' for a non-zero side with neither of the two low bits, such as 0x04.
    return (side & 0x02) ? '2' : (side & 0x01) ? '1' : 'X';
}

std::string xml(const char *text, size_t max)
{
    // The text is escaped in one pass into a new string, so the ampersand of an entity just
    // written is not escaped again. Callers use c_str() on the returned temporary inside the same
    // add() statement, because the pointer dies with that statement.
    std::string out;
    for (char c : inqv::field(text, max)) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

T_ZUB_DEVICE *at(T_ZUB_ARRAY_LIST *list, int i)
{
    // The index is not checked here: callers stay below list_count(). The record itself may be
    // null, and for_each_path tests for that.
    return static_cast<T_ZUB_DEVICE *>(list->records[i]);
}
int list_count(const T_ZUB_ARRAY_LIST *list)
{
    // A null list or a list without records counts as empty, so loops bounded by this never reach
    // at().
    return list != nullptr && list->records != nullptr ? list->count : 0;
}

// Calls fn(device) for each device of the list, in list order, that is
// this array's device `dev`.
template <class Fn>
void for_each_path(T_ZUB_ARRAY_LIST *list, const T_ZUB_VQL_ZELM_INFO &z, int dev, Fn fn)
{
    for (int i = 0; i < list_count(list); ++i) {
        T_ZUB_DEVICE *d = at(list, i);
        // A device number is unique only within one array, so the serial must match as well. A
        // device that the list holds under two paths matches twice, and fn runs once for each of
        // them.
        if (d != nullptr && d->zelm_dev_num == dev && std::memcmp(d->zelm_serial_, z.zelid, kSerialLen) == 0)
            fn(d);
    }
}

bool same13(const char *a, const char *b) { return std::memcmp(a, b, kSerialLen) == 0; }

// Lists the summary's own arrays first, then the remote ones that have not been named yet. info
// must not be null, since it is read without a test.
void ping(const T_ZUB_VQL_INFO *info, Report &r)
{
    r.add("       Z E L M O R A N T\n");
    r.add("\n");
    r.add("    ZelmID       Attachment\n");
    r.add("\n");
    for (int e = 0; e < info->zelm_count; ++e)
        r.add("    %s Local\n", info->zelms[e].zelid);
    for (int e = 0; e < info->zelm_count; ++e) {
        const T_ZUB_VQL_ZELM_INFO &z = info->zelms[e];
        for (int k = 0; k < z.remote_zelm_count; ++k) {
            const char *rid = z.remote_zelms[k].remote_zelid;
            bool seen = false;
            // An array that is both local and the target of another local array is already listed
            // as Local and gets no Remote line.
            for (int j = 0; j < info->zelm_count && !seen; ++j)
                seen = same13(rid, info->zelms[j].zelid);
            // Only the arrays before e are searched, as their remotes have been handled by then.
            // If local arrays A and B both replicate to C, C is printed at e = 0 and found again
            // at e = 1, where it is skipped.
            for (int j = 0; j < e && !seen; ++j)
                for (int m = 0; m < info->zelms[j].remote_zelm_count && !seen; ++m)
                    seen = same13(rid, info->zelms[j].remote_zelms[m].remote_zelid);
            if (!seen)
                r.add("    %s Remote\n", rid);
        }
    }
    r.add("\n");
}

// The remote array a group leads to, or null.
const char *remote_of_group(const T_ZUB_VQL_ZELM_INFO &z, unsigned char group)
{
    // Searches the remote arrays in order and takes the first that lists the group. The returned
    // pointer leads into the summary, so it must be used before ZUB_FreeVQLInfo releases it.
    for (int k = 0; k < z.remote_zelm_count; ++k) {
        const T_ZUB_VQL_REMOTE_ZELM &rz = z.remote_zelms[k];
        // The reported count is capped at ZUB_VQL_MAX_GROUPS, so a larger count does not carry the
        // loop beyond that many entries.
        for (int g = 0; g < rz.vql_group_count && g < ZUB_VQL_MAX_GROUPS; ++g)
            if (rz.vql_groups[g] == group)
                return rz.remote_zelid;
    }
    return nullptr;
}

void list_form(T_ZUB_ARRAY_LIST *list, const T_ZUB_VQL_INFO *info, Report &r)
{
    // The path column is 8 wide unless calc_maximums stores another value. The dashes, the blanks
    // and the Pdev heading all take their width from w, so it has to be settled before they are
    // made.
    int w = 8;
    calc_maximums(list, &w, nullptr);
    const size_t width = static_cast<size_t>(w);
    const std::string dashes(width, '-'), blanks(width, ' ');
    for (int e = 0; e < info->zelm_count; ++e) {
        const T_ZUB_VQL_ZELM_INFO &z = info->zelms[e];
        r.add("\nZelmorant ID: %s\n\n", z.zelid);
        r.add("\n");
        r.add("          Local Device View  \n");
        r.add("%s------------------------------\n", dashes.c_str());
        r.add("%s  Zel         VQL   \n", blanks.c_str());
        r.pad("Pdev", width);
        r.add("  Dev   RDev  Typ:G   Remote SID \n");
        r.add("%s  ----  ----  -----  ------------\n", dashes.c_str());
        for (int k = 0; k < z.vql_device_count; ++k) {
            const T_ZUB_VQL_DEVICE &v = z.vql_devices[k];
            // Rows follow the summary's device order, then the paths in list order, then the
            // mirror slots. A replicated device without a matching entry in the list prints no
            // row.
            for_each_path(list, z, v.dev, [&](const T_ZUB_DEVICE *d) {
                for (int m = 0; m < 4; ++m) {
                    const T_ZUB_VQL_MIRROR &mi = v.mirrors[m];
                    // Side 0 marks an unused slot. The loop goes on instead of stopping, because a
                    // used slot may follow an unused one.
                    if (mi.side == 0)
                        continue;
                    // The row is left open here and the remote serial or N/A below ends it. Device
                    // 0x012A with remote device 0x0345, side 0x02 and group 0x1F prints 012A, 0345
                    // and R2:1F after the path.
                    r.add("%s  %04X  %04X  R%c:%02X ", d->dev_name, static_cast<unsigned>(d->zelm_dev_num),
                          static_cast<unsigned>(mi.r_dev), mirror_letter(mi.side), mi.group);
                    const char *remote = remote_of_group(z, mi.group);
                    if (remote != nullptr)
                        r.add(" %s\n", remote);
                    else
                        r.add(" N/A\n");
                }
            });
        }
    }
}

// Splits the packed date into its upper 16 bits and the two low bytes. The parts hold their
// decimal digits as hex digits, so callers must print them with a hex format: 0x12345678 gives
// 0x1234, 0x56 and 0x78 and prints as 1234-56-78, where a decimal format would show 4660 for the
// first part.
void date_parts(uint32_t date, unsigned *y, unsigned *m, unsigned *d)
{
    *y = date >> 16;
    *m = (date >> 8) & 0xFF;
    *d = date & 0xFF;
}

// Prints from the summary alone and takes no device list, so it also shows replicated devices for
// which list_form finds no path.
void raw_form(const T_ZUB_VQL_INFO *info, Report &r)
{
    // The 66 blanks are the length of the REMOTE_ZELM text up to the end of "groups=" with a
    // 12-character serial and a four-digit microcode, so continued group lines start under the
    // first group. A change to that format needs the same change here.
    const std::string dashes(66, '-'), blanks(66, ' ');
    for (int e = 0; e < info->zelm_count; ++e) {
        const T_ZUB_VQL_ZELM_INFO &z = info->zelms[e];
        unsigned y, m, d;
        date_parts(z.microcode_date, &y, &m, &d);
        r.add("\n%s\n", dashes.c_str());
        r.add("  LOCAL_ZELM:           %s  ucode:%04X  ucode_date=%04X-%02X-%02X    devices=%04d     "
              "vql_devices=%04d   GK=%s\n",
              z.zelid, z.microcode_version, y, m, d, z.mapped_device_count, z.mapped_vql_device_count, z.gatekeeper);
        if (z.remote_zelm_count != 0) {
            r.add("      Remote Zelms.....\n");
            for (int k = 0; k < z.remote_zelm_count; ++k) {
                const T_ZUB_VQL_REMOTE_ZELM &rz = z.remote_zelms[k];
                r.add("          REMOTE_ZELM:  %s  ucode=%04d  ID=%02x    groups=", rz.remote_zelid,
                      rz.microcode_version, static_cast<unsigned>(rz.remote_index));
                for (int g = 0; g < rz.vql_group_count && g < ZUB_VQL_MAX_GROUPS; ++g) {
                    // Breaks the line before groups 20, 40 and so on, while the test for g > 0
                    // keeps the first group on the heading line. 45 groups give lines of 20, 20
                    // and 5.
                    if (g > 0 && g % 20 == 0)
                        r.add("\n%s", blanks.c_str());
                    r.add("%02X,", rz.vql_groups[g]);
                }
                r.add("\n");
            }
        }
        if (z.vql_device_count != 0) {
            r.add("      VQL Devices (seen by this host).....\n");
            for (int k = 0; k < z.vql_device_count; ++k) {
                const T_ZUB_VQL_DEVICE &v = z.vql_devices[k];
                r.add("          %04X   ", static_cast<unsigned>(v.dev));
                for (int mm = 0; mm < 4; ++mm) {
                    const T_ZUB_VQL_MIRROR &mi = v.mirrors[mm];
                    // The slot number mm is printed as it stands, so a device that uses slots 0
                    // and 2 shows M0 and M2.
                    if (mi.side != 0)
                        r.add("  M%d rdev-%04X R%c:%02X         ", mm, static_cast<unsigned>(mi.r_dev),
                              mirror_letter(mi.side), mi.group);
                }
                r.add("\n");
            }
        }
    }
}

// A uname field: at most 15 characters, "?" when not available.
std::string uname_field(const char *buf, int rc)
{
    std::string s = inqv::field(buf, ZUB_UNAME_FIELD);
    // A failed ZUB_uname turns each field into "?", whatever its buffer holds; after a success
    // only an empty field does.
    return rc != 0 || s.empty() ? std::string("?") : s;
}

} // namespace

extern "C" int do_vql_display_xml_info(T_ZUB_ARRAY_LIST *devices, T_ZUB_VQL_INFO *info)
{
    Report r;
    r.add("  <QRV_VQL_Scan>\n");
    r.add("    <Environment>\n");
    r.add("       <this_xml_display_rev>1.000</this_xml_display_rev>\n");
    char now[ZUB_TIME_PRECISE_SIZE] = {};
    getQrvTimePrecise(now);
    r.add("       <Date_Of_Scan>%s</Date_Of_Scan>\n", now);
    r.add("       <Inquiry_Rev>%s</Inquiry_Rev>\n", kInquiryRev);
    // Zero-filled and one byte longer than the 15 characters ZUB_uname writes.
    char sys[ZUB_UNAME_FIELD + 1] = {}, node[ZUB_UNAME_FIELD + 1] = {}, rel[ZUB_UNAME_FIELD + 1] = {},
         ver[ZUB_UNAME_FIELD + 1] = {}, mach[ZUB_UNAME_FIELD + 1] = {};
    const int urc = ZUB_uname(sys, node, rel, ver, mach, 0);
    r.add("       <os_type>%s</os_type>\n", uname_field(sys, urc).c_str());
    r.add("       <nodename>%s</nodename>\n", uname_field(node, urc).c_str());
    r.add("       <release>%s</release>\n", uname_field(rel, urc).c_str());
    r.add("       <version>%s</version>\n", uname_field(ver, urc).c_str());
    r.add("       <machine>%s</machine>\n", uname_field(mach, urc).c_str());
    r.add("    </Environment>\n");
    // A null summary counts as no arrays, so the output still has its Environment part and the
    // closing tag.
    const int n = info != nullptr ? info->zelm_count : 0;
    for (int e = 0; e < n; ++e) {
        const T_ZUB_VQL_ZELM_INFO &z = info->zelms[e];
        unsigned y, m, d;
        date_parts(z.microcode_date, &y, &m, &d);
        r.add("  <Zelmorant>\n");
        r.add("    <Zelm_Info>\n");
        r.add("      <zelid>%s</zelid>\n", xml(z.zelid, sizeof z.zelid).c_str());
        r.add("      <gatekeeper>%s</gatekeeper>\n", xml(z.gatekeeper, sizeof z.gatekeeper).c_str());
        r.add("      <microcode_version>%04X</microcode_version>\n", z.microcode_version);
        r.add("      <microcode_date>%04X-%02x-%02x</microcode_date>\n", y, m, d);
        r.add("      <mapped_device_count>%d</mapped_device_count>\n", z.mapped_device_count);
        r.add("      <mapped_vql_device_count>%d</mapped_vql_device_count>\n", z.mapped_vql_device_count);
        r.add("    </Zelm_Info>\n");
        for (int k = 0; k < z.remote_zelm_count; ++k) {
            const T_ZUB_VQL_REMOTE_ZELM &rz = z.remote_zelms[k];
            r.add("      <Remote_Zelm>  <remote_zelid>%s</remote_zelid>  ",
                  xml(rz.remote_zelid, sizeof rz.remote_zelid).c_str());
            r.add("   <microcode_version>%04d</microcode_version> ", rz.microcode_version);
            for (int g = 0; g < rz.vql_group_count && g < ZUB_VQL_MAX_GROUPS; ++g) {
                // Unlike the raw form, the break also comes before group 0, so the groups start on
                // a line of their own. 20 groups give lines of 8, 8 and 4, and an array without
                // groups gets no break.
                if (g % 8 == 0)
                    r.add("\n%30s", "");
                r.add("<vql_group>%02X</vql_group>", rz.vql_groups[g]);
            }
            r.add("</Remote_Zelm>\n");
        }
        for (int k = 0; k < z.vql_device_count; ++k) {
            const T_ZUB_VQL_DEVICE &v = z.vql_devices[k];
            // Writes one Remote_Dev element per path, so a device reached over two paths appears
            // twice with the same mirrors and a different dev_name.
            for_each_path(devices, z, v.dev, [&](const T_ZUB_DEVICE *dv) {
                r.add("      <Remote_Dev> <dev_name>%s</dev_name>  <dev>%04X</dev> ",
                      xml(dv->dev_name, sizeof dv->dev_name).c_str(), static_cast<unsigned>(dv->zelm_dev_num));
                for (int mm = 0; mm < 4; ++mm) {
                    const T_ZUB_VQL_MIRROR &mi = v.mirrors[mm];
                    if (mi.side != 0)
                        r.add(" <Mirror> <mir_num>%d</mir_num> <r_dev>%04X</r_dev> <group>%02x</group> "
                              "<type>R%c</type> </Mirror>  ",
                              mm, static_cast<unsigned>(mi.r_dev), mi.group, mirror_letter(mi.side));
                }
                r.add("      </Remote_Dev>\n");
            });
        }
        r.add("  </Zelmorant>\n");
    }
    r.add("  </QRV_VQL_Scan>\n");
    return 0;
}

extern "C" int inq_vql_print(T_ZUB_ARRAY_LIST *devices, T_ZUB_VQL_INFO *info, int form)
{
    Report r;
    switch (form) {
    case INQ_VQL_PING:
        ping(info, r);
        return 0;
    case INQ_VQL_LIST:
        list_form(devices, info, r);
        return 0;
    case INQ_VQL_XML:
        // The XML form makes a Report of its own, so r receives no text on this branch.
        return do_vql_display_xml_info(devices, info);
    case INQ_VQL_RAW:
        raw_form(info, r);
        return 0;
    default:
        std::fprintf(stderr, "Internal Error: Bad display option\n");
        return -1;
    }
}

// Gathers the summary, prints it and frees it, in that order, because the forms read strings
// straight out of the summary. The gathering sorts the caller's list in place, and for_each_path
// then walks it in that new order.
extern "C" int do_vql_query(T_ZUB_ARRAY_LIST *devices, int form)
{
    // Starts as null so that the release after a failed gathering gets a defined pointer even when
    // nothing was stored.
    T_ZUB_VQL_INFO *info = nullptr;
    const int rc = ZUB_GetVQLInfo(devices, &info);
    if (rc != 0) {
        std::fprintf(stderr, "Attempt to gather QRV specific VQL data failed with result=%d\n", rc);
        // What was gathered before the failure is released as well.
        ZUB_FreeVQLInfo(&info);
        return -1;
    }
    // The result is not looked at: an unknown form leaves its message on standard error, the
    // summary is still freed and the answer is 0.
    inq_vql_print(devices, info, form);
    ZUB_FreeVQLInfo(&info);
    return 0;
}
