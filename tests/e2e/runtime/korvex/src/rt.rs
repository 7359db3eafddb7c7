// `korvex::__rt`: the helpers that generated glue calls (cells, pointers, borrow anchors, unwind
// checks, result and entry-point conversions, the lazily initialised value, the compile-time byte
// concatenation of the custom section), the class markers and re-exports of the standard crates.

pub use ::alloc;
pub use ::core;
pub use ::std;
pub use korvex_macro::KorvexedStruct;

use alloc::boxed::Box;
use alloc::rc::Rc;
use alloc::string::String;
use core::cell::{Cell, UnsafeCell};
use core::mem::MaybeUninit;
use core::ops::{Deref, DerefMut};

use crate::JsValue;

// ---- pointers and cells -----------------------------------------------------------------------

/// A pointer that crosses the boundary (an exported struct's cell). It holds a byte pointer so that
/// it stays FFI-safe whatever `T` is.
#[repr(transparent)]
pub struct WasmPtr<T> {
    ptr: *mut u8,
    _marker: core::marker::PhantomData<*mut T>,
}

impl<T> Clone for WasmPtr<T> {
    fn clone(&self) -> Self {
        *self
    }
}
impl<T> Copy for WasmPtr<T> {}

impl<T> WasmPtr<T> {
    #[inline]
    pub fn from_ptr(ptr: *mut T) -> WasmPtr<T> {
        WasmPtr { ptr: ptr as *mut u8, _marker: core::marker::PhantomData }
    }
    #[inline]
    pub fn into_ptr(self) -> *mut T {
        self.ptr as *mut T
    }
    #[inline]
    pub fn null() -> WasmPtr<T> {
        WasmPtr::from_ptr(core::ptr::null_mut())
    }
    #[inline]
    pub fn is_null(&self) -> bool {
        self.ptr.is_null()
    }
}

/// Stops with a script exception when the host passed the null pointer.
#[inline]
pub fn assert_not_null<T>(ptr: *mut T) {
    if ptr.is_null() {
        crate::throw_str("null pointer passed to rust");
    }
}

const MUT_BORROW: usize = usize::MAX;

/// The cell that owns an exported struct's value; a borrow conflict raises a script exception.
pub struct WasmRefCell<T: ?Sized> {
    borrow: Cell<usize>,
    value: UnsafeCell<T>,
}

impl<T> WasmRefCell<T> {
    pub fn new(value: T) -> WasmRefCell<T> {
        WasmRefCell { borrow: Cell::new(0), value: UnsafeCell::new(value) }
    }
    pub fn into_inner(self) -> T {
        self.value.into_inner()
    }
}

impl<T: ?Sized> WasmRefCell<T> {
    pub fn borrow(&self) -> Ref<'_, T> {
        if self.borrow.get() == MUT_BORROW {
            borrow_fail();
        }
        self.borrow.set(self.borrow.get() + 1);
        Ref { value: unsafe { &*self.value.get() }, borrow: &self.borrow }
    }
    pub fn borrow_mut(&self) -> RefMut<'_, T> {
        if self.borrow.get() != 0 {
            borrow_fail();
        }
        self.borrow.set(MUT_BORROW);
        RefMut { value: unsafe { &mut *self.value.get() }, borrow: &self.borrow }
    }
    pub fn get_mut(&mut self) -> &mut T {
        unsafe { &mut *self.value.get() }
    }
}

fn borrow_fail() -> ! {
    crate::throw_str("recursive use of an object detected which would lead to unsafe aliasing in rust")
}

pub struct Ref<'b, T: ?Sized> {
    value: &'b T,
    borrow: &'b Cell<usize>,
}
impl<'b, T: ?Sized> Deref for Ref<'b, T> {
    type Target = T;
    fn deref(&self) -> &T {
        self.value
    }
}
impl<'b, T: ?Sized> Drop for Ref<'b, T> {
    fn drop(&mut self) {
        self.borrow.set(self.borrow.get() - 1);
    }
}

pub struct RefMut<'b, T: ?Sized> {
    value: &'b mut T,
    borrow: &'b Cell<usize>,
}
impl<'b, T: ?Sized> Deref for RefMut<'b, T> {
    type Target = T;
    fn deref(&self) -> &T {
        self.value
    }
}
impl<'b, T: ?Sized> DerefMut for RefMut<'b, T> {
    fn deref_mut(&mut self) -> &mut T {
        self.value
    }
}
impl<'b, T: ?Sized> Drop for RefMut<'b, T> {
    fn drop(&mut self) {
        self.borrow.set(0);
    }
}

