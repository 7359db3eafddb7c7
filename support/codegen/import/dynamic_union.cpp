// Dynamic unions: a script value coming in is matched against the string values first, then offered
// to the typed variants in declaration order; a value going out is the string of its variant or the
// value of its field.
#include "support/codegen/import/dynamic_union.h"

#include <cstdint>
#include <string>
#include <vector>

#include "shared/naming.h"
#include "support/codegen/describe.h"
#include "support/hash/hash.h"
#include "syntax/bridge.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::Literal;
using syntax::TokenStream;

namespace {

// Holds one variant that carries no type. `ident` points into the union's own variant list, so a
// record may not outlive the `DynamicUnion`; the literal is owned and is quoted once for each
// direction of conversion.
struct StringVariant {
  const syntax::Ident* ident;
  Literal value;
};

// Both pointers borrow from the union, under the same lifetime rule as `StringVariant`. Such
// records stay local to `union_parts`, which copies what they point at into the parts it returns.
struct TypedVariant {
  const syntax::Ident* ident;
  const syntax::Type* ty;
};

// The pieces of the glue that depend on the variants, in the order the templates write them.
struct UnionParts {
  std::vector<syntax::Ident> string_variants;
  std::vector<syntax::Ident> typed_variants;
  std::vector<syntax::Type> typed_types;
  // These arms, with `typed_arms`, go into two items, `IntoWasmAbi` and `From<#name>`, so they may
  // be released only after the second. They have no trailing comma because the templates add it.
  std::vector<TokenStream> string_arms;
  std::vector<TokenStream> typed_arms;
  std::vector<TokenStream> string_match_arms;
  std::vector<TokenStream> decoding_steps;
  std::vector<TokenStream> string_checks;
  std::vector<TokenStream> typed_checks;
  // Stays empty for a union without string variants, and an empty stream writes nothing into the
  // template.
  TokenStream string_block;
  // This tail and `check_tail` stay empty when a fallback variant exists, since its unconditional
  // `return` already ends both generated functions.
  TokenStream decoding_tail;
  TokenStream check_tail;
};

// Sorts the variants into strings and typed ones, then builds the glue for both. For `A = "a"`,
// `B(Foo)`, `C(Bar)` with `fallback`, strings hold A, typed hold B and C, and the fallback index
// is 1: B gets a checked conversion, C an unchecked `return`, and both tails stay empty.
UnionParts union_parts(const ast::DynamicUnion& u) {
  const syntax::Ident& name = u.rust_name;
  const syntax::Path& kx = u.korvex;
  std::vector<StringVariant> strings;
  std::vector<TypedVariant> typed;
  for (size_t i = 0; i < u.variants.size(); ++i) {
    // An empty type list is what marks a string variant. For a typed one just the first entry of
    // the list is used.
    if (u.variant_types[i].empty()) {
      strings.push_back({&u.variants[i], Literal::string(u.variant_values[i])});
    } else {
      typed.push_back({&u.variants[i], &u.variant_types[i].front()});
    }
  }
  // With `fallback` the last typed variant takes, unchecked, whatever nothing before it took.
  const bool has_fallback = u.fallback && !typed.empty();
  // The 0 without a fallback is a placeholder, which is why the loop below tests `has_fallback`
  // before comparing indexes. A union of strings alone has no fallback even when `fallback` is
  // set, so it keeps the failing tails.
  const size_t fallback_index = has_fallback ? typed.size() - 1 : 0;

  UnionParts parts;
  for (const StringVariant& s : strings) {
    const syntax::Ident& variant = *s.ident;
    parts.string_variants.push_back(variant);
    parts.string_arms.push_back(syntax::quote("#name::#variant => #kx::JsValue::from_str(#value)",
                                              {{"name", name}, {"variant", variant}, {"kx", kx}, {"value", s.value}}));
    // Unlike the arms above, this one carries its own comma and leaves the function directly, so a
    // matched string never reaches the typed variants.
    parts.string_match_arms.push_back(
        syntax::quote("#value => return #name::#variant,", {{"value", s.value}, {"name", name}, {"variant", variant}}));
    parts.string_checks.push_back(syntax::quote(
        "if s == #value { return #kx::__rt::core::result::Result::Ok(#name::#variant); }",
        {{"value", s.value}, {"kx", kx}, {"name", name}, {"variant", variant}}));
  }
  for (size_t i = 0; i < typed.size(); ++i) {
    const syntax::Ident& variant = *typed[i].ident;
    const syntax::Type& ty = *typed[i].ty;
    parts.typed_variants.push_back(variant);
    parts.typed_types.push_back(ty);
    parts.typed_arms.push_back(syntax::quote("#name::#variant(value) => #kx::JsValue::from(value)",
                                             {{"name", name}, {"variant", variant}, {"kx", kx}}));
    if (has_fallback && i == fallback_index) {
      // `unchecked_into` consumes `js_value`, which is possible because no step follows this one:
      // the fallback is the last typed variant and the tail is empty.
      parts.decoding_steps.push_back(syntax::quote(
          "return #name::#variant(<#kx::JsValue as #kx::JsCast>::unchecked_into::<#ty>(js_value));",
          {{"name", name}, {"variant", variant}, {"kx", kx}, {"ty", ty}}));
      parts.typed_checks.push_back(syntax::quote(
          "return #kx::__rt::core::result::Result::Ok(#name::#variant(<#kx::JsValue as #kx::JsCast>::unchecked_into::<#ty>(value)));",
          {{"name", name}, {"variant", variant}, {"kx", kx}, {"ty", ty}}));
    } else {
      // The conversion takes its argument by value, so it is tried on a clone. When it fails,
      // `js_value` is still there for the next variant or for the tail.
      parts.decoding_steps.push_back(syntax::quote(R"(
        if let Ok(value) = <#ty as #kx::convert::TryFromJsValue>::try_from_js_value(js_value.clone()) {
          return #name::#variant(value);
        }
      )",
                                                   {{"ty", ty}, {"kx", kx}, {"name", name}, {"variant", variant}}));
      // The same clone matters here for a second reason: if no variant accepts it, the original
      // `value` is handed back to the caller in `Err`.
      parts.typed_checks.push_back(syntax::quote(R"(
        if let Ok(inner) = <#ty as #kx::convert::TryFromJsValue>::try_from_js_value(value.clone()) {
          return #kx::__rt::core::result::Result::Ok(#name::#variant(inner));
        }
      )",
                                                 {{"ty", ty}, {"kx", kx}, {"name", name}, {"variant", variant}}));
    }
  }
  // The block is left out when there are no strings to match. Otherwise a string equal to none of
  // the values falls through `_ => {}` to the typed steps, where a variant whose type accepts
  // strings can still take it.
  if (!strings.empty()) {
    parts.string_block = syntax::quote(R"(
      if let Some(s) = js_value.as_string() {
        match s.as_str() {
          #(#arms)*
          _ => {}
        }
      }
    )",
                                       {{"arms", parts.string_match_arms}});
  }
  // Each tail is the final expression of its generated function. Decoding from the ABI has no way
  // to report failure and throws, while the fallible conversion returns the rejected value.
  if (!has_fallback) {
    parts.decoding_tail = syntax::quote(R"(#kx::throw_str("invalid dynamic union value"))", {{"kx", kx}});
    parts.check_tail = syntax::quote("#kx::__rt::core::result::Result::Err(value)", {{"kx", kx}});
  }
  return parts;
}

}  // namespace

