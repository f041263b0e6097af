//! Source handles: a Typst source made by the caller from a file id and its text, handed to the
//! engine without parsing it again, edited in place between compiles, and used for line lookups.

use typst::syntax::package::PackageSpec;
use typst::syntax::{FileId, RootedPath, Source, VirtualPath, VirtualRoot};

use crate::ffi::{VellarStr, free_box, guard};
use crate::world::VellarFileId;

pub struct VellarSource {
    pub source: Source,
}

/// The engine's file id for a package id text ("" for the project) and a rooted path.
pub fn file_id(id: &VellarFileId) -> Option<FileId> {
    let package = unsafe { id.package.as_str() }?;
    let path = unsafe { id.path.as_str() }?;
    if !path.starts_with('/') {
        return None;
    }
    let root = if package.is_empty() {
        VirtualRoot::Project
    } else {
        VirtualRoot::Package(package.parse::<PackageSpec>().ok()?)
    };
    let vpath = VirtualPath::new(path).ok()?;
    Some(RootedPath::new(root, vpath).intern())
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_source_new(id: VellarFileId, text: VellarStr) -> *mut VellarSource {
    guard(std::ptr::null_mut(), || {
        let (Some(id), Some(text)) = (file_id(&id), unsafe { text.as_str() }) else {
            return std::ptr::null_mut();
        };
        Box::into_raw(Box::new(VellarSource {
            source: Source::new(id, text.to_string()),
        }))
    })
}

/// Replaces the text, reparsing only what changed. False when the text is not UTF-8.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_source_replace(source: *mut VellarSource, text: VellarStr) -> bool {
    guard(false, || {
        let (Some(s), Some(text)) = (unsafe { source.as_mut() }, unsafe { text.as_str() }) else {
            return false;
        };
        s.source.replace(text);
        true
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_source_text(source: *const VellarSource) -> VellarStr {
    guard(VellarStr::empty(), || {
        unsafe { source.as_ref() }
            .map_or(VellarStr::empty(), |s| VellarStr::from_str(s.source.text()))
    })
}

/// The 0-based line holding a byte offset, or -1 when the offset lies past the text's end.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_source_line(source: *const VellarSource, offset: usize) -> i64 {
    guard(-1, || {
        unsafe { source.as_ref() }
            .and_then(|s| s.source.lines().byte_to_line(offset))
            .map_or(-1, |line| line as i64)
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_source_free(source: *mut VellarSource) {
    free_box(source)
}
