//! The token bridge: encodes the compiler's token streams into the engine's input buffer, calls the
//! engine through its C ABI (support/ffi.h) and rebuilds the output stream, or panics with the
//! engine's abort message. The wire format is described in syntax/bridge.h.
//!
//! Every call on a compiler token costs about a microsecond, so the output reuses input trees
//! (splices) and parses runs of call-site tokens from text in one call.

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};
use std::ptr;
use std::str::FromStr;

const FORMAT_VERSION: u8 = 1;

mod tag {
    pub const END: u8 = 0x00;
    pub const IDENT: u8 = 0x01;
    pub const IDENT_RAW: u8 = 0x02;
    pub const PUNCT_ALONE: u8 = 0x03;
    pub const PUNCT_JOINT: u8 = 0x04;
    pub const LITERAL: u8 = 0x05;
    pub const OPEN_PAREN: u8 = 0x06;
    pub const OPEN_BRACE: u8 = 0x07;
    pub const OPEN_BRACKET: u8 = 0x08;
    pub const OPEN_NONE: u8 = 0x09;
    pub const CLOSE: u8 = 0x0A;
    pub const SPLICE: u8 = 0x0B;
    pub const TEXT: u8 = 0x0C;
}

const PUNCTUATION: &str = "=<>!~+-*/%^&|@.,;:#$?'";

/// A buffer allocated by the engine (`KorvexBuffer`).
#[repr(C)]
pub struct Buffer {
    data: *mut u8,
    len: usize,
}

/// An engine entry point with the contract of `korvex_expand`.
pub type Engine = unsafe extern "C" fn(input: *const u8, len: usize, out: *mut Buffer) -> i32;

extern "C" {
    fn korvex_expand(input: *const u8, len: usize, out: *mut Buffer) -> i32;
    fn korvex_free_buffer(buffer: *mut Buffer);
}

/// Runs the product entry `entry` on `streams` (attribute arguments first).
pub fn call(entry: u32, streams: &[&TokenStream]) -> TokenStream {
    call_engine(korvex_expand, entry, streams)
}

/// Runs `entry` of `engine` on `streams`; panics with the engine's message when it aborts.
pub fn call_engine(engine: Engine, entry: u32, streams: &[&TokenStream]) -> TokenStream {
    let mut input = Input { bytes: Vec::new(), trees: Vec::new() };
    input.bytes.push(FORMAT_VERSION);
    put_varint(&mut input.bytes, entry);
    put_varint(&mut input.bytes, streams.len() as u32);
    for stream in streams {
        input.stream((*stream).clone());
        input.bytes.push(tag::END);
    }

    let mut out = Buffer { data: ptr::null_mut(), len: 0 };
    // SAFETY: the engine reads `len` bytes of `input` and fills `out`, which `Owned` frees.
    let status = unsafe { engine(input.bytes.as_ptr(), input.bytes.len(), &mut out) };
    let out = Owned(out);
    if status != 0 {
        panic!("korvex: the engine failed without a message (out of memory)");
    }
    let result = decode_output(out.bytes(), &input.trees);
    drop(out);
    match result {
        Ok(stream) => stream,
        Err(Failure::Abort(message)) => panic!("{}", message),
        Err(Failure::Malformed(what)) => panic!("korvex: internal error: malformed engine output: {}", what),
    }
}

struct Owned(Buffer);

impl Owned {
    fn bytes(&self) -> &[u8] {
        if self.0.data.is_null() {
            return &[];
        }
        // SAFETY: the engine allocated `len` bytes at `data`; they live until `drop`.
        unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
    }
}

impl Drop for Owned {
    fn drop(&mut self) {
        // SAFETY: the buffer came from the engine and is freed once.
        unsafe { korvex_free_buffer(&mut self.0) }
    }
}

fn put_varint(bytes: &mut Vec<u8>, mut value: u32) {
    while value >= 0x80 {
        bytes.push((value as u8) | 0x80);
        value >>= 7;
    }
    bytes.push(value as u8);
}

fn put_string(bytes: &mut Vec<u8>, text: &str) {
    assert!(text.len() <= u32::MAX as usize, "korvex: token text too long");
    put_varint(bytes, text.len() as u32);
    bytes.extend_from_slice(text.as_bytes());
}

