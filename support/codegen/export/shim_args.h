// Helpers of the export shim: the small operations it applies per argument, per attribute and per
// method kind while it generates the `extern "C-unwind"` function of one `ast::Export`.
#pragma once

#include <optional>
#include <vector>

#include "support/ast/ast.h"
#include "syntax/attr.h"
#include "syntax/token.h"
#include "syntax/ty.h"

namespace codegen {

// `ty` with its outer invisible groups and parentheses looked through: `((&T))` gives `&T`;
// `Vec<(T)>` stays as it is. The shim takes an argument by reference when the result is `&T`/`&mut T`.
const syntax::Type& unwrap_nested_types(const syntax::Type& ty);

// The method-kind check of a method, or none for free functions and for other method kinds:
// `let _: #kx::__rt::marker::CheckSupportsConstructor<#class>;` for a constructor,
// `…CheckSupportsStaticProperty<#class>;` / `…CheckSupportsInstanceProperty<#class>;` for a getter or
// setter of a static or an instance property. Not yet respanned.
std::optional<syntax::TokenStream> method_kind_check(const ast::Export& export_);

// Appends `check` to `checks`, respanned onto `export_.rust_name`, so that a class that does not
// support the method kind is reported at the method's name. The shim writes the list as
// `const _: () = { #(#checks)* };`.
void push_respanned_check(const ast::Export& export_, std::vector<syntax::TokenStream>& checks,
                          syntax::TokenStream check);

// One attribute of the function as written on the shim and on its describe function: `expect(…)`
// becomes `allow(…)` (the rest of the attribute copied unchanged); `track_caller` is left out (none),
// because the compiler refuses it on a function of another ABI (E0737); anything else is copied.
std::optional<syntax::Attribute> shim_attribute(const syntax::Attribute& attr);
// `shim_attribute` over `attrs`, in order, without the ones left out.
std::vector<syntax::Attribute> shim_attributes(const std::vector<syntax::Attribute>& attrs);

// The description of one argument of declared type `ty` in the export's describe body:
// `inform(LONGREF); <X as WasmDescribe>::describe();` for a shared reference `&X` of an asynchronous
// function (as declared, not looked through), `<#ty as WasmDescribe>::describe();` otherwise; appended
// to `out`, which holds the descriptions of the arguments before.
void describe_argument(const ast::Function& function, const syntax::Type& ty, syntax::TokenStream& out);

// The declared return type (the shim writes `()` when the function declares none).
const syntax::Type& declared_return_type(const ast::FunctionReturnData& ret);

}  // namespace codegen
