//! Compile-fail: `compile_error!` at a chosen input token, appended to the item, or thrown as a
//! syntax error that replaces the item.

#[korvex_probe::error_here]
pub const HERE: u32 = 1;

#[korvex_probe::error_here(throw)]
pub fn thrown() -> u32 {
    if true {
        (HERE)
    } else {
        0
    }
}
