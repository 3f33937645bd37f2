// Standard requests (C) to the Pellix-Client and commands (F) to the Pellix-Server behind a
// store client, with the replies the store server reads.

#include <algorithm>  // std::find_if, std::min
#include <span>

#include "common/StrUtils.h"
#include "common/UtilsTypeConversion.h"
#include "store/messages/VyrCLTSRVMsg.h"
#include "store/messages/VyrMsgLayout.h"

namespace {

using enum VyrItem;

// C bodies start with the kind digit; the fields below follow it.
constexpr TVyrField kSettlementRequest[] = {{2, 1, settlementtype}, {3, 12, settlementdate}};
// Read only when the request comes from the server. BuildPellixCLTLogonRequest writes these
// positions by hand: it always writes "00" for the merchant number and may leave position 5 out.
constexpr TVyrField kLogonRequest[] = {
    {2, 2, merchantnumber}, {4, 1, receiptautoprint}, {5, 1, subcode}};
// Positions 2 to 39, read and written as they stand for kind 4. The reply to this kind is only a
// response code.
constexpr TVyrField kTraceFilesRequest[] = {
    {2, 8, tracefilearray}, {10, 20, tracefilename}, {30, 1, tracefileappend},
    {31, 1, tracefilesave}, {32, 8, tracefilelimit},
};
// Positions 2 to 296, with no gap between fields, as the static_assert below requires. Kind 5 is
// answered with kSetupReply.
constexpr TVyrField kClientConfigRequest[] = {
    {2, 5, pinpadcomport},
    {7, 15, pellixsrvipaddress},
    {22, 1, printertype},
    {23, 60, printername},
    {83, 1, animationboxenabled},
    {84, 100, jnlname},
    {184, 100, receiptname},
    {284, 1, autodismiss},
    {285, 8, pellixclientid},
    {293, 1, taskbariconstate},
    {294, 3, purgejournalhistorydays},
};
// Positions 2 to 45, ending with the three-character pinpadtimeout.
constexpr TVyrField kMerchantConfigRequest[] = {
    {2, 2, merchantnumber}, {4, 8, catid},  {12, 15, caid},
    {27, 4, nii},           {31, 12, aiic}, {43, 3, pinpadtimeout},
};
// Read only. BuildDEZStatusRequest writes "000" here, a sub-code of '0' and merchant number "00",
// whatever the message holds.
constexpr TVyrField kTerminalStatusRequest[] = {{2, 1, subcode}, {3, 2, merchantnumber}};
// PIN pad data follows the device code to the end of the body, any length.
constexpr TVyrField kPinpadRequest[] = {{2, 2, devicecode}};
// Position 4, just after the two-character device code, as the static_assert below checks.
constexpr size_t kPinpadDataPos = 4;

// The reply to kind 1, positions 2 to 302 with no gap. The kind 1 request has no fields at all.
constexpr TVyrField kStatsReply[] = {
    {2, 5, numberofpowerons},
    {7, 5, numberoftransactions},
    {12, 5, numberoflogons},
    {17, 5, numberofsettlements},
    {22, 5, numberofreversals},
    {27, 5, numberofmsrreads},
    {32, 5, numberofduplicatercptrequests},
    {37, 40, eftreceiptfilename},
    {77, 40, eftjnlfilename},
    {117, 20, printername},
    {137, 6, pinpadcomport},
    {143, 1, animationboxenabled},
    {144, 10, activexversionnumber},
    {154, 10, pellixclientversionnumber},
    {164, 10, pellixsrvversionnumber},
    {174, 1, pellixsrvstatus},
    {175, 1, pellixsrvdialstatus},
    {176, 8, pellixsrvextendedstatus},
    {184, 1, pinpadstatus},
    {185, 40, osversion},
    {225, 8, tracefileoptions},
    {233, 20, tracefilename},
    {253, 1, tracefileappend},
    {254, 1, tracefilesave},
    {255, 8, tracefilelimit},
    {263, 1, taskbariconstate},
    {264, 8, pellixclientid},
    {272, 4, pellixsrvport},
    {276, 20, pellixsrvipaddress},
    {296, 1, acquirer},
    {297, 1, autodismiss},
    {298, 1, displaydialog},
    {299, 3, purgejournalhistorydays},
    {302, 1, pellixcltstatsextra},
};
// The head of the settlement reply, positions 2 to 29. The card totals follow it from position 30.
constexpr TVyrField kSettlementReply[] = {
    {2, 1, settlementtype},  {3, 2, responsecode},        {5, 20, responsetext},
    {25, 2, merchantnumber}, {27, 2, numberofcardtotals}, {29, 1, totalamtpresent},
};
// The first card total starts right after totalamtpresent, which the static_assert below checks.
constexpr size_t kCardTotalsPos = 30;
// One card total, its fields laid end to end in this order. The widths add up to 69 characters.
constexpr TVyrEntryField<TVyrMsgCardData> kCardTotal[] = {
    {20, &TVyrMsgCardData::cardnameindex}, {9, &TVyrMsgCardData::totalpurchaseamt},
    {3, &TVyrMsgCardData::numberpurchase}, {9, &TVyrMsgCardData::totalcashoutamt},
    {3, &TVyrMsgCardData::numbercashout},  {9, &TVyrMsgCardData::totalrefundamt},
    {3, &TVyrMsgCardData::numberrefund},   {1, &TVyrMsgCardData::totalssign},
    {9, &TVyrMsgCardData::totalsamount},   {3, &TVyrMsgCardData::totalscount},
};
// The stride between card totals: entry i starts at kCardTotalsPos + kCardTotalWidth * i.
constexpr size_t kCardTotalWidth =
    EntryWidth(std::span<const TVyrEntryField<TVyrMsgCardData>>(kCardTotal));
// Position 2 is read twice: the sub-code is the first character of the response code.
constexpr TVyrField kLogonReply[] = {
    {2, 1, subcode},           {2, 2, responsecode},
    {4, 20, responsetext},     {24, 2, merchantnumber},
    {26, 16, softwareversion}, {42, 6, bankdate},
    {48, 6, banktime},         {54, 6, stan},
    {60, 1, acquirer},         {61, 40, retailernameandaddress},
    {101, 8, catid},           {109, 15, caid},
};
// Kinds 4, 5 and 6 share this reply, which is only the two-character response code.
constexpr TVyrField kSetupReply[] = {{2, 2, responsecode}};
// The first thirteen characters of optionsflags are read again one by one.
constexpr TVyrField kTerminalStatusReply[] = {
    {2, 1, subcode},
    {3, 2, responsecode},
    {5, 20, responsetext},
    {25, 16, ppid},
    {41, 2, merchantnumber},
    {43, 8, catid},
    {51, 15, caid},
    {66, 16, pinpadsoftwareversion},
    {82, 3, nii},
    {85, 11, aiic},
    {96, 3, txntimeout},
    {99, 1, acquirer},
    {100, 32, bankdescription},
    {132, 6, kvc},
    {138, 4, safcount},
    {142, 1, comstype},
    {143, 16, pinpadhardwareid},
    {159, 40, retailernameandaddress},
    {199, 32, optionsflags},
    {199, 1, tippingflag},
    {200, 1, preauthflag},
    {201, 1, completionsflag},
    {202, 1, cashoutflag},
    {203, 1, refundflag},
    {204, 1, balanceenquiriesflag},
    {205, 1, depositsflag},
    {206, 1, voucherentryflag},
    {207, 1, mototransactionsflag},
    {208, 1, autocompletionsflag},
    {209, 1, electronicfallbackflag},
    {210, 1, emvflag},
    {211, 1, trainingmodeflag},
    {231, 9, standincreditcardlimit},
    {240, 9, standindebitcardlimit},
    {249, 3, maxnumberofstandintxns},
    {252, 1, keyhandlingscheme},
    {253, 9, maxcashoutlimit},
    {262, 9, maxrefundlimit},
    {271, 6, currentcpatversion},
    {277, 6, currentnametableversion},
    {283, 1, terminalcommstype},
    {284, 6, cardmisreadcount},
    {290, 4, numbermemorypages},
    {294, 4, numberfreememorypages},
    {298, 4, eftterminaltype},
    {302, 2, numberappsinterminal},
    {304, 2, numberlinesonterminaldisplay},
    {306, 6, hardwareinceptiondate},
};

// The logon reply and terminal status reply are not checked because some of their fields overlap.
// The two position checks keep the card totals and the PIN pad data flush against the fields
// before them.
static_assert(IsContiguous(kSettlementRequest) && IsContiguous(kTraceFilesRequest) &&
              IsContiguous(kClientConfigRequest) && IsContiguous(kMerchantConfigRequest) &&
              IsContiguous(kStatsReply) && IsContiguous(kSettlementReply) &&
              kSettlementReply[5].pos + 1 == kCardTotalsPos &&
              kPinpadRequest[0].pos + kPinpadRequest[0].width == kPinpadDataPos);

// One kind of standard request: its layouts, read and written at the same positions, and the
// names its readers report errors under.
struct TStdReqKind {
  // The kind digit, which is the first character of the body.
  char kind;
  // The error name and layout used when UnpackStdReqMsg gets fromServer true, that is, when the
  // body is a request.
  const char* requestReader;
  std::span<const TVyrField> request;
  // The name and layout used when fromServer is false. An empty layout, as for kind 8, reads no
  // fields.
  const char* replyReader;
  std::span<const TVyrField> reply;
};
// One row per kind, '1' to '8'. Kind 1 has an empty request layout and kind 8 an empty reply
// layout.
constexpr TStdReqKind kStdReqKinds[] = {
    {'1', "UnpackPellixCLTStatsRequest", {}, "UnpackPellixCLTStatsResponse", kStatsReply},
    {'2', "UnpackPellixCLTSettlementRequest", kSettlementRequest,
     "UnpackPellixCLTSettlementResponse", kSettlementReply},
    {'3', "UnpackPellixCLTLogonRequest", kLogonRequest, "UnpackPellixCLTLogonResponse",
     kLogonReply},
    {'4', "UnpackSetupTraceFilesRequest", kTraceFilesRequest, "UnpackSetupTraceFilesResponse",
     kSetupReply},
    {'5', "UnpackPellixCLTConfigRequest", kClientConfigRequest, "UnpackPellixCLTConfigResponse",
     kSetupReply},
    {'6', "UnpackMerchantConfigRequest", kMerchantConfigRequest, "UnpackMerchantConfigResponse",
     kSetupReply},
    {'7', "UnpackDEZStatusRequest", kTerminalStatusRequest, "UnpackDEZStatusResponse",
     kTerminalStatusReply},
    {'8', "UnpackPinpadManagementRequest", kPinpadRequest, "UnpackPinpadManagementResponse", {}},
};

// A linear search with no not-found case. The kind must be one of the eight digits in
// kStdReqKinds; UnpackStdReqMsg checks this, and the builders pass literals.
const TStdReqKind& StdReqKind(char kind) {
  return *std::find_if(std::begin(kStdReqKinds), std::end(kStdReqKinds),
                       [kind](const TStdReqKind& k) { return k.kind == kind; });
}

// F: the body starts at the command character.
constexpr TVyrField kCommandRequest[] = {{1, 1, pellixsrvcommand}, {2, 20, linklinename}};
// The head that every F reply starts with. The list count or the properties follow from position
// 5.
constexpr TVyrField kCommandReplyHead[] = {
    {1, 1, pellixsrvcommand}, {2, 2, responsecode}, {4, 1, pellixsrvrespcommand}};
// The reply readers by command "0" to "6".
constexpr const char* kCommandReplyReaders[] = {
    "UnpackPellixSRVCmdClientList",     "UnpackPellixSRVCmdGeneralStats",
    "UnpackPellixSRVCmdRouteList",      "UnpackPellixSRVCmdLinkList",
    "UnpackPellixSRVCmdLineList",       "UnpackPellixSRVCmdLinkProperties",
    "UnpackPellixSRVCmdLineProperties",
};
// Lists give their entry count in positions 5 to 8, and the first entry starts at position 9.
constexpr size_t kCountPos = 5;
constexpr size_t kCountWidth = 4;
constexpr size_t kEntriesPos = 9;

// 56 characters per client, kept untrimmed.
constexpr TVyrEntryField<TVyrMsgPellixSRVClient> kClientEntry[] = {
    {8, &TVyrMsgPellixSRVClient::clientid},       {12, &TVyrMsgPellixSRVClient::clientstatus},
    {20, &TVyrMsgPellixSRVClient::clientaddress}, {8, &TVyrMsgPellixSRVClient::clienttxcount},
    {8, &TVyrMsgPellixSRVClient::clientrxcount},
};
// 52 characters per route.
constexpr TVyrEntryField<TVyrMsgPellixSRVRoute> kRouteEntry[] = {
    {20, &TVyrMsgPellixSRVRoute::name},
    {8, &TVyrMsgPellixSRVRoute::clientid},
    {4, &TVyrMsgPellixSRVRoute::hostid},
    {20, &TVyrMsgPellixSRVRoute::linkname},
};
// 67 characters per link.
constexpr TVyrEntryField<TVyrMsgPellixSRVLink> kLinkEntry[] = {
    {20, &TVyrMsgPellixSRVLink::name},
    {20, &TVyrMsgPellixSRVLink::linkstatus},
    {27, &TVyrMsgPellixSRVLink::linklinename},
};
// 62 characters per line.
constexpr TVyrEntryField<TVyrMsgPellixSRVLine> kLineEntry[] = {
    {20, &TVyrMsgPellixSRVLine::name},
    {20, &TVyrMsgPellixSRVLine::lineltype},
    {2, &TVyrMsgPellixSRVLine::linepriority},
    {20, &TVyrMsgPellixSRVLine::linestatus},
};

// The reply to command 1, positions 5 to 116, directly after the reply head.
constexpr TVyrField kGeneralStatsReply[] = {
    {5, 8, pellixsrvcurtxnpersec},     {13, 8, pellixsrvavgtxnpersec},
    {21, 8, pellixsrvpeaktxnpersec},   {29, 4, pellixsrvcurnumclients},
    {33, 4, pellixsrvpeaknumclients},  {37, 8, pellixsrvtxnstransmitted},
    {45, 8, pellixsrvtxnsreceived},    {53, 8, pellixsrvtxdiscarded},
    {61, 8, pellixsrvrxdiscarded},     {69, 4, pellixsrvtxnsinqueue},
    {73, 4, pellixsrvpeaktxnsinqueue}, {77, 4, pellixsrvnumroutes},
    {81, 4, pellixsrvnumlinks},        {85, 4, pellixsrvnumlines},
    {89, 20, pellixsrvstarttime},      {109, 8, pellixsrvname},
};
// The reply to command 5 starts with these fields. A four-character count of line names follows at
// 46, then the names, 20 characters each, from 50.
constexpr TVyrField kLinkPropertiesReply[] = {
    {5, 1, pellixsrvsuccess}, {6, 20, pellixsrvlinkname}, {26, 20, pellixsrvlinkstatus}};
constexpr size_t kLinkLinesCountPos = 46;
constexpr size_t kLinkLineNamesPos = 50;
constexpr size_t kLinkLineNameWidth = 20;
// The reply to command 6, positions 5 to 246.
constexpr TVyrField kLinePropertiesReply[] = {
    {5, 1, pellixsrvsuccess},
    {6, 20, pellixsrvlinename},
    {26, 20, pellixsrvlinetype},
    {46, 20, pellixsrvlinestatus},
    {66, 2, pellixsrvlinepriority},
    {68, 1, pellixsrvlineenabled},
    {69, 20, pellixsrvlinephonenumber},
    {89, 6, pellixsrvLinecomport},
    {95, 1, pellixsrvlinehangupflag},
    {96, 1, pellixsrvlinequickconnectflag},
    {97, 1, pellixsrvlineblinddialflag},
    {98, 1, pellixsrvlineleasedlineflag},
    {99, 1, pellixsrvlinenacsignonflag},
    {100, 1, pellixsrvlineaudibleconnectflag},
    {101, 1, pellixsrvlinetapiflag},
    {102, 1, pellixsrvlinestoprasflag},
    {103, 3, pellixsrvlinefillpollsnumber},
    {106, 3, pellixsrvlinepolladdress},
    {109, 3, pellixsrvlinecarrierwaitinterval},
    {112, 4, pellixsrvlinetimeout},
    {116, 1, pellixsrvlineheadertype},
    {117, 4, pellixsrvlinenii},
    {121, 1, pellixsrvlineniifrommsg},
    {122, 12, pellixsrvlineposame},
    {134, 12, pellixsrvlinehostaddress},
    {146, 20, pellixsrvlinehostserveraddress},
    {166, 4, pellixsrvlinehostserverport},
    {170, 1, pellixsrvlineautostartflag},
    {171, 1, pellixsrvlinepvcflag},
    {172, 1, pellixsrvlinesvcflag},
    {173, 20, pellixsrvlinex25Host},
    {193, 1, pellixsrvlinereverseflag},
    {194, 8, pellixsrvlinepacketsize},
    {202, 1, pellixsrvlineidletimerflag},
    {203, 4, pellixsrvlineidletime},
    {207, 40, pellixsrvlinecudvalue},
};

// The last two checks make the line-name count follow pellixsrvlinkstatus directly and the names
// follow the count.
static_assert(IsContiguous(kCommandRequest) && IsContiguous(kCommandReplyHead) &&
              IsContiguous(kGeneralStatsReply) && IsContiguous(kLinkPropertiesReply) &&
              IsContiguous(kLinePropertiesReply) &&
              kLinkPropertiesReply[2].pos + kLinkPropertiesReply[2].width == kLinkLinesCountPos &&
              kLinkLinesCountPos + kCountWidth == kLinkLineNamesPos);

// How many of `count` entries of `width` characters from `pos` on begin inside the body: a
// count larger than the body gives no empty entries.
size_t EntriesHeld(std::string_view body, size_t pos, size_t width, int count) {
  // Positions are 1-based. A body shorter than pos has nothing at pos, while a body of exactly pos
  // characters already holds the start of an entry.
  if (count <= 0 || body.size() < pos) return 0;
  // Entry i starts at pos + width * i, which lies inside the body while i <= (size - pos) / width.
  // For example, with pos 30 and width 69, a body of 98 characters gives 1 and one of 99 gives 2,
  // the second entry having only its first character.
  return std::min(static_cast<size_t>(count), (body.size() - pos) / width + 1);
}

// How many whole entries of `width` characters from `pos` on the body holds.
size_t WholeEntries(std::string_view body, size_t pos, size_t width) {
  // Counts the characters from pos to the end and divides by width, dropping any partial entry.
  // With pos 30 and width 69, 166 characters give 1 and 167 give 2.
  return body.size() >= pos - 1 ? (body.size() - (pos - 1)) / width : 0;
}

// Appends one entry per slice that begins inside the body, up to count, without clearing the
// entries first. When trimmed is set, each member is stripped after it is read.
template <typename Entry>
void ReadEntries(std::string_view body, size_t pos, int count,
                 std::span<const TVyrEntryField<Entry>> fields, bool trimmed,
                 std::vector<Entry>& entries) {
  const size_t width = EntryWidth(fields);
  const size_t held = EntriesHeld(body, pos, width, count);
  for (size_t i = 0; i < held; ++i) {
    Entry& entry = entries.emplace_back();
    UnpackEntry(entry, BodyField(body, pos + width * i, width), fields);
    if (trimmed)
      for (const auto& field : fields) entry.*field.member = Trim(entry.*field.member);
  }
}

// The count field of an F list: stored without surrounding blanks, then read as a number.
int ListCount(std::string_view body, size_t pos, std::string& item) {
  // The count text is kept trimmed in the given item. The number falls back to 0, and a count of 0
  // makes EntriesHeld read no entries.
  item = TrimView(BodyField(body, pos, kCountWidth));
  return StrToIntDef(item, 0);
}

// The head when asked for, then the kind digit.
std::string StartStdReq(const TVyrCLTSRVMsg& msg, bool withHeader, char kind) {
  // The head comes from BuildCHeader, so every standard request goes out as a C message whatever
  // its kind.
  std::string text = withHeader ? msg.BuildCHeader() : std::string();
  text += kind;
  return text;
}

// The kinds whose request is exactly their layout.
std::string BuildStdReq(const TVyrCLTSRVMsg& msg, bool withHeader, char kind) {
  // The kind 1 request layout is empty, so its request is only the head and the digit.
  std::string text = StartStdReq(msg, withHeader, kind);
  PackFields(msg, StdReqKind(kind).request, text);
  return text;
}

}  // namespace

