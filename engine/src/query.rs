//! Label queries of the compiled document (each element's value as JSON with its page and
//! position) and the JSON form of an element shared with the page walk.

use typst::foundations::{Content, Label, Selector};
use typst::introspection::{Introspector, MetadataElem};
use typst::utils::PicoStr;

use crate::compile::VellarDocument;
use crate::ffi::{VellarStr, free_box, guard};

/// An element as JSON: a metadata element gives its value, any other element its fields.
pub fn element_json(content: &Content) -> String {
    let json = match content.to_packed::<MetadataElem>() {
        Some(meta) => serde_json::to_string(&meta.value),
        None => serde_json::to_string(content),
    };
    json.unwrap_or_else(|_| "null".to_string())
}

pub fn label_text(label: Label) -> String {
    label.resolve().as_str().to_string()
}

struct Found {
    value: String,
    position: Option<(usize, f64, f64)>,
}

pub struct VellarQuery {
    found: Vec<Found>,
}

#[repr(C)]
pub struct VellarQueryItem {
    pub value: VellarStr,
    pub has_position: bool,
    pub page: usize,
    pub x: f64,
    pub y: f64,
}

/// Every element with the label, in document order; NULL for an empty or non-UTF-8 label.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_document_query(
    document: *const VellarDocument,
    label: VellarStr,
) -> *mut VellarQuery {
    guard(std::ptr::null_mut(), || {
        let Some(doc) = (unsafe { document.as_ref() }) else {
            return std::ptr::null_mut();
        };
        let Some(label) = unsafe { label.as_str() }.and_then(|l| Label::new(PicoStr::intern(l)))
        else {
            return std::ptr::null_mut();
        };
        let introspector = doc.doc.introspector();
        let found = introspector
            .query(&Selector::Label(label))
            .iter()
            .map(|element| {
                let position = element
                    .location()
                    .and_then(|loc| introspector.position(loc))
                    .map(|p| (p.page.get() - 1, p.point.x.to_pt(), p.point.y.to_pt()));
                Found {
                    value: element_json(element),
                    position,
                }
            })
            .collect();
        Box::into_raw(Box::new(VellarQuery { found }))
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_query_count(query: *const VellarQuery) -> usize {
    guard(0, || unsafe { query.as_ref() }.map_or(0, |q| q.found.len()))
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_query_get(
    query: *const VellarQuery,
    index: usize,
    out: *mut VellarQueryItem,
) -> bool {
    guard(false, || {
        let found = unsafe { query.as_ref() }.and_then(|q| q.found.get(index));
        let (Some(f), Some(out)) = (found, unsafe { out.as_mut() }) else {
            return false;
        };
        let (page, x, y) = f.position.unwrap_or((0, 0.0, 0.0));
        *out = VellarQueryItem {
            value: VellarStr::from_str(&f.value),
            has_position: f.position.is_some(),
            page,
            x,
            y,
        };
        true
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_query_free(query: *mut VellarQuery) {
    free_box(query)
}
