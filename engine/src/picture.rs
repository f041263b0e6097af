//! Picture checks by the engine's own decoders: the raster format the engine recognises from the
//! leading bytes, whether the whole raster picture decodes, and whether an SVG parses.

use typst::foundations::{Bytes, Smart};
use typst::visualize::{ExchangeFormat, RasterImage, SvgImage};

use crate::ffi::{VellarStr, guard};

fn bytes_of(data: *const u8, len: usize) -> &'static [u8] {
    unsafe { VellarStr { data, len }.as_bytes() }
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
pub extern "C" fn vellar_raster_decodes(data: *const u8, len: usize) -> bool {
    guard(false, || {
        let bytes = bytes_of(data, len);
        let Some(format) = ExchangeFormat::detect(bytes) else {
            return false;
        };
        RasterImage::new(Bytes::new(bytes.to_vec()), format, Smart::Auto).is_ok()
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_svg_parses(data: *const u8, len: usize) -> bool {
    guard(false, || {
        SvgImage::new(Bytes::new(bytes_of(data, len).to_vec())).is_ok()
    })
}
