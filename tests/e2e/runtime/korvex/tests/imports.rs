// Import-side glue written out as the code generator emits it (an imported host type with a
// subclass, an imported function wrapper, imported statics), type-checked against the runtime and
// run on the host, where everything that needs the script host stops with its fixed message.
// The emitted text draws a few lints on newer compilers (attributes on consts, drops of `Copy`
// values in the stubs), hence the allowances.
#![allow(unknown_lints, unused_unsafe, unused_imports, dead_code, deprecated, non_upper_case_globals, unused_attributes, unused_braces)]
#![allow(dropping_copy_types, improper_ctypes_definitions, improper_ctypes)]

use korvex::convert::{FromWasmAbi, IntoWasmAbi};
use korvex::{JsCast, JsValue};

fn panic_message(f: impl FnOnce()) -> String {
    let err = std::panic::catch_unwind(std::panic::AssertUnwindSafe(f)).expect_err("expected a panic");
    match err.downcast::<String>() {
        Ok(s) => *s,
        Err(err) => err.downcast::<&str>().map(|s| s.to_string()).unwrap_or_default(),
    }
}

/// The glue of one imported type without generics, extending `$inner` (`korvex::JsValue` or a
/// parent type): the wrapper struct, the const block and the upcast and deref impls.
macro_rules! imported_type {
    ($name:ident, $inner:ty, $shim:ident) => {
        #[repr(transparent)]
        pub struct $name {
            obj: $inner,
        }
        #[automatically_derived]
        const _: () = {
            use korvex::convert::TryFromJsValue;
            use korvex::convert::{FromWasmAbi, IntoWasmAbi};
            use korvex::convert::{OptionFromWasmAbi, OptionIntoWasmAbi};
            use korvex::convert::{LongRefFromWasmAbi, RefFromWasmAbi};
            use korvex::describe::WasmDescribe;
            use korvex::{JsCast, JsValue};
            use korvex::__rt::{core, marker::ErasableGeneric};
            impl WasmDescribe for $name {
                fn describe() {
                    use korvex::describe::*;
                    inform(NAMED_EXTERNREF);
                    inform(1u32);
                    inform(78u32);
                }
            }
            impl IntoWasmAbi for $name {
                type Abi = <JsValue as IntoWasmAbi>::Abi;
                #[inline]
                fn into_abi(self) -> Self::Abi {
                    self.obj.into_abi()
                }
            }
            impl OptionIntoWasmAbi for $name {
                #[inline]
                fn none() -> Self::Abi {
                    0
                }
            }
            impl<'__kvx_ref> OptionIntoWasmAbi for &'__kvx_ref $name {
                #[inline]
                fn none() -> Self::Abi {
                    0
                }
            }
            impl FromWasmAbi for $name {
                type Abi = <JsValue as FromWasmAbi>::Abi;
                #[inline]
                unsafe fn from_abi(js: Self::Abi) -> Self {
                    $name { obj: JsValue::from_abi(js).into(), }
                }
            }
            impl OptionFromWasmAbi for $name {
                #[inline]
                fn is_none(abi: &Self::Abi) -> bool {
                    *abi == 0
                }
            }
            impl<'__kvx_ref> IntoWasmAbi for &'__kvx_ref $name {
                type Abi = <&'__kvx_ref JsValue as IntoWasmAbi>::Abi;
                #[inline]
                fn into_abi(self) -> Self::Abi {
                    (&self.obj).into_abi()
                }
            }
            impl RefFromWasmAbi for $name {
                type Abi = <JsValue as RefFromWasmAbi>::Abi;
                type Anchor = korvex::__rt::core::mem::ManuallyDrop<$name>;
                #[inline]
                unsafe fn ref_from_abi(js: Self::Abi) -> Self::Anchor {
                    let tmp = <JsValue as RefFromWasmAbi>::ref_from_abi(js);
                    korvex::__rt::core::mem::ManuallyDrop::new($name { obj: korvex::__rt::core::mem::ManuallyDrop::into_inner(tmp).into(), })
                }
            }
            impl LongRefFromWasmAbi for $name {
                type Abi = <JsValue as LongRefFromWasmAbi>::Abi;
                type Anchor = $name;
                #[inline]
                unsafe fn long_ref_from_abi(js: Self::Abi) -> Self::Anchor {
                    let tmp = <JsValue as LongRefFromWasmAbi>::long_ref_from_abi(js);
                    $name { obj: tmp.into(), }
                }
            }
            impl AsRef<JsValue> for $name {
                #[inline]
                fn as_ref(&self) -> &JsValue {
                    self.obj.as_ref()
                }
            }
            impl AsRef<$name> for $name {
                #[inline]
                fn as_ref(&self) -> &$name {
                    self
                }
            }
            impl korvex::IntoJsGeneric for $name where $name: korvex::JsGeneric {
                type JsCanon = $name;
                #[inline]
                fn to_js(self) -> $name {
                    unsafe { korvex::__rt::core::mem::transmute_copy(&korvex::__rt::core::mem::ManuallyDrop::new(self),) }
                }
            }
            impl From<JsValue> for $name {
                #[inline]
                fn from(obj: JsValue) -> Self {
                    $name { obj: obj.into(), }
                }
            }
            impl From<$name> for JsValue {
                #[inline]
                fn from(obj: $name) -> JsValue {
                    obj.obj.into()
                }
            }
            impl JsCast for $name {
                fn instanceof(val: &JsValue) -> bool {
                    #[link(wasm_import_module = "__zorvex_placeholder__")]
                    #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
                    extern "C" {
                        fn $shim(val: u32) -> u32;
                    }
                    #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
                    unsafe fn $shim(_: u32) -> u32 {
                        panic!("cannot check instanceof on non-wasm targets");
                    }
                    unsafe {
                        let idx = val.into_abi();
                        $shim(idx) != 0
                    }
                }
                #[inline]
                fn unchecked_from_js(val: JsValue) -> Self {
                    $name { obj: val.into(), }
                }
                #[inline]
                fn unchecked_from_js_ref(val: &JsValue) -> &Self {
                    unsafe { &*(val as *const JsValue as *const Self) }
                }
            }
            unsafe impl ErasableGeneric for $name {
                type Repr = JsValue;
            }
        };
        #[automatically_derived]
        impl korvex::sys::Promising for $name {
            type Resolution = $name;
        }
        #[automatically_derived]
        impl korvex::__rt::core::ops::Deref for $name {
            type Target = $inner;
            #[inline]
            fn deref(&self) -> &$inner {
                &self.obj
            }
        }
        #[automatically_derived]
        impl korvex::convert::UpcastFrom<$name> for korvex::JsValue {}
        #[automatically_derived]
        impl korvex::convert::UpcastFrom<$name> for korvex::sys::JsOption<korvex::JsValue> {}
        #[automatically_derived]
        impl korvex::convert::UpcastFrom<$name> for korvex::sys::JsNullable<korvex::JsValue> {}
        #[automatically_derived]
        impl korvex::convert::UpcastFrom<$name> for $name {}
        #[automatically_derived]
        impl korvex::convert::UpcastFrom<$name> for korvex::sys::JsOption<$name> {}
        #[automatically_derived]
        impl korvex::convert::UpcastFrom<$name> for korvex::sys::JsNullable<$name> {}
    };
}

