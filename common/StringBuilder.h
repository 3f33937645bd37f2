#pragma once

// A growable text buffer: grows by a fixed step while the appended texts are shorter than the
// step, and exactly to fit a longer one. Never shrinks.

#include <cstddef>
#include <string>
#include <string_view>

class TStrBuilder {
 public:
  TStrBuilder(size_t initialSize, size_t growBy);

  void Append(std::string_view text);
  // The characters appended so far.
  std::string GetText() const { return buffer_.substr(0, used_); }
  std::string_view View() const { return std::string_view(buffer_).substr(0, used_); }
  size_t BufferLength() const { return buffer_.size(); }
  size_t GrowBy() const { return growBy_; }

 private:
  std::string buffer_;
  size_t used_ = 0;
  size_t growBy_;
};
