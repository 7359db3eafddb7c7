// Builds the C++ engine with the C++ compiler alone, as native-code crates do (CMake stays the
// developers' build for tests, fuzzers and benchmarks), and links it into the entry crate. The
// compile-test probe (tests/e2e/probe/build.rs) includes this file as a module and builds its own
// engine with the same helpers.
//
// The sources are every `.cpp` file under the engine folders, found by walking them. They are
// compiled as a few unity chunks (each chunk a file that includes several sources), one per job
// that cargo allows: the engine's cost is its headers and the templates they instantiate, paid
// once per chunk rather than once per source file.
use std::collections::VecDeque;
use std::env;
use std::ffi::OsString;
use std::fs::{self, File, OpenOptions};
use std::io::{Read, Write};
use std::path::{Path, PathBuf};
use std::process::{self, Command, Output};
use std::sync::{Arc, Mutex};
use std::thread;

/// The engine's folders below the package root; every `.cpp` file in them is compiled, and a
/// change to any file in them reruns the build.
pub const ENGINE_DIRS: &[&str] = &["shared", "syntax", "support"];

/// What the engine needs of the C++ compiler, said when it is missing or too old.
const NEEDS: &str = "a C++20 compiler: g++ 11 or later, or clang++ 13 or later";

fn main() {
    let root = manifest_dir();
    let compiler = Compiler::from_env();
    let mut sources = Vec::new();
    for dir in ENGINE_DIRS {
        find_sources(&root.join(dir), &mut sources);
    }
    rerun_if_changed(&root, ENGINE_DIRS);
    let costs = Costs::load(&root);
    build_static_lib(&compiler, &[root], &sources, &costs, "korvex_engine");
}

pub fn manifest_dir() -> PathBuf {
    PathBuf::from(env::var_os("CARGO_MANIFEST_DIR").expect("CARGO_MANIFEST_DIR is set by cargo"))
}

pub fn out_dir() -> PathBuf {
    PathBuf::from(env::var_os("OUT_DIR").expect("OUT_DIR is set by cargo"))
}

/// Appends the `.cpp` files below `dir` (all depths) to `out`, sorted, so that the chunks and the
/// order of the sources in them do not depend on the file system.
pub fn find_sources(dir: &Path, out: &mut Vec<PathBuf>) {
    let mut found = Vec::new();
    walk(dir, &mut found);
    found.sort();
    out.extend(found);
}

fn walk(dir: &Path, out: &mut Vec<PathBuf>) {
    let entries = match fs::read_dir(dir) {
        Ok(entries) => entries,
        Err(err) => fail(&format!("cannot read the engine folder {}: {}", dir.display(), err)),
    };
    for entry in entries.flatten() {
        let path = entry.path();
        if path.is_dir() {
            walk(&path, out);
        } else if path.extension().map_or(false, |ext| ext == "cpp") {
            out.push(path);
        }
    }
}

pub fn rerun_if_changed(root: &Path, paths: &[&str]) {
    for path in paths {
        println!("cargo:rerun-if-changed={}", root.join(path).display());
    }
}

/// The C++ compiler, its flags and the archiver, read from the variables that cargo and the common
/// C/C++ build helper use: `CXX_<target>`, `CXX_<target with underscores>`, `HOST_CXX` (or
/// `TARGET_CXX` when cross-compiling), then `CXX`; the same for `CXXFLAGS`, `AR` and `CXXSTDLIB`.
pub struct Compiler {
    cxx: OsString,
    flags: Vec<String>,
    ar: OsString,
    stdlib: String,
    jobs: usize,
}

