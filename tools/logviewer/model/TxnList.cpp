#include "tools/logviewer/model/TxnList.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/QuilLists.h"
#include "common/StrUtils.h"
#include "common/VyrXmlParser.h"
#include "tools/logviewer/model/MsgDefinitions.h"
#include "tools/logviewer/model/ParsedMsg.h"
#include "tools/logviewer/model/WorkThreads.h"

namespace {

// A transaction ends without a response when a new request comes more than this after its
// start; an earlier one is a repeat of the request.
constexpr int64_t kRepeatWindowMs = 15'000;

int64_t WholeMilliseconds(TDateTime value) { return std::llround(value * platform::kMsPerDay); }

bool IsRouteLine(const TDebugFileListItemBase& item) { return item.Module == TLogModule::Router; }

// What the builder asks of the lines' definitions, by definition index: every line is asked, so
// the answers are kept in tables.
class TDefinitionTable {
 public:
  TDefinitionTable() {
    const TMsgDefinitionList& list = LoadMsgDefsResource();
    for (int index = 0; index < list.Count(); ++index) {
      definitions_.push_back(&list.GetItem(index));
      startsTxn_.push_back(list.GetItem(index).IsStartTxn);
    }
    isResponse_.resize(definitions_.size());
  }

  // The definition of a request that starts a transaction: a route line or a PIN pad TX line
  // whose message starts one; nullptr for other lines.
  const TMsgDefinition* StartOf(const TDebugFileListItemBase& item) const {
    const int index = item.DefinitionIndex();
    return index >= 0 && startsTxn_[index] && (IsRouteLine(item) || item.Kind == TLineKind::TxData)
               ? definitions_[index]
               : nullptr;
  }
  // Makes IsResponse answer for responses of type `responseType`.
  void ExpectResponse(std::string_view responseType) {
    for (size_t index = 0; index < definitions_.size(); ++index)
      isResponse_[index] = definitions_[index]->MsgType == responseType;
  }
  // An RX or route line of the expected response type.
  bool IsResponse(const TDebugFileListItemBase& item) const {
    const int index = item.DefinitionIndex();
    return index >= 0 && isResponse_[index] &&
           (item.Kind == TLineKind::RxData || IsRouteLine(item));
  }

 private:
  std::vector<const TMsgDefinition*> definitions_;
  std::vector<char> startsTxn_;
  std::vector<char> isResponse_;
};

// The fields of a start or response message by name, read straight from its line: the viewer
// asks a few fields of every transaction, so the whole message is not broken down.
class TMsgFieldReader {
 public:
  TMsgFieldReader(const TDebugFileListItemBase& item, TLineFields& fields)
      : definition_(*item.Definition()) {
    item.ReadFields(fields);
    if (IsRouteLine(item)) {
      document_.emplace(fields.Data);
      message_ = FindRouteMessage(*document_);
      return;
    }
    try {
      text_ = UnescapeMsgText(fields.Data);
      readable_ = true;
    } catch (const std::exception&) {
      readable_ = false;
    }
  }

  // The value of the first field of that name (exact case), with its value-table text; nothing
  // when the message has no such field.
  std::optional<std::string> Value(std::string_view name) const {
    for (const TMsgDefinitionField& field : definition_.Fields) {
      if (field.Description != name) continue;
      if (document_) {
        if (const TVyrXmlNode* child = TVyrXmlNode::FindChild(message_, field.XmlRouteName))
          return child->Text();
      } else if (readable_ && !field.Repeated) {
        return FieldValueText(CutField(text_, field), field, false);
      }
    }
    return std::nullopt;
  }

  std::string Text(std::string_view name) const { return Value(name).value_or(""); }
  bool IsOne(std::string_view name) const { return Value(name) == "1"; }

