#include "tools/logviewer/model/LogKinds.h"

#include <array>

#include "common/StrUtils.h"

namespace {

constexpr std::array<std::string_view, kLogKindCount> kLabels = {"Pellix-Client (Corvel P20)",
                                                                 "Pellix-Client (Selvane)",
                                                                 "Pellix-Client (V3)",
                                                                 "Pellix-Client (Brenmark)",
                                                                 "Pellix-Server",
                                                                 "Pellix-Server (ExLog)",
                                                                 "Vyr-Client",
                                                                 "Kestrova Host",
                                                                 "Caldry Server",
                                                                 "None"};

constexpr std::array<uint8_t, kLogKindCount> kFamilies = {0, 0, 0, 0, 1, 1, 2, 3, 4, 5};

struct TPrefix {
  std::string_view text;
  uint8_t kind;
  bool ignoreCase;
};

// The first match decides, so the order matters ("VyrTrace" is tried before "VyrSRVTrace").
constexpr TPrefix kPrefixes[] = {
    {"EFTPOS", kKindPellixClientV3, false},  {"BRIDGE", kKindPellixClientSelvane, false},
    {"PellixSRV", kKindPellixServer, false}, {"EXCLOG", kKindPellixServerExLog, false},
    {"VyrTrace", kKindVyrClient, false},     {"TOLMARICKESTROVALOADER", kKindVyrClient, false},
    {"VyrSRVTrace", kKindVyrClient, false},  {"Debug", kKindKestrovaHost, true},
    {"ZYNCALDRY", kKindCaldryServer, false},
};

}  // namespace

THeaderType HeaderTypeOfKind(int kind) {
  return THeaderType{static_cast<uint8_t>(kind), kFamilies[kind]};
}

std::string_view LogKindLabel(int kind) { return kLabels[kind]; }

int LogKindFromFileName(std::string_view fileName) {
  const size_t slash = fileName.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  for (const TPrefix& prefix : kPrefixes) {
    const std::string_view head = name.substr(0, prefix.text.size());
    if (prefix.ignoreCase ? SameText(head, prefix.text) : head == prefix.text) return prefix.kind;
  }
  return -1;
}
