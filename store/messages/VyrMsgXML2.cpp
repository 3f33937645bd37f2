/*
 * Converts between the store message record and a version-2 GUI message, and maps type letters to
 * and from their type names. Items travel as name and value attributes. They are matched back to
 * items through a compile-time open-addressing table of case-folded names, which FindXMLItem
 * probes; the version-1 reader uses the same lookup. Groups are appended to whatever the
 * destination already holds. Tasks are copied one by one, and each one must be an exec-process
 * task.
 */
#include "store/messages/VyrMsgXML2.h"

#include <algorithm>  // std::equal
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>  // std::memcpy
#include <memory>
#include <type_traits>  // std::is_constant_evaluated

#include "common/StrUtils.h"

namespace {

constexpr std::string_view kVersion2Root = "vyrxmlmsg2";

// written names the type in outgoing messages. accepted is the only name GUIMsgTypeLetter maps
// back to the letter, and an empty accepted also makes IsXMLMsgTypeLetter refuse the letter for a
// request.
struct TypeNames {
  char letter;
  std::string_view written;   // the reply's type name
  std::string_view accepted;  // the request's type name; empty when consoles send none
};
constexpr TypeNames kTypeNames[] = {
    {'A', "connectresponse", ""},
    {'B', "txntoprocessrequest", ""},
    {'C', "stdreqmsgresponse", "stdreqmsgrequest"},
    {'D', "vyrclientconfigresponse", "vyrclientconfigrequest"},
    {'E', "vyrclientheartbeatresponse", "vyrclientheartbeatrequest"},
    {'F', "pellixsrvresponse", "pellixsrvrequest"},
    {'G', "vyrclientstatsresponse", "vyrclientstatsrequest"},
    {'H', "udpconnectresponse", "udpconnectrequest"},
    {'I', "retrievetracedataresponse", ""},
    {'J', "udpretrievetracefilesresponse", ""},
    {'K', "taskmanagementresponse", ""},
    {'L', "vyrsrvmanagementresponse", "vyrsrvmanagementrequest"},
    {'Y', "databasequery", "databasequery"},
};

// Only the first character is looked up, so "Cx" finds C; no letter appears twice in the table.
const TypeNames* FindTypeLetter(std::string_view msgtype) {
  if (msgtype.empty()) return nullptr;
  for (const TypeNames& type : kTypeNames)
    if (type.letter == msgtype[0]) return &type;
  return nullptr;
}

// The item names of the XML forms in an open-addressing table, so each attribute of a request
// finds its item in a probe or two. Names are compared eight bytes at a time with the capitals
// A-Z folded to small letters; the table holds every name folded the same way.
constexpr size_t kItemSlots = 1024;
// A name is placed at most three slots past its hash slot, otherwise the build fails, so a lookup
// never needs more than four probes.
constexpr size_t kMaxProbes = 4;
constexpr size_t kMaxNameWords = 6;
using NameWords = std::array<uint64_t, kMaxNameWords>;

// Sets bit 5 in every byte that is one of A-Z.
constexpr uint64_t FoldCapitals(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  const uint64_t low7 = word & (0x7F * kOnes);
  const uint64_t fromA = low7 + (0x80 - 'A') * kOnes;
  const uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;
  // Per byte, with its top bit dropped, adding 0x80 - 'A' sets the top bit when the byte is at
  // least 'A', and adding 0x80 - 'Z' - 1 sets it when the byte is past 'Z'. No sum exceeds 0xBE,
  // so no carry crosses into the next byte. For 'C' (0x43) the sums are 0x82 and 0x68, so the bit
  // survives. A byte whose own top bit is set is excluded. Shifting right by 2 moves the bit to
  // bit 5, giving 'c'.
  const uint64_t capitals = fromA & ~pastZ & ~word & (0x80 * kOnes);
  return word | (capitals >> 2);
}

// Bytes 8 * index on of the name, little-endian, zero-filled past its end.
constexpr uint64_t NameWord(std::string_view name, size_t index) {
  const size_t start = 8 * index;
  uint64_t word = 0;
  // memcpy cannot run during constant evaluation, so the compile-time tables take the byte loop. A
  // trailing partial word always takes the loop, with bytes past the name staying 0: "abc" gives
  // 0x636261.
  if (!std::is_constant_evaluated() && start + 8 <= name.size()) {
    std::memcpy(&word, name.data() + start, 8);
    return word;
  }
  for (size_t i = start; i < name.size() && i < start + 8; ++i)
    word |= uint64_t{static_cast<uint8_t>(name[i])} << (8 * (i - start));
  return word;
}

// REQUIRES: name.size() <= 8 * kMaxNameWords. Each word is folded as it is loaded, in a
// register.
constexpr NameWords FoldedWords(std::string_view name) {
  NameWords words{};
  for (size_t i = 0; 8 * i < name.size(); ++i) words[i] = FoldCapitals(NameWord(name, i));
  return words;
}

constexpr size_t SlotOf(const NameWords& words, size_t length) {
  uint64_t hash = length;
  for (size_t i = 0; i * 8 < length; ++i) {
    hash = (hash ^ words[i]) * 0x9E3779B97F4A7C15u;
    hash ^= hash >> 29;
  }
  // Shifting right by 54 leaves the top 10 bits, a value from 0 to 1023, which the modulo by 1024
  // leaves unchanged.
  return static_cast<size_t>(hash >> 54) % kItemSlots;
}

constexpr std::array<NameWords, kVyrXmlItemCount> kFoldedNames = [] {
  std::array<NameWords, kVyrXmlItemCount> names{};
  for (size_t i = 0; i < kVyrXmlItemCount; ++i) {
    // A throw reached during constant evaluation stops compilation, so an over-long or colliding
    // name is caught at build time.
    if (kVyrItems[i].name.size() > 8 * kMaxNameWords) throw "an item name is too long";
    names[i] = FoldedWords(kVyrItems[i].name);
  }
  return names;
}();

// Item index + 1 a slot; 0 for a free slot.
constexpr std::array<uint16_t, kItemSlots> kItemBySlot = [] {
  std::array<uint16_t, kItemSlots> slots{};
  for (size_t i = 0; i < kVyrXmlItemCount; ++i) {
    size_t slot = SlotOf(kFoldedNames[i], kVyrItems[i].name.size());
    for (size_t probe = 1; slots[slot] != 0; ++probe) {
      if (probe == kMaxProbes) throw "item names collide too often";
      slot = (slot + 1) % kItemSlots;
    }
    slots[slot] = static_cast<uint16_t>(i + 1);
  }
  return slots;
}();

void CopyExecProcessTasks(const TScheduledTaskList& from, TScheduledTaskList& to) {
  for (int i = 0; i < from.Count(); ++i) {
    // The first task of another type throws EVyrTaskTypeError, and tasks copied before it stay in
    // `to`.
    const auto* task = dynamic_cast<const TExecProcessScheduledTask*>(&from.GetTask(i));
    if (task == nullptr) throw EVyrTaskTypeError();
    auto copy = std::make_unique<TExecProcessScheduledTask>("", "");
    copy->Assign(*task);
    to.Add(std::move(copy));
  }
}

template <typename Entry>
void Append(std::vector<Entry>& to, const std::vector<Entry>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

void CopySoftwareList(const TSoftwareDataList& from, TSoftwareDataList& to) {
  to.location = from.location;
  to.locationindicator = from.locationindicator;
  Append(to.Items, from.Items);
}

}  // namespace

bool FindXMLItem(std::string_view name, VyrItem& item) {
  if (name.empty() || name.size() > 8 * kMaxNameWords) return false;
  const NameWords words = FoldedWords(name);
  // Words past wordCount are 0 in both arrays, so once the lengths match, comparing wordCount
  // words is enough; a 7-byte name compares one word.
  const size_t wordCount = (name.size() + 7) / 8;
  // Probing stops at a free slot, because with no removals a placed name never lies past one, or
  // after four slots, the farthest any name was placed.
  for (size_t slot = SlotOf(words, name.size()), probe = 0;
       probe < kMaxProbes && kItemBySlot[slot] != 0; slot = (slot + 1) % kItemSlots, ++probe) {
    const size_t index = kItemBySlot[slot] - 1u;
    // Both sides are folded, so "MsgType" finds msgtype; bytes other than A-Z must match exactly.
    if (kVyrItems[index].name.size() == name.size() &&
        std::equal(words.begin(), words.begin() + wordCount, kFoldedNames[index].begin())) {
      item = static_cast<VyrItem>(index);
      return true;
    }
  }
  return false;
}

std::string_view GUIMsgTypeName(std::string_view msgtype) {
  const TypeNames* type = FindTypeLetter(msgtype);
  return type != nullptr ? type->written : std::string_view{};
}

std::string_view GUIMsgTypeLetter(std::string_view typeName) {
  // The returned view points into the static table, so it stays valid; "DatabaseQuery" gives Y,
  // and names with an empty accepted are never matched.
  for (const TypeNames& type : kTypeNames)
    if (!type.accepted.empty() && SameText(type.accepted, typeName))
      return std::string_view(&type.letter, 1);
  return {};
}

bool IsXMLMsgTypeLetter(std::string_view letter, bool request) {
  const TypeNames* type = letter.size() == 1 ? FindTypeLetter(letter) : nullptr;
  // The letter must be exactly one character. With request set, letters without an accepted name,
  // such as A or B, are refused.
  return type != nullptr && (!request || !type->accepted.empty());
}

void ConvertVyrMsgToGUIMsg(const TVyrMsg& msg, TVyrGUIMsg& guiMsg) {
  guiMsg.RootName = kVersion2Root;
  CopySoftwareList(msg.SoftwareDataList, guiMsg.SoftwareDataList);
  Append(guiMsg.CardDataList, msg.CardDataList);
  Append(guiMsg.PellixSRVClientList, msg.PellixSRVClientList);
  Append(guiMsg.PellixSRVRouteList, msg.PellixSRVRouteList);
  Append(guiMsg.PellixSRVLinkList, msg.PellixSRVLinkList);
  Append(guiMsg.PellixSRVLineList, msg.PellixSRVLineList);
  Append(guiMsg.LinkLineNames, msg.LinkLineNames);
  // Tasks are copied after the other groups, so a task of another type throws with the lists
  // already copied and MsgType and the attributes not yet set.
  CopyExecProcessTasks(msg.TaskList, guiMsg.TaskList);
  guiMsg.MsgType = GUIMsgTypeName(msg.msgtype);
  for (size_t i = 0; i < kVyrXmlItemCount; ++i) {
    const std::string& text = msg.Item(static_cast<VyrItem>(i));
    if (!text.empty()) guiMsg.Attributes.Add(std::string(kVyrItems[i].name), text);
  }
}

void ConvertGUIMsgToVyrMsg(const TVyrGUIMsg& guiMsg, TVyrMsg& msg) {
  // Of the groups, only the software list and the tasks are read from the GUI message.
  CopySoftwareList(guiMsg.SoftwareDataList, msg.SoftwareDataList);
  CopyExecProcessTasks(guiMsg.TaskList, msg.TaskList);
  if (const std::string_view letter = GUIMsgTypeLetter(guiMsg.MsgType); !letter.empty())
    msg.msgtype = letter;
  // One walk over the attributes; the first of each name wins, as a lookup by name would give.
  std::bitset<kVyrXmlItemCount> taken;
  for (int i = 0; i < guiMsg.Attributes.Count(); ++i) {
    const TNameValue& attribute = guiMsg.Attributes[i];
    VyrItem item;
    if (!FindXMLItem(attribute.Name, item) || taken.test(static_cast<size_t>(item))) continue;
    taken.set(static_cast<size_t>(item));
    // Unlike version 1, the first attribute of each item is taken even when its value is empty.
    msg.Item(item) = attribute.Value;
  }
}

bool GetGUIMsgValue(const TVyrGUIMsg& guiMsg, std::string_view name, std::string& value) {
  const TNameValue* attribute = guiMsg.Attributes.Find(name, true);
  // Without a match `value` is left as it was; an attribute with an empty value still counts as
  // found.
  if (attribute == nullptr) return false;
  value = attribute->Value;
  return true;
}
