// Export-side glue written out as the code generator emits it (shims, struct and field glue,
// numeric enums, the custom-section block, `link_to!`, `main`), run on the host against the
// runtime. Departures from the emitted text: shims stand in named modules instead of `const _`
// blocks so the tests can call them, and use `extern "C"` so they also build on Rust 1.63.
// The emitted text imports a little more than each item uses, hence the allowances.
// Unused primitives of the ABI are `()`, which the FFI lints flag; older compilers know fewer
// lints and call the `unsafe` blocks inside `unsafe fn` unused.
#![allow(unknown_lints, unused_unsafe, unused_imports, redundant_semicolons, dead_code, improper_ctypes_definitions, improper_ctypes)]

use korvex::convert::{FromWasmAbi, IntoWasmAbi, WasmAbi};
use korvex::describe;
use korvex::JsValue;

/// The message of a panic raised by `f` (off target, script exceptions are panics).
fn panic_message(f: impl FnOnce()) -> String {
    let err = std::panic::catch_unwind(std::panic::AssertUnwindSafe(f)).expect_err("expected a panic");
    match err.downcast::<String>() {
        Ok(s) => *s,
        Err(err) => err.downcast::<&str>().map(|s| s.to_string()).unwrap_or_default(),
    }
}

// ---- a free function with numbers -----------------------------------------------------------------

pub fn mix(a: i8, b: f64, c: bool, d: char, e: Option<u32>) -> f64 {
    let base = a as f64 * b + d as u32 as f64;
    let base = if c { -base } else { base };
    base + e.map_or(0.5, |e| e as f64)
}

mod mix_shim {
    use super::mix;
    pub unsafe extern "C" fn __korvex_generated_mix(
        arg0_1: <<i8 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
        arg0_2: <<i8 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
        arg0_3: <<i8 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
        arg0_4: <<i8 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
        arg1_1: <<f64 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
        arg1_2: <<f64 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
        arg1_3: <<f64 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
        arg1_4: <<f64 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
        arg2_1: <<bool as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
        arg2_2: <<bool as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
        arg2_3: <<bool as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
        arg2_4: <<bool as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
        arg3_1: <<char as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
        arg3_2: <<char as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
        arg3_3: <<char as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
        arg3_4: <<char as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
        arg4_1: <<Option<u32> as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
        arg4_2: <<Option<u32> as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
        arg4_3: <<Option<u32> as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
        arg4_4: <<Option<u32> as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
    ) -> korvex::convert::WasmRet<<f64 as korvex::convert::ReturnWasmAbi>::Abi> {
        const _: () = {};
        let _ret = korvex::__rt::maybe_catch_unwind(|| {
            korvex::__rt::ensure_unwind_safe::<i8>();
            let arg0 = unsafe { <i8 as korvex::convert::FromWasmAbi>::from_abi(<<i8 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(arg0_1, arg0_2, arg0_3, arg0_4)) };
            korvex::__rt::ensure_unwind_safe::<f64>();
            let arg1 = unsafe { <f64 as korvex::convert::FromWasmAbi>::from_abi(<<f64 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(arg1_1, arg1_2, arg1_3, arg1_4)) };
            korvex::__rt::ensure_unwind_safe::<bool>();
            let arg2 = unsafe { <bool as korvex::convert::FromWasmAbi>::from_abi(<<bool as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(arg2_1, arg2_2, arg2_3, arg2_4)) };
            korvex::__rt::ensure_unwind_safe::<char>();
            let arg3 = unsafe { <char as korvex::convert::FromWasmAbi>::from_abi(<<char as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(arg3_1, arg3_2, arg3_3, arg3_4)) };
            korvex::__rt::ensure_unwind_safe::<Option<u32>>();
            let arg4 = unsafe { <Option<u32> as korvex::convert::FromWasmAbi>::from_abi(<<Option<u32> as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(arg4_1, arg4_2, arg4_3, arg4_4)) };
            let _ret = mix(arg0, arg1, arg2, arg3, arg4);
            _ret
        });
        <f64 as korvex::convert::ReturnWasmAbi>::return_abi(_ret).into()
    }

