// korvex stand-in runtime for the compile tests: every item that the generated code names, in the
// shapes its templates use, plus the entry crate's macros re-exported as users import them. On
// wasm the script values live in the host (reached through `__zorvex_` intrinsic imports); on
// every other target they live in a small thread-local heap, so that host tests can run the glue.

#[doc(hidden)]
pub extern crate alloc;

use core::fmt;

pub mod convert;
pub mod describe;
pub mod sys;
#[doc(hidden)]
#[path = "rt.rs"]
pub mod __rt;
#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
#[doc(hidden)]
pub mod host;
mod cast;
#[doc(hidden)]
#[path = "promise.rs"]
pub mod __promise;
#[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
mod intrinsics;

pub use cast::{IntoJsGeneric, JsCast, JsGeneric};
pub use korvex_macro::link_to;

/// What users import: `use korvex::prelude::*;`.
pub mod prelude {
    pub use crate::{JsCast, JsValue};
    pub use korvex_macro::{__korvex_class_marker, korvex};
}

/// The wrapper of the generated code's coverage attribute: it passes its items through unchanged.
#[macro_export]
#[doc(hidden)]
macro_rules! __zorvex_coverage {
    ($($item:tt)*) => { $($item)* };
}

/// Builds the value of a `thread_local_v2` import static: the caller has a local `fn init()`.
#[macro_export]
#[doc(hidden)]
macro_rules! __zorvex_thread_local {
    ($kx:path, $ty:ty) => {{
        $crate::__rt::std::thread_local!(static _VAL: $ty = init(););
        $crate::JsThreadLocal { __inner: &_VAL }
    }};
}

/// A handle of one script value. Owned: dropping it releases the host's reference.
#[repr(transparent)]
pub struct JsValue {
    idx: u32,
}

#[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
use intrinsics as imp;

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
mod imp {
    // The off-target side of the value operations, over the thread-local heap.
    use crate::host::{self, Value};

    pub fn number_new(n: f64) -> u32 {
        host::insert(Value::Number(n))
    }
    pub fn number_get(idx: u32) -> Option<f64> {
        host::with(idx, |v| match v {
            Value::Number(n) => Some(*n),
            _ => None,
        })
    }
    pub fn string_new(s: &str) -> u32 {
        host::insert(Value::Str(s.to_owned()))
    }
    pub fn string_get(idx: u32) -> Option<String> {
        host::with(idx, |v| match v {
            Value::Str(s) => Some(s.clone()),
            _ => None,
        })
    }
    pub fn bool_new(b: bool) -> u32 {
        host::insert(Value::Bool(b))
    }
    pub fn bool_get(idx: u32) -> Option<bool> {
        host::with(idx, |v| match v {
            Value::Bool(b) => Some(*b),
            _ => None,
        })
    }
    pub fn undefined() -> u32 {
        host::insert(Value::Undefined)
    }
    pub fn null() -> u32 {
        host::insert(Value::Null)
    }
    pub fn is_undefined(idx: u32) -> bool {
        host::with(idx, |v| matches!(v, Value::Undefined))
    }
    pub fn is_null(idx: u32) -> bool {
        host::with(idx, |v| matches!(v, Value::Null))
    }
    pub fn clone_ref(idx: u32) -> u32 {
        host::clone_ref(idx)
    }
    pub fn drop_ref(idx: u32) {
        host::drop_ref(idx)
    }
    pub fn loose_eq(a: u32, b: u32) -> bool {
        let a = host::with(a, describe_value);
        a.is_some() && a == host::with(b, describe_value)
    }
    fn describe_value(v: &Value) -> Option<String> {
        match v {
            Value::Undefined => Some("undefined".into()),
            Value::Null => Some("null".into()),
            Value::Bool(b) => Some(b.to_string()),
            Value::Number(n) => Some(format!("n{}", n)),
            Value::Str(s) => Some(format!("s{}", s)),
            Value::Promise(_) => None,
        }
    }
    pub fn debug(idx: u32) -> String {
        host::with(idx, |v| match v {
            Value::Undefined => "undefined".to_owned(),
            Value::Null => "null".to_owned(),
            Value::Bool(b) => b.to_string(),
            Value::Number(n) => n.to_string(),
            Value::Str(s) => format!("{:?}", s),
            Value::Promise(_) => "[object Promise]".to_owned(),
        })
    }
    pub fn throw(message: &str) -> ! {
        panic!("{}", message)
    }
}

