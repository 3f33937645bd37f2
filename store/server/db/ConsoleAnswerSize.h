#pragma once

// How large a management console's query answer may grow. The readers count the answer as they
// read its rows, so a query whose answer would pass the limit is stopped before it is all in
// memory, and the console gets "FF" with the reason instead of nothing: an answer past the limit
// would also pass what a console's connection may have waiting (TQuilTCPServer::kMaxOutputBytes).
//
// Thread: any; each counter belongs to one query.

#include <cstddef>
#include <string>

// The most bytes an answer may hold, the marks around its values and rows included.
inline constexpr size_t kConsoleAnswerLimit = 512 * 1024;

// Why an answer was not given, in words a console can show.
std::string ConsoleAnswerTooLargeText();

class TConsoleAnswerSize {
 public:
  // Each counts one more part of the answer, with its marks ("<row>", "<value>" and their ends);
  // false once the answer has passed kConsoleAnswerLimit.
  bool AddRow();
  bool AddValue(size_t characters);

 private:
  size_t bytes_ = 0;
};