    pub fn describe_body() {
        use korvex::describe::*;
        inform(FUNCTION);
        inform(0);
        inform(5u32);
        <i8 as WasmDescribe>::describe();
        <f64 as WasmDescribe>::describe();
        <bool as WasmDescribe>::describe();
        <char as WasmDescribe>::describe();
        <Option<u32> as WasmDescribe>::describe();
        <f64 as WasmDescribe>::describe();
        <f64 as WasmDescribe>::describe();
    }
}

/// Calls the shim the way the host does: each argument split into its four primitives.
fn call_mix(a: i8, b: f64, c: bool, d: char, e: Option<u32>) -> f64 {
    let (a1, a2, a3, a4) = a.into_abi().split();
    let (b1, b2, b3, b4) = b.into_abi().split();
    let (c1, c2, c3, c4) = c.into_abi().split();
    let (d1, d2, d3, d4) = d.into_abi().split();
    let (e1, e2, e3, e4) = e.into_abi().split();
    let ret = unsafe {
        mix_shim::__korvex_generated_mix(a1, a2, a3, a4, b1, b2, b3, b4, c1, c2, c3, c4, d1, d2, d3, d4, e1, e2, e3, e4)
    };
    unsafe { f64::from_abi(ret.join()) }
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn numbers_cross_an_export_shim() {
    let cases: &[(i8, f64, bool, char, Option<u32>)] = &[
        (0, 0.0, false, '\0', None),
        (-128, 1.5, false, 'a', Some(0)),
        (127, -2.25, true, '\u{10FFFF}', Some(u32::MAX)),
        (-1, f64::MAX, false, 'é', Some(7)),
    ];
    for &(a, b, c, d, e) in cases {
        assert_eq!(call_mix(a, b, c, d, e), mix(a, b, c, d, e), "case {:?}", (a, b, c, d, e));
    }
    assert!(call_mix(1, f64::NAN, false, 'x', None).is_nan());
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn wide_and_narrow_integers_keep_their_values() {
    fn round_trip<T: IntoWasmAbi + FromWasmAbi<Abi = <T as IntoWasmAbi>::Abi> + Copy>(v: T) -> T {
        let (p1, p2, p3, p4) = v.into_abi().split();
        unsafe { T::from_abi(<<T as IntoWasmAbi>::Abi as WasmAbi>::join(p1, p2, p3, p4)) }
    }
    assert_eq!(round_trip(u64::MAX), u64::MAX);
    assert_eq!(round_trip(i64::MIN), i64::MIN);
    assert_eq!(round_trip(-32768i16), -32768);
    assert_eq!(round_trip(65535u16), 65535);
    assert_eq!(round_trip(255u8), 255);
    assert_eq!(round_trip(f32::MIN_POSITIVE), f32::MIN_POSITIVE);
    assert_eq!(round_trip(Some(false)), Some(false));
    assert_eq!(round_trip(None::<bool>), None);
    assert_eq!(round_trip(Some(-3i32)), Some(-3));
    assert_eq!(round_trip(None::<f64>), None);
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn invalid_character_raises() {
    let msg = panic_message(|| {
        let _ = unsafe { char::from_abi(0xD800) };
    });
    assert_eq!(msg, "invalid character passed");
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn describe_body_is_recorded_in_order() {
    describe::take_informed();
    mix_shim::describe_body();
    use korvex::describe::*;
    assert_eq!(
        describe::take_informed(),
        vec![FUNCTION, 0, 5, I8, F64, BOOLEAN, CHAR, OPTIONAL, U32, F64, F64]
    );
    assert_eq!(describe::description_of::<&str>(), vec![REF, STRING]);
    assert_eq!(describe::description_of::<Box<[f64]>>(), vec![VECTOR, F64]);
    assert!(describe::take_informed().is_empty());
}

// ---- an exported struct: class glue, field glue and a method shim -----------------------------------

pub struct Counter {
    pub count: u32,
    pub label: String,
}

impl Counter {
    pub fn bump(&mut self, by: u32) -> u32 {
        self.count += by;
        self.count
    }
}

#[automatically_derived]
impl korvex::__rt::marker::SupportsConstructor for Counter {}
#[automatically_derived]
impl korvex::__rt::marker::SupportsInstanceProperty for Counter {}
#[automatically_derived]
impl korvex::__rt::marker::SupportsStaticProperty for Counter {}
#[automatically_derived]
impl korvex::describe::WasmDescribe for Counter {
    fn describe() {
        use korvex::describe::*;
        inform(RUST_STRUCT);
        inform(7u32);
        inform(67u32);
        inform(111u32);
        inform(117u32);
        inform(110u32);
        inform(116u32);
        inform(101u32);
        inform(114u32);
        inform(1u32);
        inform(100u32);
    }
}
#[automatically_derived]
impl korvex::convert::IntoWasmAbi for Counter {
    type Abi = korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>;
    fn into_abi(self) -> Self::Abi {
        use korvex::__rt::alloc::rc::Rc;
        use korvex::__rt::{WasmPtr, WasmRefCell};
        WasmPtr::from_ptr(Rc::into_raw(Rc::new(WasmRefCell::new(self))) as *mut WasmRefCell<Counter>)
    }
}
#[automatically_derived]
impl korvex::convert::FromWasmAbi for Counter {
    type Abi = korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>;
    unsafe fn from_abi(js: Self::Abi) -> Self {
        use korvex::__rt::alloc::rc::Rc;
        use korvex::__rt::core::result::Result::{Err, Ok};
        use korvex::__rt::{assert_not_null, WasmRefCell};
        let ptr = js.into_ptr();
        assert_not_null(ptr);
        let rc = Rc::from_raw(ptr);
        match Rc::try_unwrap(rc) {
            Ok(cell) => cell.into_inner(),
            Err(_) => korvex::throw_str("attempted to take ownership of Rust value while it was borrowed"),
        }
    }
}
#[automatically_derived]
impl korvex::__rt::core::convert::From<Counter> for korvex::JsValue {
    fn from(value: Counter) -> Self {
        let ptr = korvex::convert::IntoWasmAbi::into_abi(value);
        #[link(wasm_import_module = "__zorvex_placeholder__")]
        #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
        extern "C" {
            #[link_name = "__kvx_counter_new_0123456789abcdef"]
            fn __kvx_counter_new(ptr: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>) -> u32;
        }
        #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
        unsafe fn __kvx_counter_new(_: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>) -> u32 {
            panic!("cannot convert to JsValue outside of the Wasm target")
        }
        unsafe { <korvex::JsValue as korvex::convert::FromWasmAbi>::from_abi(__kvx_counter_new(ptr)) }
    }
}
mod counter_free {
    use super::Counter;
    pub unsafe extern "C" fn __kvx_counter_free(ptr: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>, allow_delayed: u32) {
        use korvex::__rt::alloc::rc::Rc;
        if allow_delayed != 0 {
            let ptr = ptr.into_ptr();
            korvex::__rt::assert_not_null(ptr);
            drop(Rc::from_raw(ptr));
        } else {
            let _ = <Counter as korvex::convert::FromWasmAbi>::from_abi(ptr);
        }
    }
}
#[automatically_derived]
impl korvex::convert::RefFromWasmAbi for Counter {
    type Abi = korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>;
    type Anchor = korvex::__rt::RcRef<Counter>;
    unsafe fn ref_from_abi(js: Self::Abi) -> Self::Anchor {
        use korvex::__rt::alloc::rc::Rc;
        let js = js.into_ptr();
        korvex::__rt::assert_not_null(js);
        Rc::increment_strong_count(js);
        let rc = Rc::from_raw(js);
        korvex::__rt::RcRef::new(rc)
    }
}
#[automatically_derived]
impl korvex::convert::RefMutFromWasmAbi for Counter {
    type Abi = korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>;
    type Anchor = korvex::__rt::RcRefMut<Counter>;
    unsafe fn ref_mut_from_abi(js: Self::Abi) -> Self::Anchor {
        use korvex::__rt::alloc::rc::Rc;
        let js = js.into_ptr();
        korvex::__rt::assert_not_null(js);
        Rc::increment_strong_count(js);
        let rc = Rc::from_raw(js);
        korvex::__rt::RcRefMut::new(rc)
    }
}
#[automatically_derived]
impl korvex::convert::LongRefFromWasmAbi for Counter {
    type Abi = korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>;
    type Anchor = korvex::__rt::RcRef<Counter>;
    unsafe fn long_ref_from_abi(js: Self::Abi) -> Self::Anchor {
        <Self as korvex::convert::RefFromWasmAbi>::ref_from_abi(js)
    }
}
#[automatically_derived]
impl korvex::convert::OptionIntoWasmAbi for Counter {
    #[inline]
    fn none() -> Self::Abi {
        <korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>>::null()
    }
}
#[automatically_derived]
impl korvex::convert::OptionFromWasmAbi for Counter {
    #[inline]
    fn is_none(abi: &Self::Abi) -> bool {
        abi.is_null()
    }
}
#[automatically_derived]
impl korvex::convert::TryFromJsValue for Counter {
    fn try_from_js_value(value: korvex::JsValue) -> korvex::__rt::core::result::Result<Self, korvex::JsValue> {
        Self::try_from_js_value_ref(&value).ok_or(value)
    }
    fn try_from_js_value_ref(value: &korvex::JsValue) -> korvex::__rt::core::option::Option<Self> {
        let idx = korvex::convert::IntoWasmAbi::into_abi(value);
        #[link(wasm_import_module = "__zorvex_placeholder__")]
        #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
        extern "C" {
            #[link_name = "__kvx_counter_unwrap_0123456789abcdef"]
            fn __kvx_counter_unwrap(ptr: u32) -> korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>;
        }
        #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
        unsafe fn __kvx_counter_unwrap(_: u32) -> korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>> {
            panic!("cannot convert from JsValue outside of the Wasm target")
        }
        let ptr = unsafe { __kvx_counter_unwrap(idx) };
        if ptr.is_null() {
            korvex::__rt::core::option::Option::None
        } else {
            unsafe { korvex::__rt::core::option::Option::Some(<Self as korvex::convert::FromWasmAbi>::from_abi(ptr)) }
        }
    }
}
#[automatically_derived]
impl korvex::describe::WasmDescribeVector for Counter {
    fn describe_vector() {
        use korvex::describe::*;
        inform(VECTOR);
        <Counter as korvex::describe::WasmDescribe>::describe();
    }
}
#[automatically_derived]
impl korvex::convert::VectorIntoWasmAbi for Counter {
    type Abi = <korvex::__rt::alloc::boxed::Box<[korvex::JsValue]> as korvex::convert::IntoWasmAbi>::Abi;
    fn vector_into_abi(vector: korvex::__rt::alloc::boxed::Box<[Counter]>) -> Self::Abi {
        korvex::convert::js_value_vector_into_abi(vector)
    }
}
#[automatically_derived]
impl korvex::convert::VectorFromWasmAbi for Counter {
    type Abi = <korvex::__rt::alloc::boxed::Box<[korvex::JsValue]> as korvex::convert::FromWasmAbi>::Abi;
    unsafe fn vector_from_abi(js: Self::Abi) -> korvex::__rt::alloc::boxed::Box<[Counter]> {
        korvex::convert::js_value_vector_from_abi(js)
    }
}

mod counter_fields {
    use super::Counter;
    pub unsafe extern "C" fn __kvx_counter_get_count(js: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>) -> korvex::convert::WasmRet<<u32 as korvex::convert::IntoWasmAbi>::Abi> {
        use korvex::__rt::{assert_not_null, WasmRefCell};
        use korvex::convert::IntoWasmAbi;
        fn assert_copy<T: Copy>() {}
        assert_copy::<u32>();
        let js = js.into_ptr();
        assert_not_null(js);
        let val = (*js).borrow().count;
        <u32 as IntoWasmAbi>::into_abi(val).into()
    }
    pub unsafe extern "C" fn __kvx_counter_get_label(js: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>) -> korvex::convert::WasmRet<<String as korvex::convert::IntoWasmAbi>::Abi> {
        use korvex::__rt::{assert_not_null, WasmRefCell};
        use korvex::convert::IntoWasmAbi;
        fn assert_copy<T: Copy>() {}
        ;
        let js = js.into_ptr();
        assert_not_null(js);
        let val = <String as Clone>::clone(&(*js).borrow().label);
        <String as IntoWasmAbi>::into_abi(val).into()
    }
    pub unsafe extern "C" fn __kvx_counter_set_count(
        js: korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>>,
        val_1: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
        val_2: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
        val_3: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
        val_4: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
    ) {
        use korvex::__rt::{assert_not_null, WasmRefCell};
        use korvex::convert::FromWasmAbi;
        let js = js.into_ptr();
        assert_not_null(js);
        let val = <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(val_1, val_2, val_3, val_4);
        let val = <u32 as FromWasmAbi>::from_abi(val);
        (*js).borrow_mut().count = val;
    }
}

mod counter_bump {
    use super::Counter;
    pub unsafe extern "C" fn __korvex_generated_counter_bump(
        me: <Counter as korvex::convert::RefMutFromWasmAbi>::Abi,
        arg1_1: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
        arg1_2: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
        arg1_3: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
        arg1_4: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
    ) -> korvex::convert::WasmRet<<u32 as korvex::convert::ReturnWasmAbi>::Abi> {
        const _: () = {
            let _: korvex::__rt::marker::CheckSupportsInstanceProperty<Counter>;
        };
        let _ret = korvex::__rt::maybe_catch_unwind(|| {
            korvex::__rt::ensure_ref_unwind_safe::<Counter>();
            let mut me = unsafe { <Counter as korvex::convert::RefMutFromWasmAbi>::ref_mut_from_abi(me) };
            let me = &mut *me;
            korvex::__rt::ensure_unwind_safe::<u32>();
            let arg1 = unsafe { <u32 as korvex::convert::FromWasmAbi>::from_abi(<<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(arg1_1, arg1_2, arg1_3, arg1_4)) };
            let _ret = me.bump(arg1);
            _ret
        });
        <u32 as korvex::convert::ReturnWasmAbi>::return_abi(_ret).into()
    }
}

fn counter_handle(count: u32) -> korvex::__rt::WasmPtr<korvex::__rt::WasmRefCell<Counter>> {
    Counter { count, label: "c".to_owned() }.into_abi()
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn struct_fields_and_methods_work_through_the_cell_pointer() {
    let ptr = counter_handle(3);
    unsafe {
        assert_eq!(u32::from_abi(counter_fields::__kvx_counter_get_count(ptr).join()), 3);
        counter_fields::__kvx_counter_set_count(ptr, 40, (), (), ());
        assert_eq!(u32::from_abi(counter_bump::__korvex_generated_counter_bump(ptr, 2, (), (), ()).join()), 42);
        assert_eq!(String::from_abi(counter_fields::__kvx_counter_get_label(ptr).join()), "c");
        let back = Counter::from_abi(ptr);
        assert_eq!(back.count, 42);
    }
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn struct_borrows_keep_the_value_alive_and_conflicts_raise() {
    let ptr = counter_handle(1);
    let anchor = unsafe { <Counter as korvex::convert::RefFromWasmAbi>::ref_from_abi(ptr) };
    assert_eq!(anchor.count, 1);
    // A mutable borrow while the shared one lives is a recursive use.
    let msg = panic_message(move || unsafe {
        let _ = <Counter as korvex::convert::RefMutFromWasmAbi>::ref_mut_from_abi(ptr);
    });
    assert_eq!(msg, "recursive use of an object detected which would lead to unsafe aliasing in rust");
    // Taking the value while a borrow holds its own reference raises. Off target the exception
    // unwinds and drops the reference that the failed `try_unwrap` gave back, so the anchor's
    // reference is given up with it (on wasm neither is released).
    let msg = panic_message(move || unsafe {
        let _ = Counter::from_abi(ptr);
    });
    assert_eq!(msg, "attempted to take ownership of Rust value while it was borrowed");
    std::mem::forget(anchor);
    // The script side still holds its reference: freeing with delay gives it up.
    unsafe { counter_free::__kvx_counter_free(ptr, 1) };
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn struct_free_without_delay_takes_the_value_back() {
    let ptr = counter_handle(5);
    let anchor = unsafe { <Counter as korvex::convert::RefFromWasmAbi>::ref_from_abi(ptr) };
    drop(anchor);
    unsafe { counter_free::__kvx_counter_free(ptr, 0) };
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn struct_null_pointer_and_options() {
    use korvex::convert::{OptionFromWasmAbi, OptionIntoWasmAbi};
    let none = <Counter as OptionIntoWasmAbi>::none();
    assert!(<Counter as OptionFromWasmAbi>::is_none(&none));
    assert!(unsafe { Option::<Counter>::from_abi(none) }.is_none());
    let some = Some(Counter { count: 9, label: String::new() }).into_abi();
    assert!(!some.is_null());
    assert_eq!(unsafe { Option::<Counter>::from_abi(some) }.map(|c| c.count), Some(9));
    let msg = panic_message(move || unsafe {
        let _ = Counter::from_abi(none);
    });
    assert_eq!(msg, "null pointer passed to rust");
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn struct_describes_its_name_and_crate() {
    let out = describe::description_of::<Option<Counter>>();
    assert_eq!(out[..3], [describe::OPTIONAL, describe::RUST_STRUCT, 7]);
    let name: String = out[3..10].iter().map(|&c| char::from_u32(c).unwrap()).collect();
    assert_eq!(name, "Counter");
}

// ---- a numeric enum --------------------------------------------------------------------------------

#[derive(Clone, Copy, Debug, PartialEq)]
pub enum Level {
    Low = -1,
    High = 4,
}

#[automatically_derived]
impl korvex::convert::IntoWasmAbi for Level {
    type Abi = i32;
    #[inline]
    fn into_abi(self) -> i32 {
        self as i32
    }
}
#[automatically_derived]
impl korvex::convert::FromWasmAbi for Level {
    type Abi = i32;
    #[inline]
    unsafe fn from_abi(js: i32) -> Self {
        if js == Level::Low as i32 { Level::Low } else if js == Level::High as i32 { Level::High } else { korvex::throw_str("invalid enum value passed") }
    }
}
#[automatically_derived]
impl korvex::convert::OptionFromWasmAbi for Level {
    #[inline]
    fn is_none(val: &Self::Abi) -> bool {
        *val == 0u32 as i32
    }
}
#[automatically_derived]
impl korvex::convert::OptionIntoWasmAbi for Level {
    #[inline]
    fn none() -> Self::Abi {
        0u32 as i32
    }
}
#[automatically_derived]
impl korvex::describe::WasmDescribe for Level {
    fn describe() {
        use korvex::describe::*;
        inform(ENUM);
        inform(1u32);
        inform(76u32);
        inform(0u32);
        inform(1u32);
        inform(100u32);
    }
}
#[automatically_derived]
impl korvex::__rt::core::convert::From<Level> for korvex::JsValue {
    fn from(value: Level) -> Self {
        korvex::JsValue::from_f64((value as i32).into())
    }
}
#[automatically_derived]
impl korvex::convert::TryFromJsValue for Level {
    fn try_from_js_value_ref(value: &korvex::JsValue) -> korvex::__rt::core::option::Option<Self> {
        let js = value.as_f64()? as i32;
        korvex::__rt::core::option::Option::Some(if js == Level::Low as i32 { Level::Low } else if js == Level::High as i32 { Level::High } else { return korvex::__rt::core::option::Option::None; })
    }
}
#[automatically_derived]
impl korvex::describe::WasmDescribeVector for Level {
    fn describe_vector() {
        use korvex::describe::*;
        inform(VECTOR);
        <Level as korvex::describe::WasmDescribe>::describe();
    }
}
#[automatically_derived]
impl korvex::convert::VectorIntoWasmAbi for Level {
    type Abi = <korvex::__rt::alloc::boxed::Box<[korvex::JsValue]> as korvex::convert::IntoWasmAbi>::Abi;
    fn vector_into_abi(vector: korvex::__rt::alloc::boxed::Box<[Level]>) -> Self::Abi {
        korvex::convert::js_value_vector_into_abi(vector)
    }
}
#[automatically_derived]
impl korvex::convert::VectorFromWasmAbi for Level {
    type Abi = <korvex::__rt::alloc::boxed::Box<[korvex::JsValue]> as korvex::convert::FromWasmAbi>::Abi;
    unsafe fn vector_from_abi(js: Self::Abi) -> korvex::__rt::alloc::boxed::Box<[Level]> {
        korvex::convert::js_value_vector_from_abi(js)
    }
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn enum_values_cross_as_numbers_and_script_values() {
    use korvex::convert::TryFromJsValue;
    let live = korvex::host::live_values();
    assert_eq!(JsValue::from(Level::Low).as_f64(), Some(-1.0));
    let cases: Vec<(JsValue, Option<Level>)> = vec![
        (JsValue::from_f64(4.0), Some(Level::High)),
        (JsValue::from_f64(-1.0), Some(Level::Low)),
        (JsValue::from_f64(3.0), None),
        (JsValue::from_str("4"), None),
        (JsValue::undefined(), None),
    ];
    for (value, expected) in &cases {
        assert_eq!(Level::try_from_js_value_ref(value), *expected, "{:?}", value);
    }
    drop(cases);
    let boxed: Box<[Level]> = vec![Level::High, Level::Low, Level::High].into_boxed_slice();
    let abi = boxed.into_abi();
    assert_eq!(unsafe { Box::<[Level]>::from_abi(abi) }.to_vec(), [Level::High, Level::Low, Level::High]);
    assert_eq!(korvex::host::live_values(), live, "script values leaked");
    assert_eq!(unsafe { Option::<Level>::from_abi(0) }, None);
    assert_eq!(panic_message(|| unsafe { let _ = Level::from_abi(5); }), "invalid enum value passed");
    let described = describe::description_of::<Box<[Level]>>();
    assert_eq!(described[..4], [describe::VECTOR, describe::ENUM, 1, 'L' as u32]);
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn vector_of_script_values_rejects_wrong_elements() {
    let values: Box<[JsValue]> = vec![JsValue::from_f64(4.0), JsValue::from_str("x")].into_boxed_slice();
    let abi = values.into_abi();
    let msg = panic_message(move || unsafe {
        drop(korvex::convert::js_value_vector_from_abi::<Level>(abi));
    });
    assert_eq!(msg, "array contains a value of the wrong type");
}

// ---- the custom-section block ------------------------------------------------------------------------

mod section {
    use korvex::__rt::{flat_byte_slices, flat_len};
    const _CHUNK_SLICES: [&[u8]; 2usize] = [
        b"\x01\x02",
        {
            use korvex::__rt::encode_u32_to_fixed_len_bytes;
            const _STR_EXPR: &str = concat!("a", "bc");
            const _STR_EXPR_BYTES: &[u8] = _STR_EXPR.as_bytes();
            const _STR_EXPR_BYTES_LEN: usize = _STR_EXPR_BYTES.len() + 5;
            const _ENCODED_BYTES: [u8; _STR_EXPR_BYTES_LEN] = flat_byte_slices([&encode_u32_to_fixed_len_bytes(_STR_EXPR_BYTES.len() as u32), _STR_EXPR_BYTES,]);
            &_ENCODED_BYTES
        },
    ];
    pub const _ENCODED_BYTES: &[u8] = {
        #[allow(long_running_const_eval)]
        const _CHUNK_LEN: usize = flat_len(_CHUNK_SLICES);
        #[allow(long_running_const_eval)]
        const _CHUNKS: [u8; _CHUNK_LEN] = flat_byte_slices(_CHUNK_SLICES);
        const _LEN_BYTES: [u8; 4] = (_CHUNK_LEN as u32).to_le_bytes();
        const _ENCODED_BYTES_LEN: usize = _CHUNK_LEN + 4;
        #[allow(long_running_const_eval)]
        const _ENCODED_BYTES: [u8; _ENCODED_BYTES_LEN] = flat_byte_slices([&_LEN_BYTES, &_CHUNKS]);
        &_ENCODED_BYTES
    };
    const _PREFIX_JSON_BYTES: &[u8] = b"\x02\x00\x00\x00{}";
    const _ENCODED_BYTES_LEN: usize = _ENCODED_BYTES.len();
    const _PREFIX_JSON_BYTES_LEN: usize = _PREFIX_JSON_BYTES.len();
    const _LEN: usize = _PREFIX_JSON_BYTES_LEN + _ENCODED_BYTES_LEN;
    #[allow(long_running_const_eval)]
    pub static _GENERATED: [u8; _LEN] = flat_byte_slices([_PREFIX_JSON_BYTES, _ENCODED_BYTES]);
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn section_frame_is_computed_at_compile_time() {
    let expected: &[u8] = &[
        2, 0, 0, 0, b'{', b'}', // the JSON header with its length
        10, 0, 0, 0, // the length of the chunks
        1, 2, // a byte chunk
        0x83, 0x80, 0x80, 0x80, 0x00, b'a', b'b', b'c', // a string chunk: padded LEB128 length, text
    ];
    assert_eq!(&section::_GENERATED[..], expected);
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn fixed_length_leb128_decodes_to_the_value() {
    fn decode(bytes: [u8; 5]) -> u32 {
        let mut value = 0u32;
        for (i, b) in bytes.iter().enumerate() {
            value |= u32::from(b & 0x7f) << (7 * i);
            assert_eq!(b & 0x80 != 0, i < 4, "continuation bit of byte {} of {:?}", i, bytes);
        }
        value
    }
    for &n in &[0u32, 1, 127, 128, 300, 1 << 21, u32::MAX] {
        assert_eq!(decode(korvex::__rt::encode_u32_to_fixed_len_bytes(n)), n);
    }
}

// ---- link_to! ------------------------------------------------------------------------------------------

static INIT_RUNS: std::sync::atomic::AtomicUsize = std::sync::atomic::AtomicUsize::new(0);

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn lazy_lock_runs_its_closure_once() {
    static VAL: korvex::__rt::LazyLock<korvex::__rt::alloc::string::String> = korvex::__rt::LazyLock::new(|| {
        INIT_RUNS.fetch_add(1, std::sync::atomic::Ordering::SeqCst);
        "module.js".to_owned()
    });
    let copies: Vec<String> = (0..3).map(|_| korvex::__rt::alloc::string::String::clone(&VAL)).collect();
    assert_eq!(copies, ["module.js"; 3]);
    assert_eq!(INIT_RUNS.load(std::sync::atomic::Ordering::SeqCst), 1);
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn link_to_expression_panics_off_target_on_first_use() {
    let msg = panic_message(|| {
        let s: String = {
            #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
            #[link(wasm_import_module = "__zorvex_placeholder__")]
            extern "C" {
                fn __zorvex_link_0123456789abcdef() -> korvex::convert::WasmRet<<korvex::__rt::alloc::string::String as korvex::convert::FromWasmAbi>::Abi>;
            }
            #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
            unsafe fn __zorvex_link_0123456789abcdef() -> korvex::convert::WasmRet<<korvex::__rt::alloc::string::String as korvex::convert::FromWasmAbi>::Abi> {
                panic!("cannot call korvex imported functions on \
                        non-wasm targets");
            }
            static __VAL: korvex::__rt::LazyLock<korvex::__rt::alloc::string::String> = korvex::__rt::LazyLock::new(|| unsafe {
                <korvex::__rt::alloc::string::String as korvex::convert::FromWasmAbi>::from_abi(__zorvex_link_0123456789abcdef().join())
            });
            korvex::__rt::alloc::string::String::clone(&__VAL)
        };
        drop(s);
    });
    assert_eq!(msg, "cannot call korvex imported functions on non-wasm targets");
}

// ---- main ------------------------------------------------------------------------------------------------

#[derive(Debug)]
pub struct Oops(u8);

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn main_wrapper_picks_unit_script_error_or_debug_error() {
    use korvex::__rt::Main;
    let __ret = ();
    (&mut &mut &mut korvex::__rt::MainWrapper(Some(__ret))).__korvex_main();
    let __ret: Result<(), JsValue> = Ok(());
    (&mut &mut &mut korvex::__rt::MainWrapper(Some(__ret))).__korvex_main();
    let msg = panic_message(|| {
        let __ret: Result<(), JsValue> = Err(JsValue::from_str("bad"));
        (&mut &mut &mut korvex::__rt::MainWrapper(Some(__ret))).__korvex_main()
    });
    assert_eq!(msg, "JsValue(\"bad\")");
    let msg = panic_message(|| {
        let __ret: Result<(), Oops> = Err(Oops(7));
        (&mut &mut &mut korvex::__rt::MainWrapper(Some(__ret))).__korvex_main()
    });
    assert_eq!(msg, "Oops(7)");
}
