//! korvex's entry crate: the procedural macros that rustc loads. Each entry hands its token streams to
//! the C++ engine through the bridge (`bridge.rs`) and returns what the engine produced.

// The entries that call the bridge come with the drivers.
#[allow(dead_code)]
mod bridge;

/// Entry ids, the same numbers as `KorvexEntry` in support/ffi.h.
#[allow(dead_code)]
mod entry {
    pub const KORVEX: u32 = 0;
    pub const LINK_TO: u32 = 1;
    pub const CLASS_MARKER: u32 = 2;
    pub const KORVEXED_STRUCT: u32 = 3;
}
