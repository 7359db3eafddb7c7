fn exprs(t: (u8, (u8, u8)), v: &mut Vec<u8>) {
    let a = t.1.0 + t.0;
    let b = [0u8; 4];
    let c = v[1..].len() as u32;
    let closure = move |x: u8| -> u8 { x.wrapping_add(a) };
    let _n = 'outer: loop { break 'outer 1; };
    while let Some(x) = v.pop() { if x == 0 { return; } }
    let s = S { a: 1, ..Default::default() };
    let r = &raw const s;
    let Some(y) = v.first() else { return };
    let z = if let [first, .., last] = b[..] { first ^ last } else { !0 };
    v.extend_from_slice(&[a, c as u8, z, *y]);
}
