//! The base handle: the engine's standard library, its default fonts and the caller's font files
//! split into faces, and the font book over them. Built once and shared read-only by compiles.

use std::collections::HashMap;
use std::sync::Arc;

use typst::foundations::Bytes;
use typst::text::{Font, FontBook};
use typst::utils::LazyHash;
use typst::{Library, LibraryExt};

use crate::ffi::{VellarData, VellarStr, free_box, guard, take_data};

pub struct VellarBase {
    pub library: LazyHash<Library>,
    pub book: LazyHash<FontBook>,
    pub fonts: Vec<Font>,
    /// Position of each font in `fonts`, for naming the font of a text run.
    pub font_index: Arc<HashMap<Font, usize>>,
}

/// Number of faces a font file is read as: a collection ("ttcf") announces its count as a
/// big-endian 32-bit value at byte 8; anything else is one face.
pub fn face_count(data: &[u8]) -> u32 {
    if data.len() >= 12 && &data[..4] == b"ttcf" {
        u32::from_be_bytes([data[8], data[9], data[10], data[11]])
    } else {
        1
    }
}

/// Every readable face of a file, in index order; unreadable faces are skipped.
fn push_faces(fonts: &mut Vec<Font>, data: Bytes) {
    for index in 0..face_count(data.as_slice()) {
        if let Some(font) = Font::new(data.clone(), index) {
            fonts.push(font);
        }
    }
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_font_face_count(data: *const u8, len: usize) -> u32 {
    guard(0, || {
        face_count(unsafe { VellarStr { data, len }.as_bytes() })
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_base_new(files: *const VellarData, count: usize) -> *mut VellarBase {
    guard(std::ptr::null_mut(), || {
        let given: &[VellarData] = if files.is_null() || count == 0 {
            &[]
        } else {
            unsafe { std::slice::from_raw_parts(files, count) }
        };
        // Take every file first so that each release runs exactly once, whatever happens next.
        let given: Vec<Bytes> = given.iter().map(|d| unsafe { take_data(*d) }).collect();
        let mut fonts = Vec::new();
        for data in typst_assets::fonts() {
            push_faces(&mut fonts, Bytes::new(data));
        }
        for data in given {
            push_faces(&mut fonts, data);
        }
        let book = FontBook::from_fonts(&fonts);
        let mut font_index = HashMap::new();
        for (i, font) in fonts.iter().enumerate() {
            font_index.entry(font.clone()).or_insert(i);
        }
        let base = VellarBase {
            library: LazyHash::new(Library::default()),
            book: LazyHash::new(book),
            fonts,
            font_index: Arc::new(font_index),
        };
        Box::into_raw(Box::new(base))
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_base_free(base: *mut VellarBase) {
    free_box(base)
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_base_font_count(base: *const VellarBase) -> usize {
    guard(0, || unsafe { base.as_ref() }.map_or(0, |b| b.fonts.len()))
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_base_font_family(base: *const VellarBase, index: usize) -> VellarStr {
    guard(VellarStr::empty(), || {
        unsafe { base.as_ref() }
            .and_then(|b| b.fonts.get(index))
            .map_or(VellarStr::empty(), |f| {
                VellarStr::from_str(&f.info().family)
            })
    })
}