impl Compiler {
    pub fn from_env() -> Compiler {
        let cxx = target_var("CXX").unwrap_or_else(|| "c++".into());
        let flags = target_var("CXXFLAGS").map_or_else(Vec::new, |flags| {
            flags.to_string_lossy().split_whitespace().map(String::from).collect()
        });
        let ar = target_var("AR").unwrap_or_else(|| "ar".into());
        let stdlib = target_var("CXXSTDLIB").map_or_else(|| "stdc++".to_string(), |s| s.to_string_lossy().into_owned());
        let jobs = env::var("NUM_JOBS").ok().and_then(|n| n.parse().ok()).filter(|&n| n > 0).unwrap_or(1);
        let mut compiler = Compiler { cxx, flags: Vec::new(), ar, stdlib, jobs };
        compiler.flags.push("-std=c++20".to_string());
        compiler.flags.push(opt_flag(&env_var("OPT_LEVEL").unwrap_or_default()).to_string());
        if debug_info(&env_var("DEBUG").unwrap_or_default()) {
            compiler.flags.push("-g".to_string());
        }
        compiler.flags.extend(["-fPIC", "-DNDEBUG"].iter().map(|s| s.to_string()));
        // The user's flags come last, so that they win over ours.
        compiler.flags.extend(flags);
        compiler
    }

    /// The compile of a small file that fails unless the compiler takes C++20 and is recent enough
    /// (it names the versions). It runs beside the chunks, and its failure is the one message of
    /// the build when the compiler cannot be run or is too old.
    fn check_command(&self) -> Command {
        let dir = out_dir().join("engine");
        create_dir(&dir);
        let probe = dir.join("compiler_check.cpp");
        write(&probe, COMPILER_CHECK);
        let mut command = Command::new(&self.cxx);
        command.args(&self.flags).arg("-fsyntax-only").arg(&probe);
        command
    }

    fn check_failure(&self, result: &std::io::Result<Output>) -> Option<String> {
        let cxx = self.cxx.to_string_lossy();
        match result {
            Err(err) => Some(format!("the engine needs {}; `{}` cannot be run ({}). Install one, or name it in CXX.", NEEDS, cxx, err)),
            Ok(output) if !output.status.success() => {
                let said = String::from_utf8_lossy(&output.stderr);
                let reason = said.lines().find(|line| line.contains("error")).unwrap_or("").trim().to_string();
                Some(format!(
                    "the engine needs {}; `{}` does not compile C++20 with the flags {:?}: {}. Install a newer one, or name it in CXX.",
                    NEEDS, cxx, self.flags, reason
                ))
            }
            Ok(_) => None,
        }
    }
}

// Fails to compile unless the compiler takes C++20 and is recent enough for what the engine uses.
const COMPILER_CHECK: &str = r#"
#if __cplusplus < 202002L
#error "C++20 is needed"
#endif
#if defined(__clang__)
#if __clang_major__ < 13 && !defined(__apple_build_version__)
#error "clang++ 13 or later is needed"
#endif
#elif defined(__GNUC__) && __GNUC__ < 11
#error "g++ 11 or later is needed"
#endif
#include <span>
#include <concepts>
int main() {}
"#;

/// The optimisation level of the engine for cargo's `OPT_LEVEL`. Cargo builds proc macros at
/// opt-level 0 by default (in the release profile too), so nearly every user's first build pays
/// for the level that 0 gives. -Og compiles the engine in about a tenth less CPU time than -O1
/// (-O0 is no faster: without inlining, the template-heavy code emits more); the engine then runs
/// about 1.8 times slower, some 0.04 to 0.08 ms more per function, small beside what the compiler
/// itself spends on each expansion. So 0 gives -Og, 1 gives -O1, and the higher levels are taken
/// as asked.
fn opt_flag(level: &str) -> &'static str {
    match level {
        "1" => "-O1",
        "2" => "-O2",
        "3" => "-O3",
        "s" | "z" => "-Os",
        _ => "-Og",
    }
}

fn debug_info(debug: &str) -> bool {
    !matches!(debug, "" | "0" | "false" | "none")
}

/// `NAME_<target>`, `NAME_<target_with_underscores>`, `HOST_NAME` or `TARGET_NAME`, then `NAME`: the
/// first that is set. Each variable looked at reruns the build when it changes.
fn target_var(name: &str) -> Option<OsString> {
    let target = env_var("TARGET").unwrap_or_default();
    let host = env_var("HOST").unwrap_or_default();
    let kind = if host == target { "HOST" } else { "TARGET" };
    let names = [
        format!("{}_{}", name, target),
        format!("{}_{}", name, target.replace('-', "_")),
        format!("{}_{}", kind, name),
        name.to_string(),
    ];
    names.iter().find_map(|var| {
        println!("cargo:rerun-if-env-changed={}", var);
        env::var_os(var).filter(|value| !value.is_empty())
    })
}

