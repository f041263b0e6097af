//! The walk of one page handed to C: groups (entered and left, with transform and label), text
//! runs with their font and glyph box, shapes as bounding boxes, images with their size, pixel
//! size, format and data, and the tags of labelled elements with their value as JSON. Positions
//! are page points.

use std::collections::HashMap;

use typst::foundations::Bytes;
use typst::introspection::Tag;
use typst::layout::{Abs, FrameItem, Point, Size, Transform};
use typst::visualize::{ExchangeFormat, ImageFormat, ImageKind, RasterFormat, VectorFormat};

use typst::text::TextItem;

use crate::compile::{GlyphBox, VellarDocument};
use crate::ffi::{VellarStr, free_box, guard};
use crate::frames::{Event, vertical_scale, walk};
use crate::query::{element_json, label_text};

pub const ITEM_GROUP_START: i32 = 0;
pub const ITEM_GROUP_END: i32 = 1;
pub const ITEM_TEXT: i32 = 2;
pub const ITEM_SHAPE: i32 = 3;
pub const ITEM_IMAGE: i32 = 4;
pub const ITEM_TAG: i32 = 5;

#[repr(C)]
#[derive(Clone, Copy, Default)]
pub struct VellarTransform {
    pub sx: f64,
    pub ky: f64,
    pub kx: f64,
    pub sy: f64,
    pub tx: f64,
    pub ty: f64,
}

impl From<Transform> for VellarTransform {
    fn from(t: Transform) -> Self {
        Self {
            sx: t.sx.get(),
            ky: t.ky.get(),
            kx: t.kx.get(),
            sy: t.sy.get(),
            tx: t.tx.to_pt(),
            ty: t.ty.to_pt(),
        }
    }
}

#[derive(Default)]
struct Item {
    kind: i32,
    transform: VellarTransform,
    label: String,
    text: String,
    /// A text run's characters where the document holds them (the walk lives no longer than
    /// its document), so that they are not copied for the walk.
    run_text: Option<(*const u8, usize)>,
    rect: [f64; 4],
    size: f64,
    font_index: usize,
    pixels: (u32, u32),
    format: &'static str,
    /// Text: the glyphs' box (x0, y0, x1, y1) on the page; empty (infinite) when no glyph has one.
    glyph_box: [f64; 4],
    /// Image: its own width and height in its frame, before any transform.
    own: (f64, f64),
    data: Option<Bytes>,
    /// Text: its widest space against the font's own (see `frames::space_width`).
    space_width: f64,
}

const EMPTY_BOX: [f64; 4] = [
    f64::INFINITY,
    f64::INFINITY,
    f64::NEG_INFINITY,
    f64::NEG_INFINITY,
];

pub struct VellarWalk {
    items: Vec<Item>,
}

#[repr(C)]
pub struct VellarWalkItem {
    pub kind: i32,
    pub transform: VellarTransform,
    pub label: VellarStr,
    pub text: VellarStr,
    pub x: f64,
    pub y: f64,
    pub width: f64,
    pub height: f64,
    pub size: f64,
    pub font_index: usize,
    pub pixel_width: u32,
    pub pixel_height: u32,
    pub format: VellarStr,
    pub box_x0: f64,
    pub box_y0: f64,
    pub box_x1: f64,
    pub box_y1: f64,
    pub own_width: f64,
    pub own_height: f64,
    pub data: VellarStr,
    pub space_width: f64,
}

fn format_name(format: ImageFormat) -> &'static str {
    match format {
        ImageFormat::Raster(RasterFormat::Exchange(ExchangeFormat::Png)) => "png",
        ImageFormat::Raster(RasterFormat::Exchange(ExchangeFormat::Jpg)) => "jpg",
        ImageFormat::Raster(RasterFormat::Exchange(ExchangeFormat::Gif)) => "gif",
        ImageFormat::Raster(RasterFormat::Exchange(ExchangeFormat::Webp)) => "webp",
        ImageFormat::Raster(RasterFormat::Pixel(_)) => "pixel",
        ImageFormat::Vector(VectorFormat::Svg) => "svg",
        ImageFormat::Vector(VectorFormat::Pdf) => "pdf",
    }
}

/// The page box (x0, y0, x1, y1) of a rectangle from `min` to `max` under a transform.
fn corners_box(ts: Transform, min: Point, max: Point) -> [f64; 4] {
    let corners =
        [min, Point::new(max.x, min.y), Point::new(min.x, max.y), max].map(|p| p.transform(ts));
    let (mut x0, mut y0, mut x1, mut y1) = (
        f64::INFINITY,
        f64::INFINITY,
        f64::NEG_INFINITY,
        f64::NEG_INFINITY,
    );
    for c in corners {
        x0 = x0.min(c.x.to_pt());
        y0 = y0.min(c.y.to_pt());
        x1 = x1.max(c.x.to_pt());
        y1 = y1.max(c.y.to_pt());
    }
    [x0, y0, x1, y1]
}

