// OneOf's one out-of-line part: the error of asking a sum for an alternative it does not hold.
#include "syntax/one_of.h"

namespace syntax {

void wrong_alternative() {
  throw Abort("internal error: a sum type was asked for an alternative it does not hold");
}

}  // namespace syntax
