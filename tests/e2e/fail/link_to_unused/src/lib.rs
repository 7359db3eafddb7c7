//! Compile-fail: `link_to!` reads only its module; every other argument is an error at its keyword.
//! However many there are, the call still stands as one expression of type `String`, so the
//! compiler reports exactly those errors and nothing that follows from them.
pub fn linked() -> String {
    let text: String = korvex::link_to!(module = "/js/linked.js", catch, js_name = "x");
    text
}