// ---- Input -------------------------------------------------------------------------------------

/// The input buffer and the trees it names, in pre-order: tree n has input span n.
struct Input {
    bytes: Vec<u8>,
    trees: Vec<TokenTree>,
}

impl Input {
    fn stream(&mut self, stream: TokenStream) {
        for tree in stream {
            self.tree(tree);
        }
    }

    fn tree(&mut self, tree: TokenTree) {
        match &tree {
            TokenTree::Group(group) => {
                self.bytes.push(match group.delimiter() {
                    Delimiter::Parenthesis => tag::OPEN_PAREN,
                    Delimiter::Brace => tag::OPEN_BRACE,
                    Delimiter::Bracket => tag::OPEN_BRACKET,
                    Delimiter::None => tag::OPEN_NONE,
                });
                let inner = group.stream();
                self.trees.push(tree);
                self.stream(inner);
                self.bytes.push(tag::CLOSE);
                return;
            }
            TokenTree::Ident(ident) => {
                let text = ident.to_string();
                match text.strip_prefix("r#") {
                    Some(raw) => {
                        self.bytes.push(tag::IDENT_RAW);
                        put_string(&mut self.bytes, raw);
                    }
                    None => {
                        self.bytes.push(tag::IDENT);
                        put_string(&mut self.bytes, &text);
                    }
                }
            }
            TokenTree::Punct(punct) => {
                self.bytes.push(match punct.spacing() {
                    Spacing::Alone => tag::PUNCT_ALONE,
                    Spacing::Joint => tag::PUNCT_JOINT,
                });
                // Punctuation characters are ASCII; anything else is rejected by the engine.
                let ch = punct.as_char();
                self.bytes.push(if ch.is_ascii() { ch as u8 } else { 0 });
            }
            TokenTree::Literal(literal) => {
                self.bytes.push(tag::LITERAL);
                put_string(&mut self.bytes, &literal.to_string());
            }
        }
        self.trees.push(tree);
    }
}

// ---- Output ------------------------------------------------------------------------------------

enum Failure {
    Abort(String),
    Malformed(String),
}

impl From<String> for Failure {
    fn from(what: String) -> Failure {
        Failure::Malformed(what)
    }
}

struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn error(&self, what: &str) -> String {
        format!("{} at byte {}", what, self.pos)
    }

    fn fail<T>(&self, what: &str) -> Result<T, String> {
        Err(self.error(what))
    }

    fn remaining(&self) -> usize {
        self.bytes.len() - self.pos
    }

    fn byte(&mut self) -> Result<u8, String> {
        match self.bytes.get(self.pos) {
            Some(&b) => {
                self.pos += 1;
                Ok(b)
            }
            None => self.fail("truncated buffer"),
        }
    }

    fn varint(&mut self) -> Result<u32, String> {
        let mut value: u32 = 0;
        let mut shift = 0;
        loop {
            let b = self.byte()?;
            if shift == 28 && b & 0xF0 != 0 {
                return self.fail("oversized varint");
            }
            value |= u32::from(b & 0x7F) << shift;
            if b & 0x80 == 0 {
                if b == 0 && shift != 0 {
                    return self.fail("overlong varint");
                }
                return Ok(value);
            }
            shift += 7;
        }
    }

    fn string(&mut self) -> Result<&'a str, String> {
        let len = self.varint()? as usize;
        if len > self.remaining() {
            return self.fail("string past the end");
        }
        let bytes = &self.bytes[self.pos..self.pos + len];
        match std::str::from_utf8(bytes) {
            Ok(text) => {
                self.pos += len;
                Ok(text)
            }
            Err(_) => self.fail("invalid UTF-8"),
        }
    }
}

/// Wire span handles: 0 call site, 1 mixed site, 2 + 2k input span k, 3 + 2j derived span j.
struct Spans<'t> {
    call_site: Span,
    mixed_site: Option<Span>,
    derived: Vec<Span>,
    trees: &'t [TokenTree],
}

