// An allocator over the thread's token-stream pool (syntax/token.h), for the containers that parsing
// and decoding make and drop by the dozen per expansion: the lists of punctuated sequences, the state
// a parse's streams share, the decoder's open groups.
#pragma once

#include <cstddef>

#include "syntax/token.h"

namespace syntax::detail {

template <class T>
struct PoolAllocator {
  // The pool's blocks come from `operator new`, aligned as it aligns.
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  using value_type = T;
  PoolAllocator() = default;
  template <class U>
  PoolAllocator(const PoolAllocator<U>&) noexcept {}  // NOLINT: implicit, as allocators' are
  T* allocate(size_t n) { return static_cast<T*>(pool_allocate(n * sizeof(T))); }
  void deallocate(T* p, size_t n) noexcept { pool_free(p, n * sizeof(T)); }
  friend bool operator==(const PoolAllocator&, const PoolAllocator&) { return true; }
};

}  // namespace syntax::detail
