// Builds the C++ engine with CMake as static libraries and links them into the entry crate. The
// compile-test probe (tests/e2e/probe/build.rs) includes this file as a module and reuses its helpers.
use std::env;
use std::path::{Path, PathBuf};
use std::process::Command;

/// The engine sources below the repository root; a change in any of them rebuilds the engine.
pub const ENGINE_PATHS: &[&str] = &["syntax", "support", "shared", "CMakeLists.txt"];

/// The static libraries of the product engine, dependents first.
pub const ENGINE_LIBS: &[&str] = &["korvex_support", "korvex_syntax", "korvex_shared"];

fn main() {
    let root = repository_root();
    let build_dir = out_dir().join("engine");
    cmake_build(&root, &build_dir, &[], "korvex_support");
    rerun_if_changed(&root, ENGINE_PATHS);
    link_static(&build_dir.join("lib"), ENGINE_LIBS);
}

/// The checkout that holds `macro/` and the engine.
pub fn repository_root() -> PathBuf {
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR is set by cargo"));
    let mut dir = manifest.as_path();
    loop {
        if dir.join("support").join("ffi.h").is_file() && dir.join("CMakeLists.txt").is_file() {
            return dir.to_path_buf();
        }
        match dir.parent() {
            Some(parent) => dir = parent,
            None => panic!("korvex: no engine sources found above {}", manifest.display()),
        }
    }
}

pub fn out_dir() -> PathBuf {
    PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR is set by cargo"))
}

/// Configures `source` into `build_dir` (once; later builds re-run CMake by themselves when a
/// CMakeLists.txt changes) and builds `target` in Release mode, tests off, all static libraries
/// in `build_dir/lib`.
pub fn cmake_build(source: &Path, build_dir: &Path, defines: &[(&str, String)], target: &str) {
    println!("cargo:rerun-if-env-changed=CXX");
    let cmake = env::var_os("CMAKE").unwrap_or_else(|| "cmake".into());
    if !build_dir.join("CMakeCache.txt").is_file() {
        let mut configure = Command::new(&cmake);
        configure
            .arg("-S")
            .arg(source)
            .arg("-B")
            .arg(build_dir)
            .arg("-DKORVEX_TESTS=OFF")
            .arg("-DCMAKE_BUILD_TYPE=Release")
            .arg(format!("-DCMAKE_ARCHIVE_OUTPUT_DIRECTORY={}", build_dir.join("lib").display()));
        for (name, value) in defines {
            configure.arg(format!("-D{}={}", name, value));
        }
        run(&mut configure, "configuring the engine");
    }
    let jobs = env::var("NUM_JOBS").unwrap_or_else(|_| "4".to_string());
    let mut build = Command::new(&cmake);
    build.arg("--build").arg(build_dir).arg("--target").arg(target).arg("-j").arg(jobs);
    run(&mut build, "building the engine");
}

pub fn rerun_if_changed(root: &Path, paths: &[&str]) {
    for path in paths {
        println!("cargo:rerun-if-changed={}", root.join(path).display());
    }
}

/// Links the static libraries `libs` (dependents first) from `dir`, and libstdc++ dynamically.
pub fn link_static(dir: &Path, libs: &[&str]) {
    println!("cargo:rustc-link-search=native={}", dir.display());
    for lib in libs {
        println!("cargo:rustc-link-lib=static={}", lib);
    }
    println!("cargo:rustc-link-lib=stdc++");
}

// Runs a CMake step with its output captured (a build script's stdout is read by cargo) and shown
// only when the step fails.
fn run(command: &mut Command, what: &str) {
    let output = match command.output() {
        Ok(output) => output,
        Err(err) => panic!("korvex: {} failed: cannot run {:?}: {}", what, command, err),
    };
    if !output.status.success() {
        eprintln!("{}", String::from_utf8_lossy(&output.stdout));
        eprintln!("{}", String::from_utf8_lossy(&output.stderr));
        panic!("korvex: {} failed ({}): {:?}", what, output.status, command);
    }
}
