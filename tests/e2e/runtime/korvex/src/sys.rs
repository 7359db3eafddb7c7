// `korvex::sys`: the script-side wrapper types that the glue of imported host types names (the
// optional and nullable views used by the upcast markers, and the promise resolution marker).

use core::marker::PhantomData;

use crate::JsValue;

/// A type whose values resolve, when awaited on the script side, to `Resolution`.
pub trait Promising {
    type Resolution;
}

impl Promising for JsValue {
    type Resolution = JsValue;
}

/// A script value of type `T` or `undefined`.
#[repr(transparent)]
pub struct JsOption<T = JsValue> {
    obj: JsValue,
    _marker: PhantomData<T>,
}

/// A script value of type `T` or `null`.
#[repr(transparent)]
pub struct JsNullable<T = JsValue> {
    obj: JsValue,
    _marker: PhantomData<T>,
}

macro_rules! optional_view {
    ($name:ident, $is_absent:ident) => {
        impl<T: crate::JsCast> $name<T> {
            pub fn new(value: Option<T>) -> $name<T> {
                let obj = match value {
                    Some(v) => v.into(),
                    None => JsValue::$is_absent(),
                };
                $name { obj, _marker: PhantomData }
            }
            pub fn into_option(self) -> Option<T> {
                if self.obj.is_undefined() || self.obj.is_null() {
                    None
                } else {
                    Some(T::unchecked_from_js(self.obj))
                }
            }
        }
        impl<T> AsRef<JsValue> for $name<T> {
            fn as_ref(&self) -> &JsValue {
                &self.obj
            }
        }
        impl<T> From<$name<T>> for JsValue {
            fn from(value: $name<T>) -> JsValue {
                value.obj
            }
        }
    };
}
optional_view!(JsOption, undefined);
optional_view!(JsNullable, null);

impl crate::convert::UpcastFrom<JsValue> for JsOption<JsValue> {}
impl crate::convert::UpcastFrom<JsValue> for JsNullable<JsValue> {}
