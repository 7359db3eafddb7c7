// Conversion of enums: numeric enums with their discriminant rules, string enums and dynamic unions.
#include "support/parser/enums.h"

#include <cstdint>
#include <limits>
#include <map>

#include "shared/identifier.h"
#include "support/error/diagnostic.h"
#include "support/parser/helpers.h"
#include "support/parser/literal.h"

namespace parser {

namespace {

using error::Diagnostic;

constexpr const char* kMixedMessage = "enums with #[korvex] cannot mix string and non-string values";
constexpr const char* kLiteralOnlyMessage =
    "C-style enums with #[korvex] may only have numeric literal values that fit in a 32-bit integer as "
    "discriminants. Expressions or variables are not supported.";

// The string literal that a discriminant is, seen through invisible groups.
const syntax::LitStr* string_discriminant(const syntax::Variant& variant) {
  if (!variant.discriminant) return nullptr;
  // Null is returned both for a missing discriminant and for one that is not a string, so callers
  // that need to tell these apart test `discriminant` themselves.
  const auto* lit = syntax::get_if<syntax::ExprLit>(&get_expr(*variant.discriminant->second).value);
  return lit ? syntax::get_if<syntax::LitStr>(&lit->lit.value) : nullptr;
}

// Builds the out-of-range text. In an unsigned enum, a variant without a discriminant that follows
// 4294967295 gets 4294967296, which is reported as "too large for `u32`".
std::string range_message(bool is_signed, int64_t value, bool too_small) {
  const std::string type = is_signed ? "i32" : "u32";
  return std::string("C-style enums with #[korvex] can only support ") +
         (is_signed ? "signed numbers" : "unsigned numbers") + " that can be represented by `" + type + "`, but `" +
         std::to_string(value) + "` is " + (too_small ? "too small" : "too large") + " for `" + type + "`";
}

// The variants of a numeric enum with their values, the hole and the signedness.
struct NumericVariants {
  std::vector<ast::Variant> variants;
  uint32_t hole = 0;
  bool is_signed = false;
};

// Works in two passes because the sign of one discriminant sets the allowed range for the whole
// enum. With `A = 3000000000, B = -1` the enum is signed, so `A` is rejected as too large for
// `i32`.
NumericVariants numeric_variants(const syntax::ItemEnum& item) {
  if (!syntax::holds_alternative<syntax::Token<syntax::Tok::Pub>>(item.vis.value)) {
    throw Diagnostic::spanned_error(item, "only public enums are allowed with #[korvex]");
  }
  bool is_signed = false;
  for (const syntax::Variant& variant : item.variants) {
    if (!variant.discriminant) continue;
    // A discriminant that is not numeric is passed over here. The second pass meets it again and
    // reports it at its expression.
    auto value = NumericValue::from_expr(*variant.discriminant->second);
    if (value && value->negative) is_signed = true;
  }
  const int64_t min = is_signed ? std::numeric_limits<int32_t>::min() : 0;
  const int64_t max = is_signed ? std::numeric_limits<int32_t>::max() : std::numeric_limits<uint32_t>::max();

  NumericVariants result;
  result.is_signed = is_signed;
  // Maps each value to the identifier of the variant that took it. The pointers refer into `item`,
  // which outlives the map.
  std::map<int64_t, const syntax::Ident*> used;
  std::optional<int64_t> previous;
  for (const syntax::Variant& variant : item.variants) {
    // The value follows Rust's rule: the written discriminant, else the previous value plus one,
    // else zero for the first variant. So `A, B = 5, C` gives 0, 5 and 6.
    int64_t value = 0;
    if (variant.discriminant) {
      const syntax::Expr& expr = *variant.discriminant->second;
      auto numeric = NumericValue::from_expr(expr);
      std::optional<int64_t> parsed = numeric ? numeric->parse() : std::nullopt;
      if (!parsed) throw Diagnostic::spanned_error(expr, kLiteralOnlyMessage);
      value = *parsed;
    } else if (previous) {
      // A previous value passed the range check, so it is far from the top of `int64_t`.
      value = *previous + 1;
    }
    previous = value;
    // Implicit values are checked as well as written ones, since counting on from the previous
    // variant can step past the maximum.
    if (value < min) throw Diagnostic::spanned_error(variant, range_message(is_signed, value, /*too_small=*/true));
    if (value > max) throw Diagnostic::spanned_error(variant, range_message(is_signed, value, /*too_small=*/false));
    // `emplace` keeps the existing entry on a clash, so `slot` names the earlier owner. With `A =
    // 1, B = 0, C`, the implicit 1 of `C` is reported as already used by `A`.
    auto [slot, inserted] = used.emplace(value, &variant.ident);
    if (!inserted) {
      throw Diagnostic::spanned_error(variant, "discriminant value `" + std::to_string(value) +
                                                   "` is already used by " + slot->second->to_string() +
                                                   " in this enum");
    }
    // The value is stored as its low 32 bits, so -1 becomes 0xffffffff. Readers need `is_signed`
    // to turn it back into the right number.
    result.variants.push_back(ast::Variant{
        .rust_name = variant.ident,
        .js_name = std::string(variant.ident.text()),
        .comments = extract_doc_comments(variant.attrs),
        .value = static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xffffffffu),
    });
  }
  // The hole is the smallest non-negative value that no variant uses: values 0, 1 and 3 give 2,
  // and -1 and 0 give 1. Each step of the search passes one used value, so it takes no more steps
  // than there are variants.
  int64_t hole = 0;
  while (hole <= max && used.count(hole)) ++hole;
  result.hole = static_cast<uint32_t>(hole);
  return result;
}

// Wraps a string enum or dynamic union as an import without module, namespace or re-export. A
// string enum's namespace travels inside its own kind instead.
ast::Import import_of(ast::ImportKind kind) {
  return ast::Import{.module = std::nullopt, .js_namespace = std::nullopt, .reexport = std::nullopt,
                     .kind = std::move(kind)};
}

}  // namespace

