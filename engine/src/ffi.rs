//! The plain C types of the interface and the helpers that move data across it: panic guards,
//! text views, owned byte buffers and borrowed caller data released when the engine drops it.

use std::ffi::c_void;
use std::panic::{AssertUnwindSafe, catch_unwind};

use typst::foundations::Bytes;

pub const VELLAR_OK: i32 = 0;
pub const VELLAR_FAILED: i32 = 1;
pub const VELLAR_INVALID: i32 = 2;
pub const VELLAR_PANIC: i32 = 3;

/// Runs `f`, turning a panic into `fallback`: no unwinding may cross the C interface.
pub fn guard<T>(fallback: T, f: impl FnOnce() -> T) -> T {
    catch_unwind(AssertUnwindSafe(f)).unwrap_or(fallback)
}

/// Like `guard`, but gives the panic's message to the caller.
pub fn guard_with<T>(f: impl FnOnce() -> T, on_panic: impl FnOnce(String) -> T) -> T {
    match catch_unwind(AssertUnwindSafe(f)) {
        Ok(value) => value,
        Err(payload) => {
            let message = if let Some(s) = payload.downcast_ref::<&str>() {
                (*s).to_string()
            } else if let Some(s) = payload.downcast_ref::<String>() {
                s.clone()
            } else {
                "unknown panic".to_string()
            };
            on_panic(message)
        }
    }
}

#[repr(C)]
#[derive(Clone, Copy)]
pub struct VellarStr {
    pub data: *const u8,
    pub len: usize,
}

impl VellarStr {
    pub fn from_str(s: &str) -> Self {
        Self {
            data: s.as_ptr(),
            len: s.len(),
        }
    }

    pub fn from_bytes(b: &[u8]) -> Self {
        Self {
            data: b.as_ptr(),
            len: b.len(),
        }
    }

    pub fn empty() -> Self {
        Self {
            data: std::ptr::null(),
            len: 0,
        }
    }

    /// The bytes of a caller's view; a null pointer reads as empty.
    ///
    /// # Safety
    /// `data` must point to `len` readable bytes for the lifetime used.
    pub unsafe fn as_bytes<'a>(&self) -> &'a [u8] {
        if self.data.is_null() || self.len == 0 {
            &[]
        } else {
            unsafe { std::slice::from_raw_parts(self.data, self.len) }
        }
    }

    /// The caller's view as text, or None when it is not UTF-8.
    ///
    /// # Safety
    /// As for `as_bytes`.
    pub unsafe fn as_str<'a>(&self) -> Option<&'a str> {
        std::str::from_utf8(unsafe { self.as_bytes() }).ok()
    }
}

#[repr(C)]
#[derive(Clone, Copy)]
pub struct VellarBytes {
    pub data: *mut u8,
    pub len: usize,
}

impl VellarBytes {
    pub fn empty() -> Self {
        Self {
            data: std::ptr::null_mut(),
            len: 0,
        }
    }

    /// Hands a vector to the caller; `free_bytes` takes it back.
    pub fn from_vec(v: Vec<u8>) -> Self {
        let boxed = v.into_boxed_slice();
        let len = boxed.len();
        let data = Box::into_raw(boxed) as *mut u8;
        Self { data, len }
    }
}

/// # Safety
/// `bytes` must come from `VellarBytes::from_vec` and not have been freed.
pub unsafe fn free_bytes(bytes: VellarBytes) {
    if !bytes.data.is_null() {
        let slice = std::ptr::slice_from_raw_parts_mut(bytes.data, bytes.len);
        drop(unsafe { Box::from_raw(slice) });
    }
}

pub type ReleaseFn = Option<unsafe extern "C" fn(*mut c_void)>;

#[repr(C)]
#[derive(Clone, Copy)]
pub struct VellarData {
    pub data: *const u8,
    pub len: usize,
    pub release: ReleaseFn,
    pub release_ctx: *mut c_void,
}

impl VellarData {
    pub fn empty() -> Self {
        Self {
            data: std::ptr::null(),
            len: 0,
            release: None,
            release_ctx: std::ptr::null_mut(),
        }
    }
}

/// Caller data held without copying; calls the caller's release when dropped.
struct Borrowed {
    data: *const u8,
    len: usize,
    release: unsafe extern "C" fn(*mut c_void),
    ctx: *mut c_void,
}

// The caller promises the data stays valid and immutable until released, from any thread.
unsafe impl Send for Borrowed {}
unsafe impl Sync for Borrowed {}

impl AsRef<[u8]> for Borrowed {
    fn as_ref(&self) -> &[u8] {
        if self.data.is_null() || self.len == 0 {
            &[]
        } else {
            unsafe { std::slice::from_raw_parts(self.data, self.len) }
        }
    }
}

impl Drop for Borrowed {
    fn drop(&mut self) {
        unsafe { (self.release)(self.ctx) }
    }
}

/// Takes caller data into engine bytes: borrowed when it has a release function, else copied.
/// The release function is called exactly once either way (at the latest when the bytes go).
///
/// # Safety
/// The data must be readable as described by the header.
pub unsafe fn take_data(d: VellarData) -> Bytes {
    match d.release {
        Some(release) => Bytes::new(Borrowed {
            data: d.data,
            len: d.len,
            release,
            ctx: d.release_ctx,
        }),
        None => {
            let view = VellarStr {
                data: d.data,
                len: d.len,
            };
            Bytes::new(unsafe { view.as_bytes() }.to_vec())
        }
    }
}

/// Releases caller data that will not be used.
///
/// # Safety
/// As for `take_data`.
pub unsafe fn drop_data(d: VellarData) {
    if let Some(release) = d.release {
        unsafe { release(d.release_ctx) }
    }
}

/// Frees a handle made by `Box::into_raw` (null is ignored).
pub fn free_box<T>(ptr: *mut T) {
    guard((), || {
        if !ptr.is_null() {
            drop(unsafe { Box::from_raw(ptr) });
        }
    })
}
