// Prints the standard library's view of every scalar value that is alphabetic or has a lower case
// other than itself, one per line: `<hex> <A|-> <hex of each lower-case char>`. Read by
// unicode_test.cpp to check the generated tables against an independent source.
use std::io::Write;

fn main() {
    let stdout = std::io::stdout();
    let mut out = std::io::BufWriter::new(stdout.lock());
    for c in (0u32..=0x10FFFF).filter_map(char::from_u32) {
        let lower: Vec<char> = c.to_lowercase().collect();
        let alpha = c.is_alphabetic();
        if !alpha && lower == [c] {
            continue;
        }
        write!(out, "{:x} {}", c as u32, if alpha { 'A' } else { '-' }).unwrap();
        for l in lower {
            write!(out, " {:x}", l as u32).unwrap();
        }
        writeln!(out).unwrap();
    }
}
