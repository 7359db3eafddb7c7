// The item nodes' copy, move and destruction, out of line (see item.h): their instantiation over
// every alternative happens here once.
#include "syntax/item.h"

namespace syntax {

// Gives the seven variant-holding item nodes their value semantics. Copying, moving and destroying
// go to the `value` member, while copy assignment is built from the other two: it copies into a
// temporary and moves that in. The declared `noexcept` on the moves lets a `std::vector` of these
// nodes move its elements when it grows; a move that did throw would end the program.
Item::Item(const Item& other) = default;
Item::Item(Item&& other) noexcept = default;
Item& Item::operator=(const Item& other) {
  // A throwing copy leaves the old item intact, and `other` may sit inside this item, for example
  // in a module's content. The self check only saves a copy.
  if (this != &other) *this = Item(other);
  return *this;
}
Item& Item::operator=(Item&& other) noexcept = default;
Item::~Item() = default;

UseTree::UseTree(const UseTree& other) = default;
UseTree::UseTree(UseTree&& other) noexcept = default;
UseTree& UseTree::operator=(const UseTree& other) {
  // This order lets a tree be replaced by its own subtree, as when `a::b` is cut down to `b`.
  if (this != &other) *this = UseTree(other);
  return *this;
}
UseTree& UseTree::operator=(UseTree&& other) noexcept = default;
UseTree::~UseTree() = default;

ForeignItem::ForeignItem(const ForeignItem& other) = default;
ForeignItem::ForeignItem(ForeignItem&& other) noexcept = default;
ForeignItem& ForeignItem::operator=(const ForeignItem& other) {
  if (this != &other) *this = ForeignItem(other);
  return *this;
}
ForeignItem& ForeignItem::operator=(ForeignItem&& other) noexcept = default;
ForeignItem::~ForeignItem() = default;

TraitItem::TraitItem(const TraitItem& other) = default;
TraitItem::TraitItem(TraitItem&& other) noexcept = default;
TraitItem& TraitItem::operator=(const TraitItem& other) {
  if (this != &other) *this = TraitItem(other);
  return *this;
}
TraitItem& TraitItem::operator=(TraitItem&& other) noexcept = default;
TraitItem::~TraitItem() = default;

ImplItem::ImplItem(const ImplItem& other) = default;
ImplItem::ImplItem(ImplItem&& other) noexcept = default;
ImplItem& ImplItem::operator=(const ImplItem& other) {
  if (this != &other) *this = ImplItem(other);
  return *this;
}
ImplItem& ImplItem::operator=(ImplItem&& other) noexcept = default;
ImplItem::~ImplItem() = default;

FnArg::FnArg(const FnArg& other) = default;
FnArg::FnArg(FnArg&& other) noexcept = default;
FnArg& FnArg::operator=(const FnArg& other) {
  if (this != &other) *this = FnArg(other);
  return *this;
}
FnArg& FnArg::operator=(FnArg&& other) noexcept = default;
FnArg::~FnArg() = default;

Fields::Fields(const Fields& other) = default;
Fields::Fields(Fields&& other) noexcept = default;
Fields& Fields::operator=(const Fields& other) {
  // The temporary selects the move assignment, so this does not call itself.
  if (this != &other) *this = Fields(other);
  return *this;
}
Fields& Fields::operator=(Fields&& other) noexcept = default;
Fields::~Fields() = default;

}  // namespace syntax
