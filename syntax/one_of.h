// OneOf: the sum type of the syntax nodes and of the engine's other sum types (the model, the
// records, diagnostics), used by every step of the pipeline. It does what `std::variant` does for
// them at a fraction of its compile cost: copy, move, destruction and `visit` go through one table
// of plain functions per alternative, built by a pack expansion, where the standard one
// instantiates a tree of helper templates per operation and per alternative.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "syntax/abort.h"

namespace syntax {

namespace detail {

// The position of `T` in `Ts`, or `sizeof...(Ts)` when it is not one of them.
template <class T, class... Ts>
inline constexpr std::size_t kIndexOf = [] {
  constexpr bool same[] = {std::is_same_v<T, Ts>...};
  std::size_t i = 0;
  while (i < sizeof...(Ts) && !same[i]) ++i;
  return i;
}();

// The type at `I` of `Ts`: one base class per alternative, found by overload resolution, so that
// naming every alternative of a 40-way sum costs 40 lookups rather than 40 recursions each.
template <std::size_t I, class T>
struct Indexed {
  using type = T;
};
template <class Indices, class... Ts>
struct Indexer;
template <std::size_t... Is, class... Ts>
struct Indexer<std::index_sequence<Is...>, Ts...> : Indexed<Is, Ts>... {};
template <std::size_t I, class T>
Indexed<I, T> select(const Indexed<I, T>&);
template <std::size_t I, class... Ts>
using NthType = typename decltype(select<I>(Indexer<std::index_sequence_for<Ts...>, Ts...>()))::type;

template <class T>
void destroy_one(void* p) noexcept {
  static_cast<T*>(p)->~T();
}
template <class T>
void copy_one(void* to, const void* from) {
  ::new (to) T(*static_cast<const T*>(from));
}
template <class T>
void move_one(void* to, void* from) noexcept {
  ::new (to) T(std::move(*static_cast<T*>(from)));
}
template <class T>
bool equal_one(const void* a, const void* b) {
  return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}

template <std::size_t... Sizes>
inline constexpr std::size_t kMax = [] {
  std::size_t most = 0;
  ((most = Sizes > most ? Sizes : most), ...);
  return most;
}();

}  // namespace detail

// One value of one of the types `Ts` (all distinct, each movable without throwing). It is never
// empty: a default `OneOf` holds a default first alternative, an assignment that throws leaves
// the old value, and a moved-from one holds its moved-from alternative. It is made from exactly one
// of the alternatives (no conversions), so that overload resolution over the nodes stays cheap.
template <class... Ts>
class OneOf {
  static_assert(sizeof...(Ts) > 0 && sizeof...(Ts) < 256, "a OneOf has 1 to 255 alternatives");

 public:
  template <class T>
  static constexpr bool kHolds = detail::kIndexOf<T, Ts...> < sizeof...(Ts);
  template <std::size_t I>
  using Alternative = detail::NthType<I, Ts...>;

  OneOf() : index_(0) { ::new (storage()) Alternative<0>(); }
  template <class T>
    requires kHolds<std::remove_cvref_t<T>>
  OneOf(T&& value) : index_(static_cast<uint8_t>(detail::kIndexOf<std::remove_cvref_t<T>, Ts...>)) {
    ::new (storage()) std::remove_cvref_t<T>(std::forward<T>(value));
  }
  OneOf(const OneOf& other) : index_(other.index_) { kCopy[index_](storage(), other.storage()); }
  OneOf(OneOf&& other) noexcept : index_(other.index_) {
    static_assert((std::is_nothrow_move_constructible_v<Ts> && ...), "alternatives move without throwing");
    kMove[index_](storage(), other.storage());
  }
  OneOf& operator=(const OneOf& other) {
    if (this != &other) *this = OneOf(other);
    return *this;
  }
  // The other value may live inside this one (a node replaced by one of its children): it is taken
  // out before this one is destroyed.
  OneOf& operator=(OneOf&& other) noexcept {
    if (this != &other) {
      OneOf taken(std::move(other));
      kDestroy[index_](storage());
      index_ = taken.index_;
      kMove[index_](storage(), taken.storage());
    }
    return *this;
  }
  template <class T>
    requires kHolds<std::remove_cvref_t<T>>
  OneOf& operator=(T&& value) {
    return *this = OneOf(std::forward<T>(value));
  }
  ~OneOf() { kDestroy[index_](storage()); }

  // Replaces the value by a `T` made from `args`; returns it.
  template <class T, class... Args>
    requires kHolds<T>
  T& emplace(Args&&... args) {
    *this = OneOf(T(std::forward<Args>(args)...));
    return *static_cast<T*>(storage());
  }