// Type C with subtype 0. The kind is carried by the first character of the body, not by the
// subtype.
std::string TVyrCLTSRVMsg::BuildCHeader() const { return NewMessage(*this, 'C', '0', 0); }

std::string TVyrCLTSRVMsg::BuildPellixCLTStatsRequest(bool withHeader) const {
  return BuildStdReq(*this, withHeader, '1');
}

std::string TVyrCLTSRVMsg::BuildPellixCLTSettlementRequest(bool withHeader) const {
  std::string text = StartStdReq(*this, withHeader, '2');
  // Only a settlement type of "M", blanks aside, carries the twelve-character date. With "M", 13
  // characters follow the digit; with any other type, only 1.
  const bool withDate = TrimView(settlementtype) == "M";
  PackFields(*this, std::span(kSettlementRequest).first(withDate ? 2 : 1), text);
  return text;
}

std::string TVyrCLTSRVMsg::BuildPellixCLTLogonRequest(bool withHeader) const {
  std::string text = StartStdReq(*this, withHeader, '3');
  // The merchant number is always written as "00", never taken from merchantnumber.
  text += "00";
  // A missing receiptautoprint goes out as '0', while a missing subcode is left out, making the
  // body four characters instead of five. UnpackStdReqMsg fills both back in with "0".
  text += receiptautoprint.empty() ? '0' : receiptautoprint[0];
  if (!subcode.empty()) text += subcode[0];
  return text;
}

