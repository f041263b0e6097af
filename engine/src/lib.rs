//! vellar-engine: a thin C interface over the Typst engine for Marrowleaf.
//! Every exported function catches panics at its boundary (see `ffi::guard`) and every buffer it
//! hands out has a free function; the C header is include/vellar_engine.h.

mod assets;
mod base;
mod compile;
mod diagnostics;
mod document;
mod ffi;
mod frames;
mod hyphen;
mod picture;
mod query;
mod source;
mod walk;
mod world;

use std::ffi::c_char;

use ffi::{VellarBytes, guard};

/// The engine's version as a NUL-terminated static text, built once.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_version() -> *const c_char {
    static VERSION: std::sync::OnceLock<std::ffi::CString> = std::sync::OnceLock::new();
    guard(std::ptr::null(), || {
        VERSION
            .get_or_init(|| {
                let v = typst::utils::version();
                let text = format!("{}.{}.{}", v.major(), v.minor(), v.patch());
                std::ffi::CString::new(text).unwrap_or_default()
            })
            .as_ptr()
    })
}

/// Frees bytes handed out by the engine.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_bytes_free(bytes: VellarBytes) {
    guard((), || unsafe { ffi::free_bytes(bytes) })
}

/// Trims the memoisation cache to entries used within the last `max_age` compiles.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_evict(max_age: usize) {
    guard((), || typst::comemo::evict(max_age))
}
