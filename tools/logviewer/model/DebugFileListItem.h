#pragma once

// One line item of a loaded log: where its text lies, its time stamp, module, line kind and
// message definition. The function and data texts are read from the line again when asked for,
// so that a large log costs little more than its own text.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tools/logviewer/model/LogKinds.h"
#include "tools/logviewer/model/LogLine.h"

struct TMsgDefinition;
class TParsedMsg;
class TVyrXmlNode;

// Where the model reports an error the viewer shows (the text of an error box).
using TErrorSink = std::function<void(const std::string& message)>;

// The reader of a line: the format of its log kind, or the bank line the viewer derives from a
// Brenmark PIN pad message.
enum class TLineFormat : uint8_t {
  PellixClient,    // log kinds Pellix-Client, Selvane and V3
  BrenmarkPinPad,  // a Brenmark line, rewritten into the Pellix-Client form
  PellixServer,
  PellixServerExLog,
  VyrClient,
  KestrovaHost,
  CaldryServer,
  None,
  PinPadBankLine,
};

TLineFormat LineFormatOfKind(TLogKind kind);

// Colour values are 0x00BBGGRR.
inline constexpr uint32_t kDefaultHighlightColour = 255;

// Owned by the TDebugFileList that holds its text; main thread only.
class TDebugFileListItemBase {
 public:
  // An empty item of no format, for storage that a load then fills.
  TDebugFileListItemBase() : text_(""), length_(0), format_(TLineFormat::None) {}
  // Reads `text` (which must outlive the item) with the reader of `format`, finds the message
  // definition of PIN pad and route lines, and reports a route message it cannot read to
  // `onError`. Throws std::length_error for a line longer than the largest int. `fields` is working
  // room. A line of no format takes `time` (the time it is read) as its stamp; the derived bank
  // line takes the stamp of its PIN pad line.
  TDebugFileListItemBase(TLineFormat format, int lineNumber, std::string_view text, TDateTime time,
                         TLineFields& fields, const TErrorSink& onError);

  // The line read again into `fields`; no allocation once their buffers have grown.
  void ReadFields(TLineFields& fields) const;
  std::string FunctionName() const;
  std::string Data() const;
  // The text the item was read from (for a Brenmark log, the PIN pad line before its rewrite).
  std::string_view Text() const { return {text_, length_}; }
  TLineFormat Format() const { return format_; }
  // Borrowed from the program-wide definitions; nullptr for lines without one.
  const TMsgDefinition* Definition() const;
  // The index of Definition() in the program-wide definitions; -1 without one.
  int DefinitionIndex() const { return definition_ == kNoDefinition ? -1 : definition_; }

  TDateTime DateTime = 0;  // 0 when the line's stamp is invalid
  int32_t LineNumber = 0;  // 0-based number of the text line
  int32_t TxnNumber = 0;   // set by the transaction builder
  uint32_t HighlightColour = kDefaultHighlightColour;
  TLogModule Module = TLogModule::Unknown;
  TLineKind Kind = TLineKind::Other;
  bool Highlighted = false;

 private:
  const char* text_;
  uint32_t length_;
  uint16_t definition_ = kNoDefinition;
  TLineFormat format_;

  static constexpr uint16_t kNoDefinition = 0xFFFF;
};

// Reads `text` with the reader of `format` (see the item's constructor for `time`).
void ReadLine(TLineFormat format, std::string_view text, TDateTime time, TLineFields& fields);

std::string_view GetModuleName(const TDebugFileListItemBase& item);
std::string GetKindName(const TDebugFileListItemBase& item);
// The Function text of the lines whose kind alone names it ("RX Data" ... "Unknown"); empty for
// the lines that show a function name of their own.
std::string_view FixedKindName(const TDebugFileListItemBase& item);
// The Function text of a line that shows a function name of its own, from its fields (read by
// ReadFields); built in `out` where it differs from them.
std::string_view OwnKindName(const TDebugFileListItemBase& item, const TLineFields& fields,
                             std::string& out);
// The route text for route lines, the data otherwise.
std::string GetDisplayData(const TDebugFileListItemBase& item);
// For a router line holding an XML route message: "METHOD:" or "EVENT :", the message name,
// ". " and "name=value, " for each of its fields; the data otherwise.
std::string GetRouteText(const TDebugFileListItemBase& item);
// The line's message broken into fields; nullptr for a line without a definition.
std::unique_ptr<TParsedMsg> GetParsedMsg(const TDebugFileListItemBase& item);

// The message of a route document: the first child of its "KESTROVA_METHOD" node, else of its
// "KESTROVA_EVENT" node; nullptr when neither exists with children. `isEvent` tells which.
const TVyrXmlNode* FindRouteMessage(const TVyrXmlNode& document, bool* isEvent = nullptr);
