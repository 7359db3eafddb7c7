// ecmacore stand-in for the compile tests: the script core types that generated glue names
// (`JsString` of imported static strings, `Promise` of asynchronous imports) and the futures
// bridge `ecmacore::futures` (`spawn_local`, `future_to_promise`, `JsFuture`).

use korvex::convert::{FromWasmAbi, IntoWasmAbi, OptionFromWasmAbi, OptionIntoWasmAbi};
use korvex::describe::WasmDescribe;
use korvex::JsValue;

pub mod futures;

/// A script string.
#[repr(transparent)]
#[derive(Clone, Debug, PartialEq)]
pub struct JsString {
    obj: JsValue,
}

impl JsString {
    pub fn as_string(&self) -> Option<String> {
        self.obj.as_string()
    }
}

impl<'a> From<&'a str> for JsString {
    fn from(s: &'a str) -> JsString {
        JsString { obj: JsValue::from_str(s) }
    }
}

/// A script promise that resolves to a `T`.
#[repr(transparent)]
#[derive(Clone, Debug)]
pub struct Promise<T = JsValue> {
    obj: JsValue,
    _marker: core::marker::PhantomData<T>,
}

macro_rules! script_value_type {
    ($name:ident $(<$param:ident>)? $(, $field:ident = $val:expr)?) => {
        impl$(<$param>)? AsRef<JsValue> for $name$(<$param>)? {
            fn as_ref(&self) -> &JsValue {
                &self.obj
            }
        }
        impl$(<$param>)? From<JsValue> for $name$(<$param>)? {
            fn from(obj: JsValue) -> Self {
                $name { obj $(, $field: $val)? }
            }
        }
        impl$(<$param>)? From<$name$(<$param>)?> for JsValue {
            fn from(value: $name$(<$param>)?) -> JsValue {
                value.obj
            }
        }
        impl$(<$param>)? korvex::JsCast for $name$(<$param>)? {
            fn instanceof(_: &JsValue) -> bool {
                true
            }
            fn unchecked_from_js(val: JsValue) -> Self {
                Self::from(val)
            }
            fn unchecked_from_js_ref(val: &JsValue) -> &Self {
                unsafe { &*(val as *const JsValue as *const Self) }
            }
        }
        unsafe impl$(<$param>)? korvex::__rt::marker::ErasableGeneric for $name$(<$param>)? {
            type Repr = JsValue;
        }
        impl$(<$param>)? IntoWasmAbi for $name$(<$param>)? {
            type Abi = u32;
            fn into_abi(self) -> u32 {
                self.obj.into_abi()
            }
        }
        impl$(<$param>)? FromWasmAbi for $name$(<$param>)? {
            type Abi = u32;
            unsafe fn from_abi(js: u32) -> Self {
                Self::from(JsValue::from_abi(js))
            }
        }
        impl$(<$param>)? OptionIntoWasmAbi for $name$(<$param>)? {
            fn none() -> u32 {
                0
            }
        }
        impl$(<$param>)? OptionFromWasmAbi for $name$(<$param>)? {
            fn is_none(abi: &u32) -> bool {
                *abi == 0
            }
        }
        impl$(<$param>)? WasmDescribe for $name$(<$param>)? {
            fn describe() {
                JsValue::describe()
            }
        }
    };
}
script_value_type!(JsString);
script_value_type!(Promise<T>, _marker = core::marker::PhantomData);

impl<T> korvex::sys::Promising for Promise<T> {
    type Resolution = T;
}
