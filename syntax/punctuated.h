// Punctuated<T, P>: values separated by punctuation (`a, b, c,`), keeping every separator so that
// printing is lossless. Parsed in one of two named ways: terminated (trailing separator allowed, may be
// empty) or separated non-empty (no trailing separator).
#pragma once

#include <cstddef>
#include <iterator>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "syntax/abort.h"
#include "syntax/parse.h"
#include "syntax/quote.h"

namespace syntax {

namespace detail {
// Iterates the values of a vector of boxes.
template <class It, class T>
class BoxIterator {
 public:
  using value_type = std::remove_const_t<T>;
  using difference_type = std::ptrdiff_t;
  BoxIterator() = default;
  explicit BoxIterator(It it) : it_(it) {}
  T& operator*() const { return **it_; }
  T* operator->() const { return it_->get(); }
  BoxIterator& operator++() {
    ++it_;
    return *this;
  }
  BoxIterator operator++(int) { return BoxIterator(it_++); }
  bool operator==(const BoxIterator& other) const { return it_ == other.it_; }

 private:
  It it_;
};
}  // namespace detail

// Values and the separators after them: `puncts().size()` is `size()` with a trailing separator and
// `size() - 1` (or 0) without. Values are boxed, so `T` may be an incomplete type wherever a
// `Punctuated<T, P>` is declared, copied or destroyed (types inside paths, bounds inside types).
template <class T, class P>
class Punctuated {
 public:
  using Values = std::vector<Box<T>, detail::PoolAllocator<Box<T>>>;
  using Puncts = std::vector<P, detail::PoolAllocator<P>>;
  using iterator = detail::BoxIterator<typename Values::iterator, T>;
  using const_iterator = detail::BoxIterator<typename Values::const_iterator, const T>;

  Punctuated() = default;

  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  const T& operator[](size_t i) const { return *values_[i]; }
  T& operator[](size_t i) { return *values_[i]; }
  const_iterator begin() const { return const_iterator(values_.begin()); }
  const_iterator end() const { return const_iterator(values_.end()); }
  iterator begin() { return iterator(values_.begin()); }
  iterator end() { return iterator(values_.end()); }
  const T& back() const { return *values_.back(); }
  // The separator after value `i`, if any.
  const P* punct(size_t i) const { return i < puncts_.size() ? &puncts_[i] : nullptr; }
  const Puncts& puncts() const { return puncts_; }

  bool trailing_punct() const { return !values_.empty() && puncts_.size() == values_.size(); }
  bool empty_or_trailing() const { return puncts_.size() == values_.size(); }

  // Appends a value, first adding a default separator if the last value has none.
  void push(T value) {
    if (!empty_or_trailing()) puncts_.push_back(P());
    values_.push_back(std::move(value));
  }
  void push_value(T value) {
    if (!empty_or_trailing()) throw Abort("Punctuated::push_value after a value without separator");
    values_.push_back(std::move(value));
  }
  void push_punct(P punct) {
    if (empty_or_trailing()) throw Abort("Punctuated::push_punct without a value before it");
    puncts_.push_back(std::move(punct));
  }
  // Adds a separator after the last value if it has none.
  void push_trailing() {
    if (!empty_or_trailing()) puncts_.push_back(P());
  }
  void pop_trailing() {
    if (trailing_punct()) puncts_.pop_back();
  }

  void to_tokens(TokenStream& out) const {
    for (size_t i = 0; i < values_.size(); ++i) {
      syntax::to_tokens(*values_[i], out);
      if (i < puncts_.size()) puncts_[i].to_tokens(out);
    }
  }

  // Values with `parse_value`, each followed by a separator, up to the end of `input`; the last
  // separator is optional and the list may be empty: `(a, b,)`.
  template <class F>
  static Punctuated parse_terminated_with(ParseStream& input, F&& parse_value) {
    Punctuated list;
    ParseStream::Siblings siblings(input);
    while (!input.is_empty()) {
      siblings.next();
      list.values_.push_back(parse_value(input));
      if (input.is_empty()) break;
      list.puncts_.push_back(P::parse(input));
    }
    return list;
  }
  static Punctuated parse_terminated(ParseStream& input) {
    return parse_terminated_with(input, [](ParseStream& in) { return Parser<T>::parse(in); });
  }

  // One value, then more while a separator follows; no trailing separator: `A + B + C`.
  template <class F>
  static Punctuated parse_separated_nonempty_with(ParseStream& input, F&& parse_value) {
    Punctuated list;
    ParseStream::Siblings siblings(input);
    list.values_.push_back(parse_value(input));
    while (input.peek(P::kind)) {
      list.puncts_.push_back(P::parse(input));
      siblings.next();
      list.values_.push_back(parse_value(input));
    }
    return list;
  }
  static Punctuated parse_separated_nonempty(ParseStream& input) {
    return parse_separated_nonempty_with(input, [](ParseStream& in) { return Parser<T>::parse(in); });
  }

 private:
  Values values_;
  Puncts puncts_;
};

}  // namespace syntax