impl JsValue {
    /// Adopts a handle index that the host handed over with ownership.
    #[doc(hidden)]
    pub const unsafe fn _new(idx: u32) -> JsValue {
        JsValue { idx }
    }
    #[doc(hidden)]
    pub fn idx(&self) -> u32 {
        self.idx
    }
    pub fn undefined() -> JsValue {
        JsValue { idx: imp::undefined() }
    }
    pub fn null() -> JsValue {
        JsValue { idx: imp::null() }
    }
    pub fn from_f64(n: f64) -> JsValue {
        JsValue { idx: imp::number_new(n) }
    }
    pub fn from_bool(b: bool) -> JsValue {
        JsValue { idx: imp::bool_new(b) }
    }
    #[allow(clippy::should_implement_trait)]
    pub fn from_str(s: &str) -> JsValue {
        JsValue { idx: imp::string_new(s) }
    }
    pub fn as_f64(&self) -> Option<f64> {
        imp::number_get(self.idx)
    }
    pub fn as_string(&self) -> Option<String> {
        imp::string_get(self.idx)
    }
    pub fn as_bool(&self) -> Option<bool> {
        imp::bool_get(self.idx)
    }
    pub fn is_undefined(&self) -> bool {
        imp::is_undefined(self.idx)
    }
    pub fn is_null(&self) -> bool {
        imp::is_null(self.idx)
    }
    /// The handle index, giving up ownership (the host's reference stays).
    #[doc(hidden)]
    pub fn into_idx(self) -> u32 {
        let idx = self.idx;
        core::mem::forget(self);
        idx
    }
}

impl Clone for JsValue {
    fn clone(&self) -> JsValue {
        JsValue { idx: imp::clone_ref(self.idx) }
    }
}

impl Drop for JsValue {
    fn drop(&mut self) {
        imp::drop_ref(self.idx)
    }
}

impl PartialEq for JsValue {
    fn eq(&self, other: &JsValue) -> bool {
        imp::loose_eq(self.idx, other.idx)
    }
}

impl fmt::Debug for JsValue {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "JsValue({})", imp::debug(self.idx))
    }
}

impl AsRef<JsValue> for JsValue {
    fn as_ref(&self) -> &JsValue {
        self
    }
}

impl From<()> for JsValue {
    fn from(_: ()) -> JsValue {
        JsValue::undefined()
    }
}
impl From<bool> for JsValue {
    fn from(b: bool) -> JsValue {
        JsValue::from_bool(b)
    }
}
impl<'a> From<&'a str> for JsValue {
    fn from(s: &'a str) -> JsValue {
        JsValue::from_str(s)
    }
}
impl From<String> for JsValue {
    fn from(s: String) -> JsValue {
        JsValue::from_str(&s)
    }
}
impl<'a> From<&'a JsValue> for JsValue {
    fn from(v: &'a JsValue) -> JsValue {
        v.clone()
    }
}
macro_rules! numbers_into_js_value {
    ($($ty:ty)*) => {$(
        impl From<$ty> for JsValue {
            fn from(n: $ty) -> JsValue {
                JsValue::from_f64(n as f64)
            }
        }
    )*};
}
numbers_into_js_value!(i8 u8 i16 u16 i32 u32 f32 f64);

/// Raises a script exception with `message`; never returns (off target: panics with it).
pub fn throw_str(message: &str) -> ! {
    imp::throw(message)
}

/// Raises `value` as a script exception (off target: panics with its debug text).
pub fn throw_val(value: JsValue) -> ! {
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    {
        intrinsics::throw_val(value.into_idx())
    }
    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
    {
        panic!("{:?}", value)
    }
}

/// The parent part of an exported struct that `extends` another: a shared cell of the parent.
pub struct Parent<T> {
    rc: alloc::rc::Rc<__rt::WasmRefCell<T>>,
}

impl<T> Parent<T> {
    pub fn new(value: T) -> Parent<T> {
        Parent { rc: alloc::rc::Rc::new(__rt::WasmRefCell::new(value)) }
    }
    pub fn borrow(&self) -> __rt::Ref<'_, T> {
        self.rc.borrow()
    }
    pub fn borrow_mut(&self) -> __rt::RefMut<'_, T> {
        self.rc.borrow_mut()
    }
    /// A new strong reference to the parent's cell (the upcast export hands it to the host).
    #[doc(hidden)]
    pub fn __kvx_clone_rc(&self) -> alloc::rc::Rc<__rt::WasmRefCell<T>> {
        self.rc.clone()
    }
}

/// An imported static (the deprecated form): a standard thread-local behind a handle.
pub struct JsStatic<T: 'static> {
    #[doc(hidden)]
    pub __inner: &'static std::thread::LocalKey<T>,
}

impl<T: 'static> JsStatic<T> {
    pub fn with<R>(&'static self, f: impl FnOnce(&T) -> R) -> R {
        self.__inner.with(f)
    }
}

impl<T: 'static> core::ops::Deref for JsStatic<T> {
    type Target = T;
    fn deref(&self) -> &T {
        // The value lives as long as the thread; a `JsStatic` is a `static`, reached on this thread.
        unsafe { &*self.__inner.with(|v| v as *const T) }
    }
}

/// An imported static of the `thread_local_v2` form, built by `__zorvex_thread_local!`.
pub struct JsThreadLocal<T: 'static> {
    #[doc(hidden)]
    pub __inner: &'static std::thread::LocalKey<T>,
}

impl<T: 'static> JsThreadLocal<T> {
    pub fn with<R>(&'static self, f: impl FnOnce(&T) -> R) -> R {
        self.__inner.with(f)
    }
}
