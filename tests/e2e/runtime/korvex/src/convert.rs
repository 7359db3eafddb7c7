// The conversion traits between Rust values and the WebAssembly-level values of the boundary
// (every ABI value splits into four primitives), with the impls for numbers, booleans, characters,
// strings, `JsValue`, options, results and boxed slices.

use alloc::boxed::Box;
use alloc::string::String;
use core::borrow::Borrow;
use core::mem::ManuallyDrop;
use core::ops::{Deref, DerefMut};

use crate::__rt::WasmPtr;
use crate::JsValue;

/// A value of the boundary, carried as exactly four primitives (unused ones are `()`).
pub trait WasmAbi {
    type Prim1;
    type Prim2;
    type Prim3;
    type Prim4;
    fn split(self) -> (Self::Prim1, Self::Prim2, Self::Prim3, Self::Prim4);
    fn join(prim1: Self::Prim1, prim2: Self::Prim2, prim3: Self::Prim3, prim4: Self::Prim4) -> Self;
}

macro_rules! single_prim_abi {
    ($($ty:ty)*) => {$(
        impl WasmAbi for $ty {
            type Prim1 = $ty;
            type Prim2 = ();
            type Prim3 = ();
            type Prim4 = ();
            #[inline]
            fn split(self) -> ($ty, (), (), ()) {
                (self, (), (), ())
            }
            #[inline]
            fn join(prim1: $ty, _: (), _: (), _: ()) -> $ty {
                prim1
            }
        }
    )*};
}
single_prim_abi!(u32 i32 u64 i64 f32 f64 usize isize);

impl WasmAbi for () {
    type Prim1 = ();
    type Prim2 = ();
    type Prim3 = ();
    type Prim4 = ();
    #[inline]
    fn split(self) -> ((), (), (), ()) {
        ((), (), (), ())
    }
    #[inline]
    fn join(_: (), _: (), _: (), _: ()) {}
}

impl<T> WasmAbi for WasmPtr<T> {
    type Prim1 = WasmPtr<T>;
    type Prim2 = ();
    type Prim3 = ();
    type Prim4 = ();
    #[inline]
    fn split(self) -> (WasmPtr<T>, (), (), ()) {
        (self, (), (), ())
    }
    #[inline]
    fn join(prim1: WasmPtr<T>, _: (), _: (), _: ()) -> WasmPtr<T> {
        prim1
    }
}

/// A pointer and a length in the module's memory: strings and slices cross as this.
#[repr(C)]
#[derive(Clone, Copy, Debug, PartialEq, Eq)]
pub struct WasmSlice {
    pub ptr: usize,
    pub len: usize,
}

impl WasmAbi for WasmSlice {
    type Prim1 = usize;
    type Prim2 = usize;
    type Prim3 = ();
    type Prim4 = ();
    #[inline]
    fn split(self) -> (usize, usize, (), ()) {
        (self.ptr, self.len, (), ())
    }
    #[inline]
    fn join(ptr: usize, len: usize, _: (), _: ()) -> WasmSlice {
        WasmSlice { ptr, len }
    }
}

/// An optional number: a presence flag and the value (zero when absent).
#[repr(C)]
#[derive(Clone, Copy, Debug, PartialEq)]
pub struct WasmOption<T> {
    pub present: u32,
    pub value: T,
}

impl<T> WasmAbi for WasmOption<T> {
    type Prim1 = u32;
    type Prim2 = T;
    type Prim3 = ();
    type Prim4 = ();
    #[inline]
    fn split(self) -> (u32, T, (), ()) {
        (self.present, self.value, (), ())
    }
    #[inline]
    fn join(present: u32, value: T, _: (), _: ()) -> WasmOption<T> {
        WasmOption { present, value }
    }
}

