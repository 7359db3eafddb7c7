// Type descriptions for the bindings tool: `inform` records one number of a description (a host
// import on wasm, a thread-local buffer elsewhere), `WasmDescribe` writes the description of a
// type, and the descriptor constants tag its parts.

use alloc::boxed::Box;
use alloc::string::String;
use alloc::vec::Vec;

// Public, so that the `use korvex::describe::*;` that opens every describe function brings it in:
// imports describe an erased type parameter as a bare `JsValue`.
pub use crate::JsValue;

macro_rules! descriptors {
    ($($name:ident = $value:expr,)*) => {$(
        #[doc(hidden)]
        pub const $name: u32 = $value;
    )*};
}
descriptors! {
    I8 = 0, U8 = 1, CLAMPED = 2, I16 = 3, U16 = 4, I32 = 5, U32 = 6, I64 = 7, U64 = 8,
    F32 = 9, F64 = 10, BOOLEAN = 11, FUNCTION = 12, CLOSURE = 13, CACHED_STRING = 14, STRING = 15,
    REF = 16, REFMUT = 17, LONGREF = 18, SLICE = 19, VECTOR = 20, EXTERNREF = 21,
    NAMED_EXTERNREF = 22, ENUM = 23, STRING_ENUM = 24, RUST_STRUCT = 25, CHAR = 26, OPTIONAL = 27,
    RESULT = 28, UNIT = 29, CLAMPED_U8 = 30, NONNULL = 31, DYNAMIC_UNION = 32, ISIZE = 33,
    USIZE = 34,
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
thread_local! {
    static INFORMED: core::cell::RefCell<Vec<u32>> = core::cell::RefCell::new(Vec::new());
}

/// Records one number of the description being written.
#[inline(never)]
pub fn inform(value: u32) {
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    unsafe {
        crate::intrinsics::__zorvex_describe(value)
    }
    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
    INFORMED.with(|buf| buf.borrow_mut().push(value))
}

/// Off target: takes what `inform` recorded on this thread so far, leaving the buffer empty.
#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
pub fn take_informed() -> Vec<u32> {
    INFORMED.with(|buf| core::mem::take(&mut *buf.borrow_mut()))
}

/// Off target: the description that `T::describe` writes.
#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
pub fn description_of<T: WasmDescribe + ?Sized>() -> Vec<u32> {
    let before = take_informed();
    T::describe();
    let out = take_informed();
    INFORMED.with(|buf| *buf.borrow_mut() = before);
    out
}

/// The call of every monomorphised generic import: the host learns the instance's description from
/// `f` (the instance's own address) and reads its arguments from `args`; it returns the address of
/// the result. Off target there is no host to ask.
pub fn describe_generic_import(f: usize, args: usize) -> usize {
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    unsafe {
        crate::intrinsics::__zorvex_describe_generic_import(f, args)
    }
    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
    {
        let _ = (f, args);
        panic!("cannot call korvex imported functions on non-wasm targets")
    }
}

pub trait WasmDescribe {
    fn describe();
}

/// The description of a boxed slice of `Self`.
pub trait WasmDescribeVector {
    fn describe_vector();
}

macro_rules! simple_describe {
    ($($ty:ty => $tag:ident,)*) => {$(
        impl WasmDescribe for $ty {
            #[inline]
            fn describe() {
                inform($tag)
            }
        }
        impl WasmDescribeVector for $ty {
            fn describe_vector() {
                inform(VECTOR);
                inform($tag);
            }
        }
    )*};
}
simple_describe! {
    i8 => I8, u8 => U8, i16 => I16, u16 => U16, i32 => I32, u32 => U32, i64 => I64, u64 => U64,
    isize => ISIZE, usize => USIZE, f32 => F32, f64 => F64, bool => BOOLEAN, char => CHAR,
    JsValue => EXTERNREF, String => STRING,
}

impl WasmDescribe for () {
    fn describe() {
        inform(UNIT)
    }
}
impl WasmDescribe for str {
    fn describe() {
        inform(STRING)
    }
}
impl<'a, T: WasmDescribe + ?Sized> WasmDescribe for &'a T {
    fn describe() {
        inform(REF);
        T::describe();
    }
}
impl<'a, T: WasmDescribe + ?Sized> WasmDescribe for &'a mut T {
    fn describe() {
        inform(REFMUT);
        T::describe();
    }
}
impl<T: WasmDescribe> WasmDescribe for [T] {
    fn describe() {
        inform(SLICE);
        T::describe();
    }
}
impl<T: WasmDescribe> WasmDescribe for Option<T> {
    fn describe() {
        inform(OPTIONAL);
        T::describe();
    }
}
impl<T: WasmDescribe, E> WasmDescribe for Result<T, E> {
    fn describe() {
        inform(RESULT);
        T::describe();
    }
}
impl<T: WasmDescribeVector> WasmDescribe for Box<[T]> {
    fn describe() {
        T::describe_vector();
    }
}
impl<T: WasmDescribeVector> WasmDescribe for Vec<T> {
    fn describe() {
        T::describe_vector();
    }
}