std::string TVyrCLTSRVMsg::BuildSetupTraceFilesRequest(bool withHeader) const {
  return BuildStdReq(*this, withHeader, '4');
}

std::string TVyrCLTSRVMsg::BuildPellixCLTConfigRequest(bool withHeader) const {
  return BuildStdReq(*this, withHeader, '5');
}

std::string TVyrCLTSRVMsg::BuildMerchantConfigRequest(bool withHeader) const {
  return BuildStdReq(*this, withHeader, '6');
}

std::string TVyrCLTSRVMsg::BuildDEZStatusRequest(bool withHeader) const {
  // Only the digit and "000" follow, filling the sub-code and merchant number positions of
  // kTerminalStatusRequest.
  return StartStdReq(*this, withHeader, '7') + "000";
}

std::string TVyrCLTSRVMsg::BuildPinpadManagementRequest(bool withHeader) const {
  std::string text = StartStdReq(*this, withHeader, '8');
  // The device code is fitted to two characters with '0' fill, so the data always starts at
  // kPinpadDataPos.
  text += JustifyStr(devicecode, kPinpadRequest[0].width, kJustifyLeft, '0');
  // The data has no length field, so the reader takes everything from position 4 to the end.
  text += pinpaddata;
  return text;
}

std::string TVyrCLTSRVMsg::BuildPellixSRVCommandRequest() const {
  // The command takes the subtype's place.
  std::string text;
  // Built by hand rather than through NewMessage: the identifier, then the type, then
  // kCommandRequest from body position 1.
  AppendPadded(text, vyrclientid, kClientIdWidth);
  text += 'F';
  PackFields(*this, kCommandRequest, text);
  return text;
}