fn env_var(name: &str) -> Option<String> {
    println!("cargo:rerun-if-env-changed={}", name);
    env::var(name).ok()
}

/// Compiles `sources` (with `include_dirs` on the include path) as unity chunks, at most as many
/// compilers at once as cargo's job count, archives the objects as `lib<name>.a` in OUT_DIR and
/// links it, then the C++ standard library.
pub fn build_static_lib(compiler: &Compiler, include_dirs: &[PathBuf], sources: &[PathBuf], costs: &Costs, name: &str) {
    let dir = out_dir().join("engine");
    let chunk_dir = dir.join("chunks");
    create_dir(&chunk_dir);
    let mut jobs = VecDeque::new();
    // Costliest chunk first (`chunks` gives them so), so that each starts as early as it can.
    for (i, chunk) in chunks(sources, costs, compiler.jobs).iter().enumerate() {
        let source = chunk_dir.join(format!("{}_{}.cpp", name, i));
        let mut text = String::from("// Generated by macro/build.rs: one unity chunk of the engine.\n");
        for file in chunk {
            let path = file.display().to_string().replace('\\', "\\\\").replace('"', "\\\"");
            text.push_str(&format!("#include \"{}\"\n", path));
        }
        write(&source, &text);
        let object = source.with_extension("o");
        let mut command = Command::new(&compiler.cxx);
        command.args(&compiler.flags);
        for include in include_dirs {
            command.arg("-I").arg(include);
        }
        command.arg("-c").arg(&source).arg("-o").arg(&object);
        jobs.push_back(Job { command, object: Some(object) });
    }
    let objects: Vec<PathBuf> = jobs.iter().filter_map(|job| job.object.clone()).collect();
    // The compiler check takes the last place among the jobs that start at once, so that only the
    // cheapest chunk waits for it (with one job, it goes first).
    let at = compiler.jobs.saturating_sub(1).min(jobs.len());
    jobs.insert(at, Job { command: compiler.check_command(), object: None });
    let (check, failure) = run_parallel(jobs, compiler.jobs);
    // A chunk may fail before the check started (few jobserver tokens): the check then runs now.
    let check = check.or_else(|| failure.as_ref().map(|_| compiler.check_command().output()));
    if let Some(message) = check.as_ref().and_then(|result| compiler.check_failure(result)) {
        fail(&message);
    }
    if let Some(failure) = failure {
        fail(&format!("compiling the engine failed:\n{}", failure));
    }

    let archive = dir.join(format!("lib{}.a", name));
    let _ = fs::remove_file(&archive);
    let mut ar = Command::new(&compiler.ar);
    ar.arg("crs").arg(&archive).args(&objects);
    match ar.output() {
        Ok(output) if output.status.success() => {}
        Ok(output) => fail(&format!("archiving the engine failed:\n{}", String::from_utf8_lossy(&output.stderr))),
        Err(err) => fail(&format!("cannot run the archiver `{}`: {} (name one in AR)", compiler.ar.to_string_lossy(), err)),
    }
    println!("cargo:rustc-link-search=native={}", dir.display());
    println!("cargo:rustc-link-lib=static={}", name);
    println!("cargo:rustc-link-lib={}", compiler.stdlib);
}

/// Splits `sources` into at most `count` chunks of about equal cost, each chunk in the sources' own
/// order, the costliest chunk first. A chunk costs its sources' own code plus its headers, paid
/// once: taken here as those of its costliest-to-include source, since the engine's headers nest
/// (most include the syntax trees). Costliest source first, each goes to the chunk that it leaves
/// cheapest.
fn chunks(sources: &[PathBuf], costs: &Costs, count: usize) -> Vec<Vec<PathBuf>> {
    let count = count.max(1).min(sources.len().max(1));
    let costs: Vec<Cost> = sources.iter().map(|path| costs.of(path)).collect();
    let mut order: Vec<usize> = (0..sources.len()).collect();
    order.sort_by_key(|&i| std::cmp::Reverse(costs[i].body + costs[i].headers));
    // Per chunk: the code, the headers, the members.
    let mut bins: Vec<(u64, u64, Vec<usize>)> = vec![(0, 0, Vec::new()); count];
    for i in order {
        let after = |bin: &(u64, u64, Vec<usize>)| bin.0 + costs[i].body + bin.1.max(costs[i].headers);
        let best = (0..count).min_by_key(|&b| after(&bins[b])).unwrap_or(0);
        bins[best].0 += costs[i].body;
        bins[best].1 = bins[best].1.max(costs[i].headers);
        bins[best].2.push(i);
    }
    bins.sort_by_key(|bin| std::cmp::Reverse(bin.0 + bin.1));
    bins.into_iter()
        .filter(|(_, _, members)| !members.is_empty())
        .map(|(_, _, mut members)| {
            members.sort_unstable();
            members.into_iter().map(|i| sources[i].clone()).collect()
        })
        .collect()
}

