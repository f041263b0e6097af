//! Diagnostics handed to C: the engine's errors and warnings with their spans resolved to a file
//! and a byte range while the sources are at hand, then read through views into this list.

use std::ops::Range;

use typst::diag::{Severity, SourceDiagnostic};
use typst::syntax::{DiagSpan, DiagSpanKind, FileId, Source};

use crate::ffi::{VellarStr, free_box, guard};
use crate::world::{VellarFileId, file_id_parts};

pub const VELLAR_ERROR: i32 = 0;
pub const VELLAR_WARNING: i32 = 1;

struct OwnedSpan {
    file: Option<(String, String)>,
    range: Option<Range<usize>>,
}

struct Diag {
    severity: i32,
    message: String,
    span: OwnedSpan,
    hints: Vec<String>,
    trace: Vec<(String, OwnedSpan)>,
}

pub struct VellarDiagnostics {
    items: Vec<Diag>,
}

#[repr(C)]
pub struct VellarSpan {
    pub has_file: bool,
    pub has_range: bool,
    pub file: VellarFileId,
    pub start: usize,
    pub end: usize,
}

#[repr(C)]
pub struct VellarDiagnostic {
    pub severity: i32,
    pub message: VellarStr,
    pub span: VellarSpan,
    pub hint_count: usize,
    pub trace_count: usize,
}

fn resolve(span: DiagSpan, source: &dyn Fn(FileId) -> Option<Source>) -> OwnedSpan {
    let file = span.id().map(file_id_parts);
    let range = match span.get() {
        DiagSpanKind::Detached => None,
        DiagSpanKind::Number { id, num, sub_range } => {
            source(id).and_then(|s| s.range(num, sub_range))
        }
        DiagSpanKind::Range { range, .. } => Some(range),
    };
    OwnedSpan { file, range }
}

impl VellarDiagnostics {
    pub fn new() -> Self {
        Self { items: Vec::new() }
    }

    /// Adds the engine's diagnostics, resolving spans through `source`.
    pub fn extend(
        &mut self,
        diags: &[SourceDiagnostic],
        source: &dyn Fn(FileId) -> Option<Source>,
    ) {
        for d in diags {
            self.items.push(Diag {
                severity: match d.severity {
                    Severity::Error => VELLAR_ERROR,
                    Severity::Warning => VELLAR_WARNING,
                },
                message: d.message.to_string(),
                span: resolve(d.span, source),
                hints: d.hints.iter().map(|h| h.v.to_string()).collect(),
                trace: d
                    .trace
                    .iter()
                    .map(|t| (t.v.to_string(), resolve(t.span.into(), source)))
                    .collect(),
            });
        }
    }

    /// An error of the binding itself (a panic inside the engine, a bad argument).
    pub fn push_error(&mut self, message: String) {
        self.items.push(Diag {
            severity: VELLAR_ERROR,
            message,
            span: OwnedSpan {
                file: None,
                range: None,
            },
            hints: Vec::new(),
            trace: Vec::new(),
        });
    }

    pub fn into_raw(self) -> *mut VellarDiagnostics {
        Box::into_raw(Box::new(self))
    }
}

fn span_view(span: &OwnedSpan) -> VellarSpan {
    let (package, path) = match &span.file {
        Some((package, path)) => (VellarStr::from_str(package), VellarStr::from_str(path)),
        None => (VellarStr::empty(), VellarStr::empty()),
    };
    let range = span.range.clone().unwrap_or(0..0);
    VellarSpan {
        has_file: span.file.is_some(),
        has_range: span.range.is_some(),
        file: VellarFileId { package, path },
        start: range.start,
        end: range.end,
    }
}

fn item(list: *const VellarDiagnostics, index: usize) -> Option<&'static Diag> {
    unsafe { list.as_ref() }.and_then(|l| l.items.get(index))
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_diagnostics_count(list: *const VellarDiagnostics) -> usize {
    guard(0, || unsafe { list.as_ref() }.map_or(0, |l| l.items.len()))
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_diagnostics_get(
    list: *const VellarDiagnostics,
    index: usize,
    out: *mut VellarDiagnostic,
) -> bool {
    guard(false, || {
        let (Some(d), Some(out)) = (item(list, index), unsafe { out.as_mut() }) else {
            return false;
        };
        *out = VellarDiagnostic {
            severity: d.severity,
            message: VellarStr::from_str(&d.message),
            span: span_view(&d.span),
            hint_count: d.hints.len(),
            trace_count: d.trace.len(),
        };
        true
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_diagnostics_hint(
    list: *const VellarDiagnostics,
    index: usize,
    hint: usize,
) -> VellarStr {
    guard(VellarStr::empty(), || {
        item(list, index)
            .and_then(|d| d.hints.get(hint))
            .map_or(VellarStr::empty(), |h| VellarStr::from_str(h))
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_diagnostics_trace(
    list: *const VellarDiagnostics,
    index: usize,
    entry: usize,
    text: *mut VellarStr,
    span: *mut VellarSpan,
) -> bool {
    guard(false, || {
        let Some((t, s)) = item(list, index).and_then(|d| d.trace.get(entry)) else {
            return false;
        };
        if let Some(text) = unsafe { text.as_mut() } {
            *text = VellarStr::from_str(t);
        }
        if let Some(span) = unsafe { span.as_mut() } {
            *span = span_view(s);
        }
        true
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_diagnostics_free(list: *mut VellarDiagnostics) {
    free_box(list)
}
