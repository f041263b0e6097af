//! Walking a page's frame: groups entered and left with their composed transforms, and every
//! other item with the transform of the group holding it. Iterative, so deep nesting is safe.
//! The text runs of a page are read through it; the full walk is in `walk`.

use typst::layout::{Abs, Frame, FrameItem, GroupItem, Point, Transform};
use typst::text::TextItem;

use crate::compile::VellarDocument;
use crate::ffi::{VellarStr, free_box, guard};

pub enum Event<'a> {
    /// A group begins; the transform maps its frame's coordinates to the page's.
    GroupStart(&'a GroupItem, Transform),
    GroupEnd,
    /// An item other than a group, at `Point` in a frame mapped to the page by `Transform`.
    Item(Point, &'a FrameItem, Transform),
}

pub fn walk<'a>(frame: &'a Frame, mut visit: impl FnMut(Event<'a>)) {
    let mut stack = vec![(frame.items(), Transform::identity())];
    while let Some((items, ts)) = stack.last_mut() {
        let ts = *ts;
        match items.next() {
            None => {
                stack.pop();
                if !stack.is_empty() {
                    visit(Event::GroupEnd);
                }
            }
            Some((pos, FrameItem::Group(group))) => {
                let inner = ts
                    .pre_concat(Transform::translate(pos.x, pos.y))
                    .pre_concat(group.transform);
                visit(Event::GroupStart(group, inner));
                stack.push((group.frame.items(), inner));
            }
            Some((pos, item)) => visit(Event::Item(*pos, item, ts)),
        }
    }
}

/// Scale of a transform along the page's vertical axis (the font size factor of text in it).
pub fn vertical_scale(ts: Transform) -> f64 {
    ts.kx.get().hypot(ts.sy.get())
}

pub struct TextRun {
    pub text: String,
    pub x: f64,
    pub y: f64,
    pub advance: f64,
    pub size: f64,
    pub space_width: f64,
}

/// The widest word space of a run as a multiple of the font's own space: justification widens
/// every space of a line alike, so this tells how loosely the line is set (1: at its natural
/// width); 0 for a run without a space.
pub fn space_width(text: &TextItem) -> f64 {
    let mut widest: f64 = 0.0;
    for glyph in &text.glyphs {
        if text.text.get(glyph.range()) != Some(" ") {
            continue;
        }
        if let Some(natural) = text.font.x_advance(glyph.id).filter(|a| a.get() > 0.0) {
            widest = widest.max(glyph.x_advance.get() / natural.get());
        }
    }
    widest
}

pub fn text_runs(frame: &Frame) -> Vec<TextRun> {
    let mut runs = Vec::new();
    walk(frame, |event| {
        if let Event::Item(pos, FrameItem::Text(text), ts) = event {
            let start = pos.transform(ts);
            let end = (pos + Point::new(text.width(), Abs::zero())).transform(ts);
            runs.push(TextRun {
                text: text.text.to_string(),
                x: start.x.to_pt(),
                y: start.y.to_pt(),
                advance: end.x.to_pt() - start.x.to_pt(),
                size: text.size.to_pt() * vertical_scale(ts),
                space_width: space_width(text),
            });
        }
    });
    runs
}

pub struct VellarTextRuns {
    runs: Vec<TextRun>,
}

#[repr(C)]
pub struct VellarTextRun {
    pub text: VellarStr,
    pub x: f64,
    pub y: f64,
    pub advance: f64,
    pub size: f64,
    pub space_width: f64,
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_text_runs(
    document: *const VellarDocument,
    page: usize,
) -> *mut VellarTextRuns {
    guard(std::ptr::null_mut(), || {
        let Some(page) = unsafe { document.as_ref() }.and_then(|d| d.doc.pages().get(page)) else {
            return std::ptr::null_mut();
        };
        Box::into_raw(Box::new(VellarTextRuns {
            runs: text_runs(&page.frame),
        }))
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_text_runs_count(runs: *const VellarTextRuns) -> usize {
    guard(0, || unsafe { runs.as_ref() }.map_or(0, |r| r.runs.len()))
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_text_runs_get(
    runs: *const VellarTextRuns,
    index: usize,
    out: *mut VellarTextRun,
) -> bool {
    guard(false, || {
        let run = unsafe { runs.as_ref() }.and_then(|r| r.runs.get(index));
        let (Some(run), Some(out)) = (run, unsafe { out.as_mut() }) else {
            return false;
        };
        *out = VellarTextRun {
            text: VellarStr::from_str(&run.text),
            x: run.x,
            y: run.y,
            advance: run.advance,
            size: run.size,
            space_width: run.space_width,
        };
        true
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_text_runs_free(runs: *mut VellarTextRuns) {
    free_box(runs)
}
