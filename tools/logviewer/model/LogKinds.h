#pragma once

// The ten log kinds the viewer reads, the header-type record that names one, and the choice of a
// kind by the log's file name.

#include <cstdint>
#include <string_view>

inline constexpr int kLogKindCount = 10;

// Log kinds: the position in the viewer's kind list.
inline constexpr uint8_t kKindPellixClient = 0;
inline constexpr uint8_t kKindPellixClientSelvane = 1;
inline constexpr uint8_t kKindPellixClientV3 = 2;
inline constexpr uint8_t kKindPellixClientBrenmark = 3;
inline constexpr uint8_t kKindPellixServer = 4;
inline constexpr uint8_t kKindPellixServerExLog = 5;
inline constexpr uint8_t kKindVyrClient = 6;
inline constexpr uint8_t kKindKestrovaHost = 7;
inline constexpr uint8_t kKindCaldryServer = 8;
inline constexpr uint8_t kKindNone = 9;

// The kind and its family; the family picks the date format of the viewer's views.
struct THeaderType {
  uint8_t Kind = kKindNone;
  uint8_t Family = 5;
};

// REQUIRES: 0 <= kind < kLogKindCount.
THeaderType HeaderTypeOfKind(int kind);
// The label of the kind in the viewer's kind list. REQUIRES: 0 <= kind < kLogKindCount.
std::string_view LogKindLabel(int kind);
// The kind whose file-name prefix the name part of `fileName` (after its last "/") begins with,
// the prefixes tried in their fixed order; -1 when none matches.
int LogKindFromFileName(std::string_view fileName);