impl<'t> Spans<'t> {
    fn base(&mut self, wire: u32) -> Result<Span, String> {
        match wire {
            0 => Ok(self.call_site),
            1 => Ok(*self.mixed_site.get_or_insert_with(Span::mixed_site)),
            _ if wire % 2 == 0 => match self.trees.get(((wire - 2) / 2) as usize) {
                Some(tree) => Ok(tree.span()),
                None => Err(format!("input span {} out of range", (wire - 2) / 2)),
            },
            _ => Err(format!("derived span {} inside the derived-span table", wire)),
        }
    }

    fn get(&mut self, wire: u32) -> Result<Span, String> {
        if wire >= 3 && wire % 2 == 1 {
            match self.derived.get(((wire - 3) / 2) as usize) {
                Some(&span) => Ok(span),
                None => Err(format!("derived span {} out of range", (wire - 3) / 2)),
            }
        } else {
            self.base(wire)
        }
    }
}

/// One stream being rebuilt: trees not yet collected, and the streams that text runs and collected
/// trees made so far.
struct Level {
    delimiter: Delimiter,
    span: u32,
    trees: Vec<TokenTree>,
    parts: Vec<TokenStream>,
}

impl Level {
    fn new(delimiter: Delimiter, span: u32) -> Level {
        Level { delimiter, span, trees: Vec::new(), parts: Vec::new() }
    }

    fn flush(&mut self) {
        if !self.trees.is_empty() {
            self.parts.push(self.trees.drain(..).collect());
        }
    }

    fn finish(mut self) -> TokenStream {
        if self.parts.is_empty() {
            return self.trees.into_iter().collect();
        }
        self.flush();
        self.parts.into_iter().collect()
    }
}

fn decode_output(bytes: &[u8], trees: &[TokenTree]) -> Result<TokenStream, Failure> {
    let mut r = Reader { bytes, pos: 0 };
    let version = r.byte()?;
    if version != FORMAT_VERSION {
        return Err(r.error(&format!("format version {}", version)).into());
    }
    match r.byte()? {
        0 => {}
        1 => return Err(Failure::Abort(r.string()?.to_string())),
        status => return Err(r.error(&format!("status {}", status)).into()),
    }

    let mut spans = Spans { call_site: Span::call_site(), mixed_site: None, derived: Vec::new(), trees };
    let count = r.varint()? as usize;
    if count > r.remaining() / 2 {
        return Err(r.error("derived-span count past the end").into());
    }
    spans.derived.reserve(count);
    for _ in 0..count {
        let resolution = spans.base(r.varint()?)?;
        let location = spans.base(r.varint()?)?;
        spans.derived.push(resolution.located_at(location));
    }

    let mut runs = parse_text_runs(&text_runs(Reader { bytes, pos: r.pos })).into_iter();
    let mut stack = vec![Level::new(Delimiter::None, 0)];
    loop {
        let record = r.byte()?;
        let tree: TokenTree = match record {
            tag::END => {
                if stack.len() != 1 {
                    return Err(r.error("end of output inside a group").into());
                }
                if r.remaining() != 0 {
                    return Err(r.error("trailing bytes").into());
                }
                return Ok(stack.pop().unwrap().finish());
            }
            tag::IDENT | tag::IDENT_RAW => {
                let span = spans.get(r.varint()?)?;
                let text = r.string()?;
                if record == tag::IDENT_RAW {
                    Ident::new_raw(text, span).into()
                } else {
                    Ident::new(text, span).into()
                }
            }
            tag::PUNCT_ALONE | tag::PUNCT_JOINT => {
                let wire = r.varint()?;
                let ch = r.byte()? as char;
                if !PUNCTUATION.contains(ch) {
                    return Err(r.error("invalid punctuation character").into());
                }
                let spacing = if record == tag::PUNCT_JOINT { Spacing::Joint } else { Spacing::Alone };
                let mut punct = Punct::new(ch, spacing);
                if wire != 0 {
                    punct.set_span(spans.get(wire)?);
                }
                punct.into()
            }
            tag::LITERAL => {
                let wire = r.varint()?;
                let text = r.string()?;
                let mut literal = match Literal::from_str(text) {
                    Ok(literal) => literal,
                    Err(_) => return Err(Failure::Malformed(format!("invalid literal `{}`", text))),
                };
                if wire != 0 {
                    literal.set_span(spans.get(wire)?);
                }
                literal.into()
            }
            tag::OPEN_PAREN | tag::OPEN_BRACE | tag::OPEN_BRACKET | tag::OPEN_NONE => {
                let delimiter = match record {
                    tag::OPEN_PAREN => Delimiter::Parenthesis,
                    tag::OPEN_BRACE => Delimiter::Brace,
                    tag::OPEN_BRACKET => Delimiter::Bracket,
                    _ => Delimiter::None,
                };
                let wire = r.varint()?;
                spans.get(wire)?;
                stack.push(Level::new(delimiter, wire));
                continue;
            }
            tag::CLOSE => {
                if stack.len() == 1 {
                    return Err(r.error("group close without an open group").into());
                }
                let level = stack.pop().unwrap();
                let (delimiter, wire) = (level.delimiter, level.span);
                let mut group = Group::new(delimiter, level.finish());
                if wire != 0 {
                    group.set_span(spans.get(wire)?);
                }
                group.into()
            }
            tag::SPLICE => {
                let index = r.varint()? as usize;
                match trees.get(index) {
                    Some(tree) => tree.clone(),
                    None => return Err(Failure::Malformed(format!("splice of input tree {} out of range", index))),
                }
            }
            tag::TEXT => {
                let text = r.string()?;
                let stream = match runs.next() {
                    Some(stream) => stream,
                    None => parse_text_run(text)?,
                };
                let level = stack.last_mut().unwrap();
                level.flush();
                level.parts.push(stream);
                continue;
            }
            other => return Err(r.error(&format!("invalid record tag {}", other)).into()),
        };
        stack.last_mut().unwrap().trees.push(tree);
    }
}

