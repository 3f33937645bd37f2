#pragma once

// The lines of a file whose every line ends in CR LF, as the trace writers write them. Test
// support only: a file that ends inside a line fails the test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/TempFolder.h"

namespace testing_support {

inline std::vector<std::string> CrLfLines(const std::string& path) {
  const std::string text = TempFolder::Read(path);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << path << " ends inside a line";
  return lines;
}

}  // namespace testing_support
