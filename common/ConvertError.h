#pragma once

// The conversion error that routines raise where the design says "raises the platform's
// conversion error" (a text that is not a number, a pair that is not hex, ...).

#include <stdexcept>
#include <string>

class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
