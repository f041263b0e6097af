//! The engine's world over the caller's callbacks: library, font book and fonts from the base,
//! sources, files and the date from C. Answers are kept for the length of one compile, since the
//! engine asks for the same file many times and from several threads.

use std::collections::HashMap;
use std::ffi::c_void;
use std::sync::Mutex;

use typst::Library;
use typst::diag::{FileError, FileResult};
use typst::foundations::{Bytes, Datetime, Duration};
use typst::syntax::{FileId, Source, VirtualRoot};
use typst::text::{Font, FontBook};
use typst::utils::LazyHash;

use crate::base::VellarBase;
use crate::ffi::{VellarData, VellarStr, drop_data, take_data};
use crate::source::VellarSource;

pub const FILE_OK: i32 = 0;
pub const FILE_NOT_FOUND: i32 = 1;
pub const FILE_ACCESS_DENIED: i32 = 2;
pub const FILE_IS_DIRECTORY: i32 = 3;
pub const FILE_NOT_SOURCE: i32 = 4;
pub const FILE_INVALID_UTF8: i32 = 5;

#[repr(C)]
#[derive(Clone, Copy)]
pub struct VellarFileId {
    pub package: VellarStr,
    pub path: VellarStr,
}

#[repr(C)]
pub struct VellarFileAnswer {
    pub status: i32,
    pub data: VellarData,
    pub message: VellarStr,
    pub source: *const VellarSource,
}

pub type FileCallback =
    Option<unsafe extern "C" fn(*mut c_void, VellarFileId, *mut VellarFileAnswer)>;
pub type TodayCallback =
    Option<unsafe extern "C" fn(*mut c_void, bool, i64, *mut i32, *mut u8, *mut u8) -> bool>;

#[repr(C)]
#[derive(Clone, Copy)]
pub struct VellarWorld {
    pub ctx: *mut c_void,
    pub main_path: VellarStr,
    pub source: FileCallback,
    pub file: FileCallback,
    pub today: TodayCallback,
}

/// The callbacks, which the caller allows to be called from any thread.
#[derive(Clone, Copy)]
struct Callbacks(VellarWorld);
unsafe impl Send for Callbacks {}
unsafe impl Sync for Callbacks {}

/// The package id text of a file ("" for the project) and its rooted path.
pub fn file_id_parts(id: FileId) -> (String, String) {
    let package = match id.root() {
        VirtualRoot::Project => String::new(),
        VirtualRoot::Package(package) => package.to_string(),
    };
    (package, id.vpath().get_with_slash().to_string())
}

/// The engine's not-found error for a file: its path without the leading slash.
pub fn not_found(id: FileId) -> FileError {
    FileError::NotFound(id.vpath().get_without_slash().into())
}

pub struct CallbackWorld<'a> {
    base: &'a VellarBase,
    callbacks: Callbacks,
    main: FileId,
    sources: Mutex<HashMap<FileId, FileResult<Source>>>,
    files: Mutex<HashMap<FileId, FileResult<Bytes>>>,
}

impl<'a> CallbackWorld<'a> {
    pub fn new(base: &'a VellarBase, world: VellarWorld, main: FileId) -> Self {
        Self {
            base,
            callbacks: Callbacks(world),
            main,
            sources: Mutex::new(HashMap::new()),
            files: Mutex::new(HashMap::new()),
        }
    }

    /// The sources read during the compile, for resolving spans afterwards.
    pub fn into_sources(self) -> HashMap<FileId, Source> {
        let map = self.sources.into_inner().unwrap_or_else(|e| e.into_inner());
        map.into_iter()
            .filter_map(|(id, s)| s.ok().map(|s| (id, s)))
            .collect()
    }

