#![allow(dead_code)]
//! Points and shapes.
use std::fmt::{self, Display};

#[derive(Clone, Copy, Debug, PartialEq)]
pub struct Point {
    pub x: f64,
    pub(crate) y: f64,
}

pub struct Wrapper<'a, T: ?Sized + 'a>(&'a T);

pub enum Shape {
    Circle { center: Point, radius: f64 },
    Rect(Point, Point),
    Empty = 3,
}

impl Display for Point {
    fn fmt(&self, f: &mut fmt::Formatter<'_>) -> fmt::Result {
        write!(f, "({}, {})", self.x, self.y)
    }
}