imported_type!(Node, korvex::JsValue, __kvx_instanceof_node_0123456789abcdef);
imported_type!(Element, Node, __kvx_instanceof_element_0123456789abcdef);

#[automatically_derived]
impl From<Element> for Node {
    #[inline]
    fn from(obj: Element) -> Node {
        use korvex::JsCast;
        Node::unchecked_from_js(obj.into())
    }
}
#[automatically_derived]
impl AsRef<Node> for Element {
    #[inline]
    fn as_ref(&self) -> &Node {
        use korvex::JsCast;
        Node::unchecked_from_js_ref(self.as_ref())
    }
}
#[automatically_derived]
impl korvex::convert::UpcastFrom<Element> for Node {}

// An imported method, `fn child_count(this: &Node, deep: bool) -> u32;`.
#[automatically_derived]
impl Node {
    #[allow(nonstandard_style)]
    #[allow(clippy::all, clippy::nursery, clippy::pedantic, clippy::restriction)]
    pub fn child_count(&self, deep: bool) -> u32 {
        #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
        #[link(wasm_import_module = "__zorvex_placeholder__")]
        extern "C" {
            fn __kvx_node_child_count_0123456789abcdef(
                this_1: <<&Node as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
                this_2: <<&Node as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
                this_3: <<&Node as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
                this_4: <<&Node as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
                deep_1: <<bool as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
                deep_2: <<bool as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
                deep_3: <<bool as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
                deep_4: <<bool as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
            ) -> korvex::convert::WasmRet<<u32 as korvex::convert::FromWasmAbi>::Abi>;
        }
        #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
        unsafe fn __kvx_node_child_count_0123456789abcdef(
            this_1: <<&Node as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
            this_2: <<&Node as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
            this_3: <<&Node as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
            this_4: <<&Node as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
            deep_1: <<bool as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
            deep_2: <<bool as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
            deep_3: <<bool as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
            deep_4: <<bool as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
        ) -> korvex::convert::WasmRet<<u32 as korvex::convert::FromWasmAbi>::Abi> {
            drop(this_1);
            drop(this_2);
            drop(this_3);
            drop(this_4);
            drop(deep_1);
            drop(deep_2);
            drop(deep_3);
            drop(deep_4);
            panic!("cannot call korvex imported functions on \
                    non-wasm targets");
        }
        unsafe {
            let _ret = {
                let this = <&Node as korvex::convert::IntoWasmAbi>::into_abi(self);
                let (this_1, this_2, this_3, this_4) = <<&Node as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::split(this);
                let deep = <bool as korvex::convert::IntoWasmAbi>::into_abi(deep);
                let (deep_1, deep_2, deep_3, deep_4) = <<bool as korvex::convert::IntoWasmAbi>::Abi as korvex::convert::WasmAbi>::split(deep);
                __kvx_node_child_count_0123456789abcdef(this_1, this_2, this_3, this_4, deep_1, deep_2, deep_3, deep_4)
            };
            <u32 as korvex::convert::FromWasmAbi>::from_abi(_ret.join())
        }
    }
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn imported_types_wrap_script_values_and_cast() {
    let live = korvex::host::live_values();
    {
        let el = Element::unchecked_from_js(JsValue::from_str("<p>"));
        // Deref walks up the chain: Element -> Node -> JsValue.
        assert_eq!(el.as_string().as_deref(), Some("<p>"));
        let node: Node = el.into();
        let value: JsValue = node.into();
        let again: Node = value.clone().unchecked_into();
        let through_abi = unsafe { Node::from_abi(IntoWasmAbi::into_abi(&again)) };
        assert_eq!(JsValue::from(through_abi.to_js_value()), value);
        std::mem::forget(again); // `through_abi` owned the same handle
        assert!(unsafe { Option::<Node>::from_abi(0) }.is_none());
    }
    assert_eq!(korvex::host::live_values(), live, "script values leaked");
}

trait ToJsValue {
    fn to_js_value(self) -> JsValue;
}
impl ToJsValue for Node {
    fn to_js_value(self) -> JsValue {
        korvex::IntoJsGeneric::to_js(self).into()
    }
}

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn host_calls_stop_off_target_with_fixed_messages() {
    let node = Node::from(JsValue::null());
    assert_eq!(
        panic_message(|| drop(node.child_count(true))),
        "cannot call korvex imported functions on non-wasm targets"
    );
    assert_eq!(
        panic_message(|| drop(JsValue::undefined().dyn_into::<Element>())),
        "cannot check instanceof on non-wasm targets"
    );
    assert_eq!(
        panic_message(|| drop(korvex::describe::describe_generic_import(0, 0))),
        "cannot call korvex imported functions on non-wasm targets"
    );
}

// ---- imported statics, in their three forms ---------------------------------------------------------

macro_rules! static_init {
    ($ty:ty, $shim:ident) => {{
        #[link(wasm_import_module = "__zorvex_placeholder__")]
        #[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
        extern "C" {
            fn $shim() -> korvex::convert::WasmRet<<$ty as korvex::convert::FromWasmAbi>::Abi>;
        }
        #[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
        unsafe fn $shim() -> korvex::convert::WasmRet<<$ty as korvex::convert::FromWasmAbi>::Abi> {
            panic!("cannot access imported statics on non-wasm targets")
        }
        unsafe { <$ty as korvex::convert::FromWasmAbi>::from_abi($shim().join()) }
    }};
}

static DOCUMENT: korvex::JsStatic<Node> = {
    fn init() -> Node {
        static_init!(Node, __kvx_static_document_0123456789abcdef)
    }
    korvex::__rt::std::thread_local!(static _VAL: Node = init(););
    korvex::JsStatic { __inner: &_VAL }
};

korvex::__rt::std::thread_local! {
    #[automatically_derived]
    #[deprecated = "use with `#[korvex(thread_local_v2)]` instead"]
    pub static WINDOW: JsValue = { static_init!(JsValue, __kvx_static_window_0123456789abcdef) };
}

static COUNT: korvex::JsThreadLocal<u32> = {
    fn init() -> u32 {
        static_init!(u32, __kvx_static_count_0123456789abcdef)
    }
    korvex::__zorvex_thread_local!(korvex, u32)
};

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))] // runs off target only
#[test]
fn imported_statics_panic_off_target_on_first_access() {
    let cases: Vec<(&str, Box<dyn Fn()>)> = vec![
        ("JsStatic", Box::new(|| drop(DOCUMENT.with(|_| ())))),
        ("thread_local", Box::new(|| WINDOW.with(|_| ()))),
        ("thread_local_v2", Box::new(|| drop(COUNT.with(|n| *n)))),
    ];
    for (form, access) in cases {
        assert_eq!(panic_message(access), "cannot access imported statics on non-wasm targets", "{}", form);
    }
}

// What an import receives for borrowed numbers: a shared number as its value, a slice as the address
// and length of its elements in place (so the host's writes through `&mut` reach the caller's slice).
#[test]
fn borrowed_numbers_cross_in_place() {
    use korvex::convert::WasmSlice;
    let mut floats = [1.5f64, -2.0, 3.25];
    let at = floats.as_ptr() as usize;
    assert_eq!((&floats[..]).into_abi(), WasmSlice { ptr: at, len: 3 });
    assert_eq!((&mut floats[1..]).into_abi(), WasmSlice { ptr: at + 8, len: 2 });
    let bytes: &[u8] = b"";
    assert_eq!(bytes.into_abi().len, 0);
    assert_eq!((&-7i8).into_abi(), -7i32);
    assert_eq!((&u64::MAX).into_abi(), u64::MAX);
    assert_eq!((&0.5f32).into_abi(), 0.5f32);
}
