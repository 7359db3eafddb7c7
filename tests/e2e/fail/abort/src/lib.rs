//! Compile-fail: an `Abort` in the engine becomes a panic of the macro with its message.

#[korvex_probe::abort(with "a message", 1)]
pub fn aborted() {}
