// inq_golden.h - expected texts of the device tables for the devices of
// tables_fixture.h, printed from the tables' rules and format strings by
// python3's printf-style formatting (not by the code under test):
// tests/tools/table_goldens.py prints this file.
#ifndef INQ_GOLDEN_H
#define INQ_GOLDEN_H

namespace tabletest {

// Each constant is a table from its first line to its last newline, except k_std_nofilter_row,
// which is a single row. Tests compare it with the captured std::string, so contents are compared
// and not pointers, and padding, trailing spaces and columns that drift away from the heading are
// part of the expected value. Rows follow the order of the records in the test's list, and the
// digits come from the fixture's bytes, so changing either one means changing the text here. The
// constants have internal linkage, so several sources can include the header.
const char *const k_std_default =
"\n"
"-----------------------------------------------------------------------------\n"
"DEVICE             :VEND    :PROD            :REV   :SER NUM    :CAP(kb)     \n"
"-----------------------------------------------------------------------------\n"
"/dev/rdsk/c1t0d0s2 :QRV     :ZELMORANT       :5874  :A01E000    :     1048576\n"
"/dev/rdsk/c2t0d0s2 :SEAGATE :ST39103LCSUN9.0G:034A  :LS123456   :     8844633\n"
"/dev/rdsk/c3t0d0s2 :----    :----            :----  :----       :        1024\n"
"/dev/rdsk/c5t0d0s2 :HITACHI :OPEN-V          :5001  :50123      :      FAILED\n"
"";

// This device has neither inquiry data nor a capacity state, so its text columns fall back to
// dashes and the capacity prints as -----. FAILED in the other tables is a different case: there
// the capacity read was tried and capacity_state is 2.
const char *const k_std_nofilter_row =
"/dev/rdsk/c6t0d0s2 :----    :----            :----  :----       :      ----- \n"
"";

// The number base changes from column to column. Volume is five zero-padded hex digits (0x1A gives
// 0001A), Tid is hex (0x1F gives 1f), VLU is hex, but CLUN is five-digit decimal. Columns that do
// not apply to a device stay in its row, either blank or filled with 00000 or N/A.
const char *const k_std_all_columns =
"\n"
"-------------------------------------------------------------------------------------------------------------------------------------------------------------\n"
"DEVICE             :VEND    :PROD            :REV   :SER NUM    :Volume  :CAP(kb)     :WIN vol:DOVANTI INFO   :ZELM ID     :VLU :CLUN :State   :Bus :Tid :Lun \n"
"-------------------------------------------------------------------------------------------------------------------------------------------------------------\n"
"/dev/rdsk/c1t0d0s2 :QRV     :ZELMORANT       :5874  :A01E000    :   0001A:           0:    :Dovanti:QMFS   :000187900123:    :    :       :   1:  1f:   3\n"
"/dev/rdsk/c4t0d0s2 :DOVANTI :FILESERVER      :0100  :----       :   00000:          77:  E::         12  :N/A         :    :    :       :   0:   0:   0\n"
"/dev/rdsk/c4t1d0s2 :DOVANTI :FILESERVER      :0100  :----       :   00000:          77:    :             :N/A         :    :    :       :   0:   0:   0\n"
"/dev/rdsk/c4t2d0s2 :DOVANTI :FILESERVER      :0100  :----       :   00000:          77:    :        :N/A         :    :    :       :   0:   0:   0\n"
"/dev/rdsk/c4t3d0s2 :DOVANTI :FILESERVER      :0100  :----       :   00000:          77:    :Dovanti        :N/A         :    :    :       :   0:   0:   0\n"
"/dev/rdsk/c7t0d0s2 :DGC     :RAID 5          :0219  :----       :   00000:           0:    :               :N/A         :  2a :00007:ASSIGNED:   0:   0:   0\n"
"/dev/rdsk/c7t1d0s2 :DGC     :RAID 5          :0219  :----       :   00000:           0:    :               :N/A         : 100 :12345:UNKNOWN?:   0:   0:   0\n"
"";

// Compared with the wide table, the serial is the full eight characters of inquiry bytes 36-43
// (9A01E000, not A01E000), and the volume loses its leading zeros: 0x1A is padded with blanks to
// 1A.
const char *const k_std_compat_volume =
"\n"
"----------------------------------------------------------------------------------\n"
"DEVICE             :VEND    :PROD            :REV   :SER NUM    :Volume  :CAP(kb)     \n"
"----------------------------------------------------------------------------------\n"
"/dev/rdsk/c1t0d0s2 :QRV     :ZELMORANT       :5874  :9A01E000   :      1A: 1048576\n"
"";

// CLUN is hex in this layout: the LUN shown as 12345 in the wide table is 3039 here, since 3 *
// 4096 + 3 * 16 + 9 = 12345. VLU reads 100 in both.
const char *const k_std_compat_jova =
"\n"
"--------------------------------------------------------------------------------------------\n"
"DEVICE             :VEND    :PROD            :REV   :SER NUM    :CAP(kb)      :VLU :CLUN :State  \n"
"--------------------------------------------------------------------------------------------\n"
"/dev/rdsk/c1t0d0s2 :QRV     :ZELMORANT       :5874  :9A01E000   : 1048576 :    :    :       \n"
"/dev/rdsk/c7t1d0s2 :DGC     :RAID 5          :0219  :----       :       0 : 100 :3039 :UNKNOWN?\n"
"";

// With no records there is no path to measure, so the first column falls back to nine characters.
// The remaining columns take 58, which gives a rule of 67 dashes.
const char *const k_std_empty =
"\n"
"-------------------------------------------------------------------\n"
"DEVICE   :VEND    :PROD            :REV   :SER NUM    :CAP(kb)     \n"
"-------------------------------------------------------------------\n"
"";

// The first column grows with the longest path plus one blank: 40 + 1 + 58 gives 99 dashes here,
// where the 18-character paths of k_std_default give 18 + 1 + 58 = 77.
const char *const k_std_long =
"\n"
"---------------------------------------------------------------------------------------------------\n"
"DEVICE                                   :VEND    :PROD            :REV   :SER NUM    :CAP(kb)     \n"
"---------------------------------------------------------------------------------------------------\n"
"/dev/rdsk/c1t0d0s2_padded_to_forty_chars :----    :----            :----  :----       :        1024\n"
"";

// The first column is fixed here, so the 35-character path of m3 runs into its colon and pushes
// the rest of that row to the right. Model 0x800 of m2 prints as ----- in this table, while the
// -et tables name it ZELM8. The protection suffixes come mirrored first, and the product is cut to
// nine characters (ST39103LC).
const char *const k_all =
"----------------------------------------------------------------------------------------------------------------------------------\n"
"DEVICE             :SERIAL # :VEND    :PROD      :MODEL :REV  :BCV?:R? :CKD?:SM? :CAP(KB)   :BLKSZ:FC/UL?:PROTECTION  :ZELM SERIAL#\n"
"----------------------------------------------------------------------------------------------------------------------------------\n"
"/dev/rdsk/c1t0d0s2 :9A01E000 :QRV     :ZELMORANT :ZELM5 :5874 :BCV :   :    :SM  : 1048576  :  512:FIBRE :RAID-5/mirrored:  0187900123\n"
"/dev/rdsk/c1t1d0s2 :12345678 :QRV     :ZELMORANT :----- :5874 :    :R1 :CKD :    : FAILED   :     :ULTRA :VQL1/mirrored/V-RAID:123456789012\n"
"/dev/rdsk/c10t50060482D52E6A07d12s2:55443322 :QRV     :ZELMORANT :ZELM3 :5977 :    :R2 :    :    :    4000  : 4096:      :VQL2/V-RAID :987654321098\n"
"/dev/rdsk/c2t0d0s2 :LS123456 :SEAGATE :ST39103LC :----- :034A :--- :-- :--- :--- : 8844633  :  512: ---- :-------     : ---------  \n"
"/dev/rdsk/c3t0d0s2 :-------- :------  :--------  :----- :---- :--- :-- :--- :--- :    1024  :  512: ---- :-------     : ---------  \n"
"/dev/rdsk/c5t0d0s2 :50123000 :HITACHI :OPEN-V    :----- :5001 :--- :-- :--- :--- : FAILED   :     : ---- :-------     : ---------  \n"
"";

// UDATE is the hex print of a date stored digit by digit, so 0x20261227 reads 20261227. DIR-P
// comes from inquiry bytes 122 and 123: 0x21 is 33 and counts from one as R34 on m1, while m2
// shows the same byte in lettered form as 02C, because 33 = 2 * 16 + 1 gives the third letter and
// number 1 + 1.
const char *const k_et0 =
"-----------------------------------------------------------------------------------------------------------------\n"
"RAW                    SERIAL      BCV/   R1/    CKD/    FIBRE/ SHARE/ ZELM   DEVICE                     UDATE   \n"
"DEVICE NAME            NUMBER      REG?   R2?    FBA?    ULTRA/ META   MODEL  PROTECTION   WD? DIR-P  (YYYYMMDD) \n"
"                                                         ISCSI? \n"
"-----------------------------------------------------------------------------------------------------------------\n"
"/dev/rdsk/c1t0d0s2    :A01E000    :BCV   :N/A   :FBA    :FIBRE :SM    :ZELM5 :RAID-5/mirrored:   :R34-1  :20261227 \n"
"/dev/rdsk/c1t1d0s2    :X          :REG   :R1    :CKD    :ULTRA :      :ZELM8 :VQL1/V-RAID/mirrored:WP :R02C-1 :20250101 \n"
"/dev/rdsk/c10t50060482D52E6A07d12s2:554433     :REG   :R2    :FBA    :ISCSI :      :ZELM3 :VQL2/V-RAID :   :R06-2  :20240630 \n"
"";

// This is the same list as k_et0 with compat set. The serial changes from the short form to
// inquiry bytes 36-43 (554433 becomes 55443322), and its column is two characters narrower, which
// also shortens the rules and shifts the headings.
const char *const k_et1 =
"---------------------------------------------------------------------------------------------------------------\n"
"RAW                    SERIAL    BCV/   R1/    CKD/    FIBRE/ SHARE/ ZELM   DEVICE                     UDATE   \n"
"DEVICE NAME            NUMBER    REG?   R2?    FBA?    ULTRA/ META   MODEL  PROTECTION   WD? DIR-P  (YYYYMMDD) \n"
"                                                       ISCSI? \n"
"---------------------------------------------------------------------------------------------------------------\n"
"/dev/rdsk/c1t0d0s2    :9A01E000 :BCV   :N/A   :FBA    :FIBRE :SM    :ZELM5 :RAID-5/mirrored:   :R34-1  :20261227 \n"
"/dev/rdsk/c1t1d0s2    :12345678 :REG   :R1    :CKD    :ULTRA :      :ZELM8 :VQL1/V-RAID/mirrored:WP :R02C-1 :20250101 \n"
"/dev/rdsk/c10t50060482D52E6A07d12s2:55443322 :REG   :R2    :FBA    :ISCSI :      :ZELM3 :VQL2/V-RAID :   :R06-2  :20240630 \n"
"";

// A failed capacity read prints as 0 in this table, not as FAILED (see m2). LABEL is the EBCDIC
// text at inquiry byte 114 turned into ASCII, and it is shown for the maker's devices whether or
// not they are CKD.
const char *const k_ckd =
"-----------------------------------------------------------------------------\n"
"DEVICE                 :CKD DEV :LABEL  :VEND    :REV   :SER NUM    :CAP(kb) \n"
"-----------------------------------------------------------------------------\n"
"/dev/rdsk/c1t0d0s2     :NO      :VOL001 :QRV     :5874  :   9A01E000: 1048576\n"
"/dev/rdsk/c1t1d0s2     :YES     :CKD001 :QRV     :5874  :   12345678:       0\n"
"/dev/rdsk/c2t0d0s2     :---     :------ :SEAGATE :034A  :   LS123456: 8844633\n"
"/dev/rdsk/c3t0d0s2     :---     :------ :--------:----  :-------------:    1024\n"
"";

// The digits 0123456 in the lower rule stand above the property characters that the legend
// numbers. For m1, "B  FSMB" reads as BCV at 0, fibre at 3, shared at 4, meta at 5 and both RAID
// and mirrored at 6. In BTLLW an address part that is not valid becomes a dash, so m3, with only
// its LUN 0x10 valid, prints --10. BlkSz stays blank for 512-byte blocks.
const char *const k_zub =
"\n"
"       0 = BCV\n"
"       1 = VQL Group\n"
"       2 = CKD\n"
"       3 = Fibre/Ultra\n"
"       4 = Shared\n"
"       5 = Meta\n"
"       6 = Raid/Mirrored/Both/Unprotected\n"
"------------------------------------------------------------------------------------------------------\n"
"DEVICE                              :VND :REV : Vol: Dir:Properties: BTLLW:CAP(KB)  :BlkSz: ZelmSerial#\n"
"---------------------------------------------------------0123456---------------------------------------\n"
"/dev/rdsk/c1t0d0s2                  :QRV:5874 :  1a  1b1 B  FSMB   : 11f03X:  1048576:     :000187900123\n"
"/dev/rdsk/c1t1d0s2                  :QRV:5874 : fff  1b1  1CU  M   : --- :   FAILED:     :123456789012\n"
"/dev/rdsk/c10t50060482D52E6A07d12s2 :QRV:5977 :1000 17-1  2    U   : --10 :     4000: 4096:987654321098\n"
"/dev/rdsk/c2t0d0s2                  :SEA:034A : -   -             : --- :  8844633:     : ---------  \n"
"/dev/rdsk/c3t0d0s2                  :---:---- : -   -             : --- :     1024:     : ---------  \n"
"";

// The (GK) mark follows ZUB_CMD_OK_BUFFER in cmd_success_bits, which the fixture sets on m1 and
// n1, so even a device without inquiry data can carry it. The HDS device shows bytes 36-43
// (50123000) here, not the 50123 of its HDS record.
const char *const k_gk =
"\n"
"-----------------------------------------------------------------------------\n"
"DEVICE             : GK :VEND    :PROD            :REV   :SER NUM    :CAP(kb)\n"
"-----------------------------------------------------------------------------\n"
"/dev/rdsk/c1t0d0s2:(GK):QRV     :ZELMORANT       :5874  :9A01E000   : 1048576\n"
"/dev/rdsk/c1t1d0s2:    :QRV     :ZELMORANT       :5874  :12345678   : FAILED\n"
"/dev/rdsk/c2t0d0s2:    :SEAGATE :ST39103LCSUN9.0G:034A  :LS123456   : 8844633\n"
"/dev/rdsk/c3t0d0s2:(GK):----    :----            :----  :----       :    1024\n"
"/dev/rdsk/c5t0d0s2:    :HITACHI :OPEN-V          :5001  :50123000   : FAILED\n"
"";

// This listing has no heading. The path column is the longest path plus two blanks, 35 + 2 = 37,
// and the vendor is cut to three characters, while missing inquiry data prints six dashes and
// widens that row.
const char *const k_connect =
"/dev/rdsk/c1t0d0s2                   : QRV : 5874  :  1b1 : 000187900123\n"
"/dev/rdsk/c1t1d0s2                   : QRV : 5874  :  1b1 : 123456789012\n"
"/dev/rdsk/c10t50060482D52E6A07d12s2  : QRV : 5977  : 17-1 : 987654321098\n"
"/dev/rdsk/c2t0d0s2                   : SEA : 034A  :  -   :  ---------  \n"
"/dev/rdsk/c3t0d0s2                   : ------ : ----  :  -   :  ---------  \n"
"";

} // namespace tabletest

#endif
