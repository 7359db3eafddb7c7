// A fixture for korvex_roundtrip: its failure report names the file, the line and the column.
fn f() {
    let x = ;
}
