// Promises for the futures bridges: create one, settle it, and wait for one to settle. On wasm
// the host keeps them (it reports a settlement through the export `__kvx_promise_settled`); off
// target they live on the thread-local heap.

use core::task::{Poll, Waker};

use crate::JsValue;

#[cfg(not(all(target_family = "wasm", not(target_os = "wasi"))))]
mod imp {
    use super::*;
    use crate::host::{self, PromiseCell, Value};
    use std::rc::Rc;

    fn cell(promise: &JsValue) -> Rc<PromiseCell> {
        host::with(promise.idx(), |v| match v {
            Value::Promise(cell) => cell.clone(),
            _ => crate::throw_str("value is not a promise"),
        })
    }

    pub fn new() -> JsValue {
        unsafe { JsValue::_new(host::insert(Value::Promise(Rc::new(PromiseCell::default())))) }
    }

    pub fn settle(promise: &JsValue, result: Result<JsValue, JsValue>) {
        let cell = cell(promise);
        if cell.settled.borrow().is_some() {
            return;
        }
        *cell.settled.borrow_mut() = Some(result);
        let wakers = core::mem::take(&mut *cell.wakers.borrow_mut());
        for waker in wakers {
            waker.wake();
        }
    }

    pub fn poll(promise: &JsValue, waker: &Waker) -> Poll<Result<JsValue, JsValue>> {
        let cell = cell(promise);
        let settled = cell.settled.borrow().clone();
        match settled {
            Some(result) => Poll::Ready(result),
            None => {
                cell.wakers.borrow_mut().push(waker.clone());
                Poll::Pending
            }
        }
    }
}

#[cfg(all(target_family = "wasm", not(target_os = "wasi")))]
mod imp {
    use super::*;
    use core::cell::RefCell;

    #[link(wasm_import_module = "__zorvex_placeholder__")]
    extern "C" {
        fn __zorvex_promise_new() -> u32;
        fn __zorvex_promise_settle(promise: u32, ok: u32, value: u32);
        fn __zorvex_promise_then(promise: u32, slot: u32);
    }

    enum Slot {
        Waiting(Option<Waker>),
        Settled(Result<JsValue, JsValue>),
    }

    thread_local! {
        // Keyed by the promise's handle index: one wait per promise handle at a time.
        static SLOTS: RefCell<std::collections::HashMap<u32, Slot>> = RefCell::new(Default::default());
    }

    pub fn new() -> JsValue {
        unsafe { JsValue::_new(__zorvex_promise_new()) }
    }

    pub fn settle(promise: &JsValue, result: Result<JsValue, JsValue>) {
        let (ok, value) = match result {
            Ok(v) => (1, v),
            Err(v) => (0, v),
        };
        unsafe { __zorvex_promise_settle(promise.idx(), ok, value.into_idx()) }
    }

    pub fn poll(promise: &JsValue, waker: &Waker) -> Poll<Result<JsValue, JsValue>> {
        let key = promise.idx();
        let (ready, first) = SLOTS.with(|slots| {
            let mut slots = slots.borrow_mut();
            match slots.remove(&key) {
                Some(Slot::Settled(result)) => (Some(result), false),
                Some(Slot::Waiting(_)) => {
                    slots.insert(key, Slot::Waiting(Some(waker.clone())));
                    (None, false)
                }
                None => {
                    slots.insert(key, Slot::Waiting(Some(waker.clone())));
                    (None, true)
                }
            }
        });
        if first {
            unsafe { __zorvex_promise_then(key, key) }
        }
        match ready {
            Some(result) => Poll::Ready(result),
            None => Poll::Pending,
        }
    }

    /// Called by the host when the promise it was asked to watch (`slot`) settles.
    #[no_mangle]
    pub unsafe extern "C" fn __kvx_promise_settled(slot: u32, ok: u32, value: u32) {
        let value = JsValue::_new(value);
        let result = if ok != 0 { Ok(value) } else { Err(value) };
        let waker = SLOTS.with(|slots| match slots.borrow_mut().insert(slot, Slot::Settled(result)) {
            Some(Slot::Waiting(waker)) => waker,
            _ => None,
        });
        if let Some(waker) = waker {
            waker.wake();
        }
    }
}

/// A new pending promise.
pub fn new() -> JsValue {
    imp::new()
}

/// Resolves (`Ok`) or rejects (`Err`) `promise`; a settled promise stays as it was.
pub fn settle(promise: &JsValue, result: Result<JsValue, JsValue>) {
    imp::settle(promise, result)
}

/// The settled result of `promise`, or pending with `waker` woken on settlement.
pub fn poll(promise: &JsValue, waker: &Waker) -> Poll<Result<JsValue, JsValue>> {
    imp::poll(promise, waker)
}
