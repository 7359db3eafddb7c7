// korvex_futures stand-in for the compile tests: the futures bridge that asynchronous glue names
// by default (`spawn_local`, `future_to_promise`, `JsFuture`), and `ecmacore` re-exported for its
// `Promise` type (`korvex_futures::ecmacore::Promise`).

pub use ecmacore;
pub use ecmacore::futures::{future_to_promise, spawn_local, JsFuture};