/// A shared borrow of a struct's cell that keeps one strong reference of its own.
pub struct RcRef<T: ?Sized + 'static> {
    // Declared first: the borrow ends before the reference goes.
    borrow: Ref<'static, T>,
    _rc: Rc<WasmRefCell<T>>,
}
impl<T: ?Sized> RcRef<T> {
    pub fn new(rc: Rc<WasmRefCell<T>>) -> RcRef<T> {
        // The cell lives as long as `_rc`, which the anchor keeps.
        let cell: &'static WasmRefCell<T> = unsafe { &*(&*rc as *const WasmRefCell<T>) };
        let borrow = cell.borrow();
        RcRef { borrow, _rc: rc }
    }
}
impl<T: ?Sized> Deref for RcRef<T> {
    type Target = T;
    fn deref(&self) -> &T {
        &self.borrow
    }
}
impl<T: ?Sized> core::borrow::Borrow<T> for RcRef<T> {
    fn borrow(&self) -> &T {
        &self.borrow
    }
}

/// A mutable borrow of a struct's cell that keeps one strong reference of its own.
pub struct RcRefMut<T: ?Sized + 'static> {
    borrow: RefMut<'static, T>,
    _rc: Rc<WasmRefCell<T>>,
}
impl<T: ?Sized> RcRefMut<T> {
    pub fn new(rc: Rc<WasmRefCell<T>>) -> RcRefMut<T> {
        let cell: &'static WasmRefCell<T> = unsafe { &*(&*rc as *const WasmRefCell<T>) };
        let borrow = cell.borrow_mut();
        RcRefMut { borrow, _rc: rc }
    }
}
impl<T: ?Sized> Deref for RcRefMut<T> {
    type Target = T;
    fn deref(&self) -> &T {
        &self.borrow
    }
}
impl<T: ?Sized> DerefMut for RcRefMut<T> {
    fn deref_mut(&mut self) -> &mut T {
        &mut self.borrow
    }
}
impl<T: ?Sized> core::borrow::Borrow<T> for RcRefMut<T> {
    fn borrow(&self) -> &T {
        &self.borrow
    }
}
impl<T: ?Sized> core::borrow::BorrowMut<T> for RcRefMut<T> {
    fn borrow_mut(&mut self) -> &mut T {
        &mut self.borrow
    }
}

// ---- memory shared with the host ----------------------------------------------------------------

/// Takes over a string buffer of `len` bytes allocated by `__kvx_malloc` (or a leaked `Box<[u8]>`).
///
/// # Safety
/// The buffer must hold UTF-8 and be owned by nobody else.
pub unsafe fn adopt_string(ptr: *mut u8, len: usize) -> String {
    String::from_utf8_unchecked(adopt_boxed_slice(ptr, len).into_vec())
}

/// Takes over a buffer of `len` elements allocated as a `Box<[T]>` (or by `__kvx_malloc`).
///
/// # Safety
/// The buffer must hold `len` initialised elements and be owned by nobody else.
pub unsafe fn adopt_boxed_slice<T>(ptr: *mut T, len: usize) -> Box<[T]> {
    if len == 0 {
        return Box::new([]);
    }
    Box::from_raw(core::ptr::slice_from_raw_parts_mut(ptr, len))
}

/// Allocation for the host (strings and slices it writes into the module's memory).
#[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
#[no_mangle]
pub extern "C" fn __kvx_malloc(size: usize, align: usize) -> *mut u8 {
    match core::alloc::Layout::from_size_align(size, align) {
        Ok(layout) if size > 0 => unsafe { alloc::alloc::alloc(layout) },
        Ok(_) => align as *mut u8,
        Err(_) => crate::throw_str("invalid malloc request"),
    }
}

/// Releases what `__kvx_malloc` gave, or a buffer that Rust handed to the host.
///
/// # Safety
/// `ptr` must come from `__kvx_malloc` with the same size and alignment.
#[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
#[no_mangle]
pub unsafe extern "C" fn __kvx_free(ptr: *mut u8, size: usize, align: usize) {
    if size > 0 {
        alloc::alloc::dealloc(ptr, core::alloc::Layout::from_size_align_unchecked(size, align));
    }
}

/// Called by every describe function so that the memory exports stay in the module.
#[inline]
pub fn link_mem_intrinsics() {
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    {
        let keep = [__kvx_malloc as *const () as usize, __kvx_free as *const () as usize];
        let _ = unsafe { core::ptr::read_volatile(&keep) };
    }
}

// ---- unwinding, results, entry points -------------------------------------------------------------

/// A type may cross a shim: every type does here (no unwinding across the boundary is caught).
#[inline]
pub fn ensure_unwind_safe<T: ?Sized + marker::MaybeUnwindSafe>() {}

