//! The walk of one page handed to C: groups (entered and left, with transform and label), text
//! runs with their font and glyph box, shapes as bounding boxes, images with their size, pixel
//! size, format and data, and the tags of labelled elements with their value as JSON. Positions
//! are page points.

use typst::foundations::Bytes;
use typst::introspection::Tag;
use typst::layout::{Abs, FrameItem, Point, Size, Transform};
use typst::visualize::{ExchangeFormat, ImageFormat, ImageKind, RasterFormat, VectorFormat};

use crate::compile::VellarDocument;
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

/// The box of a run's glyphs on the page. The engine's box is y-up turned over, so its two y
/// values are ordered here; a run whose glyphs have no outline (spaces) has none.
fn glyph_box(text: &typst::text::TextItem, ts: Transform) -> [f64; 4] {
    let rect = text.bbox();
    if !(rect.min.x <= rect.max.x) {
        return EMPTY_BOX;
    }
    let (top, bottom) = if rect.min.y <= rect.max.y {
        (rect.min.y, rect.max.y)
    } else {
        (rect.max.y, rect.min.y)
    };
    if !(top.to_pt().is_finite() && bottom.to_pt().is_finite()) {
        return EMPTY_BOX;
    }
    corners_box(
        ts,
        Point::new(rect.min.x, top),
        Point::new(rect.max.x, bottom),
    )
}

fn image_data(kind: &ImageKind) -> Option<Bytes> {
    match kind {
        ImageKind::Raster(raster) => Some(raster.data().clone()),
        ImageKind::Svg(svg) => Some(svg.data().clone()),
        ImageKind::Pdf(_) => None,
    }
}

fn walk_page(doc: &VellarDocument, page: usize) -> Option<Vec<Item>> {
    let page = doc.doc.pages().get(page)?;
    let mut items = Vec::new();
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
                let start = pos.transform(ts);
                let end = (pos + Point::new(text.width(), Abs::zero())).transform(ts);
                items.push(Item {
                    kind: ITEM_TEXT,
                    text: text.text.to_string(),
                    rect: [
                        start.x.to_pt(),
                        start.y.to_pt(),
                        end.x.to_pt() - start.x.to_pt(),
                        0.0,
                    ],
                    size: text.size.to_pt() * vertical_scale(ts),
                    font_index: doc
                        .font_index
                        .get(text.font.font())
                        .copied()
                        .unwrap_or(usize::MAX),
                    glyph_box: glyph_box(text, ts.pre_concat(Transform::translate(pos.x, pos.y))),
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
                if let Some(label) = content.label() {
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
    guard(std::ptr::null_mut(), || {
        unsafe { document.as_ref() }
            .and_then(|doc| walk_page(doc, page))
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
            text: VellarStr::from_str(&i.text),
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
