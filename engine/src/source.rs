//! Source handles: a Typst source made by the caller from a file id and its text, handed to the
//! engine without parsing it again, edited in place between compiles, and used for line lookups.

use typst::syntax::package::PackageSpec;
use typst::syntax::{FileId, RootedPath, Source, VirtualPath, VirtualRoot};

use crate::ffi::{VellarStr, free_box, guard};
use crate::world::VellarFileId;

pub struct VellarSource {
    pub source: Source,
}

/// The engine's file id for a package id text ("" for the project) and a rooted path.
pub fn file_id(id: &VellarFileId) -> Option<FileId> {
    let package = unsafe { id.package.as_str() }?;
    let path = unsafe { id.path.as_str() }?;
    if !path.starts_with('/') {
        return None;
    }
    let root = if package.is_empty() {
        VirtualRoot::Project
    } else {
        VirtualRoot::Package(package.parse::<PackageSpec>().ok()?)
    };
    let vpath = VirtualPath::new(path).ok()?;
    Some(RootedPath::new(root, vpath).intern())
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_source_new(id: VellarFileId, text: VellarStr) -> *mut VellarSource {
    guard(std::ptr::null_mut(), || {
        let (Some(id), Some(text)) = (file_id(&id), unsafe { text.as_str() }) else {
            return std::ptr::null_mut();
        };
        Box::into_raw(Box::new(VellarSource {
            source: Source::new(id, text.to_string()),
        }))
    })
}

/// Replaces the text, reparsing only what changed. False when the text is not UTF-8.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_source_replace(source: *mut VellarSource, text: VellarStr) -> bool {
    guard(false, || {
        let (Some(s), Some(text)) = (unsafe { source.as_mut() }, unsafe { text.as_str() }) else {
            return false;
        };
        replace_by_stretches(&mut s.source, text);
        true
    })
}

/// Most lines a replacement compares as changed before it gives up and makes one edit.
const MAX_CHANGED_LINES: usize = 1000;
/// Most edits of one replacement: each edit rewrites the line table from its place on, so past
/// this the nearest stretches are joined. A joined edit parses the text between its stretches
/// again, and whatever that text cites (a note) gets a new place in the source: the engine then
/// lays out much of the book again, which costs far more than the edits' line tables.
const MAX_EDITS: usize = 256;

/// Makes each changed stretch of lines an edit of its own. The engine's own replacement makes
/// one edit from the first change to the last: a few words changed at both ends of a book
/// reparse all of it, and the new span numbers of everything between make every memoised
/// layout of the book miss. Stretches are edited from the last to the first, so the ranges of
/// those before stay valid.
fn replace_by_stretches(source: &mut Source, new: &str) {
    match changed_stretches(source.text(), new) {
        Some(stretches) => {
            for (old_range, new_range) in stretches.into_iter().rev() {
                source.edit(old_range, &new[new_range]);
            }
            // Lines are compared by hash: should two differ under one hash, the text is still
            // made exact.
            if source.text() != new {
                source.replace(new);
            }
        }
        None => {
            source.replace(new);
        }
    }
}

type Stretch = (std::ops::Range<usize>, std::ops::Range<usize>);

/// Byte offsets of the lines of a text (each line with its newline) and the lines' hashes.
fn lines_of(text: &str) -> (Vec<usize>, Vec<u64>) {
    use std::hash::{BuildHasher, BuildHasherDefault};
    let hasher = BuildHasherDefault::<std::collections::hash_map::DefaultHasher>::default();
    let mut starts = vec![0];
    let mut hashes = vec![];
    let mut start = 0;
    for (i, b) in text.bytes().enumerate() {
        if b == b'\n' {
            hashes.push(hasher.hash_one(&text[start..=i]));
            start = i + 1;
            starts.push(start);
        }
    }
    if start < text.len() {
        hashes.push(hasher.hash_one(&text[start..]));
        starts.push(text.len());
    }
    (starts, hashes)
}

/// The changed stretches between two texts as (old bytes, new bytes), in order and apart;
/// none when too many lines differ to be worth comparing.
fn changed_stretches(old: &str, new: &str) -> Option<Vec<Stretch>> {
    let (old_starts, a) = lines_of(old);
    let (new_starts, b) = lines_of(new);
    let mut stretches: Vec<Stretch> = vec![];
    for (i0, i1, j0, j1) in line_changes(&a, &b, MAX_CHANGED_LINES)? {
        let mut o = old_starts[i0]..old_starts[i1];
        let mut n = new_starts[j0]..new_starts[j1];
        // Only the bytes that differ: an edit inside a paragraph reparses that paragraph.
        while o.start < o.end && n.start < n.end && old.as_bytes()[o.start] == new.as_bytes()[n.start] {
            o.start += 1;
            n.start += 1;
        }
        while o.end > o.start && n.end > n.start && old.as_bytes()[o.end - 1] == new.as_bytes()[n.end - 1] {
            o.end -= 1;
            n.end -= 1;
        }
        while !old.is_char_boundary(o.start) || !new.is_char_boundary(n.start) {
            o.start -= 1;
            n.start -= 1;
        }
        while !old.is_char_boundary(o.end) || !new.is_char_boundary(n.end) {
            o.end += 1;
            n.end += 1;
        }
        stretches.push((o, n));
    }
    Some(join_nearest(stretches, MAX_EDITS))
}

