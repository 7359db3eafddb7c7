// The wasm side of the runtime: the intrinsic imports of the placeholder module through which the
// script host keeps the values that `JsValue` handles stand for, and the exports it calls back.

#[link(wasm_import_module = "__zorvex_placeholder__")]
extern "C" {
    fn __zorvex_number_new(n: f64) -> u32;
    fn __zorvex_number_get(idx: u32, out: *mut f64) -> u32;
    fn __zorvex_string_new(ptr: *const u8, len: usize) -> u32;
    fn __zorvex_string_get(idx: u32, out_len: *mut usize) -> *mut u8;
    fn __zorvex_boolean_new(b: u32) -> u32;
    fn __zorvex_boolean_get(idx: u32) -> u32;
    fn __zorvex_undefined_new() -> u32;
    fn __zorvex_null_new() -> u32;
    fn __zorvex_is_undefined(idx: u32) -> u32;
    fn __zorvex_is_null(idx: u32) -> u32;
    fn __zorvex_object_clone_ref(idx: u32) -> u32;
    fn __zorvex_object_drop_ref(idx: u32);
    fn __zorvex_jsval_loose_eq(a: u32, b: u32) -> u32;
    fn __zorvex_debug_string(idx: u32, out_len: *mut usize) -> *mut u8;
    fn __zorvex_throw(ptr: *const u8, len: usize) -> !;
    fn __zorvex_rethrow(idx: u32) -> !;
    pub(crate) fn __zorvex_describe(v: u32);
    pub(crate) fn __zorvex_take_exception() -> u32;
    pub(crate) fn __zorvex_jspi_rejected() -> u32;
    pub(crate) fn __zorvex_describe_generic_import(f: usize, args: usize) -> usize;
}

pub fn number_new(n: f64) -> u32 {
    unsafe { __zorvex_number_new(n) }
}
pub fn number_get(idx: u32) -> Option<f64> {
    let mut out = 0.0;
    if unsafe { __zorvex_number_get(idx, &mut out) } != 0 {
        Some(out)
    } else {
        None
    }
}
pub fn string_new(s: &str) -> u32 {
    unsafe { __zorvex_string_new(s.as_ptr(), s.len()) }
}
pub fn string_get(idx: u32) -> Option<String> {
    let mut len = 0;
    let ptr = unsafe { __zorvex_string_get(idx, &mut len) };
    if ptr.is_null() {
        None
    } else {
        // The host wrote the text into a buffer it took from `__kvx_malloc`.
        Some(unsafe { crate::__rt::adopt_string(ptr, len) })
    }
}
pub fn bool_new(b: bool) -> u32 {
    unsafe { __zorvex_boolean_new(b as u32) }
}
pub fn bool_get(idx: u32) -> Option<bool> {
    match unsafe { __zorvex_boolean_get(idx) } {
        0 => Some(false),
        1 => Some(true),
        _ => None,
    }
}
pub fn undefined() -> u32 {
    unsafe { __zorvex_undefined_new() }
}
pub fn null() -> u32 {
    unsafe { __zorvex_null_new() }
}
pub fn is_undefined(idx: u32) -> bool {
    unsafe { __zorvex_is_undefined(idx) != 0 }
}
pub fn is_null(idx: u32) -> bool {
    unsafe { __zorvex_is_null(idx) != 0 }
}
pub fn clone_ref(idx: u32) -> u32 {
    unsafe { __zorvex_object_clone_ref(idx) }
}
pub fn drop_ref(idx: u32) {
    unsafe { __zorvex_object_drop_ref(idx) }
}
pub fn loose_eq(a: u32, b: u32) -> bool {
    unsafe { __zorvex_jsval_loose_eq(a, b) != 0 }
}
pub fn debug(idx: u32) -> String {
    let mut len = 0;
    let ptr = unsafe { __zorvex_debug_string(idx, &mut len) };
    unsafe { crate::__rt::adopt_string(ptr, len) }
}
pub fn throw(message: &str) -> ! {
    unsafe { __zorvex_throw(message.as_ptr(), message.len()) }
}
pub fn throw_val(idx: u32) -> ! {
    unsafe { __zorvex_rethrow(idx) }
}
