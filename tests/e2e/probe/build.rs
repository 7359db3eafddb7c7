// Builds the probe engine (engine/: the product engine plus the probe's drivers) with the entry
// crate's own build helpers, so both build and link the engine the same way.
use std::env;
use std::path::PathBuf;

#[allow(dead_code)]
#[path = "../../../macro/build.rs"]
mod engine;

fn main() {
    let root = engine::repository_root();
    let manifest = PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR is set by cargo"));
    let build_dir = engine::out_dir().join("engine");
    let defines = [("KORVEX_ROOT", root.display().to_string())];
    engine::cmake_build(&manifest.join("engine"), &build_dir, &defines, "korvex_probe");
    engine::rerun_if_changed(&root, engine::ENGINE_PATHS);
    engine::rerun_if_changed(&manifest, &["engine"]);
    let mut libs = vec!["korvex_probe"];
    libs.extend_from_slice(engine::ENGINE_LIBS);
    engine::link_static(&build_dir.join("lib"), &libs);
}
