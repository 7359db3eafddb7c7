#![cfg_attr(not(test), no_std)]
extern crate alloc;

mod inner;
pub mod api {
    #![doc = "The public face."]
    pub use super::inner::{Handle, open as open_handle};
    pub use crate::*;

    pub type Result<T> = core::result::Result<T, alloc::string::String>;
}

macro_rules! square {
    ($x:expr) => { $x * $x };
}

extern "C" {
    fn strlen(s: *const u8) -> usize;
    static errno: i32;
}

union Bits { f: f32, u: u32 }

#[cfg(test)]
mod tests {
    #[test]
    fn works() { assert_eq!(square!(3), 9); }
}
