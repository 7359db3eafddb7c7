// Optional: the optional parts of the syntax nodes and of the program model, used by every step of
// the pipeline. It does what `std::optional` does for them at a fraction of its compile cost: the
// standard one weighs every member type in a dozen traits as soon as a struct names it, and the
// nodes name a hundred distinct ones (`Optional<std::pair<Token<Tok::Eq>, Box<Expr>>>`).
#pragma once

#include <new>
#include <optional>
#include <type_traits>
#include <utility>

#include "syntax/abort.h"

namespace syntax {

// Reading the value of an empty `Optional` is an internal error.
[[noreturn]] void missing_value();

template <class T>
class Optional {
 public:
  Optional() noexcept {}
  Optional(std::nullopt_t) noexcept {}  // NOLINT: implicit, as `std::optional`'s
  template <class U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Optional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && std::is_constructible_v<T, U &&>)
  Optional(U&& value) : has_(true) {  // NOLINT: implicit, as `std::optional`'s
    ::new (&value_) T(std::forward<U>(value));
  }
  // From the layers that keep `std::optional` (the attribute values, the wire records).
  Optional(const std::optional<T>& other) {  // NOLINT: implicit on purpose
    if (other) emplace(*other);
  }
  Optional(std::optional<T>&& other) {  // NOLINT: implicit on purpose
    if (other) emplace(std::move(*other));
  }
  Optional(const Optional& other) {
    if (other.has_) emplace(other.value_);
  }
  Optional(Optional&& other) noexcept {
    static_assert(std::is_nothrow_move_constructible_v<T>, "the value moves without throwing");
    if (other.has_) emplace(std::move(other.value_));
  }
  Optional& operator=(const Optional& other) {
    if (this != &other) *this = Optional(other);
    return *this;
  }
  // The other value may live inside this one (a part replaced by one of its own parts): it is taken
  // out before this one is destroyed.
  Optional& operator=(Optional&& other) noexcept {
    if (this == &other) return *this;
    if (!other.has_) {
      reset();
    } else if (!has_) {
      emplace(std::move(other.value_));
    } else {
      T taken(std::move(other.value_));
      reset();
      emplace(std::move(taken));
    }
    return *this;
  }
  Optional& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  template <class U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Optional> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> && std::is_constructible_v<T, U &&>)
  Optional& operator=(U&& value) {
    // Empty, this one holds nothing that `value` could be part of: it is made in place.
    if (!has_) {
      emplace(std::forward<U>(value));
      return *this;
    }
    return *this = Optional(std::forward<U>(value));
  }
  ~Optional() { reset(); }

  // Replaces the value by one made from `args`; returns it.
  template <class... Args>
  T& emplace(Args&&... args) {
    reset();
    ::new (&value_) T(std::forward<Args>(args)...);
    has_ = true;
    return value_;
  }
  void reset() noexcept {
    if (has_) {
      value_.~T();
      has_ = false;
    }
  }

  bool has_value() const { return has_; }
  explicit operator bool() const { return has_; }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }
  T& value() {
    if (!has_) missing_value();
    return value_;
  }
  const T& value() const {
    if (!has_) missing_value();
    return value_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return has_ ? value_ : static_cast<T>(std::forward<U>(fallback));
  }

  friend bool operator==(const Optional& a, const Optional& b)
    requires requires(const T& value) { value == value; }
  {
    return a.has_ == b.has_ && (!a.has_ || a.value_ == b.value_);
  }
  friend bool operator==(const Optional& a, std::nullopt_t) { return !a.has_; }

 private:
  union {
    T value_;
  };
  bool has_ = false;
};

class TokenStream;

// Writes the value as tokens, or nothing (the token-emission interface of syntax/quote.h).
template <class T>
  requires requires(const T& value, TokenStream& out) { to_tokens(value, out); }
void to_tokens(const Optional<T>& value, TokenStream& out) {
  if (value) to_tokens(*value, out);
}

}  // namespace syntax
