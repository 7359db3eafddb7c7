//! Compile-fail: exceptions thrown in the engine stop at the C ABI and become internal errors.

#[korvex_probe::throw(runtime)]
pub fn runtime() {}

#[korvex_probe::throw(bad_alloc)]
pub fn bad_alloc() {}

#[korvex_probe::throw(other)]
pub fn other() {}
