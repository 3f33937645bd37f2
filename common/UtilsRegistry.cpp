#include "common/UtilsRegistry.h"

#include <optional>

namespace {

// The value when it exists with the wanted type; nothing on any error.
std::optional<platform::RegValue> ReadTyped(platform::Hive root, std::string_view key,
                                            std::string_view name, platform::RegType type) {
  try {
    platform::Registry registry(root);
    auto value = registry.ReadValue(key, name);
    if (value && value->type == type) return value;
  } catch (...) {
  }
  return std::nullopt;
}

}  // namespace

std::string ReadRegString(platform::Hive root, std::string_view key, std::string_view name,
                          std::string_view defaultValue) {
  const auto value = ReadTyped(root, key, name, platform::RegType::Text);
  return value ? value->data : std::string(defaultValue);
}

bool ReadRegBool(platform::Hive root, std::string_view key, std::string_view name,
                 bool defaultValue) {
  const auto value = ReadTyped(root, key, name, platform::RegType::DWord);
  return value ? value->number != 0 : defaultValue;
}

bool WriteRegString(platform::Hive root, std::string_view key, std::string_view name,
                    std::string_view value) {
  try {
    return platform::Registry(root).WriteText(key, name, value);
  } catch (...) {
    return false;
  }
}

bool WriteRegBool(platform::Hive root, std::string_view key, std::string_view name, bool value) {
  try {
    return platform::Registry(root).WriteDWord(key, name, value ? 1 : 0);
  } catch (...) {
    return false;
  }
}
