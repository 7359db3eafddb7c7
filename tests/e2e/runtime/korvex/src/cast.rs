// Casts between script value types: `JsCast` (implemented by every imported host type and by
// `JsValue`), and the canonical-form traits of generic imported types.

use crate::JsValue;

/// A type whose values are script values of some class.
pub trait JsCast
where
    Self: AsRef<JsValue> + Into<JsValue>,
{
    /// Whether `val` is an instance of this class (asks the host).
    fn instanceof(val: &JsValue) -> bool;

    /// The test behind `dyn_into` and `dyn_ref`; by default `instanceof`.
    #[inline]
    fn is_type_of(val: &JsValue) -> bool {
        Self::instanceof(val)
    }

    fn unchecked_from_js(val: JsValue) -> Self;

    fn unchecked_from_js_ref(val: &JsValue) -> &Self;

    #[inline]
    fn has_type<T: JsCast>(&self) -> bool {
        T::is_type_of(self.as_ref())
    }

    #[inline]
    fn dyn_into<T: JsCast>(self) -> Result<T, Self> {
        if self.has_type::<T>() {
            Ok(self.unchecked_into())
        } else {
            Err(self)
        }
    }

    #[inline]
    fn dyn_ref<T: JsCast>(&self) -> Option<&T> {
        if self.has_type::<T>() {
            Some(self.unchecked_ref())
        } else {
            None
        }
    }

    #[inline]
    fn unchecked_into<T: JsCast>(self) -> T {
        T::unchecked_from_js(self.into())
    }

    #[inline]
    fn unchecked_ref<T: JsCast>(&self) -> &T {
        T::unchecked_from_js_ref(self.as_ref())
    }
}

impl JsCast for JsValue {
    #[inline]
    fn instanceof(_: &JsValue) -> bool {
        true
    }
    #[inline]
    fn unchecked_from_js(val: JsValue) -> JsValue {
        val
    }
    #[inline]
    fn unchecked_from_js_ref(val: &JsValue) -> &JsValue {
        val
    }
}

/// A script value type that may stand as a generic argument (represented as a `JsValue`).
pub trait JsGeneric {}
impl<T: crate::__rt::marker::ErasableGeneric<Repr = JsValue>> JsGeneric for T {}

/// The conversion of a value of a generic imported type into its canonical instantiation.
pub trait IntoJsGeneric {
    type JsCanon;
    fn to_js(self) -> Self::JsCanon;
}