/// The page box as (x, y, width, height).
fn bounding_box(ts: Transform, min: Point, max: Point) -> [f64; 4] {
    let [x0, y0, x1, y1] = corners_box(ts, min, max);
    [x0, y0, x1 - x0, y1 - y0]
}

fn outline_box(text: &TextItem, id: u16) -> GlyphBox {
    text.font
        .ttf()
        .glyph_bounding_box(ttf_parser::GlyphId(id))
        .map(|r| {
            [r.x_min, r.y_min, r.x_max, r.y_max].map(|units| text.font.to_em(units).get())
        })
}

/// The box of a run's glyphs on the page, as the engine's own run box (glyph outlines placed
/// at their advances and offsets, y up) but with the glyphs' boxes looked up once per font; a
/// run whose glyphs have no outline (spaces) has none.
fn glyph_box(
    text: &TextItem,
    font: usize,
    cache: &mut HashMap<usize, Vec<Option<GlyphBox>>>,
    ts: Transform,
) -> [f64; 4] {
    let mut boxes = (font != usize::MAX && text.font.variations().0.is_empty()).then(|| {
        cache
            .entry(font)
            .or_insert_with(|| vec![None; usize::from(text.font.ttf().number_of_glyphs())])
    });
    let size = text.size.to_pt();
    let (mut x0, mut y0, mut x1, mut y1) = (
        f64::INFINITY,
        f64::INFINITY,
        f64::NEG_INFINITY,
        f64::NEG_INFINITY,
    );
    let (mut cx, mut cy) = (0.0, 0.0);
    for glyph in &text.glyphs {
        let slot = boxes
            .as_mut()
            .and_then(|b| b.get_mut(usize::from(glyph.id)));
        let rect = match slot {
            Some(Some(known)) => *known,
            Some(empty) => *empty.insert(outline_box(text, glyph.id)),
            None => outline_box(text, glyph.id),
        };
        if let Some([a, b, c, d]) = rect {
            let px = cx + glyph.x_offset.get() * size;
            let py = cy + glyph.y_offset.get() * size;
            x0 = x0.min(px + a * size);
            x1 = x1.max(px + c * size);
            y0 = y0.min(py + b * size);
            y1 = y1.max(py + d * size);
        }
        cx += glyph.x_advance.get() * size;
        cy += glyph.y_advance.get() * size;
    }
    if !(x0 <= x1 && y0 <= y1 && x0.is_finite() && x1.is_finite() && y0.is_finite() && y1.is_finite()) {
        return EMPTY_BOX;
    }
    // Glyph space is y up; the frame's is y down.
    corners_box(
        ts,
        Point::new(Abs::pt(x0), Abs::pt(-y1)),
        Point::new(Abs::pt(x1), Abs::pt(-y0)),
    )
}

fn image_data(kind: &ImageKind) -> Option<Bytes> {
    match kind {
        ImageKind::Raster(raster) => Some(raster.data().clone()),
        ImageKind::Svg(svg) => Some(svg.data().clone()),
        ImageKind::Pdf(_) => None,
    }
}

/// Text runs keep their boxes and sizes but not their characters.
pub const WALK_NO_TEXTS: u32 = 1;
/// Text runs get no glyph boxes: the walk then takes no lock, and pages walk side by side.
pub const WALK_NO_GLYPH_BOXES: u32 = 2;

/// Which tags a walk reads: all of them, or those of one label only (their values are the costly
/// part of a walk, and most walks look for one label).
#[derive(Clone, Copy)]
enum Tags<'a> {
    All,
    Labelled(&'a str),
}

