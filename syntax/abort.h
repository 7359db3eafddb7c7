// Abort: ends the current macro invocation with a message. The bridge turns it into a panic on the
// Rust side, which the compiler reports against the macro. Used for internal consistency checks and
// input shapes that cannot be reported at a span (invalid identifiers, missing build variables).
#pragma once

#include <stdexcept>
#include <string>

namespace syntax {

class Abort : public std::runtime_error {
 public:
  explicit Abort(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace syntax