 private:
  const TMsgDefinition& definition_;
  std::optional<TVyrXmlParser> document_;
  const TVyrXmlNode* message_ = nullptr;
  std::string text_;
  bool readable_ = false;
};

void ReadStartFields(const TMsgFieldReader& start, TTxnListItem& txn) {
  txn.TxnRef = start.Text("Txn Ref #");
  txn.PurchaseAmount = start.Text("Purchase Amount");
  txn.CashoutAmount = start.Text("Cashout Amount");
  txn.RefundAmount = start.Text("Refund Amount");
  txn.CardData = start.Text("Card Data");
  txn.CardEntryMode = start.Text("Card Entry Mode");
  txn.Rrn = start.Text("RRN");
  txn.CutReceipt = start.IsOne("Cut Receipt");
  txn.AutoPrint = start.IsOne("Auto Print");
  txn.TippingFlag = start.IsOne("Tipping Flag");
}

void ReadResponseFields(const TMsgFieldReader& response, TTxnListItem& txn) {
  txn.ResponseCode = response.Text("Response Code");
  txn.ResponseText = response.Text("Response Text");
  const std::optional<std::string> stan = response.Value("STAN");
  txn.Stan = stan ? StrToIntDef(*stan, -1) : 0;
  txn.SettlementDate = response.Text("Settlement Date");
  txn.CardPan = response.Text("Card PAN");
  txn.Offline = response.Text("Flag Array[0] (online\\offline)").starts_with("1");
  txn.TerminalId = response.Text("Terminal ID");
  txn.MerchantId = response.Text("Merchant ID");
  txn.CardDescription = Trim(response.Text("Card Description"));
  txn.CardBinNumber = Trim(response.Text("Card BIN Number"));
  txn.AccountType = Trim(response.Text("Account Type"));
}

// The letter the PIN pad's answer repeats: the request type's first character in upper case.
char RequestLetter(const TMsgDefinition& definition) {
  const char c = definition.MsgType.empty() ? '\0' : definition.MsgType[0];
  return AsciiUpper(c);
}

// Finds the PIN pad's answer to a TX request: the first RX line after it that is not an
// acknowledge. Requests are met in line order and share answers, so each line is read once.
class TAnswerFinder {
 public:
  TAnswerFinder(std::span<TDebugFileListItemBase> items, TLineFields& fields)
      : items_(items), fields_(fields) {}

  // True when the answer to the request at `index` begins with "l" and `request`.
  bool Answered(size_t index, char request) {
    if (index < searchedFrom_ || index >= answer_) {
      searchedFrom_ = index;
      answer_ = index + 1;
      while (answer_ < items_.size() && !IsAnswer(items_[answer_])) ++answer_;
    }
    if (answer_ >= items_.size()) return false;
    items_[answer_].ReadFields(fields_);
    return fields_.Data.size() >= 2 && fields_.Data[0] == 'l' && fields_.Data[1] == request;
  }

 private:
  bool IsAnswer(const TDebugFileListItemBase& item) {
    if (item.Kind != TLineKind::RxData) return false;
    item.ReadFields(fields_);
    return fields_.Data != "\\06";
  }

  std::span<TDebugFileListItemBase> items_;
  TLineFields& fields_;
  size_t searchedFrom_ = 0;
  size_t answer_ = 0;
};

// Lines logged by the POS just before a request belong to its transaction.
void ClaimPosDebugLines(std::span<TDebugFileListItemBase> items, size_t start, int txnNumber,
                        TLineFields& fields) {
  const ptrdiff_t first = std::max<ptrdiff_t>(1, static_cast<ptrdiff_t>(start) - 9);
  for (ptrdiff_t index = static_cast<ptrdiff_t>(start) - 1; index >= first; --index) {
    TDebugFileListItemBase& item = items[index];
    if (item.Kind == TLineKind::RxData || item.Kind == TLineKind::TxData) return;
    item.ReadFields(fields);
    if (fields.FunctionName == "POS Debug") item.TxnNumber = txnNumber;
  }
}

}  // namespace

TTxnListItem& TTxnList::GetItem(int index) {
  if (index < 0 || index >= Count()) throw EListError("Transaction index out of bounds");
  return items_[index];
}

