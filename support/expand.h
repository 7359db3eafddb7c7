// The expansion drivers: one invocation from its input tokens to its output tokens, for each macro
// of the plug-in; and the entry functions that the C ABI calls, which render a failing driver's
// `Diagnostic` as the whole output.
#pragma once

#include <functional>
#include <vector>

#include "support/error/diagnostic.h"
#include "syntax/attr.h"
#include "syntax/item.h"
#include "syntax/token.h"

namespace support {

// The drivers. Each resets the per-thread attribute-use state first, parses the item before the
// arguments, and throws `error::Diagnostic` (parse errors in the wrapped form) or `syntax::Abort`.

// `#[korvex(attr)] item`. A struct is re-emitted under `#[derive(<korvex>::__rt::KorvexedStruct)]`
// with its arguments and `#[__korvex_retried]`; any other item is converted and followed by its glue
// and the unused-argument report.
syntax::TokenStream expand(const syntax::TokenStream& attr, const syntax::TokenStream& item);
// `#[derive(KorvexedStruct)]`: the glue of the struct, without the struct.
syntax::TokenStream expand_struct_marker(const syntax::TokenStream& item);
// `#[__korvex_class_marker(attr)]` on one method: the method with its inner attributes, then its
// generated code and the unused-argument report, then its statements in the body.
syntax::TokenStream expand_class_marker(const syntax::TokenStream& attr, const syntax::TokenStream& item);
// `link_to!(input)`: an expression of type `String`.
syntax::TokenStream expand_link_to(const syntax::TokenStream& input);

// Removes every attribute whose path is exactly `__korvex_retried`; true when one was removed.
bool strip_retry_marker(std::vector<syntax::Attribute>& attrs);

// The output of the class-marker pass for a converted `method`: its outer attributes, visibility and
// signature, then a brace group at the body's span holding its inner attributes, what `generate`
// appends, the unused-argument report, and its statements. A `Diagnostic` of `generate` is rethrown
// after the report has run.
syntax::TokenStream method_with_generated_code(const syntax::ImplItemFn& method,
                                               const std::function<void(syntax::TokenStream&)>& generate);

// The output of a failing `link_to!`: `String::clone(compile_error!{..})`, or with several messages
// `String::clone({ compile_error!{..} compile_error!{..} })`.
syntax::TokenStream render_link_to_error(const error::Diagnostic& diagnostic);

// The entry functions: the driver's output, or on a `Diagnostic` its rendering alone. `link_to!`
// renders it inside `String::clone(..)` (messages after the first inside a block), so the output
// stays one expression of type `String`. `syntax::Abort` and other failures pass through.
syntax::TokenStream korvex_entry(const syntax::TokenStream& attr, const syntax::TokenStream& item);
syntax::TokenStream struct_marker_entry(const syntax::TokenStream& item);
syntax::TokenStream class_marker_entry(const syntax::TokenStream& attr, const syntax::TokenStream& item);
syntax::TokenStream link_to_entry(const syntax::TokenStream& input);

}  // namespace support
