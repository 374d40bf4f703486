// Messages and records of the runtime's XML-RPC module.  Expected texts are written by hand from the
// message format table; well-formedness and unescaping are checked by xmllint and python3's
// xml.etree, EBCDIC input is made by iconv.

#include <gtest/gtest.h>

#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "oracle.h"
#include "qem/qem_utils.h"
#include "qem/qem_xrpc.h"

namespace {

// ---- record layouts of a calling program ----------------------------------------------------

struct Inner {
  int32_t a;
  char *s;
  // The link by which kInnerList walks a chain. The rows of kInnerArr use the same struct but
  // ignore this member, so array elements leave it null.
  Inner *next;
};

// One member for each kind of field the descriptor tables can name. Tests start from Rec{} because
// the writer leaves out zero scalars and null pointers, so an unset member adds no text to an
// expected message.
struct Rec {
  int32_t n;  // count of the pointer arrays
  int32_t i32;
  uint32_t u32;
  uint64_t u64;
  char *sp;
  // The capacity of 8 counts the terminator when reading, so at most 7 characters arrive. The
  // writer may use all 8 if it finds no NUL.
  char sb[8];
  int16_t i16;
  uint16_t u16;
  int32_t ai[3];
  uint32_t au[2];
  uint64_t a64[2];
  char *as[2];
  int16_t ah[2];
  uint16_t auh[2];
  uint8_t ab[4];
  // The pointers from here to pb share the one count n, so a test that sets n to 3 must give each
  // array it attaches three elements. The precs array has its own count in nRecs, and list has
  // none because it ends at a null next.
  int32_t *pi;
  uint32_t *pu;
  uint64_t *p64;
  char **ps;
  int16_t *ph;
  uint16_t *puh;
  uint8_t *pb;
  Inner in;
  Inner ain[2];
  int32_t nRecs;
  Inner *precs;
  Inner *list;
};

// Both macros yield byte offsets inside Rec. CNT goes into the slot of a table row that otherwise
// holds a plain number, so for a pointer array that slot says where to find the count, not what
// the count is.
#define OFF(m) static_cast<uint32_t>(offsetof(Rec, m))
#define CNT static_cast<int32_t>(offsetof(Rec, n))

// The row with a null name ends the table. It has to stay last, since no length is stored beside
// the rows.
const QEM_RPC_FIELD kInnerScalars[] = {
    {"a", QEM_RPC_INT32, offsetof(Inner, a), 0, nullptr},
    {"s", QEM_RPC_STRPTR, offsetof(Inner, s), 0, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};
// The -1 says that the struct has no link member, so elements lie side by side and sizeof(Inner)
// is the step from one to the next.
const QEM_RPC_STRUCT_DESC kInnerArr = {sizeof(Inner), -1, kInnerScalars, nullptr};
// Same rows as kInnerArr, but the second slot is the offset of next, which turns the description
// into that of a linked list.
const QEM_RPC_STRUCT_DESC kInnerList = {sizeof(Inner), static_cast<int32_t>(offsetof(Inner, next)), kInnerScalars,
                                        nullptr};

// The fourth slot changes meaning with the type code: the capacity for a text buffer, the element
// count for the inline arrays (codes 32 to 39), and the offset of the count member for the pointer
// arrays (codes 64 to 71). Fields are written in table order, and a reader ignores a pointer array
// whose count has not arrived yet, so the row for n must stay ahead of pi to pb.
const QEM_RPC_FIELD kRecScalars[] = {
    {"n", QEM_RPC_INT32, OFF(n), 0, nullptr},
    {"i32", QEM_RPC_INT32, OFF(i32), 0, nullptr},
    {"u32", QEM_RPC_UINT32, OFF(u32), 0, nullptr},
    {"u64", QEM_RPC_UINT64, OFF(u64), 0, nullptr},
    {"sp", QEM_RPC_STRPTR, OFF(sp), 0, nullptr},
    {"sb", QEM_RPC_STRBUF, OFF(sb), 8, nullptr},
    {"i16", QEM_RPC_INT16, OFF(i16), 0, nullptr},
    {"u16", QEM_RPC_UINT16, OFF(u16), 0, nullptr},
    {"ai", 32, OFF(ai), 3, nullptr},
    {"au", 33, OFF(au), 2, nullptr},
    {"a64", 34, OFF(a64), 2, nullptr},
    {"as", 36, OFF(as), 2, nullptr},
    {"ah", 37, OFF(ah), 2, nullptr},
    {"auh", 38, OFF(auh), 2, nullptr},
    {"ab", 39, OFF(ab), 4, nullptr},
    {"pi", 64, OFF(pi), CNT, nullptr},
    {"pu", 65, OFF(pu), CNT, nullptr},
    {"p64", 66, OFF(p64), CNT, nullptr},
    {"ps", 68, OFF(ps), CNT, nullptr},
    {"ph", 69, OFF(ph), CNT, nullptr},
    {"puh", 70, OFF(puh), CNT, nullptr},
    {"pb", 71, OFF(pb), CNT, nullptr},
    {"nRecs", QEM_RPC_INT32, OFF(nRecs), 0, nullptr},
    {"odd", 99, OFF(i32), 0, nullptr},  // unknown codes are skipped
    {nullptr, 0, 0, 0, nullptr},
};
// The fourth slot again depends on the row: unused for a single struct, 2 elements for the inline
// array, the offset of nRecs for the counted pointer, and -1 for the list. These rows are written
// after the scalar ones, so nRecs reaches the reader before precs does.
const QEM_RPC_FIELD kRecStructs[] = {
    {"in", QEM_RPC_STRUCT, OFF(in), 0, &kInnerArr},
    {"ain", QEM_RPC_STRUCT_ARRAY, OFF(ain), 2, &kInnerArr},
    {"precs", QEM_RPC_STRUCT_PTR, OFF(precs), static_cast<int32_t>(offsetof(Rec, nRecs)), &kInnerArr},
    {"list", QEM_RPC_STRUCT_PTR, OFF(list), -1, &kInnerList},
    {nullptr, 0, 0, 0, nullptr},
};
// Joins the two tables. Rec itself is not chained, hence the -1 for the link offset.
const QEM_RPC_STRUCT_DESC kRecDesc = {sizeof(Rec), -1, kRecScalars, kRecStructs};

// The parameter record of the procedures: one Rec from the element <rec>.
struct Param {
  // Stays null when the message has no <rec> element, which is why the tests check it before
  // reading through it.
  Rec *rec;
};

// Called for the parse events of a procedure's parameters. It reacts to the start of <rec> and
// hands the element over to qemRpcParseStruct, which fills p->rec as kRecDesc directs. Other
// events and names return 0, so parsing goes on and unknown elements do no harm.
int paramCB(int nEvent, void *pUser, void *pPushed, const char *pszName, const char *, int, const char **, int *,
            QEM_PARSE *) {
  if (nEvent != QEM_PARSE_START || strcmp(pszName, "rec") != 0) return 0;
  auto *p = static_cast<Param *>(pPushed);
  // The user pointer is the RPC handle itself here, not data of the test, and pPushed is the Param
  // that was given to the parse call.
  return qemRpcParseStruct(&kRecDesc, static_cast<QEM_RPC_CB *>(pUser), reinterpret_cast<void **>(&p->rec));
}

// The order counts. A call may match any row, but a reply is compared with the first row alone, so
// "ping" works in calls and is unknown in replies.
const QEM_RPC_PROC kProcs[] = {
    {"getRec", sizeof(Param), paramCB, nullptr},
    {"ping", sizeof(Param), paramCB, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

// Owns one handle for the length of a test. A test may destroy the handle early, because
// qemRpcDestroy sets h to null and the destructor then passes a null handle.
struct Rpc {
  QEM_RPC_CB *h = nullptr;
  Rpc() { EXPECT_EQ(qemRpcInit(nullptr, &h), 0); }
  ~Rpc() { qemRpcDestroy(&h); }
  // Reads through h, so it must not be called once the handle has been destroyed.
  std::string err() const { return qemStrText(&h->errText); }
};

// The procedure name goes in as it stands, between single quotes, so it must not hold a quote or
// markup. The version is fixed at 1, which the round trip test relies on.
std::string wrapCall(const std::string &body, const char *proc = "getRec") {
  return std::string("<qrv-rpc> <call proc='") + proc + "' vers='1'> <param>\n" + body + "</param> </call> </qrv-rpc>\n";
}

// Parses a call; the record (or null) through *out.
int parseCall(Rpc &r, std::string msg, Rec **out, int *vers = nullptr) {
  // Zeroed, so that *out is null when the parser stops before it reaches a record.
  Param p{};
  const QEM_RPC_PROC *m = nullptr;
  // The parser takes a writable char pointer, so it works on a copy of the message. That copy is
  // gone when callers read the strings of the record, so a record that pointed into it would
  // dangle.
  std::vector<char> buf(msg.begin(), msg.end());
  // No length is passed to the parser, so the terminator is what marks the end of the text. This
  // matters for EBCDIC input too.
  buf.push_back('\0');
  int rc = qemRpcParseCallMsg2(buf.data(), kProcs, nullptr, &m, &p, r.h, vers);
  *out = p.rec;
  return rc;
}

std::string run(const std::string &cmd) { return inqsupport::oracle_output(cmd); }

bool have(const char *tool) { return inqsupport::have_tool(tool); }

// Returns the path of a new file holding the text, and the caller must unlink it. mkstemp writes
// the final name into the array, so path cannot be a string literal.
std::string tempFile(const std::string &text) {
  char path[] = "/tmp/xrpc_testXXXXXX";
  int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // Comparing the count also catches a short write, which would hand the outside tool a cut
  // message.
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  return path;
}

// ---- building -------------------------------------------------------------------------------

TEST(RpcBuild, PingCallIsThreeLines) {
  Rpc r;
  const char *msg = nullptr;
  // Flags of 0 make a <call>, while QEM_RPC_FLAG_REPLY makes a <reply>. The add calls must come
  // between the start and the finish, which closes the open tags and returns the text.
  ASSERT_EQ(qemRpcStartMsg("ping", 2, 0, r.h), 0);
  ASSERT_EQ(qemRpcAddFieldInt("count", 5, QEM_RPC_NO_INDEX, r.h), 0);
  ASSERT_EQ(qemRpcFinishMsg(&msg, r.h), 0);
  EXPECT_STREQ(msg,
               "<qrv-rpc> <call proc='ping' vers='2'> <param>\n"
               "<count>5</count>\n"
               "</param> </call> </qrv-rpc>\n");
}

// Adds one field of each basic kind with edge values and compares the whole message, so a stray
// blank or line break fails as well.
TEST(RpcBuild, FieldPiecesByteForByte) {
  Rpc r;
  const char *msg = nullptr;
  // A negative version is written with its sign, so the expected text has vers='-3'.
  ASSERT_EQ(qemRpcStartMsg("p", -3, QEM_RPC_FLAG_REPLY, r.h), 0);
  qemRpcAddFieldInt("zero", 0, QEM_RPC_NO_INDEX, r.h);
  qemRpcAddFieldStr("none", nullptr, QEM_RPC_NO_INDEX, r.h);
  // Written as a subtraction because 2147483648 does not fit an int. Index 0 gives n='0', which
  // differs from QEM_RPC_NO_INDEX, where the attribute is left out.
  qemRpcAddFieldInt("i", -2147483647 - 1, 0, r.h);
  qemRpcAddFieldUInt("u", 4294967295u, QEM_RPC_NO_INDEX, r.h);
  qemRpcAddFieldUInt64("w", 18446744073709551615ull, 7, r.h);
  // An empty text must be told apart from a null one, which is omitted, so it gets an element with
  // the mark NULL='y', after the index if there is one.
  qemRpcAddFieldStr("e", "", QEM_RPC_NO_INDEX, r.h);
  qemRpcAddFieldStr("e", "", 2, r.h);
  qemRpcAddFieldStr("t", "a\"b&c'd<e>f", 1, r.h);
  // Two nested structures of the same name, with an index on the outer one only. The ends are
  // added innermost first, and both give the same </s>.
  qemRpcStartStruct("s", 0, r.h);
  qemRpcStartStruct("s", QEM_RPC_NO_INDEX, r.h);
  qemRpcEndStruct("s", r.h);
  qemRpcEndStruct("s", r.h);
  ASSERT_EQ(qemRpcFinishMsg(&msg, r.h), 0);
  EXPECT_STREQ(msg,
               "<qrv-rpc> <reply proc='p' vers='-3'> <param>\n"
               "<i n='0'>-2147483648</i>\n"
               "<u>4294967295</u>\n"
               "<w n='7'>18446744073709551615</w>\n"
               "<e NULL='y'></e>\n"
               "<e n='2' NULL='y'></e>\n"
               "<t n='1'>a&quot;b&amp;c&apos;d&lt;e&gt;f</t>\n"
               "<s n='0'>\n"
               "<s>\n"
               "</s>\n"
               "</s>\n"
               "</param> </reply> </qrv-rpc>\n");
}

TEST(RpcBuild, FaultReplyEscapesTextAndProcAndIsWrittenOnce) {
  Rpc r;
  const char *msg = nullptr;
  // Without escaping, the quote in the name would end the attribute and y would become a second
  // one.
  ASSERT_EQ(qemRpcStartMsg("x' y='1", 1, QEM_RPC_FLAG_REPLY, r.h), 0);
  ASSERT_EQ(qemRpcAddFault(17, "</fault></reply><reply proc='*'>", r.h), 0);
  // The second fault is accepted with 0 but leaves no trace, so the first fault is the one the
  // receiver sees.
  ASSERT_EQ(qemRpcAddFault(18, "second", r.h), 0);
  ASSERT_EQ(qemRpcFinishMsg(&msg, r.h), 0);
  const char *want =
      "<qrv-rpc> <reply proc='x&apos; y=&apos;1' vers='1'> <param>\n"
      "</param><fault code='17'>&lt;/fault&gt;&lt;/reply&gt;&lt;reply proc=&apos;*&apos;&gt;</fault>\n"
      "</reply> </qrv-rpc>\n";
  EXPECT_STREQ(msg, want);

  // A null fault text is the empty text; the fault arrives with its code and unescaped text.
  Rpc r2;
  ASSERT_EQ(qemRpcStartMsg("getRec", 1, QEM_RPC_FLAG_REPLY, r2.h), 0);
  // A fault with no text has a plain empty element, without the NULL='y' mark that empty fields
  // carry.
  ASSERT_EQ(qemRpcAddFault(5, nullptr, r2.h), 0);
  ASSERT_EQ(qemRpcFinishMsg(&msg, r2.h), 0);
  EXPECT_STREQ(msg, "<qrv-rpc> <reply proc='getRec' vers='1'> <param>\n</param><fault code='5'></fault>\n"
                    "</reply> </qrv-rpc>\n");

  // Copies the terminator too, hence the + 1, into memory that the parser may write to.
  std::vector<char> buf(want, want + strlen(want) + 1);
  Param p{};
  int code = 0, vers = 0;
  const char *text = nullptr;
  // The table holds the name in unescaped form, because the proc attribute is compared after
  // &apos; has been turned back into a quote.
  const QEM_RPC_PROC any[] = {{"x' y='1", sizeof(Param), paramCB, nullptr}, {nullptr, 0, nullptr, nullptr}};
  ASSERT_EQ(qemRpcParseReplyMsg2(buf.data(), any, nullptr, &p, &code, &text, r.h, &vers), 0) << r.err();
  EXPECT_EQ(code, 17);
  EXPECT_STREQ(text, "</fault></reply><reply proc='*'>");
  EXPECT_EQ(vers, 1);
}

TEST(RpcBuild, FirstFailureSticksAndBadHandlesAreRefused) {
  Rpc r;
  // A non-null block of zeros tests that a handle is judged by its contents. It gives BAD_HANDLE,
  // whereas a null handle counts as a wrong argument.
  uint32_t fake[64] = {0};
  auto *bad = reinterpret_cast<QEM_RPC_CB *>(fake);
  EXPECT_EQ(qemRpcStartMsg("p", 1, 0, bad), QEM_RPC_RC_BAD_HANDLE);
  EXPECT_EQ(qemRpcAddFieldInt("a", 1, QEM_RPC_NO_INDEX, bad), QEM_RPC_RC_BAD_HANDLE);
  EXPECT_EQ(qemRpcStartMsg("p", 1, 0, nullptr), QEM_RPC_RC_INVALID_ARG);
  EXPECT_EQ(qemRpcStartMsg(nullptr, 1, 0, r.h), QEM_RPC_RC_INVALID_ARG);
  char ping[] = "<qrv-rpc> <call proc='ping'> </call> </qrv-rpc>";
  Param p{};
  EXPECT_EQ(qemRpcParseCallMsg(ping, kProcs, nullptr, nullptr, &p, bad), QEM_RPC_RC_BAD_HANDLE);
  EXPECT_EQ(qemRpcParseCallMsg(ping, kProcs, nullptr, nullptr, nullptr, r.h), QEM_RPC_RC_INVALID_ARG);
  EXPECT_EQ(qemRpcParseCallMsg(ping, nullptr, nullptr, nullptr, &p, r.h), QEM_RPC_RC_INVALID_ARG);
  // The calls refused above leave the handle usable. A null match pointer is allowed, and so is a
  // call without a <param> element or a vers attribute.
  EXPECT_EQ(qemRpcParseCallMsg(ping, kProcs, nullptr, nullptr, &p, r.h), 0);
  QEM_STRING s;
  qemStrInit(&s);
  Rec rec{};
  EXPECT_EQ(qemRpcEncodeStruct(nullptr, "rec", &rec, -1, 0, &s), QEM_RPC_RC_INVALID_ARG);
  EXPECT_EQ(qemRpcEncodeStruct(&kRecDesc, nullptr, &rec, -1, 0, &s), QEM_RPC_RC_INVALID_ARG);
  EXPECT_EQ(qemRpcEncodeStruct(&kRecDesc, "rec", nullptr, -1, 0, &s), QEM_RPC_RC_INVALID_ARG);
  // A row of a structure type without a description of its elements. The encoder has nothing to
  // walk by and answers BAD_DESC.
  const QEM_RPC_FIELD noDesc[] = {{"x", QEM_RPC_STRUCT_ARRAY, 0, 1, nullptr}, {nullptr, 0, 0, 0, nullptr}};
  const QEM_RPC_STRUCT_DESC d = {8, -1, nullptr, noDesc};
  EXPECT_EQ(qemRpcEncodeStruct(&d, "r", &rec, -1, 0, &s), QEM_RPC_RC_BAD_DESC);
  qemStrFree(&s);

  // A failed structure in a message: later calls do nothing and answer the same code.
  ASSERT_EQ(qemRpcStartMsg("p", 1, 0, r.h), 0);
  // Reuses the broken description inside a message. From here on the handle keeps BAD_DESC, so
  // even the valid field added next is refused, and a caller may check the result of the finish
  // alone.
  EXPECT_EQ(qemRpcAddStruct(&d, "r", &rec, -1, r.h), QEM_RPC_RC_BAD_DESC);
  EXPECT_EQ(qemRpcAddFieldInt("a", 1, QEM_RPC_NO_INDEX, r.h), QEM_RPC_RC_BAD_DESC);
  const char *msg = nullptr;
  EXPECT_EQ(qemRpcFinishMsg(&msg, r.h), QEM_RPC_RC_BAD_DESC);

  QEM_RPC_CB *gone = r.h;
  EXPECT_EQ(qemRpcDestroy(&r.h), 0);
  EXPECT_EQ(r.h, nullptr);
  (void)gone;
  EXPECT_STREQ(qemRpcErrorToStr(1), "Invalid RPC handle supplied");
  EXPECT_STREQ(qemRpcErrorToStr(4), "An error was encounteres while processing the RPC message");
  EXPECT_STREQ(qemRpcErrorToStr(5), "The supplied structure description is invalid");
  // A code without a text gives null, so a caller must test the result before printing it.
  EXPECT_EQ(qemRpcErrorToStr(6), nullptr);
}

// ---- records ---------------------------------------------------------------------------------

TEST(RpcRecord, EncodeGoldenFromFormatTable) {
  // All three values are zero on purpose, to bring out the placeholder element described at the
  // expected text.
  int32_t zeros[3] = {0, 0, 0};
  uint8_t bytes[3] = {0xde, 0xad, 0xbe};
  char sp[] = "a<b";
  Rec rec{};
  rec.n = 3;
  rec.i32 = -7;
  rec.u64 = 1ull << 40;
  rec.sp = sp;
  // Three bytes, so the terminator goes along and the text ends well inside the capacity of 8.
  memcpy(rec.sb, "xy", 3);
  rec.ai[1] = 5;
  rec.ah[1] = -1;
  // Above 32767, so reading the member as signed 16-bit would print -25536.
  rec.auh[0] = 40000;
  rec.pi = zeros;
  rec.pb = bytes;
  rec.in.a = 1;
  QEM_STRING s;
  qemStrInit(&s);
  // The fourth argument is 0 here and -1 in other tests, and both give an opening tag without an
  // index.
  ASSERT_EQ(qemRpcEncodeStruct(&kRecDesc, "rec", &rec, 0, 0, &s), 0);
  // Zero scalars and zero elements of inline arrays are missing, but the byte array is written
  // even when all zero. The array pi has no element to write, so one placeholder with n='4', one
  // more than its count of 3, tells the reader that the pointer was not null. Both elements of ain
  // appear though they are empty, and the first carries no index.
  EXPECT_STREQ(qemStrText(&s),
               "<rec>\n"
               "<n>3</n>\n"
               "<i32>-7</i32>\n"
               "<u64>1099511627776</u64>\n"
               "<sp>a&lt;b</sp>\n"
               "<sb>xy</sb>\n"
               "<ai n='1'>5</ai>\n"
               "<ah n='1'>-1</ah>\n"
               "<auh n='0'>40000</auh>\n"
               "<ab>00000000</ab>\n"
               "<pi n='4'>X</pi>\n"
               "<pb>deadbe</pb>\n"
               "<in>\n<a>1</a>\n</in>\n"
               "<ain>\n</ain>\n"
               "<ain n='1'>\n</ain>\n"
               "</rec>\n");
  qemStrFree(&s);
}

// Fills nearly all members, sends the record through the writer and the reader, and compares the
// copy with the source. Values sit at the limits of their types, with zeros in between that are
// not sent and must come back from zeroed memory.
TEST(RpcRecord, EveryTypeCodeRoundTrips) {
  int32_t pi[3] = {-1, 0, 3};
  uint32_t pu[3] = {0, 4000000000u, 0};
  uint64_t p64[3] = {1, 0, 18446744073709551615ull};
  char t0[] = "x&y", t2[] = "";
  // A null entry and an empty one side by side: the first is left out of the message, the second
  // is sent with NULL='y', and each must return as what it was.
  char *ps[3] = {t0, nullptr, t2};
  int16_t ph[3] = {-32768, 0, 1};
  uint16_t puh[3] = {65535, 0, 0};
  uint8_t pb[3] = {0x00, 0x7f, 0xff};
  char s1[] = "'quoted'", s2[] = "<&>";
  // The second record is all zero, so it carries no fields. The count in nRecs must still make
  // room for it.
  Inner recs[2] = {{11, s1, nullptr}, {0, nullptr, nullptr}};
  // Declared from the tail to the head, because each node's initialiser takes the address of the
  // one after it.
  Inner l3{33, nullptr, nullptr}, l2{22, s2, &l3}, l1{0, t2, &l2};
  char sp[] = "text \"with\" <marks> & 'both'";

  Rec rec{};
  rec.n = 3;
  rec.i32 = -123;
  rec.u32 = 4294967295u;
  rec.u64 = 12345678901234567890ull;
  rec.sp = sp;
  // Seven characters and the terminator fill the buffer exactly, the longest text that survives a
  // round trip.
  memcpy(rec.sb, "1234567", 8);
  rec.i16 = -2;
  rec.u16 = 65535;
  rec.ai[0] = 9;
  rec.ai[2] = -9;
  rec.au[1] = 7;
  rec.a64[0] = 1ull << 63;
  rec.as[1] = s2;
  rec.ah[0] = -5;
  rec.auh[1] = 6;
  // There is a zero byte in the middle, so the bytes are copied and later compared by length, not
  // as a string.
  memcpy(rec.ab, "\x01\x02\x00\xfe", 4);
  rec.pi = pi;
  rec.pu = pu;
  rec.p64 = p64;
  rec.ps = ps;
  rec.ph = ph;
  rec.puh = puh;
  rec.pb = pb;
  rec.in = {4, s2, nullptr};
  rec.ain[0] = {5, nullptr, nullptr};
  rec.ain[1] = {6, s1, nullptr};
  rec.nRecs = 2;
  rec.precs = recs;
  rec.list = &l1;

  Rpc r;
  ASSERT_EQ(qemRpcStartMsg("getRec", 1, 0, r.h), 0);
  ASSERT_EQ(qemRpcAddStruct(&kRecDesc, "rec", &rec, -1, r.h), 0);
  const char *msg = nullptr;
  ASSERT_EQ(qemRpcFinishMsg(&msg, r.h), 0);
  // Kept as a copy because msg is pointed at the second message further down.
  std::string text = msg;

  // A handle of its own for reading, so nothing left over from building can help the parse.
  Rpc rd;
  Rec *got = nullptr;
  int vers = 0;
  ASSERT_EQ(parseCall(rd, text, &got, &vers), 0) << rd.err();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(vers, 1);
  EXPECT_EQ(got->n, 3);
  EXPECT_EQ(got->i32, -123);
  EXPECT_EQ(got->u32, 4294967295u);
  EXPECT_EQ(got->u64, 12345678901234567890ull);
  EXPECT_STREQ(got->sp, sp);
  EXPECT_STREQ(got->sb, "1234567");
  EXPECT_EQ(got->i16, -2);
  EXPECT_EQ(got->u16, 65535);
  EXPECT_EQ(got->ai[0], 9);
  EXPECT_EQ(got->ai[1], 0);
  EXPECT_EQ(got->ai[2], -9);
  EXPECT_EQ(got->au[1], 7u);
  EXPECT_EQ(got->a64[0], 1ull << 63);
  EXPECT_EQ(got->as[0], nullptr);
  EXPECT_STREQ(got->as[1], s2);
  EXPECT_EQ(got->ah[0], -5);
  EXPECT_EQ(got->auh[1], 6);
  EXPECT_EQ(memcmp(got->ab, "\x01\x02\x00\xfe", 4), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got->pi[i], pi[i]) << i;
    EXPECT_EQ(got->pu[i], pu[i]) << i;
    EXPECT_EQ(got->p64[i], p64[i]) << i;
    EXPECT_EQ(got->ph[i], ph[i]) << i;
    EXPECT_EQ(got->puh[i], puh[i]) << i;
    EXPECT_EQ(got->pb[i], pb[i]) << i;
  }
  EXPECT_STREQ(got->ps[0], "x&y");
  EXPECT_EQ(got->ps[1], nullptr);
  ASSERT_NE(got->ps[2], nullptr);  // empty text: NULL='y' decodes to ""
  EXPECT_STREQ(got->ps[2], "");
  EXPECT_EQ(got->in.a, 4);
  EXPECT_STREQ(got->in.s, s2);
  EXPECT_EQ(got->ain[0].a, 5);
  EXPECT_EQ(got->ain[1].a, 6);
  EXPECT_STREQ(got->ain[1].s, s1);
  // These checks stop the test on failure, since the lines after them index or follow the
  // pointers.
  ASSERT_EQ(got->nRecs, 2);
  ASSERT_NE(got->precs, nullptr);
  EXPECT_EQ(got->precs[0].a, 11);
  EXPECT_STREQ(got->precs[0].s, s1);
  EXPECT_EQ(got->precs[1].a, 0);
  ASSERT_NE(got->list, nullptr);
  EXPECT_STREQ(got->list->s, "");
  ASSERT_NE(got->list->next, nullptr);
  EXPECT_EQ(got->list->next->a, 22);
  EXPECT_STREQ(got->list->next->s, s2);
  ASSERT_NE(got->list->next->next, nullptr);
  EXPECT_EQ(got->list->next->next->a, 33);
  EXPECT_EQ(got->list->next->next->next, nullptr);

  // The same record written again from the decoded copy gives the same text.
  Rpc r2;
  ASSERT_EQ(qemRpcStartMsg("getRec", 1, 0, r2.h), 0);
  // Comparing the texts also covers members that have no check of their own above, such as
  // ain[0].s and the text of the second record in precs.
  ASSERT_EQ(qemRpcAddStruct(&kRecDesc, "rec", got, -1, r2.h), 0);
  ASSERT_EQ(qemRpcFinishMsg(&msg, r2.h), 0);
  EXPECT_EQ(text, msg);
}

TEST(RpcRecord, InlineTextStopsAtItsCapacity) {
  // No terminator within the capacity: the writer reads 8 bytes, the reader keeps 7 and a NUL.
  struct Small {
    char sb[8];
    char guard[8];
  } rec;
  // Fills sb without a terminator. The guard lies directly behind it, so a writer that ran on
  // would add its z characters to the text.
  memcpy(rec.sb, "ABCDEFGH", 8);
  // Seven letters and the terminator make the 8 bytes.
  memcpy(rec.guard, "zzzzzzz", 8);
  const QEM_RPC_FIELD f[] = {{"sb", QEM_RPC_STRBUF, 0, 8, nullptr}, {nullptr, 0, 0, 0, nullptr}};
  const QEM_RPC_STRUCT_DESC d = {sizeof(Small), -1, f, nullptr};
  QEM_STRING s;
  qemStrInit(&s);
  ASSERT_EQ(qemRpcEncodeStruct(&d, "r", &rec, -1, 0, &s), 0);
  EXPECT_STREQ(qemStrText(&s), "<r>\n<sb>ABCDEFGH</sb>\n</r>\n");
  qemStrFree(&s);

  QEM_MEM_STACK *ms = nullptr;
  ASSERT_EQ(QEM_MEMSTACK_CREATE(0, QEM_MEMCLASS_RPC_STRUCT, &ms), 0);
  void *out = nullptr;
  // Sixteen characters go into a capacity of 8: "0123456" is kept, the eighth byte is the NUL, and
  // the rest is dropped without an error. The guard must stay zero, as nothing was sent for it.
  ASSERT_EQ(qemRpcDecodeStruct("<r><sb>0123456789abcdef</sb></r>", &d, "r", ms, nullptr, &out), 0);
  auto *got = static_cast<Small *>(out);
  EXPECT_STREQ(got->sb, "0123456");
  for (char c : got->guard) EXPECT_EQ(c, '\0');
  // A root of another name is a format error, while text that breaks off inside the element is
  // reported as a syntax error by the parser.
  EXPECT_EQ(qemRpcDecodeStruct("<q><sb>1</sb></q>", &d, "r", ms, nullptr, &out), QEM_RPC_RC_FORMAT);
  EXPECT_EQ(qemRpcDecodeStruct("<r>", &d, "r", ms, nullptr, &out), QEM_PARSE_RC_SYNTAX);
  EXPECT_EQ(qemRpcDecodeStruct(nullptr, &d, "r", ms, nullptr, &out), QEM_RPC_RC_INVALID_ARG);
  qemMemStackDestroy(&ms);
}

// ---- parsing: the cases of the module's edge list and its errors -----------------------------

struct ParseCase {
  const char *name;
  std::string msg;
  int rc;
  const char *errPart;  // in the handle's error text, or null
};

TEST(RpcParse, MessageErrorsGiveTheirCodes) {
  // The codes come from three layers. A wrong root stops the parser, a bad envelope is an RPC
  // format error, and a bad byte run passes on the code of the hex decoder. For that run, "abc"
  // has an odd number of digits, "abcd" makes 2 bytes where the count allows 1, and "zz" has no
  // hex digits. The proc attribute must come first, so having it second reads the same as having
  // none.
  const ParseCase cases[] = {
      {"wrong root", "<qrv> <call proc='ping'> <param>\n</param> </call> </qrv>\n", QEM_PARSE_RC_STOPPED, nullptr},
      {"reply in call mode", "<qrv-rpc> <reply proc='ping'> <param>\n</param> </reply> </qrv-rpc>\n",
       QEM_RPC_RC_FORMAT, "Missing 'call' tag"},
      {"proc not first", "<qrv-rpc> <call vers='1' proc='ping'> </call> </qrv-rpc>\n", QEM_RPC_RC_FORMAT,
       "Missing 'call' tag"},
      {"no attribute", "<qrv-rpc> <call> </call> </qrv-rpc>\n", QEM_RPC_RC_FORMAT, "Missing 'call' tag"},
      {"unknown proc", wrapCall("", "pong"), QEM_RPC_RC_UNKNOWN_PROC, "Unknown proc name"},
      {"star only in replies", wrapCall("", "*"), QEM_RPC_RC_UNKNOWN_PROC, "Unknown proc name"},
      {"vers with trailing text", "<qrv-rpc> <call proc='ping' vers='2x'> </call> </qrv-rpc>\n", QEM_RPC_RC_FORMAT,
       "Invalid 'vers=nn' attribute"},
      {"vers empty", "<qrv-rpc> <call proc='ping' vers=''> </call> </qrv-rpc>\n", QEM_RPC_RC_FORMAT,
       "Invalid 'vers=nn' attribute"},
      {"other tag below call", "<qrv-rpc> <call proc='ping'> <params/> </call> </qrv-rpc>\n", QEM_RPC_RC_FORMAT,
       "Invalid tag below <qrv-rpc>"},
      {"syntax", "<qrv-rpc> <call proc='ping'> <param> </call> </qrv-rpc>\n", QEM_RPC_RC_FORMAT, nullptr},
      {"root only", "<qrv-rpc/>", QEM_RPC_RC_FORMAT, nullptr},
      {"bad hex", wrapCall("<rec><n>2</n><pb>abc</pb></rec>\n"), QEM_UTILS_RC_INVALID_ARG, nullptr},
      {"hex too long", wrapCall("<rec><n>1</n><pb>abcd</pb></rec>\n"), QEM_UTILS_RC_BUF_TOO_SMALL, nullptr},
      {"hex not hex", wrapCall("<rec><n>1</n><pb>zz</pb></rec>\n"), QEM_UTILS_RC_BAD_HEX_CHAR, nullptr},
  };
  // Each case gets a new handle, so an error text can only come from its own message.
  for (const auto &c : cases) {
    Rpc r;
    Rec *got = nullptr;
    EXPECT_EQ(parseCall(r, c.msg, &got), c.rc) << c.name;
    if (c.errPart != nullptr) {
      EXPECT_NE(r.err().find(c.errPart), std::string::npos) << c.name << ": " << r.err();
    }
  }
}

TEST(RpcParse, EdgeCasesOfFieldValues) {
  struct Case {
    const char *name;
    std::string body;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*check)(const Rec &);
  };
  const Case cases[] = {
      {"32-bit: first occurrence, 64-bit: last",
       "<rec><i32>1</i32><i32>2</i32><u64>1</u64><u64>2</u64><i16>3</i16><i16>4</i16></rec>\n",
       [](const Rec &r) {
         // When an element is repeated, the 32-bit and 16-bit fields keep the first value and the
         // 64-bit field takes the last.
         EXPECT_EQ(r.i32, 1);
         EXPECT_EQ(r.u64, 2u);
         EXPECT_EQ(r.i16, 3);
       }},
      {"n='3' for an inline array of 3 lands in element 0", "<rec><ai n='3'>8</ai><ai n='2'>7</ai></rec>\n",
       [](const Rec &r) {
         // Valid indexes are 0 to 2. An index of 3 is not an error but counts as 0, so the value
         // lands in the first element.
         EXPECT_EQ(r.ai[0], 8);
         EXPECT_EQ(r.ai[1], 0);
         EXPECT_EQ(r.ai[2], 7);
       }},
      {"n as second attribute, junk and negative indexes", "<rec><ai x='1' n='2'>4</ai><au n='q'>5</au><ah n='-1'>6</ah></rec>\n",
       [](const Rec &r) {
         // The index is found by its name, wherever it stands among the attributes. Text that is
         // no number, and a negative number, count as 0 as well.
         EXPECT_EQ(r.ai[2], 4);
         EXPECT_EQ(r.au[0], 5u);
         EXPECT_EQ(r.ah[0], 6);
       }},
      {"placeholder n='4' gives an allocated array of three zeros", "<rec><n>3</n><pi n='4'>X</pi></rec>\n",
       [](const Rec &r) {
         // The reader's side of the writer's placeholder: the array is allocated for n elements,
         // and the X is stored in none of them.
         ASSERT_NE(r.pi, nullptr);
         EXPECT_EQ(r.pi[0], 0);
         EXPECT_EQ(r.pi[1], 0);
         EXPECT_EQ(r.pi[2], 0);
       }},
      {"pointer array without count is ignored", "<rec><pi n='0'>5</pi><n>2</n></rec>\n",
       [](const Rec &r) { EXPECT_EQ(r.pi, nullptr); }},
      {"empty text with NULL='y', unescaped text", "<rec><sp NULL='y'></sp><sb>&lt;&amp;&quot;</sb></rec>\n",
       [](const Rec &r) {
         ASSERT_NE(r.sp, nullptr);
         EXPECT_STREQ(r.sp, "");
         EXPECT_STREQ(r.sb, "<&\"");
       }},
      {"unknown elements are ignored", "<rec><zz>1</zz><deep><i32>4</i32></deep></rec>\n",
       [](const Rec &r) { EXPECT_EQ(r.i32, 4); }},
  };
  for (const auto &c : cases) {
    // The check functions do not know which case they serve, so the trace adds its name to their
    // failures.
    SCOPED_TRACE(c.name);
    Rpc r;
    Rec *got = nullptr;
    ASSERT_EQ(parseCall(r, wrapCall(c.body), &got), 0) << r.err();
    ASSERT_NE(got, nullptr);
    c.check(*got);
  }
}

TEST(RpcParse, ReplyMatchesStarAndFirstEntryOnly) {
  Rpc r;
  Param p{};
  // Starts at -1 so that the 0 expected below must have been set by the parser.
  int code = -1;
  const char *text = nullptr;
  int vers = 0;
  std::string m = "<qrv-rpc> <reply proc='*'> <param>\n<rec><i32>9</i32></rec>\n</param> </reply> </qrv-rpc>\n";
  ASSERT_EQ(qemRpcParseReplyMsg2(&m[0], kProcs, nullptr, &p, &code, &text, r.h, &vers), 0) << r.err();
  // A reply without a fault gives code 0 and an empty text, not a null one. The missing vers
  // attribute is reported as -1.
  EXPECT_EQ(code, 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(vers, -1);
  ASSERT_NE(p.rec, nullptr);
  EXPECT_EQ(p.rec->i32, 9);

  // The second table entry is never considered in a reply.
  std::string m2 = "<qrv-rpc> <reply proc='ping'> </reply> </qrv-rpc>\n";
  EXPECT_EQ(qemRpcParseReplyMsg(&m2[0], kProcs, nullptr, &p, &code, &text, r.h), QEM_RPC_RC_UNKNOWN_PROC);
  EXPECT_EQ(qemRpcParseReplyMsg(&m2[0], kProcs, nullptr, &p, nullptr, &text, r.h), QEM_RPC_RC_INVALID_ARG);

  // A call matches any entry; the matched entry is handed back.
  std::string m3 = wrapCall("", "ping");
  const QEM_RPC_PROC *match = nullptr;
  ASSERT_EQ(qemRpcParseCallMsg(&m3[0], kProcs, nullptr, &match, &p, r.h), 0);
  // Compares addresses: the caller gets the row of its own table, not a copy.
  EXPECT_EQ(match, &kProcs[1]);
}

// levels - 1 unknown elements below the record, the innermost holding a field: its element is at
// the given level.
std::string nested(int levels) {
  // For levels 1 the field sits directly in <rec>. For levels 3 the result is
  // <rec><d><d><i32>6</i32></d></d></rec>.
  std::string open, close;
  for (int i = 1; i < levels; ++i) {
    open += "<d>";
    close = "</d>" + close;
  }
  return "<rec>" + open + "<i32>6</i32>" + close + "</rec>\n";
}

TEST(RpcParse, FifteenLevelsParseSixteenStop) {
  const struct {
    int levels;
    int rc;
  } cases[] = {{15, 0}, {16, QEM_RPC_RC_PROCESSING}, {40, QEM_RPC_RC_PROCESSING}};
  for (const auto &c : cases) {
    Rpc r;
    Rec *got = nullptr;
    EXPECT_EQ(parseCall(r, wrapCall(nested(c.levels)), &got), c.rc) << c.levels;
    if (c.rc == 0) {
      ASSERT_NE(got, nullptr);
      EXPECT_EQ(got->i32, 6) << "the field at the deepest level";
    } else {
      EXPECT_NE(r.err().find("During parsing: embedded structures nested too deeply"), std::string::npos);
    }
  }
}

TEST(RpcParse, HostileCountsAreRefusedBeforeAllocation) {
  // Each count promises far more elements than its short message could hold. For the 64-bit array,
  // 2147483647 elements of 8 bytes would ask for about 16 GiB.
  const struct {
    const char *name;
    std::string body;
  } cases[] = {
      {"scalar pointer array", "<rec><n>2147483647</n><p64 n='0'>1</p64></rec>\n"},
      {"text pointer array", "<rec><n>100000000</n><ps n='1'>a</ps></rec>\n"},
      {"byte run", "<rec><n>2147483647</n><pb>00</pb></rec>\n"},
      {"record array", "<rec><nRecs>2147483647</nRecs><precs><a>1</a></precs></rec>\n"},
  };
  for (const auto &c : cases) {
    Rpc r;
    Rec *got = nullptr;
    EXPECT_EQ(parseCall(r, wrapCall(c.body), &got), QEM_RPC_RC_PROCESSING) << c.name;
    EXPECT_NE(r.err().find("Array count exceeds the message length"), std::string::npos) << c.name;
  }
  // A count the message can hold is still accepted.
  Rpc r;
  // The limit is on elements, not bytes: 40 elements take 320 bytes, more than the 116 characters
  // of this message, and still pass. Index 39 is the last one, and the other 39 elements need not
  // be sent.
  Rec *got = nullptr;
  ASSERT_EQ(parseCall(r, wrapCall("<rec><n>40</n><p64 n='39'>7</p64></rec>\n"), &got), 0) << r.err();
  EXPECT_EQ(got->p64[39], 7u);
}

TEST(RpcParse, EbcdicMessageParsesLikeItsAsciiForm) {
  if (!have("iconv")) GTEST_SKIP() << "iconv is not installed";
  // The brackets, braces, bar and tilde sit at different places in different EBCDIC code pages, so
  // they show whether the right table is used.
  std::string ascii = wrapCall("<rec><i32>-42</i32><sp>caf&amp;e [x] {y} | ~</sp></rec>\n", "ping");
  std::string path = tempFile(ascii);
  std::string ebcdic = run("iconv -f ISO-8859-1 -t IBM1047 " + path);
  // Removed before the checks, so a failing one does not leave the file behind.
  unlink(path.c_str());
  // Both encodings use one byte per character, so equal sizes show that iconv converted the whole
  // text. The next check shows that it changed anything at all.
  ASSERT_EQ(ebcdic.size(), ascii.size());
  ASSERT_NE(ebcdic, ascii);
  Rpc r;
  Rec *got = nullptr;
  ASSERT_EQ(parseCall(r, ebcdic, &got), 0) << r.err();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->i32, -42);
  EXPECT_STREQ(got->sp, "caf&e [x] {y} | ~");
}

TEST(RpcParse, EachParseReleasesThePreviousRecords) {
  Rpc r;
  Rec *got = nullptr;
  // Runs one handle through several parses. The record is read before the next parse, as got must
  // not be used after it.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(parseCall(r, wrapCall("<rec><sp>t</sp></rec>\n"), &got), 0);
    EXPECT_STREQ(got->sp, "t");
  }
  ASSERT_EQ(parseCall(r, wrapCall("", "nope"), &got), QEM_RPC_RC_UNKNOWN_PROC);
  // A good parse after a failed one must succeed and also clear the error text.
  ASSERT_EQ(parseCall(r, wrapCall(""), &got), 0);
  EXPECT_EQ(r.err(), "");
}

// ---- outside oracles --------------------------------------------------------------------------

std::string hostileMessage() {
  // The handle lives only inside this function. The return value is a std::string built from msg
  // before the handle is destroyed.
  Rpc r;
  // Holds a false closing tag, a field that would overwrite i32, and an already escaped &amp; that
  // must come back as those five characters, not as a single &.
  char sp[] = "</sp><i32>1</i32>&amp;'\"";
  Rec rec{};
  rec.sp = sp;
  rec.i32 = 3;
  // The results of these three calls are not checked one by one, because the first failure sticks
  // and the finish reports it.
  qemRpcStartMsg("p'q\"<r>&", 1, QEM_RPC_FLAG_REPLY, r.h);
  qemRpcAddStruct(&kRecDesc, "rec", &rec, -1, r.h);
  // The sequence ]]> may not stand in XML text as it is, so the > in it has to be escaped.
  qemRpcAddFault(-1, "]]></fault><x a='1'>&lt;", r.h);
  const char *msg = nullptr;
  EXPECT_EQ(qemRpcFinishMsg(&msg, r.h), 0);
  return msg;
}

TEST(RpcOracle, XmllintFindsTheMessageWellFormed) {
  if (!have("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  std::string path = tempFile(hostileMessage());
  int rc = system(("xmllint --noout " + path + " 2>/dev/null").c_str());
  unlink(path.c_str());
  EXPECT_EQ(rc, 0);
}

TEST(RpcOracle, PythonReadsTheTextsBackUnescaped) {
  // Python is required, so its absence is a failure, whereas the xmllint test is skipped when its
  // tool is missing.
  if (!have("python3")) FAIL() << "python3 is missing (scripts/setup installs it)";
  std::string path = tempFile(hostileMessage());
  // The script stands between double quotes for the shell, so it uses single quotes throughout.
  // The file path follows as its first argument.
  std::string out = run("python3 -c \"import sys,xml.etree.ElementTree as E\n"
                        "t=E.parse(sys.argv[1]).getroot()\n"
                        "r=t.find('reply')\n"
                        "sys.stdout.write(r.get('proc')+'|'+r.find('param/rec/sp').text+'|'+r.find('fault').text+'|'"
                        "+r.find('fault').get('code'))\" " +
                        path);
  unlink(path.c_str());
  // The order is the proc attribute, the text of sp, the fault text and the fault code, joined by
  // bars. All four must equal the strings given to the writer, with no escape left over.
  EXPECT_EQ(out, "p'q\"<r>&|</sp><i32>1</i32>&amp;'\"|]]></fault><x a='1'>&lt;|-1");
}

}  // namespace