bool TVyrCLTSRVMsg::UnpackStdReqMsg(std::string_view body, bool fromServer) {
  // An empty body gives a blank kind, which fails the range check, so false is returned before any
  // reader name is used.
  const char kind = body.empty() ? ' ' : body[0];
  if (kind < '1' || kind > '8') return false;
  const TStdReqKind& layout = StdReqKind(kind);
  // The direction picks both the error name and the layout. From the server the body is a request;
  // otherwise it is a reply.
  return Guarded(fromServer ? layout.requestReader : layout.replyReader, [&] {
    stdreqtype = body.substr(0, 1);
    UnpackFields(*this, body, fromServer ? layout.request : layout.reply);
    // For kind 8 in either direction, the PIN pad data is the rest of the body, whatever its
    // length.
    if (kind == '8') pinpaddata = BodyField(body, kPinpadDataPos, body.size());
    // Fills in what BuildPellixCLTLogonRequest may leave out, so a four-character body still reads
    // subcode "0".
    if (kind == '3' && fromServer) {
      if (receiptautoprint.empty()) receiptautoprint = "0";
      if (subcode.empty()) subcode = "0";
    }
    if (kind == '2' && !fromServer) {
      // A count of 0 (or none) means as many card totals as the body holds whole.
      int count = CountOf(numberofcardtotals);
      // For example, a body of 167 characters holds (167 - 29) / 69 = 2 whole totals.
      if (count == 0) count = static_cast<int>(WholeEntries(body, kCardTotalsPos, kCardTotalWidth));
      // With no count and no whole total, CardDataList keeps what it already held. Otherwise the
      // list is cleared and refilled.
      if (count > 0) {
        CardDataList.clear();
        ReadEntries<TVyrMsgCardData>(body, kCardTotalsPos, count, kCardTotal, false, CardDataList);
      }
    }
    return true;
  });
}

