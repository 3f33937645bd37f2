#pragma once

// The ten log kinds the viewer reads, the header-type record that names one, and the choice of a
// kind by the log's file name.

#include <cstdint>
#include <optional>
#include <string_view>

// Log kinds, in the order of the viewer's kind list (the list index is the kind's value).
enum class TLogKind : uint8_t {
  PellixClient,
  PellixClientSelvane,
  PellixClientV3,
  PellixClientBrenmark,
  PellixServer,
  PellixServerExLog,
  VyrClient,
  KestrovaHost,
  CaldryServer,
  None,
};

inline constexpr int kLogKindCount = 10;

// The family of a log kind picks the date format of the viewer's views.
enum class TLogFamily : uint8_t {
  PellixClient,
  PellixServer,
  VyrClient,
  KestrovaHost,
  CaldryServer,
  None,
};

// The two-byte record a file list keeps: the kind and its family.
struct THeaderType {
  TLogKind Kind = TLogKind::None;
  TLogFamily Family = TLogFamily::None;
};

THeaderType HeaderTypeOfKind(TLogKind kind);
// The label of the kind in the viewer's kind list.
std::string_view LogKindLabel(TLogKind kind);
// Where the data of a Pellix-Client log's bank request line (line kind "Msg To Bank") holds the
// message: the Selvane, V3 and Brenmark variants write a 70-character header before it, the plain
// client 38 characters that are no header. Every reader of those lines (the breakdowns, the
// validator) takes the layout from here.
struct TBankRequestLayout {
  int HeaderWidth;    // the header's characters; 0 for none
  int MessageColumn;  // the 1-based column where the message's hex digits begin
};
// A kind that is no Pellix-Client log reads as the variants do.
TBankRequestLayout BankRequestLayout(TLogKind kind);
// The kind whose file-name prefix the name part of `fileName` (after its last "/") begins with,
// the prefixes tried in their fixed order; nothing when none matches.
std::optional<TLogKind> LogKindFromFileName(std::string_view fileName);
