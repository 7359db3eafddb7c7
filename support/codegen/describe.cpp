// Describe functions: the per-thread record of what each emitted name describes, the check every
// request passes, and the template that wraps a describe body into an exported function.
#include "support/codegen/describe.h"

#include <algorithm>
#include <string>
#include <unordered_map>

#include "shared/utf8.h"
#include "support/error/diagnostic.h"

namespace codegen {

std::vector<uint32_t> char_codes(std::string_view utf8) {
  std::vector<uint32_t> codes;
  for (size_t pos = 0; pos < utf8.size();) {
    const shared::utf8::Decoded d = shared::utf8::decode(utf8, pos);
    codes.push_back(char_code(d.cp));
    pos += d.len;
  }
  return codes;
}

InformedText informed_text(std::string_view text) {
  InformedText out{syntax::Literal::u32_suffixed(0), {}};
  for (uint32_t code : char_codes(text)) out.codes.push_back(syntax::Literal::u32_suffixed(code));
  out.len = syntax::Literal::u32_suffixed(static_cast<uint32_t>(out.codes.size()));
  return out;
}

}  // namespace codegen

namespace codegen::detail {

namespace {

// What one describe function was emitted for: the fingerprint of its contents and the owner that
// first asked for it.
struct Emitted {
  uint64_t fingerprint;
  std::string owner;
};

// `DESCRIPTORS_EMITTED`: lives as long as the thread and is never cleared, so a describe function
// emitted by one invocation is not written again by a later one on the same thread, and a later one
// that would describe something else under that name is caught.
std::unordered_map<std::string, Emitted>& descriptors_emitted() {
  thread_local std::unordered_map<std::string, Emitted> emitted;
  return emitted;
}

// The fingerprint of the body and runtime path as `print` would write them, taken from the tokens
// without writing the text (spans ignored, as the printer writes none). It hashes the sequence of
// printed pieces, each with whether the printer puts a space before it, and so makes the same
// distinctions as the text: invisible groups are transparent, a joint character's jointness counts
// only through the space it saves, and a negative literal is the `-` and the number it prints as.
// Texts are hashed by their interned symbols, which name one text each for the thread that the record
// belongs to. The attributes are left out: they gate and document the function (two exports under
// exclusive conditions share one description) but do not change what it tells.
class FingerprintWriter {
 public:
  void stream(const syntax::TokenStream& s) {
    struct Level {
      const syntax::TokenTree* next;
      const syntax::TokenTree* end;
      syntax::Delimiter delimiter;
    };
    std::vector<Level> levels{Level{s.begin(), s.end(), syntax::Delimiter::None}};
    while (!levels.empty()) {
      Level& top = levels.back();
      if (top.next == top.end) {
        const syntax::Delimiter d = top.delimiter;
        levels.pop_back();
        if (d != syntax::Delimiter::None) close(d);
        continue;
      }
      const syntax::TokenTree& tree = *top.next++;
      switch (tree.kind()) {
        case syntax::TokenTree::Kind::Group: {
          const syntax::Group& g = tree.group();
          if (g.delimiter() != syntax::Delimiter::None) piece(kOpen | static_cast<uint64_t>(g.delimiter()), 0, '(');
          levels.push_back(Level{g.stream().begin(), g.stream().end(), g.delimiter()});  // `top` may dangle now
          break;
        }
        case syntax::TokenTree::Kind::Ident: {
          const syntax::Ident& i = tree.ident();
          piece(i.is_raw() ? kRawIdent : kIdent, text_word(i.text()), 'r');
          space_ = true;
          break;
        }
        case syntax::TokenTree::Kind::Punct: {
          const syntax::Punct& p = tree.punct();
          punct(p.as_char(), p.spacing() == syntax::Spacing::Joint);
          break;
        }
        case syntax::TokenTree::Kind::Literal: {
          const std::string_view text = tree.literal().text();
          if (!text.empty() && text.front() == '-') {
            punct('-', /*joint=*/true);
            piece(kLiteral, text_word(syntax::Symbol(text.substr(1)).str()), '0');
          } else {
            piece(kLiteral, text_word(text), '0');
          }
          space_ = true;
          break;
        }
      }
    }
  }
  // Ends one text; the next starts afresh, as a new `print` would.
  void end_text() {
    mix(kEndText, 0);
    space_ = false;
    joint_slash_ = false;
  }
  uint64_t finish() const { return h_; }

