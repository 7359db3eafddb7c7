use korvex::prelude::*;

#[korvex(js_namespace = console)]
extern "C" {
    #[korvex(js_name = log)]
    fn log_str(s: &str);
    #[korvex(method, structural, js_class = "Element")]
    fn set_inner_html(this: &Element, html: &str);
    type Element;
}

#[korvex]
pub struct Counter { count: u32 }

#[korvex]
impl Counter {
    #[korvex(constructor)]
    pub fn new() -> Counter { Counter { count: 0 } }
    #[korvex(getter = count)]
    pub fn count(&self) -> u32 { self.count }
    pub fn add(&mut self, by: Option<u32>) { self.count += by.unwrap_or(1); }
}

#[korvex(start)]
fn main() -> Result<(), JsValue> { log_str("started"); Ok(()) }
