#pragma once

// The framings of a TCP connection of the store server: none (a read is one message), "#" and a
// 4-digit length, and the Pellix-Server frame (a 2-byte length, a header with a checksum, an
// AS2805 network-management message). A parser cuts the bytes received on a connection into
// whole messages and wraps the replies; a parser list chooses the parser for a connection.
//
// Thread: parsers keep no state between calls except their settings, which are set at start-up;
// Parse, Wrap and BuildFrame may run on any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

enum class TMsgParserMode : uint8_t {
  mpmNone = 0,
  mpmQuilHashHeader4ByteLen = 1,
  mpmPellixServer2ByteLen = 2,
  mpmParserListDecides = 3,  // the first parser of the list that accepts the data
};

// The mode a setting names (0 to 3); any other number gives a mode no parser list knows, so
// nothing is parsed, rather than a number cut to 8 bits that happens to name one.
TMsgParserMode MsgParserModeFromSetting(int32_t setting);

enum class TMsgParserMsgKind : uint8_t {
  Payload = 0,   // the message the peer sent
  RawFrame = 1,  // a whole Pellix-Server frame that carries no AS2805 data message
};

struct TMsgParserMsg {
  TMsgParserMsgKind Kind = TMsgParserMsgKind::Payload;
  std::string Text;  // any bytes

  bool operator==(const TMsgParserMsg&) const = default;
};

// The messages of one read, in the order they stood in the stream.
class TMsgParserMsgList {
 public:
  void AddMsg(TMsgParserMsgKind kind, std::string text) {
    items_.push_back({kind, std::move(text)});
  }
  size_t Count() const { return items_.size(); }
  const TMsgParserMsg& operator[](size_t index) const { return items_[index]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  void Clear() { items_.clear(); }

 private:
  std::vector<TMsgParserMsg> items_;
};

class TMsgParser {
 public:
  virtual ~TMsgParser() = default;

  virtual TMsgParserMode Mode() const = 0;
  // Appends the whole messages found in `data` (all received and not yet consumed) to `msgs`
  // and leaves in `rest` (cleared first) the incomplete tail, which the caller puts in front of
  // the next bytes it receives. True when this parser accepts the data as its framing.
  virtual bool Parse(std::string_view data, std::string& rest, TMsgParserMsgList& msgs) = 0;
  // The text as it goes on the wire. False, with a level-1 trace line and `framed` empty, when
  // the framing cannot carry the text; nothing is then to be sent.
  virtual bool Wrap(std::string_view text, std::string& framed) = 0;
};

class TMsgParserNoParse final : public TMsgParser {
 public:
  TMsgParserMode Mode() const override { return TMsgParserMode::mpmNone; }
  // The whole of the data is one message; always true.
  bool Parse(std::string_view data, std::string& rest, TMsgParserMsgList& msgs) override;
  bool Wrap(std::string_view text, std::string& framed) override;
};

// "#", the length of the whole message (these 5 characters included) in 4 decimal digits, then
// the text. Only the first character of the data is tested for "#"; later messages are found by
// the lengths alone.
class TMsgParserQuilHashAnd4ByteLen final : public TMsgParser {
 public:
  static constexpr size_t kHeaderLength = 5;
  static constexpr size_t kMaxTextLength = 9994;

  TMsgParserMode Mode() const override { return TMsgParserMode::mpmQuilHashHeader4ByteLen; }
  // False when the data does not begin with "#" and digits (as many of the 4 as have arrived).
  // A message cut short, or a header not complete yet, becomes the tail; an empty message (length
  // 5) is skipped; a length below 5 or one that is not 4 digits ends the scan and drops the rest.
  bool Parse(std::string_view data, std::string& rest, TMsgParserMsgList& msgs) override;
  // False for a text longer than kMaxTextLength.
  bool Wrap(std::string_view text, std::string& framed) override;
};

// The frame checksum (CRC-16/X.25) over the bytes, with its two bytes swapped, so that the value
// written low byte first puts bits 15-8 of the checksum first on the wire. 0 for no bytes.
uint16_t CalcFrameCRC(uint16_t length, const uint8_t* data);

// Pellix-Server frames: the total length in 2 bytes (low byte first, the length counting them),
// frame type, checksum, product and host names, the suite constant, the kind, the message.
class TMsgParserPellixSRV2ByteLen final : public TMsgParser {
 public:
  static constexpr size_t kHeaderLength = 47;
  static constexpr size_t kMaxFrameLength = 4096;
  static constexpr size_t kMaxSplitLength = 9999;
  static constexpr size_t kChunkLength = 999;
  static constexpr size_t kChunkCount = 4;  // fields 60 to 63
  static constexpr uint8_t kDataFrame = 50;
  static constexpr uint8_t kStatusFrame = 53;
  static constexpr uint8_t kPollFrame = 54;

