// The generated visitor and rewriter: the visitor reaches every identifier and lifetime of a type and
// a where clause full of nested forms once, in source order; the rewriter replaces identifiers,
// lifetimes and whole nodes everywhere.
#include "syntax/visit.h"

#include <gtest/gtest.h>

#include "syntax/rewrite.h"
#include "tree_fixture.h"

namespace syntax {
namespace {

using testing::parse_text;
using testing::toks;

constexpr const char* kType =
    "for<'a> fn(&'a Vec<<T as Tr<'b>>::X>, [U; 3], (V, dyn W + 'c), impl Fn(X1) -> Y1 + use<'d, Z>,"
    " ...) -> *const Option<Q<Item = R, S: K + 'e>>";
constexpr const char* kWhere =
    "where for<'f> F: FnOnce(&'f A) -> B + ?Sized + (Send), 'g: 'h + 'i, C<D = E, G: H>: I, [J; 2]: L,"
    " <M as N>::O: P<'j>";

// Identifiers (not keywords) and lifetimes of `stream`, in order: what the visitor must report.
void leaves(const TokenStream& stream, std::vector<std::string>& out) {
  for (size_t i = 0; i < stream.size(); ++i) {
    const TokenTree& t = stream[i];
    if (t.is_group()) {
      leaves(t.group().stream(), out);
    } else if (t.is_punct('\'') && i + 1 < stream.size() && stream[i + 1].is_ident()) {
      out.push_back("'" + std::string(stream[++i].ident().text()));
    } else if (t.is_ident() && !is_reserved_keyword(t.ident().text())) {
      out.push_back(std::string(t.ident().text()));
    }
  }
}

struct Recorder : Visitor {
  std::vector<std::string> seen;
  int types = 0;
  int bounds = 0;
  void visit_ident(const Ident& node) override { seen.push_back(std::string(node.text())); }
  void visit_lifetime(const Lifetime& node) override { seen.push_back("'" + std::string(node.ident.text())); }
  void visit_type(const Type& node) override {
    ++types;
    Visitor::visit_type(node);
  }
  void visit_type_param_bound(const TypeParamBound& node) override {
    ++bounds;
    Visitor::visit_type_param_bound(node);
  }
};

TEST(Visitor, ReachesEveryLeafOnceInSourceOrder) {
  Recorder r;
  r.visit_type(parse_text<Type>(kType));
  r.visit_where_clause(parse_text<WhereClause>(kWhere));
  std::vector<std::string> expected;
  leaves(toks(kType), expected);
  leaves(toks(kWhere), expected);
  EXPECT_EQ(r.seen, expected);
  // Types: the fn type, &'a Vec.., Vec.., <T as..>::X, T, [U; 3], U, (V, dyn..), V, dyn W.., impl..,
  // X1, Y1, *const.., Option<..>, Q<..>, R; where: F, &'f A, A, B, C<..>, E, [J; 2], J, <M as N>::O, M.
  EXPECT_EQ(r.types, 27);
  // W, 'c, Fn, use<..>, K, 'e; FnOnce, ?Sized, (Send), H, I, L, P.
  EXPECT_EQ(r.bounds, 13);
}

// Renames `T`-like identifiers and lifetimes, and replaces `_` by `u8`.
struct Renamer : Rewriter {
  void rewrite_ident(Ident& node) override {
    if (node == "T") node = Ident("Renamed", node.span());
  }
  void rewrite_lifetime(Lifetime& node) override {
    if (node.ident == "a") node.ident = Ident("z", node.ident.span());
    Rewriter::rewrite_lifetime(node);
  }
  void rewrite_type(Type& node) override {
    if (syntax::holds_alternative<TypeInfer>(node.value)) {
      node = Type{TypePath{std::nullopt, Path::from_ident(Ident("u8", Span::call_site()))}};
      return;
    }
    Rewriter::rewrite_type(node);
  }
};

TEST(Rewriter, ReplacesIdentifiersLifetimesAndNodesEverywhere) {
  Type ty = parse_text<Type>("for<'a> fn(&'a T, Vec<(T, _)>, <T as Tr<'a>>::A, [_; 2]) -> Box<dyn Fn(T) -> T + 'a>");
  Renamer().rewrite_type(ty);
  EXPECT_EQ(print(to_token_stream(ty)),
            print(toks("for<'z> fn(&'z Renamed, Vec<(Renamed, u8)>, <Renamed as Tr<'z>>::A, [u8; 2]) -> Box<dyn "
                       "Fn(Renamed) -> Renamed + 'z>")));
  WhereClause wc = parse_text<WhereClause>("where T: 'a, 'a: 'b, for<'a> &'a T: X<T>");
  Renamer().rewrite_where_clause(wc);
  EXPECT_EQ(print(to_token_stream(wc)), print(toks("where Renamed: 'z, 'z: 'b, for<'z> &'z Renamed: X<Renamed>")));
}

}  // namespace
}  // namespace syntax
