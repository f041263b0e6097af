//! The compiled document: its pages and sizes, the whole document as tagged PDF, and one page
//! rasterised into straight RGBA pixels.

use typst::foundations::Smart;
use typst::utils::Scalar;
use typst_pdf::{PdfOptions, PdfStandards};
use typst_render::RenderOptions;

use crate::compile::VellarDocument;
use crate::diagnostics::VellarDiagnostics;
use crate::ffi::{
    VELLAR_FAILED, VELLAR_INVALID, VELLAR_OK, VELLAR_PANIC, VellarBytes, guard, guard_with,
};

/// Largest raster handed out, in pixels (1 GiB of RGBA).
const MAX_PIXELS: f64 = (1u64 << 28) as f64;

#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_page_count(document: *const VellarDocument) -> usize {
    guard(0, || {
        unsafe { document.as_ref() }.map_or(0, |d| d.doc.pages().len())
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_page_size(
    document: *const VellarDocument,
    page: usize,
    width: *mut f64,
    height: *mut f64,
) -> bool {
    guard(false, || {
        let Some(page) = unsafe { document.as_ref() }.and_then(|d| d.doc.pages().get(page)) else {
            return false;
        };
        let size = page.frame.size();
        if let Some(w) = unsafe { width.as_mut() } {
            *w = size.x.to_pt();
        }
        if let Some(h) = unsafe { height.as_mut() } {
            *h = size.y.to_pt();
        }
        true
    })
}

/// The page's logical number, as the engine's page counter gave it.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_page_number(
    document: *const VellarDocument,
    page: usize,
    number: *mut u64,
) -> bool {
    guard(false, || {
        let Some(page) = unsafe { document.as_ref() }.and_then(|d| d.doc.pages().get(page)) else {
            return false;
        };
        if let Some(n) = unsafe { number.as_mut() } {
            *n = page.number;
        }
        true
    })
}

/// The writer's options: every page, tagged, no timestamp, the writer's default standard.
fn pdf_options() -> PdfOptions {
    PdfOptions {
        ident: Smart::Auto,
        creator: Smart::Auto,
        timestamp: None,
        page_ranges: None,
        standards: PdfStandards::default(),
        tagged: true,
        pretty: false,
    }
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_pdf(
    document: *const VellarDocument,
    pdf: *mut VellarBytes,
    diagnostics: *mut *mut VellarDiagnostics,
) -> i32 {
    if let Some(out) = unsafe { pdf.as_mut() } {
        *out = VellarBytes::empty();
    }
    if let Some(out) = unsafe { diagnostics.as_mut() } {
        *out = std::ptr::null_mut();
    }
    let result = guard_with(
        || {
            let Some(doc) = (unsafe { document.as_ref() }) else {
                let mut diags = VellarDiagnostics::new();
                diags.push_error("no document given".into());
                return Err((VELLAR_INVALID, diags));
            };
            typst_pdf::pdf(&doc.doc, &pdf_options()).map_err(|errors| {
                let mut diags = VellarDiagnostics::new();
                diags.extend(&errors, &|id| doc.source(id));
                (VELLAR_FAILED, diags)
            })
        },
        |message| {
            let mut diags = VellarDiagnostics::new();
            diags.push_error(format!("internal error in the engine: {message}"));
            Err((VELLAR_PANIC, diags))
        },
    );
    match result {
        Ok(bytes) => {
            if let Some(out) = unsafe { pdf.as_mut() } {
                *out = VellarBytes::from_vec(bytes);
            }
            VELLAR_OK
        }
        Err((status, diags)) => {
            if let Some(out) = unsafe { diagnostics.as_mut() } {
                *out = diags.into_raw();
            }
            status
        }
    }
}

#[repr(C)]
pub struct VellarImage {
    pub width: u32,
    pub height: u32,
    pub pixels: VellarBytes,
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_render(
    document: *const VellarDocument,
    page: usize,
    scale: f64,
    image: *mut VellarImage,
) -> i32 {
    render_page(document, page, scale, image, false)
}

/// The same pixels premultiplied by their alpha, as the renderer makes them, so that the caller
/// can demultiply by its own rule.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_render_premultiplied(
    document: *const VellarDocument,
    page: usize,
    scale: f64,
    image: *mut VellarImage,
) -> i32 {
    render_page(document, page, scale, image, true)
}

fn render_page(
    document: *const VellarDocument,
    page: usize,
    scale: f64,
    image: *mut VellarImage,
    premultiplied: bool,
) -> i32 {
    let Some(out) = (unsafe { image.as_mut() }) else {
        return VELLAR_INVALID;
    };
    *out = VellarImage {
        width: 0,
        height: 0,
        pixels: VellarBytes::empty(),
    };
    guard(VELLAR_PANIC, || {
        let Some(page) = unsafe { document.as_ref() }.and_then(|d| d.doc.pages().get(page)) else {
            return VELLAR_INVALID;
        };
        if !scale.is_finite() || scale <= 0.0 {
            return VELLAR_INVALID;
        }
        // The renderer rounds each side and makes it at least one pixel; check the same figure.
        let size = page.frame.size();
        let w = (scale * size.x.to_pt()).round().max(1.0);
        let h = (scale * size.y.to_pt()).round().max(1.0);
        if !(w * h <= MAX_PIXELS) {
            return VELLAR_INVALID;
        }
        let options = RenderOptions {
            pixel_per_pt: Scalar::new(scale),
            render_bleed: false,
        };
        let pixmap = typst_render::render(page, &options);
        let (width, height) = (pixmap.width(), pixmap.height());
        let pixels = if premultiplied { pixmap.take() } else { pixmap.take_demultiplied() };
        *out = VellarImage {
            width,
            height,
            pixels: VellarBytes::from_vec(pixels),
        };
        VELLAR_OK
    })
}
