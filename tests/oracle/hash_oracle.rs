// Prints what the standard library's default hasher gives for the values that hash_test.cpp feeds
// its own hasher, one `<case> <value>` line each, and the standard library's texts of failed
// variable lookups. Stays compatible with Rust 1.63.
use std::collections::hash_map::DefaultHasher;
use std::hash::{Hash, Hasher};

// An import module, hashed as the program model hashes it: a tag byte, then the name, or the index
// and the snippet.
enum Module {
    Named(&'static str),
    RawNamed(&'static str),
    Inline(u64, &'static str),
}

impl Hash for Module {
    fn hash<H: Hasher>(&self, h: &mut H) {
        match self {
            Module::Named(s) => {
                1u8.hash(h);
                s.hash(h);
            }
            Module::Inline(i, snippet) => {
                2u8.hash(h);
                i.hash(h);
                snippet.hash(h);
            }
            Module::RawNamed(s) => {
                3u8.hash(h);
                s.hash(h);
            }
        }
    }
}

fn raw<T: Hash>(v: &T) -> String {
    let mut h = DefaultHasher::new();
    v.hash(&mut h);
    format!("{:016x}", h.finish())
}

fn crate_hash(name: &str, version: &str) -> u64 {
    let mut h = DefaultHasher::new();
    name.hash(&mut h);
    version.hash(&mut h);
    h.finish()
}

fn short<T: Hash>(crate_hash: u64, v: &T) -> String {
    let mut h = DefaultHasher::new();
    (crate_hash as usize).hash(&mut h);
    v.hash(&mut h);
    format!("{:016x}", h.finish())
}

fn main() {
    let mut out: Vec<(String, String)> = Vec::new();
    let mut put = |name: &str, value: String| out.push((name.to_string(), value));

    put("nothing", format!("{:016x}", DefaultHasher::new().finish()));
    put("text_empty", raw(&""));
    put("text_abc", raw(&"abc"));
    put("text_ab", raw(&"ab"));
    put("texts_a_b", raw(&("a", "b")));
    put("text_unicode", raw(&"\u{e9}\u{20ac}\u{1f600}"));
    for n in 0..25 {
        put(&format!("text_len_{}", n), raw(&"x".repeat(n)));
    }
    put("owned_text", raw(&String::from("owned")));
    put("i32_0", raw(&0i32));
    put("i32_neg1", raw(&-1i32));
    put("i32_big", raw(&0x12345678i32));
    put("u8_255", raw(&255u8));
    put("usize_big", raw(&0x0123456789abcdefusize));
    put("opt_list_none", raw(&None::<Vec<String>>));
    put("opt_list_empty", raw(&Some(Vec::<String>::new())));
    put("opt_list_ab", raw(&Some(vec!["a", "b"])));
    put("list_of_lists", raw(&vec![vec!["x"], vec![], vec!["y", "z"]]));
    put("module_named", raw(&Module::Named("x")));
    put("module_raw", raw(&Module::RawNamed("x")));
    put("module_inline", raw(&Module::Inline(3, "export const x = 1;")));
    put("ident_raw", raw(&"r#type"));
    put("instanceof_plain", raw(&(Some(vec!["ns"]), "Foo")));
    put("instanceof_extra", raw(&(None::<Vec<String>>, "Foo", "x")));
    put("instanceof_module", raw(&(Some(vec!["ns"]), "Foo", Module::Named("pkg-a"))));
    put("instanceof_module_extra", raw(&(None::<Vec<String>>, "Foo", "x", Module::RawNamed("pkg-b"))));
    put("static_string", raw(&(Some(Module::Inline(0, "s")), "S", "text")));
    put("static_accessor", raw(&("jsName", None::<Module>, "S")));
    put("static_namespace", raw(&("jsName", Some(Module::Named("m")), "S", vec!["a", "b"])));
    put("import_fn", raw(&((0i32, "f"), "g", Some(Module::RawNamed("m")), "h")));
    put("import_fn_ns", raw(&(((0i32, "f"), "g", None::<Module>, "h"), vec!["ns"])));
    put("class_rename", raw(&("C", vec![vec!["a"], vec!["b", "c"]])));
    put("link_inline", raw(&(1i32, "export function f() {}")));
    put("link_module", raw(&(0i32, Module::Named("./m.js"))));
    put("crate_hash", format!("{:016x}", crate_hash("my-crate", "1.2.3")));
    put("crate_hash_other_version", format!("{:016x}", crate_hash("my-crate", "1.2.4")));

    // What the engine computes for the crate being compiled, from the variables the caller set.
    let name = std::env::var("CARGO_PKG_NAME").expect("should have CARGO_PKG_NAME env var");
    let version = std::env::var("CARGO_PKG_VERSION").expect("should have CARGO_PKG_VERSION env var");
    let ch = crate_hash(&name, &version);
    put("short_0", short(ch, &0i32));
    put("short_import_fn", short(ch, &((0i32, "f"), "g", Some(Module::Named("m")), "h")));
    put("mangled_foo", format!("foo_{}", short(ch, &0i32)));
    put("unique_crate_identifier", format!("{}-{}", name, short(ch, &0i32)));

    // The texts of failed lookups, as `expect` shows them.
    match std::env::var("KORVEX_ORACLE_UNSET") {
        Err(e) => put("err_not_present", format!("should have CARGO_PKG_NAME env var: {:?}", e)),
        Ok(_) => panic!("KORVEX_ORACLE_UNSET is set"),
    }
    match std::env::var("KORVEX_ORACLE_BAD") {
        Err(e) => put("err_not_unicode", format!("should have CARGO_PKG_VERSION env var: {:?}", e)),
        Ok(_) => panic!("KORVEX_ORACLE_BAD is valid UTF-8"),
    }

    for (name, value) in out {
        println!("{} {}", name, value);
    }
}
