use korvex::prelude::*;

#[korvex]
pub fn add(a: u32, b: u32) -> u32 {
    a.wrapping_add(b)
}

#[korvex]
pub fn greet(name: &str) -> String {
    format!("Hello, {}!", name)
}