  TMsgParserPellixSRV2ByteLen();
  TMsgParserPellixSRV2ByteLen(int startOffset, std::string hostName);

  TMsgParserMode Mode() const override { return TMsgParserMode::mpmPellixServer2ByteLen; }
  // A frame of type 0800 ("A" at byte 47) delivers its fields 60 to 63 joined as one payload
  // (nothing when they are empty); another data frame is skipped; any other frame is delivered
  // whole as a raw frame. A frame cut short, also a lone length byte, becomes the tail; a length
  // of 1 is a frame of that one byte; a length of 0 or above 9,999 ends the scan and drops the
  // rest. True when a message was delivered
  // or a tail is kept.
  bool Parse(std::string_view data, std::string& rest, TMsgParserMsgList& msgs) override;
  // An AS2805 0800 message: field 42 the 15 characters from StartOffset, fields 60 to 63 the
  // text in chunks of 999 characters. False for a text longer than 3,996 characters or one
  // holding a NUL byte.
  bool Wrap(std::string_view text, std::string& framed) override;

  // The frame around `message`: `kind` is "A" for data frames and empty for status and poll
  // frames. False when the frame would be longer than kMaxFrameLength.
  bool BuildFrame(std::string_view message, std::string_view kind, uint8_t frameType,
                  std::string& frame) const;

  // 1-based position of field 42's 15 characters in a wrapped text (0 and 1 both the first).
  int StartOffset = 0;
  std::string HostName = std::string(8, ' ');
  std::string ProductName = "KESTROVA";
  // 16 hexadecimal digits; empty: the server's setting as it stands when a frame is built.
  std::string SuiteConstant;
};

// The parsers a TCP server chooses from; owns them.
class TMsgParserList {
 public:
  // With `createStandard`: the hash parser, the Pellix-Server parser (default settings) and the
  // unframed parser, in this order.
  explicit TMsgParserList(bool createStandard = true);

  // The index of the parser used, or -1. Modes 0 to 2: the first parser of that mode, whatever
  // its Parse returns. Mode 3: the first parser, in list order, whose Parse accepts. Any other
  // mode, or no such parser: -1, nothing parsed.
  int Parse(TMsgParserMode mode, std::string_view data, std::string& rest, TMsgParserMsgList& msgs);

  // -1 for none, or for a mode other than 0 to 2.
  int IndexOfMode(TMsgParserMode mode) const;
  TMsgParser* ParserByMode(TMsgParserMode mode) const;
  // REQUIRES: 0 <= index < Count().
  TMsgParser& Parsers(int index) const { return *parsers_[index]; }
  int AddParser(std::unique_ptr<TMsgParser> parser);
  int Count() const { return static_cast<int>(parsers_.size()); }

 private:
  std::vector<std::unique_ptr<TMsgParser>> parsers_;
};

// What one connection keeps between reads: the bytes not consumed yet and the parser that
// decided its framing. In mode 3 the first parser that accepts the connection's data decides,
// once; later reads go to that parser alone.
// Thread: used by the one thread that reads the connection.
class TMsgParserConnection {
 public:
  // Parses the pending bytes and `received`; appends the whole messages to `msgs`. Returns the
  // index of the parser used, or -1 when none accepted (the pending bytes are then dropped).
  // Receiving nothing changes nothing.
  int Receive(TMsgParserList& list, TMsgParserMode mode, std::string_view received,
              TMsgParserMsgList& msgs);

  // -1 until a parser has been used.
  int ParserIndex() const { return parserIndex_; }
  const std::string& Pending() const { return pending_; }

 private:
  std::string pending_;
  std::string rest_;
  int parserIndex_ = -1;
};