#[inline]
pub fn ensure_ref_unwind_safe<T: ?Sized + marker::MaybeUnwindSafe>() {}

/// Runs the body of a synchronous shim. A panic is not caught: it aborts the call.
#[inline]
pub fn maybe_catch_unwind<F: FnOnce() -> R, R>(f: F) -> R {
    f()
}

/// The result of an asynchronous export as a settled promise value.
pub trait IntoJsResult {
    fn into_js_result(self) -> Result<JsValue, JsValue>;
}

impl<T: Into<JsValue>> IntoJsResult for T {
    fn into_js_result(self) -> Result<JsValue, JsValue> {
        Ok(self.into())
    }
}

impl<T: Into<JsValue>, E: Into<JsValue>> IntoJsResult for Result<T, E> {
    fn into_js_result(self) -> Result<JsValue, JsValue> {
        match self {
            Ok(value) => Ok(value.into()),
            Err(err) => Err(err.into()),
        }
    }
}

/// What a `start` function may return.
pub trait Start {
    fn start(self);
}

impl Start for () {
    #[inline]
    fn start(self) {}
}

impl<E: Into<JsValue>> Start for Result<(), E> {
    #[inline]
    fn start(self) {
        if let Err(err) = self {
            crate::throw_val(err.into())
        }
    }
}

/// The result of `main`, looked at through `(&mut &mut &mut MainWrapper(..)).__korvex_main()`:
/// method lookup takes the first of unit, a result whose error becomes a script value, and a
/// result whose error can only be printed.
pub struct MainWrapper<T>(pub Option<T>);

pub trait Main {
    fn __korvex_main(&mut self);
}

impl Main for &mut &mut MainWrapper<()> {
    #[inline]
    fn __korvex_main(&mut self) {}
}

impl<E: Into<JsValue>> Main for &mut &mut MainWrapper<Result<(), E>> {
    #[inline]
    fn __korvex_main(&mut self) {
        if let Some(Err(err)) = self.0.take() {
            crate::throw_val(err.into())
        }
    }
}

impl<E: core::fmt::Debug> Main for &mut MainWrapper<Result<(), E>> {
    #[inline]
    fn __korvex_main(&mut self) {
        if let Some(Err(err)) = self.0.take() {
            crate::throw_str(&alloc::format!("{:?}", err))
        }
    }
}

/// Under `catch`: the exception that the last import raised, if any.
pub fn take_last_exception() -> Result<(), JsValue> {
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    {
        match unsafe { crate::intrinsics::__zorvex_take_exception() } {
            0 => Ok(()),
            idx => Err(unsafe { JsValue::_new(idx) }),
        }
    }
    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
    {
        Ok(())
    }
}

/// Whether the promise that the last suspending import awaited was rejected.
pub fn jspi_rejected() -> bool {
    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
    {
        unsafe { crate::intrinsics::__zorvex_jspi_rejected() != 0 }
    }
    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
    {
        false
    }
}

/// The settled value of a suspending import, seen as its declared type.
#[inline]
pub fn kvx_cast<F: crate::JsCast, T: crate::JsCast>(value: F) -> T {
    crate::JsCast::unchecked_into(value)
}

// ---- the lazily initialised value -----------------------------------------------------------------

/// A value computed by its closure on first access and kept (a `static` of `link_to!`).
pub struct LazyLock<T, F = fn() -> T> {
    once: std::sync::Once,
    init: Cell<Option<F>>,
    value: UnsafeCell<MaybeUninit<T>>,
}

// The closure runs once, under `Once`; afterwards the value is only read.
unsafe impl<T: Send + Sync, F: Send> Sync for LazyLock<T, F> {}

impl<T, F: FnOnce() -> T> LazyLock<T, F> {
    pub const fn new(f: F) -> LazyLock<T, F> {
        LazyLock { once: std::sync::Once::new(), init: Cell::new(Some(f)), value: UnsafeCell::new(MaybeUninit::uninit()) }
    }
    pub fn force(this: &LazyLock<T, F>) -> &T {
        this.once.call_once(|| {
            let f = this.init.take().expect("`LazyLock` initialiser ran twice");
            unsafe { (*this.value.get()).as_mut_ptr().write(f()) };
        });
        unsafe { &*(*this.value.get()).as_ptr() }
    }
}

impl<T, F: FnOnce() -> T> Deref for LazyLock<T, F> {
    type Target = T;
    fn deref(&self) -> &T {
        LazyLock::force(self)
    }
}

