#pragma once

// The AS2805 card-payment message codec: a message type, a primary and optional secondary bitmap
// and up to 128 data elements described by one fixed field definition table. Every field is kept
// as text: numeric and track fields as digit texts, alphanumeric fields as characters, bits
// fields as raw bytes.
//
// Packed layouts: numeric fields are right-aligned BCD (a 0 nibble in front of an odd count),
// track fields left-aligned BCD (an F nibble after an odd count). Unpacking reads numbers back
// the same way, and track data as every nibble of its bytes, the pad included, so an odd track
// reads one digit longer than it was set. Digit texts may hold "=" (D) and the hex letters A-F.
// A field 51 whose 5-character length (Field51LengthPrefix) is no number reads empty.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// LengthFormat values. 3..7 mark fixed date and time fields and are handled as fixed ones.
inline constexpr uint8_t kAS2805Fixed = 0;
inline constexpr uint8_t kAS2805LLVar = 1;   // two-digit length prefix
inline constexpr uint8_t kAS2805LLLVar = 2;  // three-digit length prefix

// DataType values.
inline constexpr uint8_t kAS2805Numeric = 1;
inline constexpr uint8_t kAS2805XNumeric = 2;  // a sign character, then packed digits
inline constexpr uint8_t kAS2805Track = 3;
inline constexpr uint8_t kAS2805AlphaNum = 4;
inline constexpr uint8_t kAS2805Bits = 5;

// Unpack status values.
inline constexpr int32_t kAS2805UnpackOk = 0;
inline constexpr int32_t kAS2805UnpackTooShort = -6;
inline constexpr int32_t kAS2805UnpackError = -7;

inline constexpr int kAS2805FieldCount = 128;

// One entry of the field definition table.
struct bitD {
  int32_t Number;
  uint8_t LengthFormat;
  uint8_t DataType;
  int32_t MaxLength;  // digits (numeric, track), characters (alphanumeric) or bytes (bits)
  std::string_view Name;
};

// Entry n - 1 describes field n.
extern const std::array<bitD, kAS2805FieldCount> kAS2805Fields;

// One field as a message holds it. The views stay valid until the message is next changed.
struct TFieldRec {
  std::string_view Data;
  int32_t Length = 0;  // digits, characters or bytes as for MaxLength; 0: not set
  std::string_view Name;
};

struct TAS2805MessageUnpackResult {
  int32_t Status = 0;
  std::string ErrorText;
  int32_t MessageType = 0;
  int32_t FieldNo = 0;  // the field being read when parsing stopped
};

// Owned by one thread at a time; the field table is read-only and shared. Field numbers outside
// 1..128 are ignored by setters and read as absent and empty.
class TAS2805Message {
 public:
  // Options, set by the caller after construction.
  bool AlphaLengthInBCD = false;      // alphanumeric length prefixes packed as BCD, not ASCII
  bool Field42Length11 = false;       // field 42 is parsed as 11 characters instead of 15
  bool EscapedInput = false;          // SetField decodes "\x" escapes
  bool SpecialFields32And35 = false;  // fields 32 and 35 carry two ASCII length digits
  bool Field51LengthPrefix = false;   // field 51 carries a 5-digit ASCII length prefix

  int32_t MessageType = 0;  // 800 for a network-management request

  // Packs every field 2..128 that holds data, in ascending order, into `out` and sets the bitmap
  // to match (128 bits when a field above 64 holds data). Returns false, with `out` empty and
  // LastError() naming the field, when a field is longer than its maximum.
  bool Pack(std::string& out);

  // Parses `bytes`. Every field of an earlier message is cleared first; fields read before an
  // error keep their values. Never throws.
  void Unpack(std::string_view bytes, TAS2805MessageUnpackResult& result);

  // Takes the first `length` characters of `text` (up to its first NUL) or, with EscapedInput,
  // decodes them ("\x" and two hex digits give one byte) and marks the field present. Returns
  // false and leaves the field unchanged when the result is longer than the field's maximum.
  bool SetField(int n, std::string_view text, int length);
  std::string GetField(int n) const;
  TFieldRec Field(int n) const;