/// The return value of a shim or an import: the four primitives of an ABI value, in one struct.
#[repr(C)]
pub struct WasmRet<T: WasmAbi> {
    prim1: T::Prim1,
    prim2: T::Prim2,
    prim3: T::Prim3,
    prim4: T::Prim4,
}

impl<T: WasmAbi> From<T> for WasmRet<T> {
    #[inline]
    fn from(value: T) -> WasmRet<T> {
        let (prim1, prim2, prim3, prim4) = value.split();
        WasmRet { prim1, prim2, prim3, prim4 }
    }
}

impl<T: WasmAbi> WasmRet<T> {
    #[inline]
    pub fn join(self) -> T {
        T::join(self.prim1, self.prim2, self.prim3, self.prim4)
    }
}

pub trait IntoWasmAbi {
    type Abi: WasmAbi;
    fn into_abi(self) -> Self::Abi;
}

pub trait FromWasmAbi {
    type Abi: WasmAbi;
    /// # Safety
    /// `js` must come from the host as a value of this type.
    unsafe fn from_abi(js: Self::Abi) -> Self;
}

pub trait RefFromWasmAbi {
    type Abi: WasmAbi;
    type Anchor: Deref<Target = Self>;
    /// # Safety
    /// `js` must come from the host as a value of this type, alive while the anchor is.
    unsafe fn ref_from_abi(js: Self::Abi) -> Self::Anchor;
}

pub trait RefMutFromWasmAbi {
    type Abi: WasmAbi;
    type Anchor: DerefMut<Target = Self>;
    /// # Safety
    /// As for `RefFromWasmAbi::ref_from_abi`.
    unsafe fn ref_mut_from_abi(js: Self::Abi) -> Self::Anchor;
}

/// A shared borrow that outlives the call (asynchronous exports hold it across awaits).
pub trait LongRefFromWasmAbi {
    type Abi: WasmAbi;
    type Anchor: Borrow<Self>;
    /// # Safety
    /// As for `RefFromWasmAbi::ref_from_abi`.
    unsafe fn long_ref_from_abi(js: Self::Abi) -> Self::Anchor;
}

pub trait OptionIntoWasmAbi: IntoWasmAbi {
    fn none() -> Self::Abi;
}

pub trait OptionFromWasmAbi: FromWasmAbi {
    fn is_none(abi: &Self::Abi) -> bool;
}

/// What a shim returns: any value that converts, or a `Result` whose error is thrown.
pub trait ReturnWasmAbi {
    type Abi: WasmAbi;
    fn return_abi(self) -> Self::Abi;
}

impl<T: IntoWasmAbi> ReturnWasmAbi for T {
    type Abi = T::Abi;
    #[inline]
    fn return_abi(self) -> T::Abi {
        self.into_abi()
    }
}

impl<T: IntoWasmAbi, E: Into<JsValue>> ReturnWasmAbi for Result<T, E> {
    type Abi = T::Abi;
    #[inline]
    fn return_abi(self) -> T::Abi {
        match self {
            Ok(value) => value.into_abi(),
            Err(err) => crate::throw_val(err.into()),
        }
    }
}

pub trait VectorIntoWasmAbi: Sized {
    type Abi: WasmAbi;
    fn vector_into_abi(vector: Box<[Self]>) -> Self::Abi;
}

pub trait VectorFromWasmAbi: Sized {
    type Abi: WasmAbi;
    /// # Safety
    /// `js` must come from the host as a boxed slice of this element type.
    unsafe fn vector_from_abi(js: Self::Abi) -> Box<[Self]>;
}

/// Borrowed slices handed to an import (`slice_to_array` arguments).
pub trait VectorRefIntoWasmAbi: Sized {
    fn slice_into_abi(slice: &[Self]) -> WasmSlice;
    fn slice_none() -> WasmSlice {
        WasmSlice { ptr: 0, len: 0 }
    }
}