TTxnListItem* TTxnList::ItemOrNil(int index) {
  return index < 0 || index >= Count() ? nullptr : &items_[index];
}

void BuildTxnList(std::span<TDebugFileListItemBase> items, TTxnList& txns,
                  const std::stop_token& stop) {
  txns.Clear();
  TLineFields fields;
  TAnswerFinder answers(items, fields);
  TDefinitionTable definitions;
  // The lines of each transaction's request and response (the end of the list for none): their
  // fields are read afterwards, several transactions at once.
  struct TMessages {
    size_t start;
    size_t response;
  };
  std::vector<TMessages> messages;
  int txnNumber = 0;
  size_t index = 0;
  size_t nextStopCheck = 0;
  while (index < items.size()) {
    if (index >= nextStopCheck) {
      if (stop.stop_requested()) {
        txns.Clear();
        return;
      }
      nextStopCheck = index + kStopCheckLines;
    }
    TDebugFileListItemBase& start = items[index];
    const TMsgDefinition* definition = definitions.StartOf(start);
    if (!definition ||
        (start.Kind == TLineKind::TxData && !answers.Answered(index, RequestLetter(*definition)))) {
      start.TxnNumber = txnNumber;
      ++index;
      continue;
    }
    TTxnListItem& txn = txns.Add();
    txn.TxnNumber = ++txnNumber;
    txn.TxnName = definition->ShortDescription;
    txn.StartTime = start.DateTime;
    ClaimPosDebugLines(items, index, txnNumber, fields);
    start.TxnNumber = txnNumber;
    TMessages& txnMessages = messages.emplace_back(TMessages{index, items.size()});
    definitions.ExpectResponse(LowerCase(definition->MsgType));
    const int64_t startMs = WholeMilliseconds(txn.StartTime);
    for (++index; index < items.size(); ++index) {
      TDebugFileListItemBase& item = items[index];
      if (definitions.StartOf(item) && WholeMilliseconds(item.DateTime) - startMs > kRepeatWindowMs)
        break;
      item.TxnNumber = txnNumber;
      if (definitions.IsResponse(item)) {
        txn.Duration = item.DateTime - txn.StartTime;
        txnMessages.response = index++;
        break;
      }
    }
  }
  constexpr size_t kMinTxnsAThread = 1000;
  const unsigned parts = WorkThreadCount(messages.size(), kMinTxnsAThread);
  RunOnThreads(parts, [&](size_t part) {
    TLineFields partFields;
    const size_t end = part + 1 == parts ? messages.size() : messages.size() / parts * (part + 1);
    for (size_t txn = messages.size() / parts * part; txn < end; ++txn) {
      TTxnListItem& item = txns.GetItem(static_cast<int>(txn));
      ReadStartFields(TMsgFieldReader(items[messages[txn].start], partFields), item);
      if (messages[txn].response < items.size())
        ReadResponseFields(TMsgFieldReader(items[messages[txn].response], partFields), item);
    }
  });
}

bool GroupLinePasses(const TDebugFileListItemBase* item, bool fullGroup, int txnId) {
  if (!item || item->TxnNumber != txnId) return false;
  if (fullGroup) return true;
  if (item->Kind >= TLineKind::MsgToBank && item->Kind <= TLineKind::InternalMsgFromBank)
    return true;
  if (item->Kind != TLineKind::RxData && item->Kind != TLineKind::TxData) return false;
  TLineFields fields;
  item->ReadFields(fields);
  const std::string_view data = fields.Data;
  const char first = data.empty() ? '\0' : data[0];
  const std::string_view firstTwo = data.substr(0, 2);
  if (item->Kind == TLineKind::RxData)
    return !((first == 'l' && data.size() < 3) || first == 'd' || firstTwo == "B1" ||
             firstTwo == "B2");
  return std::string_view("Dsufvx").find(first) == std::string_view::npos && firstTwo != "b1";
}