  std::size_t index() const { return index_; }

  bool operator==(const OneOf& other) const {
    return index_ == other.index_ && kEqual[index_](storage(), other.storage());
  }

  void* storage() { return storage_; }
  const void* storage() const { return storage_; }

 private:
  static constexpr void (*kDestroy[sizeof...(Ts)])(void*) noexcept = {&detail::destroy_one<Ts>...};
  static constexpr void (*kCopy[sizeof...(Ts)])(void*, const void*) = {&detail::copy_one<Ts>...};
  static constexpr void (*kMove[sizeof...(Ts)])(void*, void*) noexcept = {&detail::move_one<Ts>...};
  static constexpr bool (*kEqual[sizeof...(Ts)])(const void*, const void*) = {&detail::equal_one<Ts>...};

  alignas(Ts...) unsigned char storage_[detail::kMax<sizeof(Ts)...>];
  uint8_t index_;
};

template <class T, class... Ts>
  requires OneOf<Ts...>::template kHolds<T>
bool holds_alternative(const OneOf<Ts...>& v) {
  return v.index() == detail::kIndexOf<T, Ts...>;
}

template <class T, class... Ts>
  requires OneOf<Ts...>::template kHolds<T>
T* get_if(OneOf<Ts...>* v) {
  return v && holds_alternative<T>(*v) ? static_cast<T*>(v->storage()) : nullptr;
}
template <class T, class... Ts>
  requires OneOf<Ts...>::template kHolds<T>
const T* get_if(const OneOf<Ts...>* v) {
  return v && holds_alternative<T>(*v) ? static_cast<const T*>(v->storage()) : nullptr;
}

// The alternative `T` (or the one at `I`); asking for one that is not held is an internal error.
[[noreturn]] void wrong_alternative();

template <class T, class... Ts>
  requires OneOf<Ts...>::template kHolds<T>
T& get(OneOf<Ts...>& v) {
  if (!holds_alternative<T>(v)) wrong_alternative();
  return *static_cast<T*>(v.storage());
}
template <class T, class... Ts>
  requires OneOf<Ts...>::template kHolds<T>
const T& get(const OneOf<Ts...>& v) {
  if (!holds_alternative<T>(v)) wrong_alternative();
  return *static_cast<const T*>(v.storage());
}
template <class T, class... Ts>
  requires OneOf<Ts...>::template kHolds<T>
T&& get(OneOf<Ts...>&& v) {
  return std::move(get<T>(v));
}
template <std::size_t I, class... Ts>
  requires(I < sizeof...(Ts))
auto& get(OneOf<Ts...>& v) {
  if (v.index() != I) wrong_alternative();
  return *static_cast<typename OneOf<Ts...>::template Alternative<I>*>(v.storage());
}
template <std::size_t I, class... Ts>
  requires(I < sizeof...(Ts))
const auto& get(const OneOf<Ts...>& v) {
  if (v.index() != I) wrong_alternative();
  return *static_cast<const typename OneOf<Ts...>::template Alternative<I>*>(v.storage());
}

namespace detail {

template <class R, class F, class T>
R visit_one(F& f, void* p) {
  return f(static_cast<T&&>(*static_cast<std::remove_reference_t<T>*>(p)));
}

template <class F, class Storage, class... Ts>
decltype(auto) visit_with(F& f, std::size_t index, Storage* storage) {
  using R = decltype(f(std::declval<NthType<0, Ts...>>()));
  static constexpr R (*kTable[])(F&, void*) = {&visit_one<R, F, Ts>...};
  return kTable[index](f, const_cast<void*>(static_cast<const void*>(storage)));
}

}  // namespace detail

// Calls `f` with the held alternative (as `const T&`, `T&` or `T&&`, as the variant is given); every
// alternative's call returns the first one's type.
template <class F, class... Ts>
decltype(auto) visit(F&& f, const OneOf<Ts...>& v) {
  return detail::visit_with<F, const void, const Ts&...>(f, v.index(), v.storage());
}
template <class F, class... Ts>
decltype(auto) visit(F&& f, OneOf<Ts...>& v) {
  return detail::visit_with<F, void, Ts&...>(f, v.index(), v.storage());
}
template <class F, class... Ts>
decltype(auto) visit(F&& f, OneOf<Ts...>&& v) {
  return detail::visit_with<F, void, Ts&&...>(f, v.index(), v.storage());
}

}  // namespace syntax