impl<T, F> Drop for LazyLock<T, F> {
    fn drop(&mut self) {
        if self.once.is_completed() {
            unsafe { core::ptr::drop_in_place((*self.value.get()).as_mut_ptr()) }
        }
    }
}

// ---- compile-time bytes of the custom section -------------------------------------------------------

/// The total length of `slices`.
pub const fn flat_len<const K: usize>(slices: [&[u8]; K]) -> usize {
    let mut total = 0;
    let mut i = 0;
    while i < K {
        total += slices[i].len();
        i += 1;
    }
    total
}

/// `slices` one after the other; `N` must be their total length.
pub const fn flat_byte_slices<const N: usize, const K: usize>(slices: [&[u8]; K]) -> [u8; N] {
    let mut out = [0u8; N];
    let mut at = 0;
    let mut i = 0;
    while i < K {
        let slice = slices[i];
        let mut j = 0;
        while j < slice.len() {
            out[at] = slice[j];
            at += 1;
            j += 1;
        }
        i += 1;
    }
    if at != N {
        panic!("`flat_byte_slices`: the slices do not fill the array");
    }
    out
}

/// `value` as LEB128 padded to exactly five bytes (continuation bits on the first four).
pub const fn encode_u32_to_fixed_len_bytes(value: u32) -> [u8; 5] {
    let mut out = [0u8; 5];
    let mut i = 0;
    while i < 5 {
        let part = ((value >> (7 * i)) & 0x7f) as u8;
        out[i] = if i < 4 { part | 0x80 } else { part };
        i += 1;
    }
    out
}

// ---- class markers and generic erasure ---------------------------------------------------------------

pub mod marker {
    use core::marker::PhantomData;

    /// An exported struct may have a constructor.
    pub trait SupportsConstructor {}
    /// An exported struct may have instance getters and setters.
    pub trait SupportsInstanceProperty {}
    /// An exported struct may have static getters and setters.
    pub trait SupportsStaticProperty {}

    /// Names a class in a shim's check: only well-formed when the class supports constructors.
    pub struct CheckSupportsConstructor<T: SupportsConstructor>(PhantomData<T>);
    pub struct CheckSupportsInstanceProperty<T: SupportsInstanceProperty>(PhantomData<T>);
    pub struct CheckSupportsStaticProperty<T: SupportsStaticProperty>(PhantomData<T>);

    /// Values that may cross a shim with unwinding; every type here.
    pub trait MaybeUnwindSafe {}
    impl<T: ?Sized> MaybeUnwindSafe for T {}

    /// A type whose values have the representation of `Repr`: imported types that of `JsValue`;
    /// numbers, booleans, characters and `str` their own; a slice that of a slice of its elements'
    /// representation. The referent of a borrow may be unsized (`str`, `[u8]`).
    ///
    /// # Safety
    /// `Self` must have the layout of `Repr`.
    pub unsafe trait ErasableGeneric {
        type Repr: ?Sized;
    }
    unsafe impl ErasableGeneric for crate::JsValue {
        type Repr = crate::JsValue;
    }
    macro_rules! erasable_as_itself {
        ($($ty:ty)*) => {$(
            unsafe impl ErasableGeneric for $ty {
                type Repr = $ty;
            }
        )*};
    }
    erasable_as_itself!(i8 u8 i16 u16 i32 u32 i64 u64 isize usize f32 f64 bool char str);
    unsafe impl<T: ErasableGeneric> ErasableGeneric for [T]
    where
        T::Repr: Sized,
    {
        type Repr = [T::Repr];
    }

    /// `Self` crosses an erased generic import as `C` by value: both have one representation
    /// (`Holder<T>` crosses as `Holder<JsValue>`, `T` as `JsValue`).
    pub trait ErasableGenericOwn<C> {}
    impl<T: ErasableGeneric, C: ErasableGeneric<Repr = T::Repr>> ErasableGenericOwn<C> for T {}

    /// `&Self` crosses an erased generic import as `&C`. An import generic only in a lifetime names
    /// its referent on both sides (`str: ErasableGenericBorrow<str>` for `&'a str`).
    pub trait ErasableGenericBorrow<C: ?Sized> {}
    impl<T: ?Sized + ErasableGeneric, C: ?Sized + ErasableGeneric<Repr = T::Repr>> ErasableGenericBorrow<C> for T {}

    /// `&mut Self` crosses an erased generic import as `&mut C`.
    pub trait ErasableGenericBorrowMut<C: ?Sized> {}
    impl<T: ?Sized + ErasableGeneric, C: ?Sized + ErasableGeneric<Repr = T::Repr>> ErasableGenericBorrowMut<C> for T {}
}
