// The off-target value heap: on targets other than wasm the script values that `JsValue` handles
// stand for live here (numbers, strings, booleans, promises), so that host tests can run the glue.

use core::cell::RefCell;
use std::rc::Rc;

use crate::JsValue;

/// A settled or pending promise of the host heap.
#[derive(Default)]
pub(crate) struct PromiseCell {
    pub(crate) settled: RefCell<Option<Result<JsValue, JsValue>>>,
    pub(crate) wakers: RefCell<Vec<core::task::Waker>>,
}

pub(crate) enum Value {
    Undefined,
    Null,
    Bool(bool),
    Number(f64),
    Str(String),
    Promise(Rc<PromiseCell>),
}

struct Slot {
    refs: usize,
    value: Value,
}

thread_local! {
    // Index i + 1 names slot i; the index 0 is the absent value of an `Option<JsValue>`.
    static HEAP: RefCell<(Vec<Option<Slot>>, Vec<usize>)> = RefCell::new((Vec::new(), Vec::new()));
}

pub(crate) fn insert(value: Value) -> u32 {
    HEAP.with(|heap| {
        let (slots, free) = &mut *heap.borrow_mut();
        let slot = Slot { refs: 1, value };
        let pos = match free.pop() {
            Some(pos) => {
                slots[pos] = Some(slot);
                pos
            }
            None => {
                slots.push(Some(slot));
                slots.len() - 1
            }
        };
        (pos + 1) as u32
    })
}

pub(crate) fn with<R>(idx: u32, f: impl FnOnce(&Value) -> R) -> R {
    let promise = HEAP.with(|heap| {
        let (slots, _) = &*heap.borrow();
        match slot_of(slots, idx) {
            Slot { value: Value::Promise(cell), .. } => Ok(cell.clone()),
            Slot { value, .. } => Err(copy_plain(value)),
        }
    });
    // The heap is not borrowed while `f` runs, so `f` may create and drop values.
    match promise {
        Ok(cell) => f(&Value::Promise(cell)),
        Err(value) => f(&value),
    }
}

fn copy_plain(value: &Value) -> Value {
    match value {
        Value::Undefined => Value::Undefined,
        Value::Null => Value::Null,
        Value::Bool(b) => Value::Bool(*b),
        Value::Number(n) => Value::Number(*n),
        Value::Str(s) => Value::Str(s.clone()),
        Value::Promise(cell) => Value::Promise(cell.clone()),
    }
}

fn slot_of(slots: &[Option<Slot>], idx: u32) -> &Slot {
    match (idx as usize).checked_sub(1).and_then(|pos| slots.get(pos)) {
        Some(Some(slot)) => slot,
        _ => panic!("`JsValue` index {} names no live value", idx),
    }
}

pub(crate) fn clone_ref(idx: u32) -> u32 {
    HEAP.with(|heap| {
        let (slots, _) = &mut *heap.borrow_mut();
        match (idx as usize).checked_sub(1).and_then(|pos| slots.get_mut(pos)) {
            Some(Some(slot)) => slot.refs += 1,
            _ => panic!("`JsValue` index {} names no live value", idx),
        }
        idx
    })
}

pub(crate) fn drop_ref(idx: u32) {
    let gone = HEAP.try_with(|heap| {
        let (slots, free) = &mut *heap.borrow_mut();
        let pos = idx as usize - 1;
        let slot = slots[pos].as_mut().expect("`JsValue` dropped twice");
        slot.refs -= 1;
        if slot.refs == 0 {
            free.push(pos);
            slots[pos].take()
        } else {
            None
        }
    });
    // Dropped after the heap's borrow ends: a promise may own further values.
    drop(gone);
}

/// The number of live values on this thread's heap (for leak checks in tests).
pub fn live_values() -> usize {
    HEAP.with(|heap| heap.borrow().0.iter().filter(|slot| slot.is_some()).count())
}