// Reads the arguments and consumes the set first, then chooses one of three forms from the
// variants. A tuple variant makes the enum a dynamic union, otherwise a string discriminant makes
// it a string enum, and the rest are numeric.
void MacroParse<syntax::ItemEnum>::macro_parse(syntax::ItemEnum item, ast::Program& program, Context ctx) {
  KorvexAttrs& attrs = ctx.attrs;
  if (item.variants.empty()) throw Diagnostic::spanned_error(item, "cannot export empty enums to JS");
  const bool generate_typescript = !attrs.skip_typescript();
  const bool is_private = attrs.private_().has_value();
  // Kept as a value so that it can still be tested after the set has been consumed, when the kind
  // of enum is known.
  const auto fallback = attrs.fallback();
  std::vector<std::string> comments = extract_doc_comments(item.attrs);
  auto js_name_arg = attrs.js_name_no_symbol("enums with #[korvex]");
  // Copied into a string because the accessor's view points into the set, which is moved away
  // below.
  std::string js_name = js_name_arg ? std::string(js_name_arg->first) : std::string(item.ident.text());
  // The check covers the Rust name as well as a given `js_name`, and the error is placed at the
  // Rust identifier in both cases. `default` is let through.
  if (js_name != "default" && shared::identifier::is_js_keyword(js_name)) {
    throw Diagnostic::spanned_error(item.ident, "enum cannot use the JS keyword `" + js_name + "` as its name");
  }
  std::optional<ast::Strings> js_namespace;
  if (auto ns = attrs.js_namespace()) js_namespace = std::move(ns->first.segments);
  // The last point at which arguments can be read: the set is moved from here on. Any new accessor
  // call belongs above this line, or its argument would be reported as unused.
  KorvexAttrs::check_used(std::move(attrs));

  bool has_tuple_variant = false;
  for (const syntax::Variant& variant : item.variants) {
    if (syntax::holds_alternative<syntax::FieldsNamed>(variant.fields.value)) {
      throw Diagnostic::spanned_error(variant.fields, "enum variants cannot have named fields");
    }
    if (const auto* unnamed = syntax::get_if<syntax::FieldsUnnamed>(&variant.fields.value)) {
      // Both `A()` and `A(x, y)` fail here, which lets `dynamic_union` take field 0 without
      // checking the size.
      if (unnamed->unnamed.size() != 1) {
        throw Diagnostic::spanned_error(variant.fields, "enum variants with fields must have exactly one unnamed field");
      }
      has_tuple_variant = true;
    }
  }

  if (has_tuple_variant) {
    dynamic_union(std::move(item), program, std::move(js_name), generate_typescript, is_private,
                  fallback.has_value(), std::move(comments));
    return;
  }
  // Reached only without tuple variants, so a `fallback` here belongs to a string or numeric enum
  // and is refused.
  if (fallback) {
    throw Diagnostic::spanned_error(
        item, "the `fallback` attribute is only supported on dynamic unions (enums with at least one tuple variant)");
  }
  // One string discriminant anywhere decides the form for the whole enum. With `A = 1, B = "b"`,
  // `string_enum` is chosen because of `B` and then rejects the 1 of `A` as a mix.
  for (const syntax::Variant& variant : item.variants) {
    if (string_discriminant(variant)) {
      string_enum(std::move(item), program, std::move(js_name), generate_typescript, is_private, std::move(comments),
                  std::move(js_namespace));
      // The loop must end here, because `item`, whose variants it walks, has been moved away.
      return;
    }
  }

  // Borrows the item, so the enum can still be written to `out` afterwards. A failed check throws
  // before anything is emitted for it.
  NumericVariants numeric = numeric_variants(item);
  item.to_tokens(ctx.out);
  program.enums.push_back(ast::Enum{
      .rust_name = item.ident,
      .js_name = std::move(js_name),
      .variants = std::move(numeric.variants),
      .comments = std::move(comments),
      .js_namespace = std::move(js_namespace),
      .korvex = program.korvex,
      .hole = numeric.hole,
      .is_signed = numeric.is_signed,
      .generate_typescript = generate_typescript,
      .is_private = is_private,
  });
}