  bool IsFieldPresent(int n) const;
  void SetFieldPresent(int n, bool flag);

  // The bitmap is a text of "0" and "1", character n for field n.
  bool IsBitSet(int n) const;
  // Grows the bitmap to 64 or 128 characters as needed, keeping the bits already set.
  void SetBit(int n);
  void SetBitmap(std::string_view bits) { bitmap_ = bits; }
  const std::string& GetBitmap() const { return bitmap_; }

  // Empty until the field is parsed (the table's name) or named here.
  void SetFieldName(int n, std::string_view name);
  std::string_view GetFieldName(int n) const;

  // Bits and LLLVAR fields as spaced hex, other fields as they are.
  std::string GetFieldDisplayText(int n) const;
  // Characters 32..126 as they are, other bytes as "\x" and two hex digits.
  std::string GetFieldEscapedText(int n) const;
  // Two hex digits and a blank a byte.
  std::string GetFieldSpacedHex(int n) const;
  // Eight "1"/"0" characters a byte, most significant bit first, groups separated by a blank.
  std::string GetFieldBitStr(int n) const;

  // Why the last Pack failed; empty after one that succeeded.
  const std::string& LastError() const { return lastError_; }

  // The value of (digits + 1) / 2 packed bytes at 1-based `position`; -1 when the data ends
  // before them.
  static int32_t ReadBCD(std::string_view data, int position, int digits);
  // digits / 2 bytes of right-aligned packed BCD.
  static std::string NumToBCD(int64_t value, int digits);
  // (digits + 1) / 2 bytes, left-aligned, an F nibble after an odd count; characters past the
  // end of the text count as "0".
  static std::string PackDigits(std::string_view text, int digits);
  // Two hex digits for each of `byteCount` bytes at 1-based `position` of `data`, written into
  // `text` from 0-based `startOffset` (the text grows as needed). False when the data ends
  // before the bytes.
  static bool BCDToHexText(std::string_view data, int position, int byteCount, int startOffset,
                           std::string& text);
  // Eight "1"/"0" characters a byte, most significant bit first.
  static std::string BytesToBitStr(std::string_view bytes);
  // One byte a group of eight characters (a shorter last group is read as its own bit text).
  static std::string BitStrToBytes(std::string_view bits);
  // Decimal text zero-filled to `width`; a longer text keeps its first `width` characters.
  static std::string NumToZeroStr(int64_t number, int width);

 private:
  // Where field n's data sits in store_; valid while n is in reserved_.
  struct Slot {
    size_t offset = 0;
    size_t length = 0;
    size_t capacity = 0;
  };

  void Clear();
  std::string_view Data(int n) const;
  // Room for `size` bytes of field n: its own slot when big enough, else `capacity` new bytes.
  char* Reserve(int n, size_t size, size_t capacity);
  int32_t MaxFieldLength(int n) const;
  // Reads field n at `pos` into `out`; sets `stored` to the characters written. Returns the
  // error text, empty on success.
  std::string_view UnpackField(int n, std::string_view bytes, size_t& pos, char* out,
                               size_t& stored) const;
  uint8_t* PackField(int n, uint8_t* out) const;

  std::array<Slot, kAS2805FieldCount + 1> slots_{};
  // Sets of fields, one bit a field in bitmap order.
  std::array<uint64_t, 2> reserved_{};  // the field has a slot in store_
  std::array<uint64_t, 2> filled_{};    // Length > 0
  std::array<uint64_t, 2> present_{};
  std::string store_;  // the data of every field, one after another
  size_t storeUsed_ = 0;
  std::string bitmap_;
  std::array<uint64_t, 2> tableNamed_{};  // named from the table by Unpack
  std::map<int, std::string> ownNames_;   // named by SetFieldName, before the table
  std::string lastError_;
  std::string packBuffer_;
};
