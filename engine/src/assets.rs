//! The engine's own font files (its default faces), handed out as static views with the family,
//! weight and style the engine reads from each, so that the e-book can carry the same files.

use std::sync::OnceLock;

use typst::text::{FontInfo, FontStyle};

use crate::ffi::{VellarStr, guard};

#[repr(C)]
pub struct VellarEngineFont {
    pub data: VellarStr,
    pub family: VellarStr,
    pub weight: u16,
    pub italic: bool,
}

struct Table {
    fonts: Vec<VellarEngineFont>,
    _families: Vec<String>,
}

// The views point at the engine's static font data and at the family texts owned by the table,
// which lives for the whole process and is never changed after it is built.
unsafe impl Send for Table {}
unsafe impl Sync for Table {}

fn table() -> &'static Table {
    static TABLE: OnceLock<Table> = OnceLock::new();
    TABLE.get_or_init(|| {
        let mut found: Vec<(&'static [u8], FontInfo)> = Vec::new();
        for data in typst_assets::fonts() {
            if let Some(info) = FontInfo::new(data, 0) {
                found.push((data, info));
            }
        }
        let families: Vec<String> = found.iter().map(|(_, info)| info.family.clone()).collect();
        let fonts = found
            .iter()
            .zip(families.iter())
            .map(|((data, info), family)| VellarEngineFont {
                data: VellarStr { data: data.as_ptr(), len: data.len() },
                family: VellarStr::from_str(family),
                weight: info.variant.weight.to_number(),
                italic: info.variant.style != FontStyle::Normal,
            })
            .collect();
        Table { fonts, _families: families }
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_engine_fonts(fonts: *mut *const VellarEngineFont) -> usize {
    guard(0, || {
        let t = table();
        if !fonts.is_null() {
            unsafe { *fonts = t.fonts.as_ptr() };
        }
        t.fonts.len()
    })
}
