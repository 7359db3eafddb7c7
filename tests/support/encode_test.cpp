// Tests of the metadata wire format: the primitive forms, every payload record in wire order, the
// chunking of the payload around expressions, the count assertion and the frame header.
#include "support/encode/encode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/encode/records.h"
#include "syntax/abort.h"
#include "syntax/token.h"

namespace {

using namespace encode;
using Texts = std::vector<std::string_view>;

// Bytes written as hex pairs and 'quoted' ASCII runs: "03 'abc'" is 03 61 62 63.
std::vector<uint8_t> wire(std::string_view notation) {
  // Walks the notation with a cursor that each branch advances itself: one character for a space,
  // past the closing quote for a run, two for a hex pair. Spaces only separate, so expected
  // records can be grouped by field without changing the bytes.
  std::vector<uint8_t> out;
  for (size_t i = 0; i < notation.size();) {
    const char c = notation[i];
    if (c == ' ') {
      ++i;
    } else if (c == '\'') {
      // The search starts after the opening quote and takes the next quote as the end, so a run
      // cannot hold a quote character itself.
      const size_t end = notation.find('\'', i + 1);
      for (size_t k = i + 1; k < end; ++k) out.push_back(static_cast<uint8_t>(notation[k]));
      i = end + 1;
    } else {
      // Both digits are required even for small values, because the cursor moves by two whatever
      // was parsed: "AC" gives 172, and zero is written "00".
      out.push_back(static_cast<uint8_t>(std::stoul(std::string(notation.substr(i, 2)), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

// Upper-case pairs with single spaces between them, so n bytes give 3n - 1 characters and no bytes
// give an empty string. Expected values pass through the same function or are written in exactly
// this form.
std::string hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  // Room for the longest piece: a space, two digits and the terminating null.
  char buf[4];
  for (uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, out.empty() ? "%02X" : " %02X", b);
    out += buf;
  }
  return out;
}

// Each chunk as text: the hex of a byte chunk, "expr NAME" for an expression chunk.
std::vector<std::string> render(const std::vector<EncodeChunk>& chunks) {
  // An expression chunk is shown by its first token alone, which has to be an identifier; `expr`
  // below builds exactly such streams.
  std::vector<std::string> out;
  for (const EncodeChunk& chunk : chunks) {
    if (const auto* bytes = chunk.as_bytes()) {
      out.push_back(hex(bytes->bytes));
    } else {
      out.push_back("expr " + std::string(chunk.as_str_expr()->expr.front().ident().text()));
    }
  }
  return out;
}

// The wire form of a value that holds no expression: one byte chunk (or none).
template <class T>
std::string encoded(const T& value) {
  // `finish` is called on an rvalue and gives up the chunks, so the encoder is not used after it.
  Encoder e;
  encode::encode(value, e);
  const std::vector<EncodeChunk> chunks = std::move(e).finish();
  // This check does not stop the function, and only the first chunk is turned into text below. A
  // value holding an expression belongs in a test that uses `render`.
  EXPECT_LE(chunks.size(), 1u);
  return chunks.empty() ? "" : hex(chunks[0].as_bytes()->bytes);
}

// An expression of one identifier, the smallest token stream that forces a chunk of its own and
// that `render` can name.
LitOrExpr expr(std::string_view name) {
  return LitOrExpr{LitOrExpr::Expr{syntax::TokenStream{syntax::Ident(name, syntax::Span::call_site())}}};
}

// A literal has no tag on the wire: "ts" becomes 02 74 73, the same bytes as a plain string.
LitOrExpr lit(std::string_view text) { return LitOrExpr{LitOrExpr::Lit{text}}; }

// Everything but the name keeps its default, so the record is zeros around the name.
Function plain_function(std::string_view name) {
  Function f;
  f.name = name;
  return f;
}

TEST(EncodePrimitives, Forms) {
  struct Case {
    std::string got;
    std::string expected;
  };
  // 200 does not fit in seven bits, so the length prefix takes two bytes: 200 & 127 is 72, or C8
  // with the continuation bit, and 200 >> 7 is 01.
  const std::string long_text(200, 'z');
  // Integers go out seven bits at a time, lowest first, with the high bit set on each byte but the
  // last: 300 is 44 + 2 * 128, hence AC 02. Strings and lists put such a count in front, and
  // optionals put 00 or 01 in front, so an absent list is 00 while a present empty one is 01 00.
  const Case cases[] = {
      {encoded(uint32_t{0}), "00"},
      {encoded(uint32_t{127}), "7F"},
      {encoded(uint32_t{128}), "80 01"},
      {encoded(uint32_t{300}), "AC 02"},
      {encoded(uint32_t{16384}), "80 80 01"},
      {encoded(uint32_t{4294967295u}), "FF FF FF FF 0F"},
      {encoded(size_t{4294967295u}), "FF FF FF FF 0F"},
      {encoded(false), "00"},
      {encoded(true), "01"},
      {encoded(std::string_view("abc")), "03 61 62 63"},
      {encoded(std::string("abc")), "03 61 62 63"},
      {encoded(std::string_view()), "00"},
      {encoded(long_text).substr(0, 5), "C8 01"},
      {encoded(std::span<const uint8_t>(wire("00 FF"))), "02 00 FF"},
      {encoded(std::optional<std::string_view>()), "00"},
      {encoded(std::optional<std::string_view>("a")), "01 01 61"},
      {encoded(std::optional<Texts>(Texts{})), "01 00"},
      {encoded(Texts{"a", "bc"}), "02 01 61 02 62 63"},
      {encoded(std::vector<std::string>{}), "00"},
      {encoded(StartKind::None), "00"},
      {encoded(StartKind::Public), "01"},
      {encoded(StartKind::Private), "02"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // 2 length bytes plus 200 characters, at three text characters per byte less the missing
  // separator.
  EXPECT_EQ(encoded(long_text).size(), 202u * 3 - 1);
}

TEST(EncodePrimitives, CountsAboveU32Abort) {
  Encoder e;
  // Caught by hand because the message is part of the expectation. The value is one above
  // 4294967295, the largest count that `Forms` encodes.
  try {
    encode::encode(size_t{4294967296u}, e);
    FAIL() << "no abort";
  } catch (const syntax::Abort& err) {
    EXPECT_STREQ(err.what(), "assertion failed: *self <= u32::MAX as usize");
  }
}

TEST(EncodeRecords, SumRecords) {
  struct Case {
    std::string got;
    std::string expected;
  };
  // Wraps an operation kind into a method kind, which adds two bytes before the kind's own tag: 01
  // for an operation, then the static flag.
  auto op = [](bool is_static, OperationKind kind) {
    return MethodKind{Operation{is_static, std::move(kind)}};
  };
  // Each alternative is a tag byte followed by its payload, if it has one. The static setter of
  // "y" reads 01 operation, 01 static, 03 setter, 01 79 name. An inline module index is a
  // variable-length integer, so 300 takes two bytes after its tag.
  const Case cases[] = {
      {encoded(MethodKind{MethodKind::Constructor{}}), "00"},
      {encoded(op(/*is_static=*/false, {OperationKind::Regular{}})), "01 00 00"},
      {encoded(op(/*is_static=*/true, {OperationKind::RegularThis{}})), "01 01 01"},
      {encoded(op(/*is_static=*/false, {OperationKind::Getter{"x"}})), "01 00 02 01 78"},
      {encoded(op(/*is_static=*/true, {OperationKind::Setter{"y"}})), "01 01 03 01 79"},
      {encoded(op(/*is_static=*/false, {OperationKind::IndexingGetter{}})), "01 00 04"},
      {encoded(op(/*is_static=*/false, {OperationKind::IndexingSetter{}})), "01 00 05"},
      {encoded(op(/*is_static=*/false, {OperationKind::IndexingDeleter{}})), "01 00 06"},
      {encoded(ImportModule{ImportModule::Named{"m"}}), "00 01 6D"},
      {encoded(ImportModule{ImportModule::RawNamed{"fs"}}), "01 02 66 73"},
      {encoded(ImportModule{ImportModule::Inline{2}}), "02 02"},
      {encoded(ImportModule{ImportModule::Inline{300}}), "02 AC 02"},
      {encoded(MethodData{"K", MethodKind{MethodKind::Constructor{}}}), "01 4B 00"},
      {encoded(lit("ts")), "02 74 73"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(EncodeRecords, Export) {
  Export ex;
  // Neighbouring flags get different values where possible: `is_async` stays false beside a true
  // `jspi`, and the jsdoc flag stays false beside a true typescript flag, so swapping either pair
  // changes the bytes.
  ex.js_class = "C";
  ex.comments = {"doc"};
  ex.consumed = true;
  ex.function.arguments.push_back(FunctionArgumentData{"a", "T", /*optional=*/true, std::nullopt});
  ex.function.arguments.push_back(FunctionArgumentData{"b", std::nullopt, /*optional=*/false, "d"});
  ex.function.jspi = true;
  ex.function.name = "f";
  ex.function.generate_typescript = true;
  ex.function.variadic = true;
  ex.function.ret_desc = "r";
  ex.js_namespace = Texts{"ns"};
  // On the wire this is 01 for present, 01 operation, 01 static, 03 setter, then the name.
  ex.method_kind = MethodKind{Operation{/*is_static=*/true, {OperationKind::Setter{"p"}}}};
  ex.start = StartKind::Private;
  EXPECT_EQ(encoded(ex), hex(wire("01 01 'C'  01 03 'doc'  01 "
                                  // function: arguments, is_async, jspi, name, typescript, jsdoc,
                                  // variadic, return type, return description
                                  "02 01 'a' 01 01 'T' 01 00  01 'b' 00 00 01 01 'd' "
                                  "00 01 01 'f' 01 00 01 00 01 01 'r' "
                                  "01 01 02 'ns'  01 01 03 01 'p'  02")));
}

TEST(EncodeRecords, ImportOfAFunction) {
  ImportFunction f;
  f.shim = "s";
  f.catch_ = true;
  f.assert_no_shim = true;
  // The method record follows the import's leading flags as 01 for present, the class name, and 00
  // for a constructor, which has no payload.
  f.method = MethodData{"K", MethodKind{MethodKind::Constructor{}}};
  f.structural = true;
  f.function = plain_function("g");
  // Written after the whole nested function record, so it is the final 01 of the expected bytes.
  f.experimental_generic_mono = true;
  Import im;
  im.module = ImportModule{ImportModule::Named{"m"}};
  im.js_namespace = std::vector<std::string>{"a"};
  im.reexport = "r";
  im.kind = ImportKind{f};
  // The import's own fields come first: module, namespace, re-export name and the typescript flag.
  // Then comes the kind tag, 00 for a function, and the function's record.
  EXPECT_EQ(encoded(im), hex(wire("01 00 01 'm'  01 01 01 'a'  01 01 'r'  00 "
                                  "00 01 's' 01 00 01 00  01 01 'K' 00  01 "
                                  "00 00 00 01 'g' 00 00 00 00 00  01")));
}

TEST(EncodeRecords, ImportKinds) {
  struct Case {
    ImportKind kind;
    std::string record;  // after the tag
  };
  // Together with the function import above, these cases cover tags 00 to 05. The number 300 in
  // the union shows that this field is a variable-length integer too.
  const Case cases[] = {
      {{ImportStatic{"j", "s"}}, "01 01 'j' 01 's'"},
      {{ImportString{"s", "v"}}, "02 01 's' 01 'v'"},  // the shim first
      {{ImportType{"T", "i", {"webkit", "moz"}}}, "03 01 'T' 01 'i' 02 06 'webkit' 03 'moz'"},
      {{StringEnum{"E", {"a", "b"}, {}, /*generate_typescript=*/true, /*private_=*/true, Texts{"n"}}},
       "04 01 'E' 02 01 'a' 01 'b' 00 01 01 01 01 01 'n'"},
      {{DynamicUnion{"U", {"s"}, 300, {"c"}, /*generate_typescript=*/false, /*private_=*/true,
                     /*fallback=*/false}},
       "05 01 'U' 01 01 's' AC 02 01 01 'c' 00 01 00"},
  };
  for (const Case& c : cases) {
    // With only the typescript flag set, the fields before the kind are the fixed bytes 00 00 00
    // 01, so each case lists just its tag and record.
    Import im;
    im.generate_typescript = true;
    im.kind = c.kind;
    EXPECT_EQ(encoded(im), hex(wire("00 00 00 01 " + c.record)));
  }
}

TEST(EncodeRecords, StructEnumAndModules) {
  Struct s;
  s.js_name = "S";
  s.fields.push_back(StructField{"x", /*readonly=*/true, {"d"}, /*generate_typescript=*/false,
                                 /*generate_jsdoc=*/true});
  s.is_inspectable = true;
  s.private_ = true;
  s.parent = "P";
  s.extends_js_namespace = Texts{"a", "b"};
  EXPECT_EQ(encoded(s), hex(wire("01 'S'  01 01 'x' 01 01 01 'd' 00 01  00 01 00 00 01 "
                                 "01 01 'P'  00  01 02 01 'a' 01 'b'")));

  Enum en;
  en.js_name = "E";
  en.signed_ = true;
  // 128 is the smallest value that needs two bytes, 80 01, while the zero of the second variant
  // still takes one.
  en.variants = {EnumVariant{"A", 128, {"c"}}, EnumVariant{"B", 0, {}}};
  en.generate_typescript = true;
  // A namespace that is present but empty is written 01 00, which has to stay distinct from the
  // single 00 of an absent one.
  en.js_namespace = Texts{};
  EXPECT_EQ(encoded(en), hex(wire("01 'E' 01  02 01 'A' 80 01 01 01 'c'  01 'B' 00 00  "
                                  "00 01 01 00 00")));

  // The three 02 bytes in a row are the inline tag, the module index and the length of "lf".
  EXPECT_EQ(encoded(LinkedModule{ImportModule{ImportModule::Inline{2}}, "lf"}),
            hex(wire("02 02 02 'lf'")));
  EXPECT_EQ(encoded(LocalModule{"id", "x=1", /*linked_module=*/true}),
            hex(wire("02 'id' 03 'x=1' 01")));
}

TEST(EncodeProgram, FieldOrder) {
  Program p;
  // An enum with only a name ends in six zero bytes, one for each remaining field.
  Enum en;
  en.js_name = "E";
  p.enums.push_back(en);
  p.typescript_custom_sections.push_back(lit("t"));
  p.local_modules.push_back(LocalModule{"id", "c", /*linked_module=*/false});
  p.inline_js = {"js"};
  p.unique_crate_identifier = "k";
  p.package_json = "pj";
  p.linked_modules.push_back(LinkedModule{ImportModule{ImportModule::RawNamed{"r"}}, "l"});
  EXPECT_EQ(encoded(p), hex(wire("00  01 01 'E' 00 00 00 00 00 00  00  00  01 01 't'  "
                                 "01 02 'id' 01 'c' 00  01 02 'js'  01 'k'  01 02 'pj'  "
                                 "01 01 01 'r' 01 'l'")));
}

TEST(EncodeProgram, EmptyProgramIsOneChunk) {
  Program p;
  // 18 characters, hence the length byte 12. With seven empty lists before it and two zero bytes
  // after it, that makes 7 + 1 + 18 + 2 = 28 bytes.
  p.unique_crate_identifier = "c-0123456789abcdef";
  Encoder e;
  p.encode(e);
  const std::vector<EncodeChunk> chunks = std::move(e).finish();
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(hex(chunks[0].as_bytes()->bytes),
            hex(wire("00 00 00 00 00 00 00 12 'c-0123456789abcdef' 00 00")));
  EXPECT_EQ(chunks[0].as_bytes()->bytes.size(), 28u);
}

TEST(EncodeProgram, ExpressionsSplitThePayload) {
  struct Case {
    std::vector<LitOrExpr> sections;
    std::vector<std::string> chunks;
  };
  // The four empty lists that precede the custom sections. Each case appends the section count,
  // which stays in this first byte chunk.
  const std::string head = "00 00 00 00";
  const std::string tail = hex(wire("00 00 01 'c' 00 00"));  // local modules on
  // Bytes on either side of an expression never merge across it: the literal "y" between two
  // expressions becomes the chunk 01 79. Two adjacent expressions have no empty byte chunk between
  // them, and a leading literal joins the head.
  const Case cases[] = {
      {{expr("A")}, {hex(wire(head + " 01")), "expr A", tail}},
      {{expr("A"), expr("B")}, {hex(wire(head + " 02")), "expr A", "expr B", tail}},
      {{lit("x"), expr("A"), lit("y"), expr("B")},
       {hex(wire(head + " 04 01 'x'")), "expr A", "01 79", "expr B", tail}},
  };
  for (const Case& c : cases) {
    Program p;
    p.typescript_custom_sections = c.sections;
    p.unique_crate_identifier = "c";
    Encoder e;
    p.encode(e);
    EXPECT_EQ(render(std::move(e).finish()), c.chunks);
  }
}

TEST(Encoder, AppendRule) {
  Encoder e;
  EXPECT_TRUE(e.chunks().empty());
  e.push_str_expr(syntax::TokenStream{syntax::Ident("A", syntax::Span::call_site())});
  e.extend_from_slice(std::string_view());  // nothing to add: no empty chunk
  // Looks at the chunks without finishing, so the encoder can go on being filled.
  EXPECT_EQ(render(e.chunks()), std::vector<std::string>{"expr A"});
  // The last chunk is an expression, so this byte opens a new byte chunk, and the writes up to the
  // next expression join it.
  e.byte(1);
  e.extend_from_slice(std::string_view("\x02\x03"));
  // Unlike the empty slice above, an empty string still writes its length, the final 00 of the
  // byte chunk.
  encode::encode(std::string_view(""), e);
  e.push_str_expr(syntax::TokenStream{syntax::Ident("B", syntax::Span::call_site())});
  EXPECT_EQ(render(std::move(e).finish()), (std::vector<std::string>{"expr A", "01 02 03 00", "expr B"}));
}

TEST(Frame, Header) {
  const std::vector<uint8_t> header = frame_header();
  // The first four bytes are the length of the JSON text in little-endian order: 0x30 is 48.
  EXPECT_EQ(hex(header), hex(wire("30 00 00 00 '{\"schema_version\":\"0.2.128\",\"version\":\"0.2.128\"}'")));
  EXPECT_EQ(header.size(), 4u + 48u);
}

}  // namespace