// Collects names and string values as parallel lists, so index i of both belongs to the same
// variant. The caller guarantees only one string discriminant, so each variant is checked again
// here.
void string_enum(syntax::ItemEnum item, ast::Program& program, std::string js_name, bool generate_typescript,
                 bool is_private, std::vector<std::string> comments, std::optional<ast::Strings> js_namespace) {
  std::vector<syntax::Ident> variants;
  ast::Strings values;
  for (const syntax::Variant& variant : item.variants) {
    if (!variant.discriminant) {
      throw Diagnostic::spanned_error(variant, "all variants of a string enum must have a string value");
    }
    // A discriminant is known to exist at this point, so null can only mean that it is not a
    // string literal.
    const syntax::LitStr* str = string_discriminant(variant);
    if (!str) throw Diagnostic::spanned_error(*variant.discriminant->second, kMixedMessage);
    variants.push_back(variant.ident);
    values.push_back(str->value());
  }
  // Visibility and attributes move into the import entry, as this function writes no tokens
  // itself.
  program.imports.push_back(import_of(ast::ImportKind{ast::StringEnum{
      .vis = std::move(item.vis),
      .rust_name = item.ident,
      .js_name = std::move(js_name),
      .variants = std::move(variants),
      .variant_values = std::move(values),
      .comments = std::move(comments),
      .rust_attrs = std::move(item.attrs),
      .js_namespace = std::move(js_namespace),
      .korvex = program.korvex,
      .generate_typescript = generate_typescript,
      .is_private = is_private,
  }}));
}

// Keeps three parallel lists, each with one entry per variant. For `A = "a", B(f64)` the types are
// an empty list for `A` and one holding `f64` for `B`.
void dynamic_union(syntax::ItemEnum item, ast::Program& program, std::string js_name, bool generate_typescript,
                   bool is_private, bool fallback, std::vector<std::string> comments) {
  std::vector<syntax::Ident> variants;
  ast::Strings values;
  std::vector<std::vector<syntax::Type>> types;
  for (const syntax::Variant& variant : item.variants) {
    if (const auto* unnamed = syntax::get_if<syntax::FieldsUnnamed>(&variant.fields.value)) {
      variants.push_back(variant.ident);
      // A tuple variant has no string of its own, but an entry must still be added to keep the
      // values aligned with the names.
      values.emplace_back();
      types.push_back({*unnamed->unnamed[0].ty});
      continue;
    }
    if (!variant.discriminant) {
      throw Diagnostic::spanned_error(variant, "all unit variants of a string enum must have a string value");
    }
    const syntax::LitStr* str = string_discriminant(variant);
    if (!str) throw Diagnostic::spanned_error(*variant.discriminant->second, kMixedMessage);
    variants.push_back(variant.ident);
    values.push_back(str->value());
    // The empty list marks a unit variant and keeps the indexes aligned with the other two lists.
    types.emplace_back();
  }
  program.imports.push_back(import_of(ast::ImportKind{ast::DynamicUnion{
      .vis = std::move(item.vis),
      .rust_name = item.ident,
      .js_name = std::move(js_name),
      .variants = std::move(variants),
      .variant_values = std::move(values),
      .variant_types = std::move(types),
      .comments = std::move(comments),
      .rust_attrs = std::move(item.attrs),
      .korvex = program.korvex,
      .generate_typescript = generate_typescript,
      .is_private = is_private,
      .fallback = fallback,
  }}));
}

}  // namespace parser