pub trait TryFromJsValue: Sized {
    fn try_from_js_value(value: JsValue) -> Result<Self, JsValue> {
        Self::try_from_js_value_ref(&value).ok_or(value)
    }
    fn try_from_js_value_ref(value: &JsValue) -> Option<Self>;
}

/// `Self` may stand where an `S` is expected on the script side (upcast markers of imported types).
pub trait UpcastFrom<S: ?Sized> {}

// ---- numbers, booleans, characters ------------------------------------------------------------

macro_rules! number_conversions {
    ($($ty:ty => $abi:ty,)*) => {$(
        impl IntoWasmAbi for $ty {
            type Abi = $abi;
            #[inline]
            fn into_abi(self) -> $abi {
                self as $abi
            }
        }
        impl FromWasmAbi for $ty {
            type Abi = $abi;
            #[inline]
            unsafe fn from_abi(js: $abi) -> $ty {
                js as $ty
            }
        }
        impl IntoWasmAbi for Option<$ty> {
            type Abi = WasmOption<$abi>;
            #[inline]
            fn into_abi(self) -> WasmOption<$abi> {
                match self {
                    Some(v) => WasmOption { present: 1, value: v as $abi },
                    None => WasmOption { present: 0, value: 0 as $abi },
                }
            }
        }
        impl FromWasmAbi for Option<$ty> {
            type Abi = WasmOption<$abi>;
            #[inline]
            unsafe fn from_abi(js: WasmOption<$abi>) -> Option<$ty> {
                if js.present != 0 {
                    Some(js.value as $ty)
                } else {
                    None
                }
            }
        }
        // Borrowed numbers handed to an import: a shared one as its value, a slice as the pointer
        // and length of its elements, which the host reads (and through `&mut`, writes) in place.
        impl<'a> IntoWasmAbi for &'a $ty {
            type Abi = $abi;
            #[inline]
            fn into_abi(self) -> $abi {
                *self as $abi
            }
        }
        impl<'a> IntoWasmAbi for &'a [$ty] {
            type Abi = WasmSlice;
            #[inline]
            fn into_abi(self) -> WasmSlice {
                WasmSlice { ptr: self.as_ptr() as usize, len: self.len() }
            }
        }
        impl<'a> IntoWasmAbi for &'a mut [$ty] {
            type Abi = WasmSlice;
            #[inline]
            fn into_abi(self) -> WasmSlice {
                WasmSlice { ptr: self.as_mut_ptr() as usize, len: self.len() }
            }
        }
        impl VectorRefIntoWasmAbi for $ty {
            fn slice_into_abi(slice: &[$ty]) -> WasmSlice {
                WasmSlice { ptr: slice.as_ptr() as usize, len: slice.len() }
            }
        }
        impl VectorIntoWasmAbi for $ty {
            type Abi = WasmSlice;
            fn vector_into_abi(vector: Box<[$ty]>) -> WasmSlice {
                let len = vector.len();
                WasmSlice { ptr: Box::into_raw(vector) as *mut $ty as usize, len }
            }
        }
        impl VectorFromWasmAbi for $ty {
            type Abi = WasmSlice;
            unsafe fn vector_from_abi(js: WasmSlice) -> Box<[$ty]> {
                crate::__rt::adopt_boxed_slice(js.ptr as *mut $ty, js.len)
            }
        }
        impl RefFromWasmAbi for [$ty] {
            type Abi = WasmSlice;
            type Anchor = SliceAnchor<$ty>;
            #[inline]
            unsafe fn ref_from_abi(js: WasmSlice) -> SliceAnchor<$ty> {
                SliceAnchor { ptr: js.ptr as *mut $ty, len: js.len }
            }
        }
        impl RefMutFromWasmAbi for [$ty] {
            type Abi = WasmSlice;
            type Anchor = SliceAnchor<$ty>;
            #[inline]
            unsafe fn ref_mut_from_abi(js: WasmSlice) -> SliceAnchor<$ty> {
                SliceAnchor { ptr: js.ptr as *mut $ty, len: js.len }
            }
        }
    )*};
}