    /// Asks one callback for a file; the lock is not held meanwhile.
    fn ask(&self, callback: FileCallback, id: FileId) -> FileResult<Answer> {
        let Some(callback) = callback else {
            return Err(not_found(id));
        };
        let (package, path) = file_id_parts(id);
        let c_id = VellarFileId {
            package: VellarStr::from_str(&package),
            path: VellarStr::from_str(&path),
        };
        let mut answer = VellarFileAnswer {
            status: FILE_NOT_FOUND,
            data: VellarData::empty(),
            message: VellarStr::empty(),
            source: std::ptr::null(),
        };
        unsafe { callback(self.callbacks.0.ctx, c_id, &mut answer) };
        if answer.status == FILE_OK {
            if let Some(handle) = unsafe { answer.source.as_ref() } {
                unsafe { drop_data(answer.data) };
                if handle.source.id() != id {
                    return Err(FileError::Other(Some(
                        "source handed out under another file id".into(),
                    )));
                }
                return Ok(Answer::Source(handle.source.clone()));
            }
            return Ok(Answer::Bytes(unsafe { take_data(answer.data) }));
        }
        unsafe { drop_data(answer.data) };
        Err(match answer.status {
            FILE_NOT_FOUND => not_found(id),
            FILE_ACCESS_DENIED => FileError::AccessDenied,
            FILE_IS_DIRECTORY => FileError::IsDirectory,
            FILE_NOT_SOURCE => FileError::NotSource,
            FILE_INVALID_UTF8 => FileError::InvalidUtf8,
            _ => {
                let detail = unsafe { answer.message.as_bytes() };
                if detail.is_empty() {
                    FileError::Other(None)
                } else {
                    FileError::Other(Some(String::from_utf8_lossy(detail).into()))
                }
            }
        })
    }
}

/// A callback's answer: raw bytes, or a source the caller made beforehand.
enum Answer {
    Bytes(Bytes),
    Source(Source),
}

fn lock<T>(m: &Mutex<T>) -> std::sync::MutexGuard<'_, T> {
    m.lock().unwrap_or_else(|e| e.into_inner())
}

impl typst::World for CallbackWorld<'_> {
    fn library(&self) -> &LazyHash<Library> {
        &self.base.library
    }

    fn book(&self) -> &LazyHash<FontBook> {
        &self.base.book
    }

    fn main(&self) -> FileId {
        self.main
    }

    fn source(&self, id: FileId) -> FileResult<Source> {
        if let Some(known) = lock(&self.sources).get(&id) {
            return known.clone();
        }
        let result = self
            .ask(self.callbacks.0.source, id)
            .and_then(|answer| match answer {
                Answer::Source(source) => Ok(source),
                Answer::Bytes(bytes) => {
                    let text = bytes.as_str().map_err(|_| FileError::InvalidUtf8)?;
                    Ok(Source::new(id, text.to_string()))
                }
            });
        lock(&self.sources).entry(id).or_insert(result).clone()
    }

    fn file(&self, id: FileId) -> FileResult<Bytes> {
        if let Some(known) = lock(&self.files).get(&id) {
            return known.clone();
        }
        let result = self
            .ask(self.callbacks.0.file, id)
            .map(|answer| match answer {
                Answer::Bytes(bytes) => bytes,
                Answer::Source(source) => Bytes::from_string(source),
            });
        lock(&self.files).entry(id).or_insert(result).clone()
    }

    fn font(&self, index: usize) -> Option<Font> {
        self.base.fonts.get(index).cloned()
    }

    fn today(&self, offset: Option<Duration>) -> Option<Datetime> {
        let callback = self.callbacks.0.today?;
        let hours = offset.map_or(0, |d| d.hours().floor() as i64);
        let (mut year, mut month, mut day) = (0i32, 0u8, 0u8);
        let ok = unsafe {
            callback(
                self.callbacks.0.ctx,
                offset.is_some(),
                hours,
                &mut year,
                &mut month,
                &mut day,
            )
        };
        if ok {
            Datetime::from_ymd(year, month, day)
        } else {
            None
        }
    }
}
