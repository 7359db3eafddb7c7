// Copies the glue texts (blocks separated by a line `//--`, block I for function `fI`) from the file
// named by KORVEX_BENCH_FLOOR_GLUE into the build's output folder, where the macro includes them.
use std::{env, fs, path::Path};

fn main() {
    println!("cargo:rerun-if-env-changed=KORVEX_BENCH_FLOOR_GLUE");
    let out = Path::new(&env::var("OUT_DIR").unwrap()).join("glue.txt");
    let text = match env::var("KORVEX_BENCH_FLOOR_GLUE") {
        Ok(path) => {
            println!("cargo:rerun-if-changed={}", path);
            fs::read_to_string(&path).unwrap_or_else(|err| panic!("cannot read {}: {}", path, err))
        }
        Err(_) => String::new(),
    };
    fs::write(out, text).unwrap();
}