bool TVyrCLTSRVMsg::UnpackPellixSRVMsg(std::string_view body, bool fromServer) {
  // Requests from the server carry only the command and the link line name.
  if (fromServer) return UnpackLayout("UnpackPellixSRVCommandRequest", body, kCommandRequest);
  // Unlike UnpackStdReqMsg, there is no empty check here, so the body must hold at least the
  // command character.
  const char command = body[0];
  // Commands outside '0' to '6' return false before the reader table is indexed, which keeps
  // command - '0' in range.
  if (command < '0' || command > '6') return false;
  return Guarded(kCommandReplyReaders[command - '0'], [&] {
    // Every reply reads the command, the response code and the reply command first.
    UnpackFields(*this, body, kCommandReplyHead);
    switch (command) {
      case '0':
        // For example, count "0002" in a body of 120 characters gives (120 - 9) / 56 + 1 = 2
        // clients. New entries are added after any already in PellixSRVClientList.
        ReadEntries<TVyrMsgPellixSRVClient>(body, kEntriesPos,
                                            ListCount(body, kCountPos, pellixsrvnumofclients),
                                            kClientEntry, false, PellixSRVClientList);
        break;
      case '1':
        UnpackFields(*this, body, kGeneralStatsReply);
        break;
      case '2':
        // Routes, links and lines are trimmed member by member, unlike clients.
        ReadEntries<TVyrMsgPellixSRVRoute>(body, kEntriesPos,
                                           ListCount(body, kCountPos, pellixsrvnumofroutes),
                                           kRouteEntry, true, PellixSRVRouteList);
        break;
      case '3':
        ReadEntries<TVyrMsgPellixSRVLink>(body, kEntriesPos,
                                          ListCount(body, kCountPos, pellixsrvnumoflinks),
                                          kLinkEntry, true, PellixSRVLinkList);
        break;
      case '4':
        ReadEntries<TVyrMsgPellixSRVLine>(body, kEntriesPos,
                                          ListCount(body, kCountPos, pellixsrvnumoflines),
                                          kLineEntry, true, PellixSRVLineList);
        break;
      case '5': {
        UnpackFields(*this, body, kLinkPropertiesReply);
        // The count is kept in pellixsrvnumoflines, the same item that command 4 uses.
        const int count = ListCount(body, kLinkLinesCountPos, pellixsrvnumoflines);
        const size_t held = EntriesHeld(body, kLinkLineNamesPos, kLinkLineNameWidth, count);
        // Each name is trimmed and appended to LinkLineNames, which is not cleared first.
        for (size_t i = 0; i < held; ++i)
          LinkLineNames.push_back(Trim(
              BodyField(body, kLinkLineNamesPos + kLinkLineNameWidth * i, kLinkLineNameWidth)));
        break;
      }
      // Only command '6' reaches this case, since the range was checked above.
      default:
        UnpackFields(*this, body, kLinePropertiesReply);
        break;
    }
    return true;
  });
}
