// Asynchronous glue written out as the code generator emits it (an async export shim, an async
// start function, an async `main`, an async import's result), run on the host executor: promises
// settle when their future completes, and tasks resume when an awaited promise settles.
#![allow(unknown_lints, unused_unsafe, unused_imports, improper_ctypes_definitions)]

use std::cell::RefCell;
use std::rc::Rc;

use korvex::convert::{FromWasmAbi, IntoWasmAbi};
use korvex::JsValue;
use korvex_futures::ecmacore::Promise;

/// A promise that the test settles by hand, standing for one the script host would settle.
fn pending_promise() -> (Promise, JsValue) {
    let handle = korvex::__promise::new();
    (Promise::from(handle.clone()), handle)
}

/// What `promise` settled with, once it has: awaited from a spawned task.
fn settled(promise: Promise) -> Rc<RefCell<Option<Result<JsValue, JsValue>>>> {
    let out = Rc::new(RefCell::new(None));
    let slot = out.clone();
    korvex_futures::spawn_local(async move {
        let result = korvex_futures::JsFuture::from(promise).await;
        *slot.borrow_mut() = Some(result);
    });
    out
}

pub async fn double_later(input: Promise, by: u32) -> Result<u32, JsValue> {
    let value = korvex_futures::JsFuture::from(input).await?;
    match value.as_f64() {
        Some(n) => Ok(n as u32 * by),
        None => Err(JsValue::from_str("not a number")),
    }
}

mod double_later_shim {
    use super::double_later;
    use korvex::JsValue;
    use korvex_futures::ecmacore::Promise;
    pub unsafe extern "C" fn __korvex_generated_double_later(
        arg0_1: <<Promise as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
        arg0_2: <<Promise as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
        arg0_3: <<Promise as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
        arg0_4: <<Promise as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
        arg1_1: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim1,
        arg1_2: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim2,
        arg1_3: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim3,
        arg1_4: <<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::Prim4,
    ) -> korvex::convert::WasmRet<<korvex::JsValue as korvex::convert::ReturnWasmAbi>::Abi> {
        const _: () = {};
        let _ret = korvex_futures::future_to_promise(async move {
            {
                korvex::__rt::ensure_unwind_safe::<Promise>();
                let arg0 = unsafe { <Promise as korvex::convert::FromWasmAbi>::from_abi(<<Promise as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(arg0_1, arg0_2, arg0_3, arg0_4)) };
                korvex::__rt::ensure_unwind_safe::<u32>();
                let arg1 = unsafe { <u32 as korvex::convert::FromWasmAbi>::from_abi(<<u32 as korvex::convert::FromWasmAbi>::Abi as korvex::convert::WasmAbi>::join(arg1_1, arg1_2, arg1_3, arg1_4)) };
                let _ret = double_later(arg0, arg1);
                <Result<u32, JsValue> as korvex::__rt::IntoJsResult>::into_js_result(_ret.await)
            }
        })
        .into();
        <korvex::JsValue as korvex::convert::ReturnWasmAbi>::return_abi(_ret).into()
    }
}

fn call_double_later(input: Promise, by: u32) -> Promise {
    let ret = unsafe { double_later_shim::__korvex_generated_double_later(input.into_abi(), (), (), (), by, (), (), ()) };
    unsafe { Promise::from_abi(ret.join()) }
}

#[test]
fn async_export_settles_its_promise_when_the_awaited_one_settles() {
    let (input, handle) = pending_promise();
    let out = settled(call_double_later(input, 3));
    assert!(out.borrow().is_none(), "settled before its input");
    korvex::__promise::settle(&handle, Ok(JsValue::from_f64(14.0)));
    let result = out.borrow_mut().take().expect("still pending after its input settled");
    assert_eq!(result.map(|v| v.as_f64()), Ok(Some(42.0)));
}

#[test]
fn async_export_rejects_with_the_error_of_its_result() {
    let cases: Vec<(Result<JsValue, JsValue>, JsValue)> = vec![
        (Ok(JsValue::from_str("x")), JsValue::from_str("not a number")),
        (Err(JsValue::from_str("input failed")), JsValue::from_str("input failed")),
    ];
    for (input_result, expected) in cases {
        let (input, handle) = pending_promise();
        korvex::__promise::settle(&handle, input_result);
        let out = settled(call_double_later(input, 2));
        let result = out.borrow_mut().take().expect("pending");
        assert_eq!(result.unwrap_err(), expected);
    }
}

thread_local! {
    static STARTED: RefCell<Vec<&'static str>> = RefCell::new(Vec::new());
}

pub async fn start(gate: Promise) {
    STARTED.with(|s| s.borrow_mut().push("begun"));
    let _ = korvex_futures::JsFuture::from(gate).await;
    STARTED.with(|s| s.borrow_mut().push("resumed"));
}

#[test]
fn async_start_and_async_main_run_on_the_local_executor() {
    let (gate, handle) = pending_promise();
    // The start shim's call: `$futures::spawn_local(async move { $body })`.
    korvex_futures::spawn_local(async move {
        {
            let _ret = start(gate);
            <() as korvex::__rt::Start>::start(_ret.await)
        }
    });
    assert_eq!(STARTED.with(|s| s.borrow().clone()), ["begun"]);
    korvex::__promise::settle(&handle, Ok(JsValue::undefined()));
    assert_eq!(STARTED.with(|s| s.borrow().clone()), ["begun", "resumed"]);

    // The rewritten body of `#[korvex(main)] async fn main() -> Result<(), JsValue>`, through the
    // `ecmacore::futures` path that `KORVEX_USE_ECMACORE` selects.
    let ran = Rc::new(RefCell::new(false));
    let flag = ran.clone();
    {
        async fn __korvex_generated_main(flag: Rc<RefCell<bool>>) -> Result<(), JsValue> {
            *flag.borrow_mut() = true;
            Ok(())
        }
        ecmacore::futures::spawn_local(async move {
            use korvex::__rt::Main;
            let __ret = __korvex_generated_main(flag);
            (&mut &mut &mut korvex::__rt::MainWrapper(Some(__ret.await))).__korvex_main()
        },)
    }
    assert!(*ran.borrow());
}

#[test]
fn async_import_result_is_read_through_js_future() {
    // The tail of an async import's wrapper without `catch`, for a value `T`.
    async fn tail(_ret: korvex::convert::WasmRet<<Promise<JsValue> as korvex::convert::FromWasmAbi>::Abi>) -> JsValue {
        unsafe {
            korvex_futures::JsFuture::from(<korvex_futures::ecmacore::Promise<JsValue> as korvex::convert::FromWasmAbi>::from_abi(_ret.join()))
                .await
                .expect("uncaught exception")
        }
    }
    let (promise, handle) = pending_promise();
    let got = Rc::new(RefCell::new(None));
    let slot = got.clone();
    let ret = korvex::convert::WasmRet::from(promise.into_abi());
    korvex_futures::spawn_local(async move {
        let value = tail(ret).await;
        *slot.borrow_mut() = value.as_string();
    });
    korvex::__promise::settle(&handle, Ok(JsValue::from_str("done")));
    assert_eq!(got.borrow().as_deref(), Some("done"));
}
