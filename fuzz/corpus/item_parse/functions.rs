const LIMIT: u32 = 1 << 10;
static mut COUNTER: usize = 0;

pub async fn fetch(url: &str) -> Result<Vec<u8>, Error> {
    let body = client().get(url).send().await?.bytes().await?;
    Ok(body.to_vec())
}

pub const fn square(x: u32) -> u32 { x * x }

fn sum<const N: usize>(xs: [i32; N]) -> i32 {
    let mut total = 0;
    for (i, x) in xs.iter().enumerate() {
        if i % 2 == 0 { total += x; } else { continue }
    }
    match total {
        0 => -1,
        n @ 1..=9 if n != 5 => n * 2,
        _ => total,
    }
}

extern "C" fn callback(data: *mut u8, len: usize) -> i32 {
    let slice = unsafe { std::slice::from_raw_parts_mut(data, len) };
    slice.iter().map(|&b| b as i32).sum()
}
