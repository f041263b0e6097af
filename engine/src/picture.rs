//! Picture checks by the engine's own decoders: the raster format the engine recognises from the
//! leading bytes, whether the whole raster picture decodes, and whether an SVG parses. Both
//! checks first read the raster sizes from the headers, as the decoders see them, and refuse a
//! picture beyond the caller's budget without decoding it: a header may claim any size. An SVG
//! whose filters would take the renderers minutes to draw is refused the same way.

use std::io::Cursor;

use image::ImageDecoder;
use image::codecs::gif::GifDecoder;
use image::codecs::jpeg::JpegDecoder;
use image::codecs::png::PngDecoder;
use image::codecs::webp::WebPDecoder;
use typst::foundations::{Bytes, Smart};
use typst::visualize::{ExchangeFormat, RasterImage, SvgImage};

use crate::ffi::{VellarStr, guard};

/// The most a picture may decode to: pixels a side, pixels in all and decoded bytes; and the
/// most a PNG's header chunks (its colour profile, texts) may inflate to.
#[repr(C)]
#[derive(Clone, Copy)]
pub struct VellarPictureBudget {
    pub max_side: u32,
    pub max_pixels: u64,
    pub max_bytes: u64,
    pub max_profile: u64,
}

/// What the rasters of one picture add up to.
#[derive(Default)]
struct Spent {
    pixels: u64,
    bytes: u64,
}

impl Spent {
    /// Adds one raster of the given header size; false when the sum leaves the budget.
    fn add(&mut self, (width, height, bytes): (u32, u32, u64), budget: VellarPictureBudget) -> bool {
        if width > budget.max_side || height > budget.max_side {
            return false;
        }
        self.pixels = self.pixels.saturating_add(u64::from(width) * u64::from(height));
        self.bytes = self.bytes.saturating_add(bytes);
        self.pixels <= budget.max_pixels && self.bytes <= budget.max_bytes
    }
}

fn bytes_of(data: *const u8, len: usize) -> &'static [u8] {
    unsafe { VellarStr { data, len }.as_bytes() }
}

/// Width, height and decoded size from the header, read by the decoder the engine decodes with.
/// A PNG's header chunks are read within the budget's `max_profile`: the decoder skips a colour
/// profile that inflates beyond it, and stops inflating there (without a limit it would inflate
/// the profile whole, gigabytes from a small file).
fn header_size(data: &[u8], format: ExchangeFormat, budget: VellarPictureBudget) -> Option<(u32, u32, u64)> {
    fn of(decoder: impl ImageDecoder) -> (u32, u32, u64) {
        let (width, height) = decoder.dimensions();
        (width, height, decoder.total_bytes())
    }
    let cursor = Cursor::new(data);
    match format {
        ExchangeFormat::Png => {
            let mut limits = image::Limits::no_limits();
            limits.max_alloc = Some(budget.max_profile);
            PngDecoder::with_limits(cursor, limits).ok().map(of)
        }
        ExchangeFormat::Jpg => JpegDecoder::new(cursor).ok().map(of),
        ExchangeFormat::Gif => GifDecoder::new(cursor).ok().map(of),
        ExchangeFormat::Webp => WebPDecoder::new(cursor).ok().map(of),
    }
}