/// The compile cost of each source in CPU milliseconds, measured by tools/engine-costs.py into
/// `macro/engine-costs.txt`: what the source adds to a chunk (its own code and the templates that
/// only it instantiates) and what its headers cost. Sizes are a poor guide: a few lines that define
/// the copy and destruction of many nodes cost more than a long parser. A source that the table
/// does not list (new since it was measured) is estimated from its size at the table's average
/// cost per byte, with the table's average headers.
pub struct Costs {
    measured: Vec<(PathBuf, Cost)>,
    body_per_kib: u64,
    headers: u64,
}

#[derive(Clone, Copy)]
struct Cost {
    body: u64,
    headers: u64,
}

pub const COSTS_FILE: &str = "macro/engine-costs.txt";

/// What one more source costs a chunk beyond what the table says (the templates it instantiates
/// that its headers alone do not): fitted over the chunks of one build, where each source added
/// about 0.2 CPU-seconds; without it chunks of many small sources run longest.
const PER_SOURCE_MS: u64 = 200;

impl Costs {
    pub fn load(root: &Path) -> Costs {
        let file = root.join(COSTS_FILE);
        println!("cargo:rerun-if-changed={}", file.display());
        let text = fs::read_to_string(&file).unwrap_or_default();
        let mut measured = Vec::new();
        let (mut body_ms, mut headers_ms, mut bytes) = (0u64, 0u64, 0u64);
        for line in text.lines().filter(|line| !line.starts_with('#')) {
            let words: Vec<&str> = line.split_whitespace().collect();
            if let [body, headers, path] = words[..] {
                if let (Ok(body), Ok(headers)) = (body.parse::<u64>(), headers.parse::<u64>()) {
                    let path = root.join(path);
                    if let Ok(meta) = fs::metadata(&path) {
                        body_ms += body;
                        headers_ms += headers;
                        bytes += meta.len();
                    }
                    measured.push((path, Cost { body, headers }));
                }
            }
        }
        let body_per_kib = if bytes == 0 { 100 } else { (body_ms * 1024 / bytes).max(1) };
        let headers = headers_ms / (measured.len() as u64).max(1);
        Costs { measured, body_per_kib, headers }
    }

    fn of(&self, path: &Path) -> Cost {
        let cost = match self.measured.iter().find(|(known, _)| known == path) {
            Some((_, cost)) => *cost,
            None => Cost {
                body: fs::metadata(path).map_or(0, |meta| meta.len()) * self.body_per_kib / 1024,
                headers: self.headers,
            },
        };
        Cost { body: cost.body + PER_SOURCE_MS, ..cost }
    }
}

/// One compile: a chunk, with the object it writes, or the compiler check.
struct Job {
    command: Command,
    object: Option<PathBuf>,
}

