// The class glue of one exported struct: marker impls, its description, the conversions through which
// its values cross the boundary as pointers to a reference-counted cell, the free export and, for a
// struct that extends another, the parent access and the upcast export; then its fields' accessors.
#include "support/codegen/export/struct_glue.h"

#include <cstdio>
#include <string>
#include <vector>

#include "shared/naming.h"
#include "support/codegen/describe.h"
#include "support/codegen/export/enum_clauses.h"
#include "support/codegen/export/field_glue.h"
#include "support/codegen/export/vector_glue.h"
#include "support/hash/hash.h"
#include "syntax/bridge.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::Ident;
using syntax::Literal;
using syntax::Span;
using syntax::TokenStream;

namespace {

// A glue function's identifier and the symbol it is linked or exported under. The identifier is
// checked by the token library: a script name that yields none (`js_name = "a-b"`) ends the invocation.
struct GlueName {
  Ident ident;
  Literal symbol;
};

GlueName glue_name(const std::string& name) {
  return {syntax::format_ident(Span::call_site(), "{}", name), Literal::string(hash::crate_mangled_symbol(name))};
}

// The Rust name of a host import declared inside a function body. The compiler refuses non-ASCII
// names in `extern` blocks, so each non-ASCII character of a class name such as `Größe` is spelled
// `_u<hex>`; the name is local to that body, and the symbol the host sees is the `link_name`.
Ident import_ident(const Ident& ident) {
  std::string ascii;
  for (uint32_t code : char_codes(ident.text())) {
    if (code < 0x80) {
      ascii += static_cast<char>(code);
    } else {
      char hex[16];
      std::snprintf(hex, sizeof hex, "_u%x", static_cast<unsigned>(code));
      ascii += hex;
    }
  }
  return syntax::format_ident(ident.span(), "{}", ascii);
}

// Items 1 to 17 of the class glue: what every exported struct has.
void class_items(const ast::Struct& struct_, TokenStream& out) {
  const syntax::Path& kx = struct_.korvex;
  const Ident& name = struct_.rust_name;
  const TokenStream abi = syntax::quote("#kx::__rt::WasmPtr<#kx::__rt::WasmRefCell<#name>>", {{"kx", kx}, {"name", name}});
  const InformedText class_name = informed_text(struct_.qualified_name);
  const InformedText crate_id = informed_text(hash::unique_crate_identifier());
  const GlueName new_fn = glue_name(shared::new_function(struct_.qualified_name));
  const GlueName free_fn = glue_name(shared::free_function(struct_.qualified_name));
  const GlueName unwrap_fn = glue_name(shared::unwrap_function(struct_.qualified_name));
  const Ident new_import = import_ident(new_fn.ident);
  const Ident unwrap_import = import_ident(unwrap_fn.ident);
  syntax::quote_into(out, R"(
    #[automatically_derived]
    impl #kx::__rt::marker::SupportsConstructor for #name {}
    #[automatically_derived]
    impl #kx::__rt::marker::SupportsInstanceProperty for #name {}
    #[automatically_derived]
    impl #kx::__rt::marker::SupportsStaticProperty for #name {}

    #[automatically_derived]
    impl #kx::describe::WasmDescribe for #name {
      fn describe() {
        use #kx::describe::*;
        inform(RUST_STRUCT);
        inform(#name_len);
        #(inform(#name_codes);)*
        inform(#crate_len);
        #(inform(#crate_codes);)*
      }
    }

    #[automatically_derived]
    impl #kx::convert::IntoWasmAbi for #name {
      type Abi = #abi;
      fn into_abi(self) -> Self::Abi {
        use #kx::__rt::alloc::rc::Rc;
        use #kx::__rt::{WasmPtr, WasmRefCell};
        WasmPtr::from_ptr(Rc::into_raw(Rc::new(WasmRefCell::new(self))) as *mut WasmRefCell<#name>)
      }
    }

    #[automatically_derived]
    impl #kx::convert::FromWasmAbi for #name {
      type Abi = #abi;
      unsafe fn from_abi(js: Self::Abi) -> Self {
        use #kx::__rt::alloc::rc::Rc;
        use #kx::__rt::core::result::Result::{Ok, Err};
        use #kx::__rt::{assert_not_null, WasmRefCell};
        let ptr = js.into_ptr();
        assert_not_null(ptr);
        let rc = Rc::from_raw(ptr);
        match Rc::try_unwrap(rc) {
          Ok(cell) => cell.into_inner(),
          Err(_) => #kx::throw_str("attempted to take ownership of Rust value while it was borrowed"),
        }
      }
    }

    #[automatically_derived]
    impl #kx::__rt::core::convert::From<#name> for #kx::JsValue {
      fn from(value: #name) -> Self {
        let ptr = #kx::convert::IntoWasmAbi::into_abi(value);
        #[link(wasm_import_module = "__zorvex_placeholder__")]
        #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
        extern "C" {
          #[link_name = #new_symbol]
          fn #new_ident(ptr: #abi) -> u32;
        }
        #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
        unsafe fn #new_ident(_: #abi) -> u32 {
          panic!("cannot convert to JsValue outside of the Wasm target")
        }
        unsafe { <#kx::JsValue as #kx::convert::FromWasmAbi>::from_abi(#new_ident(ptr)) }
      }
    }

    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      #kx::__zorvex_coverage! {
        #[export_name = #free_symbol]
        #[doc(hidden)]
        pub unsafe extern "C-unwind" fn #free_ident(ptr: #abi, allow_delayed: u32) {
          use #kx::__rt::alloc::rc::Rc;
          if allow_delayed != 0 {
            let ptr = ptr.into_ptr();
            #kx::__rt::assert_not_null(ptr);
            drop(Rc::from_raw(ptr));
          } else {
            let _ = <#name as #kx::convert::FromWasmAbi>::from_abi(ptr);
          }
        }
      }
    };

    #[automatically_derived]
    impl #kx::convert::RefFromWasmAbi for #name {
      type Abi = #abi;
      type Anchor = #kx::__rt::RcRef<#name>;
      unsafe fn ref_from_abi(js: Self::Abi) -> Self::Anchor {
        use #kx::__rt::alloc::rc::Rc;
        let js = js.into_ptr();
        #kx::__rt::assert_not_null(js);
        Rc::increment_strong_count(js);
        let rc = Rc::from_raw(js);
        #kx::__rt::RcRef::new(rc)
      }
    }

    #[automatically_derived]
    impl #kx::convert::RefMutFromWasmAbi for #name {
      type Abi = #abi;
      type Anchor = #kx::__rt::RcRefMut<#name>;
      unsafe fn ref_mut_from_abi(js: Self::Abi) -> Self::Anchor {
        use #kx::__rt::alloc::rc::Rc;
        let js = js.into_ptr();
        #kx::__rt::assert_not_null(js);
        Rc::increment_strong_count(js);
        let rc = Rc::from_raw(js);
        #kx::__rt::RcRefMut::new(rc)
      }
    }

    #[automatically_derived]
    impl #kx::convert::LongRefFromWasmAbi for #name {
      type Abi = #abi;
      type Anchor = #kx::__rt::RcRef<#name>;
      unsafe fn long_ref_from_abi(js: Self::Abi) -> Self::Anchor {
        <Self as #kx::convert::RefFromWasmAbi>::ref_from_abi(js)
      }
    }

    #[automatically_derived]
    impl #kx::convert::OptionIntoWasmAbi for #name {
      #[inline]
      fn none() -> Self::Abi { <#abi>::null() }
    }

    #[automatically_derived]
    impl #kx::convert::OptionFromWasmAbi for #name {
      #[inline]
      fn is_none(abi: &Self::Abi) -> bool { abi.is_null() }
    }

    #[automatically_derived]
    impl #kx::convert::TryFromJsValue for #name {
      fn try_from_js_value(value: #kx::JsValue) -> #kx::__rt::core::result::Result<Self, #kx::JsValue> {
        Self::try_from_js_value_ref(&value).ok_or(value)
      }
      fn try_from_js_value_ref(value: &#kx::JsValue) -> #kx::__rt::core::option::Option<Self> {
        let idx = #kx::convert::IntoWasmAbi::into_abi(value);
        #[link(wasm_import_module = "__zorvex_placeholder__")]
        #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
        extern "C" {
          #[link_name = #unwrap_symbol]
          fn #unwrap_ident(ptr: u32) -> #abi;
        }
        #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
        unsafe fn #unwrap_ident(_: u32) -> #abi {
          panic!("cannot convert from JsValue outside of the Wasm target")
        }
        let ptr = unsafe { #unwrap_ident(idx) };
        if ptr.is_null() {
          #kx::__rt::core::option::Option::None
        } else {
          unsafe {
            #kx::__rt::core::option::Option::Some(<Self as #kx::convert::FromWasmAbi>::from_abi(ptr))
          }
        }
      }
    }
  )",
                     {{"kx", kx},
                      {"name", name},
                      {"abi", abi},
                      {"name_len", class_name.len},
                      {"name_codes", class_name.codes},
                      {"crate_len", crate_id.len},
                      {"crate_codes", crate_id.codes},
                      {"new_ident", new_import},
                      {"new_symbol", new_fn.symbol},
                      {"free_ident", free_fn.ident},
                      {"free_symbol", free_fn.symbol},
                      {"unwrap_ident", unwrap_import},
                      {"unwrap_symbol", unwrap_fn.symbol}});
  boxed_slice_glue(kx, name, out);
}