fn walk_page(doc: &VellarDocument, page: usize, flags: u32, tags: Tags) -> Option<Vec<Item>> {
    let page = doc.doc.pages().get(page)?;
    let mut items = Vec::new();
    let mut boxes = (flags & WALK_NO_GLYPH_BOXES == 0)
        .then(|| doc.glyph_boxes.lock().unwrap_or_else(|e| e.into_inner()));
    walk(&page.frame, |event| match event {
        Event::GroupStart(group, ts) => items.push(Item {
            kind: ITEM_GROUP_START,
            transform: ts.into(),
            label: group.label.map(label_text).unwrap_or_default(),
            ..Item::default()
        }),
        Event::GroupEnd => items.push(Item {
            kind: ITEM_GROUP_END,
            ..Item::default()
        }),
        Event::Item(pos, item, ts) => match item {
            FrameItem::Text(text) => {
                let font = doc
                    .font_index
                    .get(text.font.font())
                    .copied()
                    .unwrap_or(usize::MAX);
                let start = pos.transform(ts);
                let end = (pos + Point::new(text.width(), Abs::zero())).transform(ts);
                items.push(Item {
                    kind: ITEM_TEXT,
                    run_text: (flags & WALK_NO_TEXTS == 0)
                        .then(|| (text.text.as_str().as_ptr(), text.text.len())),
                    rect: [
                        start.x.to_pt(),
                        start.y.to_pt(),
                        end.x.to_pt() - start.x.to_pt(),
                        0.0,
                    ],
                    size: text.size.to_pt() * vertical_scale(ts),
                    font_index: font,
                    glyph_box: match boxes.as_mut() {
                        Some(boxes) => glyph_box(
                            text,
                            font,
                            boxes,
                            ts.pre_concat(Transform::translate(pos.x, pos.y)),
                        ),
                        None => [0.0; 4],
                    },
                    space_width: crate::frames::space_width(text),
                    ..Item::default()
                });
            }
            FrameItem::Shape(shape, _) => {
                let bbox = shape.bbox(true);
                let ts = ts.pre_concat(Transform::translate(pos.x, pos.y));
                items.push(Item {
                    kind: ITEM_SHAPE,
                    rect: bounding_box(ts, bbox.min, bbox.max),
                    ..Item::default()
                });
            }
            FrameItem::Image(image, size, _) => {
                let ts = ts.pre_concat(Transform::translate(pos.x, pos.y));
                items.push(Item {
                    kind: ITEM_IMAGE,
                    transform: ts.into(),
                    rect: bounding_box(ts, Point::zero(), Size::to_point(*size)),
                    size: 0.0,
                    pixels: (image.width().round() as u32, image.height().round() as u32),
                    format: format_name(image.format()),
                    own: (size.x.to_pt(), size.y.to_pt()),
                    data: image_data(image.kind()),
                    ..Item::default()
                });
            }
            FrameItem::Tag(Tag::Start(content, _)) => {
                let wanted = |label: typst::foundations::Label| match tags {
                    Tags::All => true,
                    Tags::Labelled(only) => label.resolve().as_str() == only,
                };
                if let Some(label) = content.label().filter(|l| wanted(*l)) {
                    items.push(Item {
                        kind: ITEM_TAG,
                        transform: ts.pre_concat(Transform::translate(pos.x, pos.y)).into(),
                        label: label_text(label),
                        text: element_json(content),
                        format: content.elem().name(),
                        ..Item::default()
                    });
                }
            }
            _ => {}
        },
    });
    Some(items)
}

/// The page's walk, NULL when the page does not exist.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_walk(
    document: *const VellarDocument,
    page: usize,
) -> *mut VellarWalk {
    vellar_document_walk_with(document, page, 0)
}

/// The page's walk with flags (WALK_NO_TEXTS, WALK_NO_GLYPH_BOXES), NULL when the page does not exist.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_walk_with(
    document: *const VellarDocument,
    page: usize,
    flags: u32,
) -> *mut VellarWalk {
    walk_into_box(document, page, flags, Tags::All)
}

/// The page's walk with flags, reading only the tags labelled `tag_label`; NULL when the page
/// does not exist or the label is not UTF-8.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_walk_labelled(
    document: *const VellarDocument,
    page: usize,
    flags: u32,
    tag_label: VellarStr,
) -> *mut VellarWalk {
    match unsafe { tag_label.as_str() } {
        Some(label) => walk_into_box(document, page, flags, Tags::Labelled(label)),
        None => std::ptr::null_mut(),
    }
}

fn walk_into_box(document: *const VellarDocument, page: usize, flags: u32, tags: Tags) -> *mut VellarWalk {
    guard(std::ptr::null_mut(), || {
        unsafe { document.as_ref() }
            .and_then(|doc| walk_page(doc, page, flags, tags))
            .map_or(std::ptr::null_mut(), |items| {
                Box::into_raw(Box::new(VellarWalk { items }))
            })
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_walk_count(walk: *const VellarWalk) -> usize {
    guard(0, || unsafe { walk.as_ref() }.map_or(0, |w| w.items.len()))
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_walk_get(
    walk: *const VellarWalk,
    index: usize,
    out: *mut VellarWalkItem,
) -> bool {
    guard(false, || {
        let item = unsafe { walk.as_ref() }.and_then(|w| w.items.get(index));
        let (Some(i), Some(out)) = (item, unsafe { out.as_mut() }) else {
            return false;
        };
        *out = VellarWalkItem {
            kind: i.kind,
            transform: i.transform,
            label: VellarStr::from_str(&i.label),
            text: match i.run_text {
                Some((data, len)) => VellarStr {
                    data,
                    len,
                },
                None => VellarStr::from_str(&i.text),
            },
            x: i.rect[0],
            y: i.rect[1],
            width: i.rect[2],
            height: i.rect[3],
            size: i.size,
            font_index: i.font_index,
            pixel_width: i.pixels.0,
            pixel_height: i.pixels.1,
            format: VellarStr::from_str(i.format),
            box_x0: i.glyph_box[0],
            box_y0: i.glyph_box[1],
            box_x1: i.glyph_box[2],
            box_y1: i.glyph_box[3],
            own_width: i.own.0,
            own_height: i.own.1,
            space_width: i.space_width,
            data: i
                .data
                .as_ref()
                .map_or(VellarStr::empty(), |d| VellarStr::from_bytes(d.as_slice())),
        };
        true
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_walk_free(walk: *mut VellarWalk) {
    free_box(walk)
}