 private:
  static constexpr uint64_t kIdent = 1ull << 56, kRawIdent = 2ull << 56, kLiteral = 3ull << 56,
                            kPunct = 4ull << 56, kOpen = 5ull << 56, kClose = 6ull << 56, kEndText = 7ull << 56,
                            kSpaced = 1ull << 48;

  // An interned text (an identifier's or literal's, or a `Symbol`'s): where it lies names it.
  static uint64_t text_word(std::string_view interned) { return reinterpret_cast<uintptr_t>(interned.data()); }

  // One printed token: its kind and what it writes, after the space the printer owes before a token
  // starting with `first` (a joint `/` still gets one before `/` or `*`).
  void piece(uint64_t kind, uint64_t word, char first) {
    const bool spaced = space_ || (joint_slash_ && (first == '/' || first == '*'));
    mix(kind | (spaced ? kSpaced : 0), word);
    space_ = false;
    joint_slash_ = false;
  }
  void punct(char ch, bool joint) {
    piece(kPunct | static_cast<uint8_t>(ch), 0, ch);
    space_ = !joint;
    joint_slash_ = joint && ch == '/';
  }
  void close(syntax::Delimiter d) {
    mix(kClose | static_cast<uint64_t>(d), 0);
    space_ = true;
    joint_slash_ = false;
  }
  // Two words into the state, each multiplied in and the high bits folded down.
  void mix(uint64_t a, uint64_t b) {
    h_ = (h_ ^ a) * 0x9e3779b97f4a7c15ull;
    h_ = ((h_ << 31) | (h_ >> 33)) ^ b;
    h_ *= 0xbf58476d1ce4e5b9ull;
    h_ ^= h_ >> 29;
  }

  uint64_t h_ = 0x243f6a8885a308d3ull;
  bool space_ = false;
  bool joint_slash_ = false;
};

uint64_t fingerprint_of(const syntax::TokenStream& inner, const syntax::Path& korvex) {
  FingerprintWriter w;
  w.stream(syntax::to_token_stream(korvex));
  w.end_text();
  w.stream(inner);
  w.end_text();
  return w.finish();
}

void emit_describe(const syntax::Ident& ident, const syntax::TokenStream& inner,
                   const std::vector<syntax::Attribute>& attrs, const syntax::Path& korvex,
                   syntax::TokenStream& out) {
  const syntax::Ident name = syntax::format_ident(ident.span(), "__zorvex_describe_{}", ident);
  // The compiler refuses `#[no_mangle]` on a name that is not ASCII (E0754), as a class or namespace
  // with such a character gives; the same symbol is then named explicitly.
  const std::string symbol = name.to_string();
  const bool ascii = std::all_of(symbol.begin(), symbol.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const syntax::TokenStream export_symbol =
      ascii ? syntax::quote("#[no_mangle]")
            : syntax::quote("#[export_name = #symbol]", {{"symbol", syntax::Literal::string(symbol)}});
  syntax::quote_into(out, R"(
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    #[automatically_derived]
    const _: () = {
      #kx::__zorvex_coverage! {
        #(#attrs)*
        #export_symbol
        #[doc(hidden)]
        pub extern "C-unwind" fn #name() {
          use #kx::describe::*;
          #kx::__rt::link_mem_intrinsics();
          #inner
        }
      }
    };
  )",
                     {{"kx", korvex},
                      {"attrs", attrs},
                      {"export_symbol", export_symbol},
                      {"name", name},
                      {"inner", inner}});
}

}  // namespace

void emit_describe_once(const syntax::Ident& ident, const syntax::TokenStream& inner,
                        const std::vector<syntax::Attribute>& attrs, const syntax::Path& korvex,
                        const DescribeOwner& owner, syntax::TokenStream& out) {
  const uint64_t fingerprint = fingerprint_of(inner, korvex);
  // The borrow of the record ends before any token is written.
  {
    auto& emitted = descriptors_emitted();
    std::string key = ident.to_string();
    auto at = emitted.find(key);
    if (at == emitted.end()) {
      emitted.emplace(std::move(key), Emitted{fingerprint, owner.name});
    } else {
      if (at->second.fingerprint == fingerprint) return;
      throw error::Diagnostic::span_error(
          owner.span, "the describe function `__zorvex_describe_" + at->first + "` of `" + owner.name +
                          "` was already emitted for `" + at->second.owner +
                          "` with a different description; rename one of them");
    }
  }
  emit_describe(ident, inner, attrs, korvex, out);
}

}  // namespace codegen::detail
