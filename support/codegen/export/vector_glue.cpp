// Boxed slices as boxed slices of script values.
#include "support/codegen/export/vector_glue.h"

#include "syntax/quote.h"

namespace codegen {

// The ABI type is borrowed from `Box<[JsValue]>`, so elements cross as script values and not as
// raw Rust values. `describe_vector` emits `VECTOR` ahead of the element's own description, which
// means that `name` must also implement `WasmDescribe`.
void boxed_slice_glue(const syntax::Path& korvex, const syntax::Ident& name, syntax::TokenStream& out) {
  // The impl headers carry no generic parameters, so `name` has to be a type that is complete
  // without arguments.
  syntax::quote_into(out, R"(
    #[automatically_derived]
    impl #kx::describe::WasmDescribeVector for #name {
      fn describe_vector() {
        use #kx::describe::*;
        inform(VECTOR);
        <#name as #kx::describe::WasmDescribe>::describe();
      }
    }

    #[automatically_derived]
    impl #kx::convert::VectorIntoWasmAbi for #name {
      type Abi = <#kx::__rt::alloc::boxed::Box<[#kx::JsValue]> as #kx::convert::IntoWasmAbi>::Abi;
      fn vector_into_abi(vector: #kx::__rt::alloc::boxed::Box<[#name]>) -> Self::Abi {
        #kx::convert::js_value_vector_into_abi(vector)
      }
    }

    #[automatically_derived]
    impl #kx::convert::VectorFromWasmAbi for #name {
      type Abi = <#kx::__rt::alloc::boxed::Box<[#kx::JsValue]> as #kx::convert::FromWasmAbi>::Abi;
      unsafe fn vector_from_abi(js: Self::Abi) -> #kx::__rt::alloc::boxed::Box<[#name]> {
        #kx::convert::js_value_vector_from_abi(js)
      }
    }
  )",
                     {{"kx", korvex}, {"name", name}});
}

}  // namespace codegen