/// Joins the stretches with the shortest gaps between them until at most `most` are left.
fn join_nearest(stretches: Vec<Stretch>, most: usize) -> Vec<Stretch> {
    if stretches.len() <= most {
        return stretches;
    }
    let mut gaps: Vec<usize> = stretches.windows(2).map(|w| w[1].0.start - w[0].0.end).collect();
    gaps.sort_unstable();
    // Gaps up to this one are joined; ties may leave a few less than `most`.
    let widest_joined = gaps[stretches.len() - most - 1];
    let mut out: Vec<Stretch> = Vec::with_capacity(most);
    for (o, n) in stretches {
        match out.last_mut() {
            Some((lo, ln)) if o.start - lo.end <= widest_joined => {
                lo.end = o.end;
                ln.end = n.end;
            }
            _ => out.push((o, n)),
        }
    }
    out
}

/// The changed runs of lines between two line lists as (old from, old to, new from, new to),
/// by the shortest edit script (Myers); none past `limit` changed lines.
fn line_changes(a: &[u64], b: &[u64], limit: usize) -> Option<Vec<(usize, usize, usize, usize)>> {
    let mut head = 0;
    while head < a.len() && head < b.len() && a[head] == b[head] {
        head += 1;
    }
    let mut tail = 0;
    while tail < a.len() - head && tail < b.len() - head && a[a.len() - 1 - tail] == b[b.len() - 1 - tail] {
        tail += 1;
    }
    let (xs, ys) = (&a[head..a.len() - tail], &b[head..b.len() - tail]);
    let (n, m) = (xs.len() as isize, ys.len() as isize);
    if n == 0 && m == 0 {
        return Some(vec![]);
    }
    // trace[d] holds the furthest x reached on each diagonal k (-d..=d) after d changes.
    let max = (n + m) as usize;
    let mut trace: Vec<Vec<isize>> = vec![];
    let mut v = vec![0isize; 2 * max + 3];
    let offset = max as isize + 1;
    let mut found = None;
    for d in 0..=max.min(limit) as isize {
        let mut k = -d;
        while k <= d {
            let down = k == -d || (k != d && v[(offset + k - 1) as usize] < v[(offset + k + 1) as usize]);
            let mut x = if down { v[(offset + k + 1) as usize] } else { v[(offset + k - 1) as usize] + 1 };
            let mut y = x - k;
            while x < n && y < m && xs[x as usize] == ys[y as usize] {
                x += 1;
                y += 1;
            }
            v[(offset + k) as usize] = x;
            if x >= n && y >= m {
                found = Some(d);
                break;
            }
            k += 2;
        }
        trace.push(v[(offset - d) as usize..=(offset + d) as usize].to_vec());
        if found.is_some() {
            break;
        }
    }
    let d_end = found?;
    // Walk back from the end, marking which lines of each side are unchanged.
    let mut same_a = vec![false; n as usize];
    let mut same_b = vec![false; m as usize];
    let (mut x, mut y) = (n, m);
    for d in (1..=d_end).rev() {
        let k = x - y;
        let prev = &trace[(d - 1) as usize];
        let at = |k: isize| prev[(k + d - 1) as usize];
        let down = k == -d || (k != d && at(k - 1) < at(k + 1));
        let prev_k = if down { k + 1 } else { k - 1 };
        let prev_x = at(prev_k);
        let prev_y = prev_x - prev_k;
        let (start_x, start_y) = if down { (prev_x, prev_y + 1) } else { (prev_x + 1, prev_y) };
        while x > start_x && y > start_y {
            x -= 1;
            y -= 1;
            same_a[x as usize] = true;
            same_b[y as usize] = true;
        }
        x = prev_x;
        y = prev_y;
    }
    while x > 0 && y > 0 {
        x -= 1;
        y -= 1;
        same_a[x as usize] = true;
        same_b[y as usize] = true;
    }
    // Pair up the unchanged lines in order; the gaps between them are the changes.
    let mut out = vec![];
    let (mut i, mut j) = (0usize, 0usize);
    loop {
        let (i0, j0) = (i, j);
        while i < n as usize && !same_a[i] {
            i += 1;
        }
        while j < m as usize && !same_b[j] {
            j += 1;
        }
        if i > i0 || j > j0 {
            out.push((head + i0, head + i, head + j0, head + j));
        }
        if i >= n as usize || j >= m as usize {
            break;
        }
        i += 1;
        j += 1;
    }
    Some(out)
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_source_text(source: *const VellarSource) -> VellarStr {
    guard(VellarStr::empty(), || {
        unsafe { source.as_ref() }
            .map_or(VellarStr::empty(), |s| VellarStr::from_str(s.source.text()))
    })
}

/// The 0-based line holding a byte offset, or -1 when the offset lies past the text's end.
#[unsafe(no_mangle)]
pub extern "C" fn vellar_source_line(source: *const VellarSource, offset: usize) -> i64 {
    guard(-1, || {
        unsafe { source.as_ref() }
            .and_then(|s| s.source.lines().byte_to_line(offset))
            .map_or(-1, |line| line as i64)
    })
}

#[unsafe(no_mangle)]
pub extern "C" fn vellar_source_free(source: *mut VellarSource) {
    free_box(source)
}
