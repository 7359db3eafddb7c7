// Builds the probe engine (the product engine plus engine/probe.cpp, the probe's drivers) with the
// entry crate's own build helpers, so that both build and link the engine the same way.
use std::path::{Path, PathBuf};

#[allow(dead_code)]
#[path = "../../../macro/build.rs"]
mod engine;

fn main() {
    let manifest = engine::manifest_dir();
    let root = repository_root(&manifest);
    let compiler = engine::Compiler::from_env();
    let mut sources = Vec::new();
    for dir in engine::ENGINE_DIRS {
        engine::find_sources(&root.join(dir), &mut sources);
    }
    engine::find_sources(&manifest.join("engine"), &mut sources);
    engine::rerun_if_changed(&root, engine::ENGINE_DIRS);
    engine::rerun_if_changed(&manifest, &["engine"]);
    let costs = engine::Costs::load(&root);
    let include_dirs = [root, manifest.join("engine")];
    engine::build_static_lib(&compiler, &include_dirs, &sources, &costs, "korvex_probe");
}

// The checkout that holds this crate: the first folder above it with the engine's C entry point.
fn repository_root(start: &Path) -> PathBuf {
    let mut dir = start;
    loop {
        if dir.join("support").join("ffi.h").is_file() && dir.join("Cargo.toml").is_file() {
            return dir.to_path_buf();
        }
        match dir.parent() {
            Some(parent) => dir = parent,
            None => engine::fail(&format!("no engine sources found above {}", start.display())),
        }
    }
}