// The script name of the parent class: its own namespace (never the leading segments of the
// `extends` path) and its `extends_js_class`, else the last segment of `extends`.
std::string parent_name(const ast::Struct& struct_) {
  const std::string js_class = struct_.extends_js_class
                                   ? *struct_.extends_js_class
                                   : std::string(struct_.extends->segments.back().ident.text());
  return shared::qualified_name(struct_.extends_js_namespace, js_class);
}

// `AsRef` of the parent field, and the export through which the host turns an
// instance into one of its parent class, sharing the parent's cell.
void parent_items(const ast::Struct& struct_, const ast::StructField& parent, TokenStream& out) {
  const GlueName upcast_fn = glue_name(shared::upcast_function(struct_.qualified_name, parent_name(struct_)));
  syntax::quote_into(out, R"(
    #[automatically_derived]
    impl #kx::__rt::core::convert::AsRef<#ty> for #name {
      #[inline]
      fn as_ref(&self) -> &#ty { &self.#member }
    }

    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      #[export_name = #upcast_symbol]
      #[doc(hidden)]
      pub unsafe extern "C-unwind" fn #upcast_ident(ptr: u32) -> u32 {
        use #kx::__rt::alloc::rc::Rc;
        use #kx::__rt::{assert_not_null, WasmRefCell};
        let ptr = ptr as *mut WasmRefCell<#name>;
        assert_not_null(ptr);
        let cell = &*ptr;
        let rc_clone = cell.borrow().#member.__kvx_clone_rc();
        Rc::into_raw(rc_clone) as u32
      }
    };
  )",
                     {{"kx", struct_.korvex},
                      {"name", struct_.rust_name},
                      {"ty", parent.ty},
                      {"member", parent.rust_name},
                      {"upcast_ident", upcast_fn.ident},
                      {"upcast_symbol", upcast_fn.symbol}});
}

}  // namespace

void to_tokens(const ast::Struct& struct_, TokenStream& out) {
  class_items(struct_, out);
  if (struct_.extends) {
    for (const ast::StructField& field : struct_.fields) {
      if (!field.is_parent_field) continue;
      parent_items(struct_, field, out);
      break;
    }
  }
  // The parent field takes part too; its accessors are the upcast export, so it writes nothing.
  for (const ast::StructField& field : struct_.fields) {
    to_tokens(field, out);
    syntax::bridge::drain_output(out);
  }
}

}  // namespace codegen