/// The anchor of a borrowed slice of numbers: the elements stay where the host put them (a
/// mutable borrow writes through to that memory).
pub struct SliceAnchor<T> {
    ptr: *mut T,
    len: usize,
}
impl<T> Deref for SliceAnchor<T> {
    type Target = [T];
    fn deref(&self) -> &[T] {
        if self.len == 0 {
            return &[];
        }
        unsafe { core::slice::from_raw_parts(self.ptr, self.len) }
    }
}
impl<T> DerefMut for SliceAnchor<T> {
    fn deref_mut(&mut self) -> &mut [T] {
        if self.len == 0 {
            return &mut [];
        }
        unsafe { core::slice::from_raw_parts_mut(self.ptr, self.len) }
    }
}

number_conversions! {
    i8 => i32, u8 => u32, i16 => i32, u16 => u32, i32 => i32, u32 => u32, i64 => i64, u64 => u64,
    isize => isize, usize => usize, f32 => f32, f64 => f64,
}

impl IntoWasmAbi for bool {
    type Abi = u32;
    #[inline]
    fn into_abi(self) -> u32 {
        self as u32
    }
}
impl FromWasmAbi for bool {
    type Abi = u32;
    #[inline]
    unsafe fn from_abi(js: u32) -> bool {
        js != 0
    }
}
// An optional boolean is 0, 1, or 2 for none.
impl IntoWasmAbi for Option<bool> {
    type Abi = u32;
    #[inline]
    fn into_abi(self) -> u32 {
        self.map_or(2, |b| b as u32)
    }
}
impl FromWasmAbi for Option<bool> {
    type Abi = u32;
    #[inline]
    unsafe fn from_abi(js: u32) -> Option<bool> {
        if js == 2 {
            None
        } else {
            Some(js != 0)
        }
    }
}

impl IntoWasmAbi for char {
    type Abi = u32;
    #[inline]
    fn into_abi(self) -> u32 {
        self as u32
    }
}
impl FromWasmAbi for char {
    type Abi = u32;
    #[inline]
    unsafe fn from_abi(js: u32) -> char {
        match char::from_u32(js) {
            Some(c) => c,
            None => crate::throw_str("invalid character passed"),
        }
    }
}

impl IntoWasmAbi for () {
    type Abi = ();
    #[inline]
    fn into_abi(self) {}
}
impl FromWasmAbi for () {
    type Abi = ();
    #[inline]
    unsafe fn from_abi(_: ()) {}
}

// ---- script values ------------------------------------------------------------------------------

impl IntoWasmAbi for JsValue {
    type Abi = u32;
    #[inline]
    fn into_abi(self) -> u32 {
        self.into_idx()
    }
}
impl<'a> IntoWasmAbi for &'a JsValue {
    type Abi = u32;
    #[inline]
    fn into_abi(self) -> u32 {
        self.idx()
    }
}
// An erased `&mut T` of an imported function crosses as the script value it borrows.
impl<'a> IntoWasmAbi for &'a mut JsValue {
    type Abi = u32;
    #[inline]
    fn into_abi(self) -> u32 {
        self.idx()
    }
}
impl FromWasmAbi for JsValue {
    type Abi = u32;
    #[inline]
    unsafe fn from_abi(js: u32) -> JsValue {
        JsValue::_new(js)
    }
}
impl RefFromWasmAbi for JsValue {
    type Abi = u32;
    type Anchor = ManuallyDrop<JsValue>;
    #[inline]
    unsafe fn ref_from_abi(js: u32) -> ManuallyDrop<JsValue> {
        ManuallyDrop::new(JsValue::_new(js))
    }
}
impl LongRefFromWasmAbi for JsValue {
    type Abi = u32;
    type Anchor = JsValue;
    #[inline]
    unsafe fn long_ref_from_abi(js: u32) -> JsValue {
        // The host hands over a reference of its own for a borrow that outlives the call.
        JsValue::_new(js)
    }
}
impl OptionIntoWasmAbi for JsValue {
    #[inline]
    fn none() -> u32 {
        0
    }
}
impl OptionFromWasmAbi for JsValue {
    #[inline]
    fn is_none(abi: &u32) -> bool {
        *abi == 0
    }
}
impl TryFromJsValue for JsValue {
    fn try_from_js_value(value: JsValue) -> Result<JsValue, JsValue> {
        Ok(value)
    }
    fn try_from_js_value_ref(value: &JsValue) -> Option<JsValue> {
        Some(value.clone())
    }
}

