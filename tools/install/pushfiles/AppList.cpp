#include "tools/install/pushfiles/AppList.h"

#include "common/StrUtils.h"

namespace {

constexpr std::string_view kAppKey = "APP";
constexpr std::string_view kSeparators = "/\\";
constexpr std::string_view kBlanks = " \t";

// The path of a program line (its key "APP", blanks around it and the "=" as they come); empty
// for any other line.
std::string_view ProgramLinePath(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos || !SameText(TrimView(line.substr(0, equals)), kAppKey)) {
    return {};
  }
  return TrimView(line.substr(equals + 1));
}

// The program's path of a line's path and parameters: a blank followed by a separator starts a
// switch ("/min") or a path among the parameters, never another folder of the program.
std::string_view WithoutParameters(std::string_view text) {
  for (size_t blank = text.find_first_of(kBlanks); blank != std::string_view::npos;
       blank = text.find_first_of(kBlanks, blank + 1)) {
    if (blank + 1 < text.size() && kSeparators.find(text[blank + 1]) != std::string_view::npos)
      return text.substr(0, blank);
  }
  return text;
}

}  // namespace

std::string JoinListLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\r\n");
  return text;
}

std::string_view AppFileName(std::string_view program) {
  const size_t separator = program.find_last_of(kSeparators);
  return separator == std::string_view::npos ? program : program.substr(separator + 1);
}

int FindAppEntry(const std::vector<std::string>& lines, std::string_view program) {
  const std::string_view wanted = AppFileName(program);
  // An empty name would begin every file name.
  if (wanted.empty()) return -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view path = ProgramLinePath(lines[i]);
    path = path.substr(0, path.find(';'));
    if (AppFileName(WithoutParameters(path)).starts_with(wanted)) return static_cast<int>(i);
  }
  return -1;
}

void SetAppEntry(std::vector<std::string>& lines, std::string_view program,
                 std::string_view parameters) {
  std::string line = std::string(kAppLinePrefix);
  line.append(program).append(" ").append(parameters);
  const int found = FindAppEntry(lines, program);
  if (found < 0) {
    lines.push_back(std::move(line));
  } else {
    lines[found] = std::move(line);
  }
}

void RemoveAppEntry(std::vector<std::string>& lines, std::string_view program) {
  const int found = FindAppEntry(lines, program);
  if (found >= 0) lines.erase(lines.begin() + found);
}
