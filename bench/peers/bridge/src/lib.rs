//! The floor of the plug-in's output: the plug-in's own bridge, unchanged, encodes the item, "calls
//! the engine" and rebuilds the output from the engine's buffer, but the engine is replaced by the
//! buffer it wrote beforehand for the function (found by its name `fI` in the input the bridge
//! encoded, so that finding it asks nothing of the compiler).

use proc_macro::TokenStream;
use std::sync::OnceLock;

#[allow(dead_code)]
#[path = "../../../../macro/src/bridge.rs"]
mod bridge;

static WIRE: &[u8] = include_bytes!(concat!(env!("OUT_DIR"), "/wire.bin"));

fn buffers() -> &'static [&'static [u8]] {
    static BUFFERS: OnceLock<Vec<&'static [u8]>> = OnceLock::new();
    BUFFERS.get_or_init(|| {
        let mut out = Vec::new();
        let mut rest = WIRE;
        while rest.len() >= 4 {
            let len = u32::from_le_bytes([rest[0], rest[1], rest[2], rest[3]]) as usize;
            let bytes = rest.get(4..4 + len).expect("the output buffers are truncated");
            out.push(bytes);
            rest = &rest[4 + len..];
        }
        assert!(rest.is_empty(), "the output buffers are truncated");
        out
    })
}

/// The engine's buffer as the bridge reads it (`KorvexBuffer`).
#[repr(C)]
struct RawBuffer {
    data: *const u8,
    len: usize,
}

/// The index `I` of the function `fI` in an encoded input: the identifier after the identifier `fn`.
fn function_index(input: &[u8]) -> Option<usize> {
    // An identifier record: its tag (1), its length, its text.
    const FN: &[u8] = &[1, 2, b'f', b'n', 1];
    let at = input.windows(FN.len()).position(|w| w == FN)? + FN.len();
    let len = *input.get(at)? as usize;
    let name = std::str::from_utf8(input.get(at + 1..at + 1 + len)?).ok()?;
    name.strip_prefix('f')?.parse().ok()
}

/// Stands in for the engine: hands out the buffer recorded for the function, which lives as long as
/// the macro. A panic must not leave this function, so a function it has no buffer for is a failed
/// call (status 1), which the bridge reports.
#[no_mangle]
unsafe extern "C" fn korvex_expand(input: *const u8, len: usize, out: *mut RawBuffer) -> i32 {
    // SAFETY: the bridge passes its input buffer and a buffer to fill.
    let input = unsafe { std::slice::from_raw_parts(input, len) };
    match function_index(input).and_then(|index| buffers().get(index)) {
        Some(bytes) => {
            unsafe { *out = RawBuffer { data: bytes.as_ptr(), len: bytes.len() } };
            0
        }
        None => 1,
    }
}

/// The recorded buffers are static: nothing to free.
#[no_mangle]
unsafe extern "C" fn korvex_free_buffer(_buffer: *mut RawBuffer) {}

#[proc_macro_attribute]
pub fn korvex(attr: TokenStream, item: TokenStream) -> TokenStream {
    // Read here, where a panic is a compile error, not inside the stand-in engine.
    assert!(!buffers().is_empty(), "no output buffers: build with KORVEX_BENCH_BRIDGE_WIRE naming them");
    bridge::call(0, &[&attr, &item])
}
