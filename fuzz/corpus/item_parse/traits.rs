pub trait Store<K, V = String>: Send + Sync
where
    K: Eq + std::hash::Hash,
{
    type Iter<'a>: Iterator<Item = (&'a K, &'a V)> where Self: 'a;
    const CAPACITY: usize = 16;
    fn get(&self, key: &K) -> Option<&V>;
    fn insert(&mut self, key: K, value: V) -> Option<V> { None }
    unsafe fn raw(&self) -> *const u8;
}

impl<K: Eq + std::hash::Hash, V> Store<K, V> for std::collections::HashMap<K, V> {
    type Iter<'a> = std::collections::hash_map::Iter<'a, K, V> where Self: 'a;
    fn get(&self, key: &K) -> Option<&V> { std::collections::HashMap::get(self, key) }
    unsafe fn raw(&self) -> *const u8 { self as *const _ as *const u8 }
}

unsafe impl<T> Send for Wrapper<T> {}
impl<T> !Sync for Wrapper<T> {}
