// A fixture for korvex_roundtrip: syntax of recent editions that the crates of the corpus predate.
#![allow(dead_code)]

use std::{fmt::{self, Display as _}, ops::*};

pub trait Lending {
    type Item<'a>: Clone where Self: 'a;
    async fn next(&mut self) -> Option<Self::Item<'_>>;
    fn by_ref(&mut self) -> &mut Self where Self: Sized { self }
}

impl<T: Clone> Lending for Vec<T> {
    type Item<'a> = &'a T where Self: 'a;
    async fn next(&mut self) -> Option<Self::Item<'_>> { self.first() }
}

unsafe extern "C" {
    pub safe fn abs(x: i32) -> i32;
    pub unsafe static errno: i32;
    fn printf(fmt: *const u8, ...) -> i32;
}

pub const fn pick<const N: usize>(xs: [u8; N]) -> u8 where [u8; N]: Copy { xs[N - 1] }

fn flow(v: &mut Vec<(u8, Option<&str>)>, p: *mut u8) -> impl Fn(u8) -> u8 + use<> {
    let Some((first, _)) = v.first().copied() else { panic!("empty") };
    if let Some((a, Some(s))) = v.last() && !s.is_empty() && let [x, .., y] = s.as_bytes() {
        let _ = (a, x, y);
    }
    let addr = &raw mut *unsafe { &mut *p };
    let total: u32 = v.iter().map(|&(n, _)| n as u32).sum::<u32>() + 1 << 2;
    'outer: for (i, (n, name)) in v.iter_mut().enumerate() {
        *n = match (*n, name.as_deref()) {
            (0..=9, Some("a" | "b")) | (10.., None) => continue 'outer,
            (m @ 20..=29, _) if m % 2 == 0 => { m / 2 }
            (m, _) => break 'outer,
        };
        let _ = i;
    }
    let nested = ((1, 2), 3).0.1 + [[1u8; 2]; 3][1][0] as i32;
    let block = 'b: { if nested > 0 { break 'b 1; } 2 };
    let closure = async move |x: u8| -> u8 { x.wrapping_add(first) };
    let _ = (addr, total, block, closure, const { 1 + 2 }, Struct { a: 1, ..Default::default() });
    move |x| x + first
}

#[derive(Default)]
struct Struct { a: u8, pub(crate) b: Option<Box<dyn Fn(&str) -> bool + Send>> }

macro_rules! square { ($e:expr) => { $e * $e }; }