/// Runs the compile commands, at most `limit` at a time and, under cargo's jobserver, each beyond
/// the first only while it holds a token, so that build scripts running side by side share the job
/// count. After a chunk's failure no new chunk starts; the others are waited for. Gives the compiler
/// check's result (none if it did not run) and the first chunk failure with the compiler's output.
fn run_parallel(jobs: VecDeque<Job>, limit: usize) -> (Option<std::io::Result<Output>>, Option<String>) {
    let jobserver = Jobserver::from_env().map(Arc::new);
    let queue = Arc::new(Mutex::new(jobs));
    let failures: Arc<Mutex<Vec<String>>> = Arc::new(Mutex::new(Vec::new()));
    let check: Arc<Mutex<Option<std::io::Result<Output>>>> = Arc::new(Mutex::new(None));
    let workers: Vec<_> = (0..limit.max(1))
        .map(|worker| {
            let queue = Arc::clone(&queue);
            let failures = Arc::clone(&failures);
            let check = Arc::clone(&check);
            // The first worker runs on the token that cargo holds for this build script.
            let jobserver = if worker == 0 { None } else { jobserver.clone() };
            thread::spawn(move || loop {
                if queue.lock().unwrap().is_empty() || !failures.lock().unwrap().is_empty() {
                    return;
                }
                let token = match &jobserver {
                    Some(jobserver) => match jobserver.acquire() {
                        Some(token) => Some(token),
                        None => return,
                    },
                    None => None,
                };
                let next = queue.lock().unwrap().pop_front();
                let failure = match next {
                    None => None,
                    Some(Job { mut command, object: None }) => {
                        *check.lock().unwrap() = Some(command.output());
                        None
                    }
                    Some(Job { mut command, .. }) => match command.output() {
                        Ok(Output { status, .. }) if status.success() => None,
                        Ok(output) => Some(format!("{:?}\n{}", command, String::from_utf8_lossy(&output.stderr))),
                        Err(err) => Some(format!("{:?}: {}", command, err)),
                    },
                };
                if let (Some(jobserver), Some(token)) = (&jobserver, token) {
                    jobserver.release(token);
                }
                if let Some(failure) = failure {
                    failures.lock().unwrap().push(failure);
                }
            })
        })
        .collect();
    for worker in workers {
        let _ = worker.join();
    }
    let check = check.lock().unwrap().take();
    let failure = failures.lock().unwrap().first().cloned();
    (check, failure)
}

/// The client side of the jobserver that cargo hands to build scripts (`CARGO_MAKEFLAGS`: a pipe as
/// `--jobserver-auth=R,W` or a named pipe as `--jobserver-auth=fifo:PATH`): a token is one byte
/// read from it, and is given back by writing the byte.
struct Jobserver {
    read: File,
    write: File,
}

impl Jobserver {
    fn from_env() -> Option<Jobserver> {
        let flags = env::var("CARGO_MAKEFLAGS").ok()?;
        let auth = flags.split_whitespace().filter_map(|flag| {
            flag.strip_prefix("--jobserver-auth=").or_else(|| flag.strip_prefix("--jobserver-fds="))
        });
        let auth = auth.last()?;
        if let Some(path) = auth.strip_prefix("fifo:") {
            let read = OpenOptions::new().read(true).write(true).open(path).ok()?;
            let write = read.try_clone().ok()?;
            return Some(Jobserver { read, write });
        }
        let (read, write) = auth.split_once(',')?;
        let (read, write): (u32, u32) = (read.parse().ok()?, write.parse().ok()?);
        let read = File::open(format!("/dev/fd/{}", read)).ok()?;
        let write = OpenOptions::new().write(true).open(format!("/dev/fd/{}", write)).ok()?;
        Some(Jobserver { read, write })
    }

    fn acquire(&self) -> Option<u8> {
        let mut token = [0u8; 1];
        (&self.read).read_exact(&mut token).ok()?;
        Some(token[0])
    }

    fn release(&self, token: u8) {
        let _ = (&self.write).write_all(&[token]);
    }
}

fn create_dir(dir: &Path) {
    if let Err(err) = fs::create_dir_all(dir) {
        fail(&format!("cannot create {}: {}", dir.display(), err));
    }
}

// Writes `text` unless the file holds it already, so that unchanged chunks keep their time stamps.
fn write(path: &Path, text: &str) {
    if fs::read_to_string(path).map_or(false, |old| old == text) {
        return;
    }
    if let Err(err) = fs::write(path, text) {
        fail(&format!("cannot write {}: {}", path.display(), err));
    }
}

/// Ends the build script with one message (cargo shows its standard error).
pub fn fail(message: &str) -> ! {
    eprintln!("error: korvex-macro: {}", message);
    process::exit(1);
}
