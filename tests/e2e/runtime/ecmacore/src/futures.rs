// `ecmacore::futures`: a single-threaded executor for futures spawned from glue (`spawn_local`),
// futures turned into script promises (`future_to_promise`) and promises awaited from Rust
// (`JsFuture`). Tasks run when spawned and whenever a promise they wait for settles.

use std::cell::{Cell, RefCell};
use std::collections::VecDeque;
use std::future::Future;
use std::marker::PhantomData;
use std::pin::Pin;
use std::rc::Rc;
use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};

use korvex::{JsCast, JsValue};

use crate::Promise;

struct Task {
    future: RefCell<Option<Pin<Box<dyn Future<Output = ()>>>>>,
    queued: Cell<bool>,
}

thread_local! {
    static QUEUE: RefCell<VecDeque<Rc<Task>>> = RefCell::new(VecDeque::new());
    static RUNNING: Cell<bool> = Cell::new(false);
}

fn enqueue(task: Rc<Task>) {
    if task.queued.replace(true) {
        return;
    }
    QUEUE.with(|queue| queue.borrow_mut().push_back(task));
    run_queue();
}

fn run_queue() {
    if RUNNING.with(|running| running.replace(true)) {
        return;
    }
    while let Some(task) = QUEUE.with(|queue| queue.borrow_mut().pop_front()) {
        task.queued.set(false);
        let future = task.future.borrow_mut().take();
        if let Some(mut future) = future {
            let waker = task_waker(task.clone());
            let mut cx = Context::from_waker(&waker);
            if future.as_mut().poll(&mut cx).is_pending() {
                *task.future.borrow_mut() = Some(future);
            }
        }
    }
    RUNNING.with(|running| running.set(false));
}

// The waker holds one strong reference of a task. Tasks never leave their thread (the module is
// single-threaded), which is what makes the `Rc` behind the waker sound here.
fn task_waker(task: Rc<Task>) -> Waker {
    unsafe fn clone(ptr: *const ()) -> RawWaker {
        Rc::increment_strong_count(ptr as *const Task);
        RawWaker::new(ptr, &VTABLE)
    }
    unsafe fn wake(ptr: *const ()) {
        enqueue(Rc::from_raw(ptr as *const Task));
    }
    unsafe fn wake_by_ref(ptr: *const ()) {
        Rc::increment_strong_count(ptr as *const Task);
        enqueue(Rc::from_raw(ptr as *const Task));
    }
    unsafe fn drop(ptr: *const ()) {
        core::mem::drop(Rc::from_raw(ptr as *const Task));
    }
    static VTABLE: RawWakerVTable = RawWakerVTable::new(clone, wake, wake_by_ref, drop);
    unsafe { Waker::from_raw(RawWaker::new(Rc::into_raw(task) as *const (), &VTABLE)) }
}

/// Runs `future` on this thread: polled at once, and again whenever it is woken.
pub fn spawn_local<F: Future<Output = ()> + 'static>(future: F) {
    let task = Rc::new(Task { future: RefCell::new(Some(Box::pin(future))), queued: Cell::new(false) });
    enqueue(task);
}

/// A promise that settles with the result of `future`, which runs as by `spawn_local`.
pub fn future_to_promise<F>(future: F) -> Promise
where
    F: Future<Output = Result<JsValue, JsValue>> + 'static,
{
    let promise = korvex::__promise::new();
    let settle_on = promise.clone();
    spawn_local(async move {
        let result = future.await;
        korvex::__promise::settle(&settle_on, result);
    });
    Promise::from(promise)
}

/// A script promise awaited from Rust: the resolved value as `T`, or the rejection.
pub struct JsFuture<T = JsValue> {
    promise: JsValue,
    _marker: PhantomData<fn() -> T>,
}

impl<T> From<Promise<T>> for JsFuture<T> {
    fn from(promise: Promise<T>) -> JsFuture<T> {
        JsFuture { promise: promise.into(), _marker: PhantomData }
    }
}

impl<T: JsCast> Future for JsFuture<T> {
    type Output = Result<T, JsValue>;
    fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<Result<T, JsValue>> {
        match korvex::__promise::poll(&self.promise, cx.waker()) {
            Poll::Ready(Ok(value)) => Poll::Ready(Ok(T::unchecked_from_js(value))),
            Poll::Ready(Err(err)) => Poll::Ready(Err(err)),
            Poll::Pending => Poll::Pending,
        }
    }
}
