//! Hyphenation by the engine's own patterns (the hypher crate the engine's line breaker uses):
//! whether a two-letter language has patterns with its minimum letters around a break, and the
//! syllables of one word.

use crate::ffi::{VellarStr, guard};

fn lang(code: *const u8) -> Option<hypher::Lang> {
    if code.is_null() {
        return None;
    }
    let bytes = unsafe { [*code, *code.add(1)] };
    hypher::Lang::from_iso(bytes)
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_hyphenation_lang(
    code: *const u8,
    left: *mut usize,
    right: *mut usize,
) -> bool {
    guard(false, || {
        let Some(lang) = lang(code) else { return false };
        let (l, r) = lang.bounds();
        if let Some(out) = unsafe { left.as_mut() } {
            *out = l;
        }
        if let Some(out) = unsafe { right.as_mut() } {
            *out = r;
        }
        true
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_hyphenate(
    code: *const u8,
    word: *const u8,
    len: usize,
    breaks: *mut usize,
    capacity: usize,
) -> usize {
    guard(0, || {
        let Some(lang) = lang(code) else { return 0 };
        let Some(word) = (unsafe { VellarStr { data: word, len }.as_str() }) else {
            return 0;
        };
        let mut count = 0;
        let mut offset = 0;
        for syllable in hypher::hyphenate(word, lang) {
            offset += syllable.len();
            if offset < word.len() && count < capacity && !breaks.is_null() {
                unsafe { *breaks.add(count) = offset };
            }
            count += 1;
        }
        count.saturating_sub(1)
    })
}
