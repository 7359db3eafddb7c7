// The exported functions stay ordinary Rust functions: called here as any caller would.
#[test]
fn exported_functions_run() {
    assert_eq!(hello_korvex::add(2, 3), 5);
    assert_eq!(hello_korvex::add(u32::MAX, 1), 0);
    assert_eq!(hello_korvex::greet("korvex"), "Hello, korvex!");
}
