#include "tools/logviewer/model/LogLine.h"

#include "common/StrUtils.h"

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

}  // namespace

int StampNumber(std::string_view piece) {
  // Plain digits, the usual case, are read directly.
  int value = 0;
  bool digits = !piece.empty();
  for (char c : piece) {
    if (c < '0' || c > '9') {
      digits = false;
      break;
    }
    value = value * 10 + (c - '0');
  }
  return digits ? value : StrToIntDef(TrimView(piece), 0);
}

std::string_view ColumnText(std::string_view text, int column, int count) {
  if (column < 1) {
    count += column - 1;
    column = 1;
  }
  if (count <= 0 || static_cast<size_t>(column) > text.size()) return {};
  return text.substr(column - 1, count);
}

std::string_view TextFrom(std::string_view text, int column) {
  if (column < 1) column = 1;
  if (static_cast<size_t>(column) > text.size()) return {};
  return text.substr(column - 1);
}

std::string_view RemoveBlanks(std::string_view text, std::string& out) {
  out.clear();
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

bool MatchAt(std::string_view text, int column, std::string_view keyword, int count) {
  if (count <= 0) return true;
  if (column < 1 || text.size() < static_cast<size_t>(column) + count - 1 ||
      keyword.size() < static_cast<size_t>(count))
    return false;
  for (int i = 0; i < count; ++i)
    if (UpperAscii(text[column - 1 + i]) != UpperAscii(keyword[i])) return false;
  return true;
}

TDateTime ParseLogDateTime(std::string_view text) {
  if (text.size() < 15) return 0;
  TDateTime result = 0;
  if (!platform::TryEncodeDateTime(StampNumber(text.substr(4, 4)), StampNumber(text.substr(2, 2)),
                                   StampNumber(text.substr(0, 2)), StampNumber(text.substr(9, 2)),
                                   StampNumber(text.substr(11, 2)), StampNumber(text.substr(13, 2)),
                                   0, result))
    return 0;
  const int ms = text.size() >= 16 ? StampNumber(ColumnText(text, 16, 3)) : 0;
  return result + ms / platform::kMsPerDay;
}

TDateTime ParseCompactLogDateTime(std::string_view text) {
  if (text.size() < 15) return 0;
  TDateTime result = 0;
  if (!platform::TryEncodeDateTime(StampNumber(text.substr(4, 4)), StampNumber(text.substr(2, 2)),
                                   StampNumber(text.substr(0, 2)), StampNumber(text.substr(8, 2)),
                                   StampNumber(text.substr(10, 2)), StampNumber(text.substr(12, 2)),
                                   StampNumber(ColumnText(text, 15, 3)), result))
    return 0;
  return result;
}