/// The texts of the output's text runs in order, read ahead of the decoding so that they are parsed
/// together. Stops at the first malformed record: the decoding reports it when it gets there.
fn text_runs<'a>(mut r: Reader<'a>) -> Vec<&'a str> {
    let mut runs = Vec::new();
    let mut skip = |r: &mut Reader<'a>| -> Result<bool, String> {
        match r.byte()? {
            tag::END => return Ok(false),
            tag::IDENT | tag::IDENT_RAW | tag::LITERAL => {
                r.varint()?;
                r.string()?;
            }
            tag::PUNCT_ALONE | tag::PUNCT_JOINT => {
                r.varint()?;
                r.byte()?;
            }
            tag::OPEN_PAREN | tag::OPEN_BRACE | tag::OPEN_BRACKET | tag::OPEN_NONE | tag::SPLICE => {
                r.varint()?;
            }
            tag::CLOSE => {}
            tag::TEXT => runs.push(r.string()?),
            _ => return Ok(false),
        }
        Ok(true)
    };
    while let Ok(true) = skip(&mut r) {}
    runs
}

/// Parses the text runs with one call on the compiler, each run inside braces of its own: every
/// call costs the compiler a source file, and an expansion has dozens of runs. Runs are sequences
/// of whole trees, so each brace group holds exactly one run's trees, with the call-site spans that
/// the run parsed alone gets (the newline ends a line comment at a run's end). Empty when that does
/// not hold (a run that does not parse alone, or one that a stray delimiter merges with the next):
/// the runs are then parsed one by one.
fn parse_text_runs(runs: &[&str]) -> Vec<TokenStream> {
    if runs.len() < 2 {
        return Vec::new();
    }
    let mut text = String::with_capacity(runs.iter().map(|run| run.len() + 3).sum());
    for run in runs {
        text.push('{');
        text.push_str(run);
        text.push_str("\n}");
    }
    let parsed = match TokenStream::from_str(&text) {
        Ok(stream) => stream,
        Err(_) => return Vec::new(),
    };
    let mut streams = Vec::with_capacity(runs.len());
    for tree in parsed {
        match tree {
            TokenTree::Group(group) if group.delimiter() == Delimiter::Brace && streams.len() < runs.len() => {
                streams.push(group.stream())
            }
            _ => return Vec::new(),
        }
    }
    if streams.len() != runs.len() {
        return Vec::new();
    }
    streams
}

fn parse_text_run(text: &str) -> Result<TokenStream, Failure> {
    TokenStream::from_str(text)
        .map_err(|err| Failure::Malformed(format!("text run `{}` does not parse: {}", text, err)))
}
