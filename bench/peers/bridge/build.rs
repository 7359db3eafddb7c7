// Copies the engine's output buffers (each after its length, four bytes little-endian; buffer I for
// function `fI`) from the file named by KORVEX_BENCH_BRIDGE_WIRE into the build's output folder, where
// the macro includes them.
use std::{env, fs, path::Path};

fn main() {
    println!("cargo:rerun-if-env-changed=KORVEX_BENCH_BRIDGE_WIRE");
    let out = Path::new(&env::var("OUT_DIR").unwrap()).join("wire.bin");
    let bytes = match env::var("KORVEX_BENCH_BRIDGE_WIRE") {
        Ok(path) if !path.is_empty() => {
            println!("cargo:rerun-if-changed={}", path);
            fs::read(&path).unwrap_or_else(|err| panic!("cannot read {}: {}", path, err))
        }
        _ => Vec::new(),
    };
    fs::write(out, bytes).unwrap();
}
