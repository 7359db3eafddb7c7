// korvex_roundtrip: lexes Rust source files, parses each as a file (inner attributes and items),
// prints it back and checks that the printed tokens are the lexed ones (kind, text, spacing, span).
// With `--deep` it also parses the statements of every block and checks them the same way.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "syntax/item.h"
#include "syntax/lex.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "syntax/visit.h"

namespace {

using namespace syntax;

// Gives `file:line:column` with the column shifted up by one, or the span's debug text when it has
// no source location, as for call-site spans.
std::string where(Span span) {
  auto loc = span.source_location();
  if (!loc) return span.debug_string();
  return std::string(loc->file) + ":" + std::to_string(loc->line) + ":" + std::to_string(loc->column + 1);
}

const char* kind_name(const TokenTree& t) {
  switch (t.kind()) {
    case TokenTree::Kind::Group: return "group";
    case TokenTree::Kind::Ident: return "identifier";
    case TokenTree::Kind::Punct: return "punctuation";
    case TokenTree::Kind::Literal: return "literal";
  }
  return "?";
}

// Both trees must already be known to be of the same kind and not groups; whatever is neither
// identifier nor punctuation is read as a literal.
bool same_leaf(const TokenTree& a, const TokenTree& b) {
  if (a.is_ident()) return a.ident() == b.ident();
  if (a.is_punct()) return a.punct() == b.punct();  // character and spacing
  return a.literal() == b.literal();
}

// Empty when `printed` equals `lexed` exactly; else where and how they first differ.
std::string first_difference(const TokenStream& lexed, const TokenStream& printed, Span end) {
  // Only the common length is walked here. Leftover tokens on either side are reported after the
  // loop, so an earlier mismatch wins over a difference in length.
  size_t n = std::min(lexed.size(), printed.size());
  for (size_t i = 0; i < n; ++i) {
    const TokenTree& a = lexed[i];
    const TokenTree& b = printed[i];
    std::string at = where(a.span()) + ": ";
    // The kind is settled first, because the accessors used below assume that both trees have the
    // same one.
    if (a.kind() != b.kind()) return at + "printed a " + kind_name(b) + " `" + print(b) + "` for the " + kind_name(a) + " `" + print(a) + "`";
    if (!(a.span() == b.span())) return at + "`" + print(a) + "` printed with the span of " + where(b.span());
    if (a.is_group()) {
      if (a.group().delimiter() != b.group().delimiter()) return at + "group printed with another delimiter";
      // The group's own span is passed as `end`, so extra tokens inside it are reported at that
      // group instead of at the end of the file.
      std::string inner = first_difference(a.group().stream(), b.group().stream(), a.span());
      if (!inner.empty()) return inner;
    } else if (!same_leaf(a, b)) {
      // Punctuation that differs only in spacing would read as the same character twice in the
      // message, so that case is named explicitly.
      return at + "`" + print(a) + "` printed as `" + print(b) + "`" +
             (a.is_punct() && a.punct().as_char() == b.punct().as_char() ? " (spacing differs)" : "");
    }
  }
  if (lexed.size() > n) return where(lexed[n].span()) + ": `" + print(lexed[n]) + "` and what follows were not printed";
  if (printed.size() > n) return where(end) + ": extra tokens printed: `" + print(printed[n]) + "`";
  return "";
}

// Parses the statements of every block it meets and checks that they print back losslessly.
class DeepChecker : public Visitor {
 public:
  std::vector<std::string> failures;
  size_t blocks = 0;
  size_t stmts = 0;
  size_t verbatim = 0;  // expressions, patterns and items kept as tokens

  void visit_expr(const Expr& e) override {
    // Adds one when the node is held as a plain token stream. The base call after it is what
    // descends into the children.
    verbatim += syntax::holds_alternative<TokenStream>(e.value);
    Visitor::visit_expr(e);
  }
  void visit_pat(const Pat& p) override {
    verbatim += syntax::holds_alternative<TokenStream>(p.value);
    Visitor::visit_pat(p);
  }
  void visit_item(const Item& i) override {
    verbatim += syntax::holds_alternative<TokenStream>(i.value);
    Visitor::visit_item(i);
  }

