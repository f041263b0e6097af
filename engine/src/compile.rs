//! Compiling: the world's main source into a paged document, with the warnings or the errors.
//! The document keeps the sources it was compiled from so that later errors (PDF) resolve too.

use std::collections::HashMap;
use std::sync::Arc;

use typst::World;
use typst::diag::Warned;
use typst::syntax::{FileId, RootedPath, Source, VirtualPath, VirtualRoot};
use typst::text::Font;
use typst_layout::PagedDocument;

use crate::base::VellarBase;
use crate::diagnostics::VellarDiagnostics;
use crate::ffi::{VELLAR_FAILED, VELLAR_INVALID, VELLAR_OK, VELLAR_PANIC, free_box, guard_with};
use crate::world::{CallbackWorld, VellarWorld};

/// Outline box of a glyph in ems, y up: (x0, y0, x1, y1); none for a glyph without outline.
pub type GlyphBox = Option<[f64; 4]>;

pub struct VellarDocument {
    pub doc: PagedDocument,
    pub sources: HashMap<FileId, Source>,
    pub font_index: Arc<HashMap<Font, usize>>,
    /// Glyph boxes by font index, then glyph id (none: not read yet), filled by page walks:
    /// reading a glyph's box from its outline is costly in CFF fonts, and books repeat few
    /// glyphs many times.
    pub glyph_boxes: std::sync::Mutex<HashMap<usize, Vec<Option<GlyphBox>>>>,
}

impl VellarDocument {
    pub fn source(&self, id: FileId) -> Option<Source> {
        self.sources.get(&id).cloned()
    }
}

fn compile(
    base: &VellarBase,
    world: &VellarWorld,
    diags: &mut VellarDiagnostics,
) -> (i32, Option<VellarDocument>) {
    let path = unsafe { world.main_path.as_str() }.unwrap_or("");
    let main = match VirtualPath::new(path) {
        Ok(vpath) => RootedPath::new(VirtualRoot::Project, vpath).intern(),
        Err(err) => {
            diags.push_error(format!("invalid main path {path:?}: {err}"));
            return (VELLAR_INVALID, None);
        }
    };
    let world = CallbackWorld::new(base, *world, main);
    let Warned { output, warnings } = typst::compile::<PagedDocument>(&world);
    let source = |id: FileId| world.source(id).ok();
    let (status, doc) = match output {
        Ok(doc) => {
            diags.extend(&warnings, &source);
            (VELLAR_OK, Some(doc))
        }
        Err(errors) => {
            diags.extend(&errors, &source);
            diags.extend(&warnings, &source);
            (VELLAR_FAILED, None)
        }
    };
    let sources = world.into_sources();
    let font_index = base.font_index.clone();
    (
        status,
        doc.map(|doc| VellarDocument {
            doc,
            sources,
            font_index,
            glyph_boxes: Default::default(),
        }),
    )
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_compile(
    base: *const VellarBase,
    world: *const VellarWorld,
    document: *mut *mut VellarDocument,
    diagnostics: *mut *mut VellarDiagnostics,
) -> i32 {
    if !document.is_null() {
        unsafe { *document = std::ptr::null_mut() };
    }
    let (status, list, doc) = guard_with(
        || {
            let mut diags = VellarDiagnostics::new();
            match unsafe { (base.as_ref(), world.as_ref()) } {
                (Some(base), Some(world)) => {
                    let (status, doc) = compile(base, world, &mut diags);
                    (status, diags, doc)
                }
                _ => {
                    diags.push_error("no base or no world given".into());
                    (VELLAR_INVALID, diags, None)
                }
            }
        },
        |message| {
            let mut diags = VellarDiagnostics::new();
            diags.push_error(format!("internal error in the engine: {message}"));
            (VELLAR_PANIC, diags, None)
        },
    );
    match (doc, document.is_null()) {
        (Some(doc), false) => unsafe { *document = Box::into_raw(Box::new(doc)) },
        _ => {}
    }
    if diagnostics.is_null() {
        drop(list);
    } else {
        unsafe { *diagnostics = list.into_raw() };
    }
    status
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_free(document: *mut VellarDocument) {
    free_box(document)
}
