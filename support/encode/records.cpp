// The wire forms of the payload records: each writes its fields in wire order.
#include "support/encode/records.h"

namespace encode {
namespace {

// The tag byte of a sum record: the position of the variant it holds.
template <class... Ts>
void tag(const syntax::OneOf<Ts...>& v, Encoder& e) {
  // The position in the `OneOf` declaration is the wire tag, so reordering alternatives in
  // records.h changes the format. In `MethodKind`, `Operation` is declared second and writes 1.
  e.byte(static_cast<uint8_t>(v.index()));
}

}  // namespace

// Unlike the other sum records, this one writes no tag: the variant held only selects which
// encoder call is made.
void LitOrExpr::encode(Encoder& e) const {
  if (const Lit* lit = syntax::get_if<Lit>(&value)) {
    // Qualified because inside a member named `encode` the plain name would find the member and
    // hide the namespace's functions.
    encode::encode(lit->text, e);
  } else {
    e.push_str_expr(syntax::get<Expr>(value).expr);
  }
}

void FunctionArgumentData::encode(Encoder& e) const {
  encode_all(e, name, js_type, optional, desc);
}

void Function::encode(Encoder& e) const {
  encode_all(e, arguments, is_async, jspi, name, generate_typescript, generate_jsdoc, variadic,
             ret_js_type, ret_desc);
}

void OperationKind::encode(Encoder& e) const {
  // The value holds one alternative, so at most one of the two tests below matches. A `Getter`
  // named `size` writes 2 and then the name; an `IndexingGetter` writes 4 and nothing more.
  tag(value, e);
  if (const Getter* g = syntax::get_if<Getter>(&value)) encode::encode(g->name, e);
  if (const Setter* s = syntax::get_if<Setter>(&value)) encode::encode(s->name, e);
}

void Operation::encode(Encoder& e) const { encode_all(e, is_static, kind); }

void MethodKind::encode(Encoder& e) const {
  tag(value, e);
  if (const Operation* op = syntax::get_if<Operation>(&value)) encode::encode(*op, e);
}

void MethodData::encode(Encoder& e) const { encode_all(e, class_, kind); }

void Export::encode(Encoder& e) const {
  encode_all(e, js_class, comments, consumed, function, js_namespace, method_kind, start);
}

void ImportModule::encode(Encoder& e) const {
  tag(value, e);
  if (const Named* n = syntax::get_if<Named>(&value)) encode::encode(n->name, e);
  if (const RawNamed* r = syntax::get_if<RawNamed>(&value)) encode::encode(r->name, e);
  // The index counts positions in `Program.inline_js`, so it is meaningful only while that list
  // keeps its order.
  if (const Inline* i = syntax::get_if<Inline>(&value)) encode::encode(i->index, e);
}

void ImportFunction::encode(Encoder& e) const {
  encode_all(e, shim, catch_, variadic, assert_no_shim, suspending, method, structural, function,
             experimental_generic_mono);
}

void ImportStatic::encode(Encoder& e) const { encode_all(e, js_name, shim); }

void ImportString::encode(Encoder& e) const { encode_all(e, shim, string); }

void ImportType::encode(Encoder& e) const {
  encode_all(e, js_name, instanceof_shim, vendor_prefixes);
}

void StringEnum::encode(Encoder& e) const {
  encode_all(e, js_name, variant_values, comments, generate_typescript, private_, js_namespace);
}

void DynamicUnion::encode(Encoder& e) const {
  encode_all(e, js_name, string_variant_values, typed_variant_count, comments, generate_typescript,
             private_, fallback);
}

void ImportKind::encode(Encoder& e) const {
  tag(value, e);
  // No per-variant test is needed, since each alternative is a record with its own wire form. A
  // `StringEnum` writes tag 4, then its fields; a new alternative must have an `encode` too, and
  // goes last to leave the existing tags unchanged.
  syntax::visit([&e](const auto& record) { encode::encode(record, e); }, value);
}

void Import::encode(Encoder& e) const {
  encode_all(e, module, js_namespace, reexport, generate_typescript, kind);
}

void LinkedModule::encode(Encoder& e) const { encode_all(e, module, link_function_name); }

void LocalModule::encode(Encoder& e) const {
  encode_all(e, identifier, contents, linked_module);
}

void StructField::encode(Encoder& e) const {
  encode_all(e, js_name, readonly, comments, generate_typescript, generate_jsdoc);
}

void Struct::encode(Encoder& e) const {
  encode_all(e, js_name, fields, comments, is_inspectable, generate_typescript, js_namespace,
             private_, parent, extends_js_class, extends_js_namespace);
}

void EnumVariant::encode(Encoder& e) const { encode_all(e, js_name, value, comments); }

void Enum::encode(Encoder& e) const {
  // `private_` comes after `js_namespace` here, as in `Struct`, but before it in `StringEnum`, so
  // an argument list cannot be copied between these records.
  encode_all(e, js_name, signed_, variants, comments, generate_typescript, js_namespace, private_);
}

void Program::encode(Encoder& e) const {
  // The wire order differs from the order of conversion: enums and imports precede structs, and
  // the linked modules close the payload although they are converted before the local ones.
  encode_all(e, exports, enums, imports, structs, typescript_custom_sections, local_modules,
             inline_js, unique_crate_identifier, package_json, linked_modules);
}

}  // namespace encode