  void visit_block(const Block& block) override {
    // Statements are held as raw tokens in `block.stmts` until `parse_stmts` is called, so they
    // are parsed and compared here.
    Visitor::visit_block(block);
    ++blocks;
    std::vector<Stmt> parsed;
    try {
      parsed = block.parse_stmts();
    } catch (const Error& e) {
      // A block that fails is recorded and left, and the walk goes on with the others, so one run
      // can report several failures. It still counts in `blocks`, but blocks nested in it are not
      // reached.
      failures.push_back(where(e.span()) + ": statements: " + e.text());
      return;
    }
    TokenStream printed;
    for (const Stmt& s : parsed) s.to_tokens(printed);
    std::string diff = first_difference(block.stmts, printed, block.brace.span);
    if (!diff.empty()) failures.push_back(diff + " (statements)");
    stmts += parsed.size();
    // Visiting the parsed statements leads to the blocks inside them, which come back to
    // `visit_block` and are checked in turn.
    for (const Stmt& s : parsed) visit_stmt(s);
  }
};

struct Result {
  bool ok = true;
  size_t blocks = 0;
  size_t stmts = 0;
  size_t verbatim = 0;
  std::vector<std::string> messages;
};

Result check_file(const std::string& path, bool deep) {
  Result result;
  // Binary mode keeps line endings as they are in the file, so the lexer sees the exact bytes.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.ok = false;
    result.messages.push_back(path + ": cannot read the file");
    return result;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);  // a byte-order mark is not a token
  try {
    // The path goes to the lexer so that spans can later be reported as places in this file.
    TokenStream lexed = lex(text, path);
    File file = parse_all<File>(lexed);
    TokenStream printed = to_token_stream(file);
    std::string diff = first_difference(lexed, printed, Span::call_site());
    if (!diff.empty()) {
      result.ok = false;
      result.messages.push_back(diff);
    }
    // Runs even when the comparison above found a difference, so both kinds of failure are listed
    // for the file.
    if (deep) {
      DeepChecker checker;
      checker.visit_file(file);
      result.blocks = checker.blocks;
      result.stmts = checker.stmts;
      result.verbatim = checker.verbatim;
      if (!checker.failures.empty()) {
        result.ok = false;
        for (auto& f : checker.failures) result.messages.push_back(f);
      }
    }
  } catch (const Error& e) {
    // Catches errors from lexing and from parsing the file itself; errors in a block's statements
    // are already handled in `visit_block`.
    result.ok = false;
    result.messages.push_back(where(e.span()) + ": " + e.text());
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  bool deep = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--deep") {
      deep = true;
    } else if (arg == "-") {
      // File names come one per line until the input ends, with blank lines skipped. This can be
      // mixed with names given as arguments.
      std::string line;
      while (std::getline(std::cin, line)) {
        if (!line.empty()) files.push_back(line);
      }
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: korvex_roundtrip [--deep] FILE... (or `-` to read file names from stdin)\n");
    // Status 2 marks wrong usage, apart from 1 for files that failed and 0 when all passed.
    return 2;
  }
  size_t passed = 0;
  size_t failed = 0;
  size_t blocks = 0;
  size_t stmts = 0;
  size_t verbatim = 0;
  for (const std::string& f : files) {
    Result r = check_file(f, deep);
    blocks += r.blocks;
    stmts += r.stmts;
    verbatim += r.verbatim;
    if (r.ok) {
      ++passed;
    } else {
      ++failed;
      for (const auto& m : r.messages) std::printf("FAIL %s\n", m.c_str());
    }
    // Drops one file's spans before the next is read. This is only possible here because the
    // messages already hold their locations as text and no token of the file is left alive.
    reset_span_table();
  }
  if (deep) {
    std::printf("roundtrip: %zu blocks with %zu statements parsed; %zu expressions, patterns or items kept as tokens\n",
                blocks, stmts, verbatim);
  }
  std::printf("roundtrip: %zu passed, %zu failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
