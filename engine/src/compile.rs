//! Compiling: the world's main source into a paged document, with the warnings or the errors.
//! The document keeps the sources it was compiled from so that later errors (PDF) resolve too.

use std::collections::HashMap;
use std::sync::Arc;

use typst::World;
use typst::comemo::{Constraint, Track, Tracked};
use typst::diag::{SourceDiagnostic, SourceResult, Warned};
use typst::ecow::{EcoString, EcoVec, eco_vec};
use typst::engine::{Engine, Route, Sink, Traced};
use typst::foundations::{Output, StyleChain, Target, TargetElem};
use typst::introspection::{EmptyIntrospector, Introspector, MAX_ITERS, analyze};
use typst::syntax::{FileId, RootedPath, Source, Span, VirtualPath, VirtualRoot};
use typst::text::Font;
use typst::utils::Protected;
use typst_layout::{PagedDocument, PagedIntrospector};

use crate::base::VellarBase;
use crate::diagnostics::VellarDiagnostics;
use crate::ffi::{VELLAR_FAILED, VELLAR_INVALID, VELLAR_OK, VELLAR_PANIC, free_box, guard, guard_with};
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

/// vellar_compile_from's flag: the memo ages after each layout iteration that does not stand.
pub const VELLAR_COMPILE_AGE_ITERATIONS: u32 = 1;

/// What a document's introspection answered (where each element stands, the counters, the page
/// count), kept apart from its pages so that a later compile can start its layout iterations
/// from it after the document itself is gone.
pub struct VellarIntrospection {
    introspector: Arc<PagedIntrospector>,
}

/// The engine's compile with the layout iterations starting from `start` instead of from an empty
/// introspection. Sources that differ from the start's only in a few places then settle in one
/// or two iterations, most of their layout found in the memo. The document stands only once an
/// iteration's introspections are answered alike by the document it made (the engine's own
/// check), and the iterations are bounded as the engine bounds them. With `age_iterations` the memo
/// ages after each iteration that does not stand, so that a trim right after the compile keeps the
/// work of its last iteration alone: the work of the earlier ones serves only a compile that starts
/// from nothing again.
fn compile_from(
    world: &dyn World,
    start: &dyn Introspector,
    age_iterations: bool,
) -> Warned<SourceResult<PagedDocument>> {
    let mut sink = Sink::new();
    let output = layout_from(world.track(), start, age_iterations, &mut sink).map_err(deduplicate);
    Warned { output, warnings: sink.warnings() }
}

fn layout_from(
    world: Tracked<dyn World + '_>,
    start: &dyn Introspector,
    age_iterations: bool,
    sink: &mut Sink,
) -> SourceResult<PagedDocument> {
    let library = world.library();
    let base = StyleChain::new(&library.styles);
    let target = TargetElem::target.set(Target::Paged).wrap();
    let styles = base.chain(&target);
    let traced = Traced::default();
    let traced = traced.track();

    let main = world.main();
    let main = world.source(main).map_err(|err| {
        eco_vec![SourceDiagnostic::error(Span::detached(), EcoString::from(err))]
    })?;
    let content = typst_eval::eval(
        world,
        library,
        traced,
        sink.track_mut(),
        Route::default().track(),
        &main,
    )?
    .content();

    let mut history: Vec<PagedDocument> = Vec::with_capacity(MAX_ITERS - 1);
    let mut document: PagedDocument;
    loop {
        let introspector = history.last().map(Output::introspector);
        let introspector = introspector.unwrap_or(start);
        let constraint = Constraint::new();
        let mut subsink = Sink::new();
        let mut engine = Engine {
            library,
            world,
            introspector: Protected::new(introspector.track_with(&constraint)),
            traced,
            sink: subsink.track_mut(),
            route: Route::default(),
        };
        document = PagedDocument::create(&mut engine, &content, styles)?;

        if constraint.validate(Output::introspector(&document)) {
            sink.extend_from_sink(subsink);
            break;
        }
        if history.len() == MAX_ITERS - 1 {
            let mut introspectors = [start; MAX_ITERS + 1];
            for i in 1..MAX_ITERS {
                introspectors[i] = Output::introspector(&history[i - 1]);
            }
            introspectors[MAX_ITERS] = Output::introspector(&document);
            let warnings = analyze(world, introspectors, subsink.introspections());
            sink.extend_from_sink(subsink);
            for warning in warnings {
                sink.warn(warning);
            }
            break;
        }
        if age_iterations {
            // Ages every entry by one and drops none: what the next iteration does not use again
            // is then one trim older than its work.
            typst::comemo::evict(usize::MAX);
        }
        history.push(document);
    }

    let delayed = sink.delayed();
    if !delayed.is_empty() {
        return Err(delayed);
    }
    Ok(document)
}

/// The same diagnostic (span and message) once, as the engine's compile gives them.
fn deduplicate(mut diags: EcoVec<SourceDiagnostic>) -> EcoVec<SourceDiagnostic> {
    let mut unique = std::collections::HashSet::new();
    diags.retain(|diag| unique.insert(typst::utils::hash128(&(&diag.span, &diag.message))));
    diags
}

fn compile(
    base: &VellarBase,
    world: &VellarWorld,
    start: Option<&VellarIntrospection>,
    flags: u32,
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
    let age_iterations = flags & VELLAR_COMPILE_AGE_ITERATIONS != 0;
    let Warned { output, warnings } = match (start, age_iterations) {
        (None, false) => typst::compile::<PagedDocument>(&world),
        (Some(start), _) => compile_from(&world, start.introspector.as_ref(), age_iterations),
        (None, true) => compile_from(&world, &EmptyIntrospector, true),
    };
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
    vellar_compile_from(base, world, std::ptr::null(), 0, document, diagnostics)
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_compile_from(
    base: *const VellarBase,
    world: *const VellarWorld,
    start: *const VellarIntrospection,
    flags: u32,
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
                    let start = unsafe { start.as_ref() };
                    let (status, doc) = compile(base, world, start, flags, &mut diags);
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

#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_introspection(
    document: *const VellarDocument,
) -> *mut VellarIntrospection {
    guard(std::ptr::null_mut(), || match unsafe { document.as_ref() } {
        Some(document) => Box::into_raw(Box::new(VellarIntrospection {
            introspector: document.doc.introspector().clone(),
        })),
        None => std::ptr::null_mut(),
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_introspection_free(introspection: *mut VellarIntrospection) {
    free_box(introspection)
}