// Writes the items in a fixed order that matches the release of the parts: a part cleared below
// must not be quoted by a later item. `typed_types` is kept to the end, because the enum, the
// description and the last loop all read it.
void to_tokens(const ast::DynamicUnion& dynamic_union, TokenStream& out) {
  UnionParts parts = union_parts(dynamic_union);
  // The description announces the script name, not the Rust identifier that the generated items
  // use.
  const InformedText name_text = informed_text(dynamic_union.js_name);
  // Counts typed variants alone, and must equal the number of type descriptions written after it.
  // For two strings and one typed variant it is `1u32`.
  const Literal typed_count = Literal::u32_suffixed(static_cast<uint32_t>(parts.typed_types.size()));
  const syntax::Ident& name = dynamic_union.rust_name;
  const syntax::Path& kx = dynamic_union.korvex;

  // Item by item, each offered to the output's encoder once written, and each part let go of after
  // the last item that uses it: a union of many variants never holds all its glue at once.
  syntax::quote_into(out, R"(
    #(#attrs)*
    #vis enum #name {
      #(#string_variants,)*
      #(#typed_variants(#typed_types),)*
    }
  )",
                     {{"attrs", dynamic_union.rust_attrs},
                      {"vis", dynamic_union.vis},
                      {"name", name},
                      {"string_variants", parts.string_variants},
                      {"typed_variants", parts.typed_variants},
                      {"typed_types", parts.typed_types}});
  parts.string_variants = {};
  parts.typed_variants = {};
  syntax::bridge::drain_output(out);

  // Going out, the variant first becomes a `JsValue`, and that value's own conversion supplies the
  // `u32`. The union therefore shares the ABI of a plain script value.
  syntax::quote_into(out, R"(
    #[automatically_derived]
    impl #kx::convert::IntoWasmAbi for #name {
      type Abi = u32;
      #[inline]
      fn into_abi(self) -> u32 {
        let js_value: #kx::JsValue = match self {
          #(#string_arms,)*
          #(#typed_arms,)*
        };
        #kx::convert::IntoWasmAbi::into_abi(js_value)
      }
    }
  )",
                     {{"kx", kx}, {"name", name}, {"string_arms", parts.string_arms}, {"typed_arms", parts.typed_arms}});
  syntax::bridge::drain_output(out);

  // Takes over the script value behind `js`, then runs the string block, the typed steps and the
  // tail in that order. Moving the typed steps ahead would let a variant that accepts strings hide
  // the string variants.
  syntax::quote_into(out, R"(
    #[automatically_derived]
    impl #kx::convert::FromWasmAbi for #name {
      type Abi = u32;
      #[inline]
      unsafe fn from_abi(js: u32) -> Self {
        let js_value = <#kx::JsValue as #kx::convert::FromWasmAbi>::from_abi(js);
        #string_block
        #(#decoding_steps)*
        #decoding_tail
      }
    }
  )",
                     {{"kx", kx},
                      {"name", name},
                      {"string_block", parts.string_block},
                      {"decoding_steps", parts.decoding_steps},
                      {"decoding_tail", parts.decoding_tail}});
  parts.string_block = {};
  parts.decoding_steps = {};
  syntax::bridge::drain_output(out);

  // String variants leave no trace in this stream: it holds the name's length, its codes, the
  // typed count and then that many type descriptions.
  syntax::quote_into(out, R"(
    #[automatically_derived]
    impl #kx::describe::WasmDescribe for #name {
      fn describe() {
        use #kx::describe::*;
        inform(DYNAMIC_UNION);
        inform(#name_len);
        #(inform(#name_chars);)*
        inform(#typed_count);
        #(<#typed_types as WasmDescribe>::describe();)*
      }
    }
  )",
                     {{"kx", kx},
                      {"name", name},
                      {"name_len", name_text.len},
                      {"name_chars", name_text.codes},
                      {"typed_count", typed_count},
                      {"typed_types", parts.typed_types}});
  syntax::bridge::drain_output(out);

  // The option implementations borrow the absent value of `JsValue`, which fits because the union
  // crosses as the same `u32`.
  syntax::quote_into(out, R"(
    #[automatically_derived]
    impl #kx::__rt::core::convert::From<#name> for #kx::JsValue {
      fn from(value: #name) -> Self {
        match value {
          #(#string_arms,)*
          #(#typed_arms,)*
        }
      }
    }

    #[automatically_derived]
    impl #kx::convert::OptionIntoWasmAbi for #name {
      #[inline]
      fn none() -> u32 { <#kx::JsValue as #kx::convert::OptionIntoWasmAbi>::none() }
    }

    #[automatically_derived]
    impl #kx::convert::OptionFromWasmAbi for #name {
      #[inline]
      fn is_none(js: &u32) -> bool { <#kx::JsValue as #kx::convert::OptionFromWasmAbi>::is_none(js) }
    }
  )",
                     {{"kx", kx}, {"name", name}, {"string_arms", parts.string_arms}, {"typed_arms", parts.typed_arms}});
  parts.string_arms = {};
  parts.typed_arms = {};
  syntax::bridge::drain_output(out);

  // Follows the same order as `from_abi`, but reports a mismatch instead of throwing. The
  // by-reference form works on a clone and discards the rejected value through `.ok()`.
  syntax::quote_into(out, R"(
    #[automatically_derived]
    impl #kx::convert::TryFromJsValue for #name {
      fn try_from_js_value(value: #kx::JsValue,) -> #kx::__rt::core::result::Result<Self, #kx::JsValue> {
        if let Some(s) = value.as_string() {
          #(#string_checks)*
        }
        #(#typed_checks)*
        #check_tail
      }

      fn try_from_js_value_ref(value: &#kx::JsValue,) -> #kx::__rt::core::option::Option<Self> {
        Self::try_from_js_value(value.clone()).ok()
      }
    }
  )",
                     {{"kx", kx},
                      {"name", name},
                      {"string_checks", parts.string_checks},
                      {"typed_checks", parts.typed_checks},
                      {"check_tail", parts.check_tail}});
  parts.string_checks = {};
  parts.typed_checks = {};
  syntax::bridge::drain_output(out);

  // One describe function per typed variant, named from the lower-cased script name and the typed
  // index, so that the binding tool can reach each variant's description by name.
  for (size_t i = 0; i < parts.typed_types.size(); ++i) {
    // The index runs over typed variants alone: with a string variant declared first and `B(Foo)`
    // second, B gets index 0, not 1.
    const std::string glue = shared::dynamic_union_variant(dynamic_union.js_name, static_cast<uint32_t>(i));
    const syntax::Ident symbol =
        syntax::format_ident(syntax::Span::call_site(), "{}", hash::crate_mangled_symbol(glue));
    // The owner carries the script name and the span of the Rust name, so a clash between two
    // unions can be reported at the declaration.
    Descriptor{symbol,
               syntax::quote("<#ty as WasmDescribe>::describe();", {{"ty", parts.typed_types[i]}}),
               {},
               dynamic_union.korvex,
               DescribeOwner{dynamic_union.js_name, dynamic_union.rust_name.span()}}
        .to_tokens(out);
    syntax::bridge::drain_output(out);
  }
}

}  // namespace codegen