impl VectorIntoWasmAbi for JsValue {
    type Abi = WasmSlice;
    fn vector_into_abi(vector: Box<[JsValue]>) -> WasmSlice {
        let len = vector.len();
        WasmSlice { ptr: Box::into_raw(vector) as *mut JsValue as usize, len }
    }
}
impl VectorFromWasmAbi for JsValue {
    type Abi = WasmSlice;
    unsafe fn vector_from_abi(js: WasmSlice) -> Box<[JsValue]> {
        crate::__rt::adopt_boxed_slice(js.ptr as *mut JsValue, js.len)
    }
}

// Options of types whose ABI has a spare value (structs, enums, imported types, `JsValue`).
impl<T: OptionIntoWasmAbi> IntoWasmAbi for Option<T> {
    type Abi = T::Abi;
    #[inline]
    fn into_abi(self) -> T::Abi {
        match self {
            Some(value) => value.into_abi(),
            None => T::none(),
        }
    }
}
impl<T: OptionFromWasmAbi> FromWasmAbi for Option<T> {
    type Abi = T::Abi;
    #[inline]
    unsafe fn from_abi(js: T::Abi) -> Option<T> {
        if T::is_none(&js) {
            None
        } else {
            Some(T::from_abi(js))
        }
    }
}

impl<T: VectorIntoWasmAbi> IntoWasmAbi for Box<[T]> {
    type Abi = T::Abi;
    #[inline]
    fn into_abi(self) -> T::Abi {
        T::vector_into_abi(self)
    }
}
impl<T: VectorFromWasmAbi> FromWasmAbi for Box<[T]> {
    type Abi = T::Abi;
    #[inline]
    unsafe fn from_abi(js: T::Abi) -> Box<[T]> {
        T::vector_from_abi(js)
    }
}

/// A boxed slice of values that become script values, as a boxed slice of `JsValue`.
pub fn js_value_vector_into_abi<T: Into<JsValue>>(vector: Box<[T]>) -> <Box<[JsValue]> as IntoWasmAbi>::Abi {
    let values: Box<[JsValue]> = alloc::vec::Vec::from(vector).into_iter().map(Into::into).collect();
    values.into_abi()
}

/// The reverse of `js_value_vector_into_abi`; an element of the wrong class raises an exception.
///
/// # Safety
/// `js` must come from the host as a boxed slice of script values.
pub unsafe fn js_value_vector_from_abi<T: TryFromJsValue>(js: <Box<[JsValue]> as FromWasmAbi>::Abi) -> Box<[T]> {
    let values = <Box<[JsValue]> as FromWasmAbi>::from_abi(js);
    alloc::vec::Vec::from(values)
        .into_iter()
        .map(|value| match T::try_from_js_value(value) {
            Ok(item) => item,
            Err(_) => crate::throw_str("array contains a value of the wrong type"),
        })
        .collect()
}

// ---- strings -------------------------------------------------------------------------------------

