// Optional's one out-of-line part: the error of reading the value of an empty one.
#include "syntax/optional.h"

namespace syntax {

void missing_value() {
  throw Abort("internal error: the value of an empty optional was read");
}

}  // namespace syntax