/// 0: no raster format; 1 PNG, 2 JPEG, 3 GIF, 4 WebP.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_raster_format(data: *const u8, len: usize) -> i32 {
    guard(0, || match ExchangeFormat::detect(bytes_of(data, len)) {
        Some(ExchangeFormat::Png) => 1,
        Some(ExchangeFormat::Jpg) => 2,
        Some(ExchangeFormat::Gif) => 3,
        Some(ExchangeFormat::Webp) => 4,
        None => 0,
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_raster_decodes(data: *const u8, len: usize, budget: VellarPictureBudget) -> bool {
    guard(false, || {
        let bytes = bytes_of(data, len);
        let Some(format) = ExchangeFormat::detect(bytes) else {
            return false;
        };
        match header_size(bytes, format, budget) {
            Some(size) if Spent::default().add(size, budget) => {}
            _ => return false,
        }
        RasterImage::new(Bytes::new(bytes.to_vec()), format, Smart::Auto).is_ok()
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_svg_parses(data: *const u8, len: usize, budget: VellarPictureBudget) -> bool {
    guard(false, || {
        let Ok(svg) = SvgImage::new(Bytes::new(bytes_of(data, len).to_vec())) else {
            return false;
        };
        drawing_fits(svg.tree(), budget)
    })
}

/// The most filter work a picture may ask of the renderers, which draw every filter pixel by
/// pixel: beyond it a drawing takes minutes, so the picture is not used at all, like a raster
/// beyond the pixel budget. Each limit lies far above what a drawing program writes.
mod filter_limits {
    /// Filtered elements in the whole picture (copies made by `use` count each).
    pub const ELEMENTS: u32 = 256;
    /// Filter primitives over all filtered elements: the length of all chains together.
    pub const PRIMITIVES: u32 = 1024;
    /// Octaves of one turbulence: each one is another pass of noise over every pixel.
    pub const OCTAVES: u32 = 16;
    /// Cells of a convolution kernel (columns × rows): the work per pixel.
    pub const KERNEL_CELLS: u32 = 81;
    /// Radius of a morphology, in the picture's drawn units: its square is the work per pixel.
    pub const MORPHOLOGY_RADIUS: f32 = 16.0;
    /// Standard deviation of a blur or drop shadow, in drawn units.
    pub const BLUR: f32 = 512.0;
    /// Device pixels a unit of the picture's own size is drawn with: the PDF draws filters at
    /// 4 pixels a point and a picture at its natural size (a unit is 0.75 pt), 3 pixels a unit.
    pub const PIXELS_A_UNIT: f64 = 3.0;
    /// A picture drawn larger than its natural size is still not larger than a page: its
    /// longer side spans at most this many pixels (the PDF draws a filter at most 5,000
    /// pixels a side), so a picture of a large natural size counts as drawn this large.
    pub const LONGER_SIDE: f64 = 4096.0;
    /// Work over all filtered elements: each one's filter region in device pixels times the
    /// work of its primitives per pixel, in steps of about 16 ns (a simple primitive, such as an
    /// offset or a composite, with the colour conversions around it, takes about 2), measured
    /// with the renderers. 2^30 steps are about 17 s of drawing: a filter over the whole of an
    /// A4 page drawn at its natural size (794 × 1,123 units) may still take the longest
    /// turbulence or three blurs, while a region far beyond the picture, which the renderers
    /// draw whole, is refused.
    pub const WORK: f64 = (1u64 << 30) as f64;
}

/// What a picture's filters ask of the renderers so far.
struct FilterWork {
    /// Device pixels a unit of the picture's root is drawn with.
    device: f64,
    elements: u32,
    primitives: u32,
    work: f64,
}

impl FilterWork {
    fn new(tree: &usvg::Tree) -> FilterWork {
        let longer = f64::from(tree.size().width().max(tree.size().height()));
        let device = filter_limits::PIXELS_A_UNIT.min(filter_limits::LONGER_SIDE / longer);
        FilterWork { device, elements: 0, primitives: 0, work: 0.0 }
    }

    /// Whether one filtered element's filters stay within the limits, adding to the counts.
    fn fits(&mut self, group: &usvg::Group) -> bool {
        use usvg::filter::Kind;
        if group.filters().is_empty() {
            return true;
        }
        self.elements += 1;
        let transform = group.abs_transform();
        let (sx, sy) = transform.get_scale();
        let scale = sx.abs().max(sy.abs()).max(1.0);
        let blur_fits = |x: f32, y: f32| x.max(y) * scale <= filter_limits::BLUR;
        // Device pixels a unit of the element's own space takes, across and down.
        let (across, down) = (f64::from(sx.abs()) * self.device, f64::from(sy.abs()) * self.device);
        for filter in group.filters() {
            // Every primitive makes a raster of the whole filter region (a subregion only
            // clears what lies outside it), so the region's pixels count for each one.
            let region = filter.rect().transform(transform).map_or(f64::INFINITY, |r| {
                f64::from(r.width()) * self.device * f64::from(r.height()) * self.device
            });
            for primitive in filter.primitives() {
                self.primitives += 1;
                let (fits, steps) = match primitive.kind() {
                    Kind::Turbulence(t) => {
                        let octaves = t.num_octaves();
                        (octaves <= filter_limits::OCTAVES, 4.0 + 5.0 * f64::from(octaves))
                    }
                    Kind::ConvolveMatrix(c) => {
                        let cells = u64::from(c.matrix().columns()) * u64::from(c.matrix().rows());
                        (cells <= u64::from(filter_limits::KERNEL_CELLS), 2.0 + cells as f64 / 3.0)
                    }
                    Kind::Morphology(m) => {
                        let (rx, ry) = (m.radius_x().get(), m.radius_y().get());
                        // The renderers compare every pixel of a box of twice the radius.
                        let cells = (2.0 * (f64::from(rx) * across).ceil()) * (2.0 * (f64::from(ry) * down).ceil());
                        (rx.max(ry) * scale <= filter_limits::MORPHOLOGY_RADIUS, 2.0 + cells / 12.0)
                    }
                    Kind::GaussianBlur(b) => (blur_fits(b.std_dev_x().get(), b.std_dev_y().get()), 22.0),
                    Kind::DropShadow(d) => (blur_fits(d.std_dev_x().get(), d.std_dev_y().get()), 24.0),
                    Kind::DiffuseLighting(_) | Kind::SpecularLighting(_) => (true, 6.0),
                    Kind::DisplacementMap(_) => (true, 3.0),
                    Kind::Merge(m) => (true, 2.0 + m.inputs().len() as f64),
                    _ => (true, 2.0),
                };
                self.work += region * steps;
                if !fits || self.primitives > filter_limits::PRIMITIVES || !(self.work <= filter_limits::WORK) {
                    return false;
                }
            }
        }
        self.elements <= filter_limits::ELEMENTS
    }
}

/// Whether what the renderers would draw stays within bounds: the rasters the SVG embeds (as
/// data URLs, in nested SVG pictures, patterns, masks and the like too), which they decode,
/// within the budget together, and the filter work within `filter_limits`. The tree is walked
/// with a list of groups still to visit rather than by recursion.
fn drawing_fits(tree: &usvg::Tree, budget: VellarPictureBudget) -> bool {
    let mut filters = FilterWork::new(tree);
    let mut spent = Spent::default();
    // The tree owns every group and stays borrowed for the whole walk, so the pointers stay
    // valid; the sub-roots are only handed out for the length of a call.
    let mut pending: Vec<*const usvg::Group> = vec![tree.root()];
    while let Some(group) = pending.pop() {
        let group = unsafe { &*group };
        if !filters.fits(group) {
            return false;
        }
        for node in group.children() {
            match node {
                usvg::Node::Group(inner) => pending.push(inner.as_ref()),
                usvg::Node::Image(picture) => {
                    let raster = match picture.kind() {
                        usvg::ImageKind::PNG(d) => Some((d, ExchangeFormat::Png)),
                        usvg::ImageKind::JPEG(d) => Some((d, ExchangeFormat::Jpg)),
                        usvg::ImageKind::GIF(d) => Some((d, ExchangeFormat::Gif)),
                        usvg::ImageKind::WEBP(d) => Some((d, ExchangeFormat::Webp)),
                        usvg::ImageKind::SVG(_) => None,
                    };
                    // A raster whose header does not read is drawn as nothing by the renderers,
                    // which read it with the same decoders.
                    if let Some((d, format)) = raster
                        && let Some(size) = header_size(d.as_slice(), format, budget)
                        && !spent.add(size, budget)
                    {
                        return false;
                    }
                }
                _ => {}
            }
            node.subroots(|root| pending.push(root as *const usvg::Group));
        }
    }
    true
}