impl IntoWasmAbi for String {
    type Abi = WasmSlice;
    fn into_abi(self) -> WasmSlice {
        let bytes = self.into_bytes().into_boxed_slice();
        let len = bytes.len();
        WasmSlice { ptr: Box::into_raw(bytes) as *mut u8 as usize, len }
    }
}
impl FromWasmAbi for String {
    type Abi = WasmSlice;
    unsafe fn from_abi(js: WasmSlice) -> String {
        crate::__rt::adopt_string(js.ptr as *mut u8, js.len)
    }
}
impl<'a> IntoWasmAbi for &'a str {
    type Abi = WasmSlice;
    fn into_abi(self) -> WasmSlice {
        WasmSlice { ptr: self.as_ptr() as usize, len: self.len() }
    }
}

/// The anchor of a borrowed string: the text stays where the host put it.
pub struct StrAnchor {
    ptr: *const u8,
    len: usize,
}
impl Deref for StrAnchor {
    type Target = str;
    fn deref(&self) -> &str {
        if self.len == 0 {
            return "";
        }
        unsafe { core::str::from_utf8_unchecked(core::slice::from_raw_parts(self.ptr, self.len)) }
    }
}
impl RefFromWasmAbi for str {
    type Abi = WasmSlice;
    type Anchor = StrAnchor;
    unsafe fn ref_from_abi(js: WasmSlice) -> StrAnchor {
        StrAnchor { ptr: js.ptr as *const u8, len: js.len }
    }
}
impl OptionIntoWasmAbi for String {
    fn none() -> WasmSlice {
        WasmSlice { ptr: 0, len: 0 }
    }
}
impl OptionFromWasmAbi for String {
    fn is_none(abi: &WasmSlice) -> bool {
        abi.ptr == 0
    }
}
impl TryFromJsValue for String {
    fn try_from_js_value_ref(value: &JsValue) -> Option<String> {
        value.as_string()
    }
}

macro_rules! numbers_from_js_value {
    ($($ty:ty)*) => {$(
        impl TryFromJsValue for $ty {
            fn try_from_js_value_ref(value: &JsValue) -> Option<$ty> {
                value.as_f64().map(|n| n as $ty)
            }
        }
    )*};
}
numbers_from_js_value!(i8 u8 i16 u16 i32 u32 f32 f64);

impl TryFromJsValue for bool {
    fn try_from_js_value_ref(value: &JsValue) -> Option<bool> {
        value.as_bool()
    }
}

// ---- borrowed callbacks -------------------------------------------------------------------------

// A callback argument of an imported function (`&dyn Fn(..)`, `&mut dyn FnMut(..)`) crosses as the
// two words of its trait-object pointer; the script side calls back through them.
macro_rules! callback_abi {
    ($($arg:ident)*) => {
        impl<'a, R $(, $arg)*> IntoWasmAbi for &'a (dyn Fn($($arg),*) -> R + 'a) {
            type Abi = WasmSlice;
            #[inline]
            fn into_abi(self) -> WasmSlice {
                let (ptr, len): (usize, usize) = unsafe { core::mem::transmute(self) };
                WasmSlice { ptr, len }
            }
        }
        impl<'a, R $(, $arg)*> IntoWasmAbi for &'a mut (dyn FnMut($($arg),*) -> R + 'a) {
            type Abi = WasmSlice;
            #[inline]
            fn into_abi(self) -> WasmSlice {
                let (ptr, len): (usize, usize) = unsafe { core::mem::transmute(self) };
                WasmSlice { ptr, len }
            }
        }
        impl<'a, R $(, $arg)*> crate::describe::WasmDescribe for dyn Fn($($arg),*) -> R + 'a {
            fn describe() {
                crate::describe::inform(crate::describe::FUNCTION);
            }
        }
        impl<'a, R $(, $arg)*> crate::describe::WasmDescribe for dyn FnMut($($arg),*) -> R + 'a {
            fn describe() {
                crate::describe::inform(crate::describe::FUNCTION);
            }
        }
    };
}
callback_abi!();
callback_abi!(A);
callback_abi!(A B);
callback_abi!(A B C);
