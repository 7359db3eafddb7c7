// The `link_to!` expression: the section frame of the linked module, the import that asks the host
// for the module's text, and a lazily filled copy of that text.
#include "support/codegen/export/link_to.h"

#include "support/codegen/abi.h"
#include "support/codegen/program.h"
#include "syntax/quote.h"

namespace codegen {

using syntax::TokenStream;

void try_to_tokens(const ast::LinkToModule& module, TokenStream& out) {
  const ast::Program& program = module.program;
  TokenStream inner;
  try_to_tokens(program, inner);
  const syntax::Path& kx = program.korvex;
  const syntax::Ident link(program.link_function_name(0), syntax::Span::call_site());
  const TokenStream ret = syntax::quote(
      "#kx::convert::WasmRet<<#kx::__rt::alloc::string::String as #kx::convert::FromWasmAbi>::Abi>", {{"kx", kx}});
  const TokenStream decl = extern_fn(link, {}, {}, {}, ret);
  // Each use has its own `__VAL`, so the host is asked at most once per use while the program runs.
  syntax::quote_into(out, R"({
    #inner
    #decl
    static __VAL: #kx::__rt::LazyLock<#kx::__rt::alloc::string::String> = #kx::__rt::LazyLock::new(|| unsafe {
      <#kx::__rt::alloc::string::String as #kx::convert::FromWasmAbi>::from_abi(#link().join())
    });
    #kx::__rt::alloc::string::String::clone(&__VAL)
  })",
                     {{"inner", inner}, {"decl", decl}, {"kx", kx}, {"link", link}});
}

}  // namespace codegen
