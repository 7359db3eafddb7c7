//! Compile-fail: a type error in an item that went through a probe mode is reported where that mode
//! put the tokens: at the input token (splice, rebuild, derived) or at the macro (text).

#[korvex_probe::splice]
pub fn spliced() -> u32 {
    "splice"
}

#[korvex_probe::rebuild]
pub fn rebuilt() -> u32 {
    "rebuild"
}

#[korvex_probe::derived]
pub fn derived() -> u32 {
    "derived"
}

#[korvex_probe::text]
pub fn text() -> u32 {
    "text"
}
