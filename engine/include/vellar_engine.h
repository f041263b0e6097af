/* vellar_engine.h: the C interface of the Typst engine binding (Rust crate vellar-engine).
 * It exposes the engine only: a base of library and fonts, compiling through a world whose
 * files the caller answers, and reading, rasterising and exporting the compiled document. */
#ifndef VELLAR_ENGINE_H
#define VELLAR_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Plain data ---------------------------------------------------------------------------- */

/* A text view (UTF-8, not NUL-terminated). Views returned by the engine live as long as the
 * handle they were read from. */
typedef struct VellarStr {
  const char* data;
  size_t len;
} VellarStr;

/* Bytes owned by the caller after the engine handed them out; free with vellar_bytes_free. */
typedef struct VellarBytes {
  uint8_t* data;
  size_t len;
} VellarBytes;

/* Bytes handed to the engine. With release NULL the engine copies them before the call returns.
 * Otherwise it keeps the pointer (no copy) and calls release(release_ctx) exactly once, from any
 * thread, when it no longer needs them; that may be long after the compile (the memo cache holds
 * files until evicted), so the data must stay valid until then. */
typedef struct VellarData {
  const uint8_t* data;
  size_t len;
  void (*release)(void* release_ctx);
  void* release_ctx;
} VellarData;

/* Status codes of the entries that can fail. */
enum {
  VELLAR_OK = 0,
  VELLAR_FAILED = 1,   /* the engine reported errors (see the diagnostics) */
  VELLAR_INVALID = 2,  /* bad arguments (null handle, page out of range, bad scale) */
  VELLAR_PANIC = 3     /* the engine failed internally; nothing was produced */
};

/* The engine's version, e.g. "0.15.1" (static, NUL-terminated). */
const char* vellar_version(void);

/* Frees bytes handed out by the engine (a no-op for empty bytes). */
void vellar_bytes_free(VellarBytes bytes);

/* Trims the engine's memoisation cache: entries unused for more than max_age compiles go. */
void vellar_evict(size_t max_age);

/* ---- Base: standard library and fonts, built once ----------------------------------------- */

typedef struct VellarBase VellarBase;

/* Number of faces a font file is read as: the count announced by a collection ("ttcf" tag,
 * big-endian count at byte 8, capped by what the file can hold), else 1. */
uint32_t vellar_font_face_count(const uint8_t* data, size_t len);

/* Builds the standard library and the fonts: the engine's default faces first, then every face
 * of the given files in order (collections split into faces; unreadable faces skipped).
 * Returns NULL only on an internal failure. */
VellarBase* vellar_base_new(const VellarData* font_files, size_t count);
void vellar_base_free(VellarBase* base);
size_t vellar_base_font_count(const VellarBase* base);
/* Family name of the font at index (empty when out of range). */
VellarStr vellar_base_font_family(const VellarBase* base, size_t index);

/* One of the engine's own font files (its default faces), as the engine reads it. The views are
 * static: they live for the whole process and are never freed. */
typedef struct VellarEngineFont {
  VellarStr data;   /* the font file */
  VellarStr family; /* e.g. "Libertinus Serif" */
  uint16_t weight;  /* 100 to 900 */
  bool italic;
} VellarEngineFont;

/* The engine's own font files in its order; *fonts is set to the first (when fonts is not NULL)
 * and the count is returned. */
size_t vellar_engine_fonts(const VellarEngineFont** fonts);

/* ---- World: files answered by the caller -------------------------------------------------- */

/* A file as the engine names it: the package id text ("@ns/name:1.2.3", empty for the project)
 * and the rooted virtual path ("/main.typ"). */
typedef struct VellarFileId {
  VellarStr package;
  VellarStr path;
} VellarFileId;

/* How a file request ended; the engine words each as its own file error. */
enum {
  VELLAR_FILE_OK = 0,
  VELLAR_FILE_NOT_FOUND = 1,     /* "file not found (searched at PATH)", PATH without its '/' */
  VELLAR_FILE_ACCESS_DENIED = 2,
  VELLAR_FILE_IS_DIRECTORY = 3,
  VELLAR_FILE_NOT_SOURCE = 4,
  VELLAR_FILE_INVALID_UTF8 = 5,
  VELLAR_FILE_OTHER = 6          /* message: optional detail */
};

typedef struct VellarSource VellarSource;

/* Filled in by a callback. The engine presets status VELLAR_FILE_NOT_FOUND, empty data and no
 * source. With status OK the answer is either data or, when source is set, a source handle
 * made beforehand for the same file id (the engine takes its own reference; nothing is copied or
 * parsed again, and data is then released unused). */
typedef struct VellarFileAnswer {
  int32_t status;
  VellarData data;     /* the file's bytes (a source's UTF-8 text) when status is OK */
  VellarStr message;   /* detail of VELLAR_FILE_OTHER, copied before the callback returns */
  const VellarSource* source;
} VellarFileAnswer;

/* The callbacks may be called from several engine threads at once and must not throw. Each file
 * is asked for at most a few times per compile: the engine keeps the answers for the compile. */
typedef struct VellarWorld {
  void* ctx;
  VellarStr main_path; /* rooted path of the main source in the project, e.g. "/main.typ" */
  void (*source)(void* ctx, VellarFileId id, VellarFileAnswer* answer);
  void (*file)(void* ctx, VellarFileId id, VellarFileAnswer* answer);
  /* The current date; has_offset false asks for the local date, else UTC + offset_hours.
   * Returns false when no date can be given. May be NULL (no date). */
  bool (*today)(void* ctx, bool has_offset, int64_t offset_hours, int32_t* year, uint8_t* month,
                uint8_t* day);
} VellarWorld;

/* ---- Sources ------------------------------------------------------------------------------ */

/* A parsed Typst source under a file id; NULL when the id cannot be parsed (package id text not
 * "@namespace/name:x.y.z", path not rooted or escaping its root) or the text is not UTF-8. */
VellarSource* vellar_source_new(VellarFileId id, VellarStr text);
/* Replaces the text in place, reparsing only what changed (not while a compile uses it). */
bool vellar_source_replace(VellarSource* source, VellarStr text);
VellarStr vellar_source_text(const VellarSource* source);
/* The 0-based line holding byte offset (the engine's line table), -1 past the text's end. */
int64_t vellar_source_line(const VellarSource* source, size_t offset);
void vellar_source_free(VellarSource* source);

/* ---- Diagnostics -------------------------------------------------------------------------- */

typedef struct VellarDiagnostics VellarDiagnostics;

enum { VELLAR_ERROR = 0, VELLAR_WARNING = 1 };

/* Where a diagnostic points. has_file false: detached. has_range false: the file is known but
 * the byte range could not be worked out. */
typedef struct VellarSpan {
  bool has_file;
  bool has_range;
  VellarFileId file;
  size_t start; /* byte range in the file's text */
  size_t end;
} VellarSpan;

typedef struct VellarDiagnostic {
  int32_t severity; /* VELLAR_ERROR or VELLAR_WARNING */
  VellarStr message;
  VellarSpan span;
  size_t hint_count;
  size_t trace_count;
} VellarDiagnostic;

size_t vellar_diagnostics_count(const VellarDiagnostics* list);
/* Fills out with diagnostic index; false when out of range. */
bool vellar_diagnostics_get(const VellarDiagnostics* list, size_t index, VellarDiagnostic* out);
VellarStr vellar_diagnostics_hint(const VellarDiagnostics* list, size_t index, size_t hint);
/* A trace line: the engine's wording ("while calling `f`") and its span. */
bool vellar_diagnostics_trace(const VellarDiagnostics* list, size_t index, size_t entry,
                              VellarStr* text, VellarSpan* span);
void vellar_diagnostics_free(VellarDiagnostics* list);

/* ---- Compiling ---------------------------------------------------------------------------- */

typedef struct VellarDocument VellarDocument;

/* Compiles the world's main source into a paged document. Always sets *diagnostics (possibly
 * empty; free it). VELLAR_OK: *document is set and the diagnostics are warnings. VELLAR_FAILED:
 * no document; the diagnostics hold the errors, then the warnings. VELLAR_PANIC: no document;
 * one error diagnostic describes the failure. */
int32_t vellar_compile(const VellarBase* base, const VellarWorld* world,
                       VellarDocument** document, VellarDiagnostics** diagnostics);
void vellar_document_free(VellarDocument* document);

/* What a compiled document's layout answered (where its elements stand, its counters, its page
 * count), kept apart from its pages: it lives on after the document is freed. NULL for a NULL
 * document. Free with vellar_introspection_free. */
typedef struct VellarIntrospection VellarIntrospection;
VellarIntrospection* vellar_document_introspection(const VellarDocument* document);
void vellar_introspection_free(VellarIntrospection* introspection);

/* vellar_compile with the layout iterations starting from start's answers instead of from none
 * (start NULL and flags 0: vellar_compile). Sources close to those start was compiled from then
 * find the memoised work of its layout. The document is returned only when its layout answers
 * what it was laid out with, as with vellar_compile; where several layouts would do, it may be
 * another than vellar_compile's. start may be used by several compiles and is not changed.
 * VELLAR_COMPILE_AGE_ITERATIONS: the memo ages by one after each layout iteration that does not
 * stand (nothing is dropped then), so that vellar_evict(1) right after the compile keeps only the
 * work of its last iteration. */
enum { VELLAR_COMPILE_AGE_ITERATIONS = 1 };
int32_t vellar_compile_from(const VellarBase* base, const VellarWorld* world,
                            const VellarIntrospection* start, uint32_t flags,
                            VellarDocument** document, VellarDiagnostics** diagnostics);

/* ---- The compiled document ---------------------------------------------------------------- */

size_t vellar_document_page_count(const VellarDocument* document);
/* Page size in points; false when the page does not exist. */
bool vellar_document_page_size(const VellarDocument* document, size_t page, double* width,
                               double* height);

/* The page's logical number (the engine's page counter, which the document may set); false when
 * the page does not exist. */
bool vellar_document_page_number(const VellarDocument* document, size_t page, uint64_t* number);

/* The whole document as PDF, tagged. VELLAR_OK: *pdf holds the bytes (free them) and
 * *diagnostics is NULL. VELLAR_FAILED or VELLAR_PANIC: *diagnostics holds the errors. */
int32_t vellar_document_pdf(const VellarDocument* document, VellarBytes* pdf,
                            VellarDiagnostics** diagnostics);

/* A page rasterised at scale pixels per point: straight (not premultiplied) RGBA, 4 bytes per
 * pixel, rows top to bottom. Free pixels with vellar_bytes_free. */
typedef struct VellarImage {
  uint32_t width;
  uint32_t height;
  VellarBytes pixels;
} VellarImage;
/* VELLAR_INVALID for a missing page, a scale that is not positive and finite, or a picture of
 * more than 2^28 pixels. */
int32_t vellar_document_render(const VellarDocument* document, size_t page, double scale,
                               VellarImage* image);
/* The same with the pixels premultiplied by their alpha, as the renderer makes them. */
int32_t vellar_document_render_premultiplied(const VellarDocument* document, size_t page,
                                             double scale, VellarImage* image);

/* The text runs of a page in frame order, positions in points from the page's top left. */
typedef struct VellarTextRuns VellarTextRuns;
typedef struct VellarTextRun {
  VellarStr text;
  double x;        /* start of the run */
  double y;        /* its baseline */
  double advance;  /* advance width */
  double size;     /* font size */
  /* its widest word space as a multiple of the font's own space: justification widens every
   * space of a line alike, so 1 is a line at its natural width; 0 for a run without a space */
  double space_width;
} VellarTextRun;
/* NULL when the page does not exist. */
VellarTextRuns* vellar_document_text_runs(const VellarDocument* document, size_t page);
size_t vellar_text_runs_count(const VellarTextRuns* runs);
bool vellar_text_runs_get(const VellarTextRuns* runs, size_t index, VellarTextRun* out);
void vellar_text_runs_free(VellarTextRuns* runs);

/* ---- Page walk ---------------------------------------------------------------------------- */

/* An affine map from a frame's coordinates to the page's: x' = sx*x + kx*y + tx,
 * y' = ky*x + sy*y + ty, in points. */
typedef struct VellarTransform {
  double sx, ky, kx, sy, tx, ty;
} VellarTransform;

enum {
  VELLAR_ITEM_GROUP_START = 0, /* transform: the group's frame to the page; label */
  VELLAR_ITEM_GROUP_END = 1,
  VELLAR_ITEM_TEXT = 2,        /* text; x, y (baseline), width (advance); size; font_index;
                                * box: the glyphs' outline box */
  VELLAR_ITEM_SHAPE = 3,       /* x, y, width, height: bounding box on the page */
  VELLAR_ITEM_IMAGE = 4,       /* transform: the image box to the page; x, y, width, height: its
                                * bounding box; own size; pixel size; format; data */
  VELLAR_ITEM_TAG = 5          /* a labelled element starts: label, text = its value as JSON,
                                * format = the element's name ("metadata") */
};

typedef struct VellarWalkItem {
  int32_t kind;
  VellarTransform transform;
  VellarStr label;   /* empty: none */
  VellarStr text;    /* the views live as long as the walk and its document */
  double x, y, width, height;
  double size;
  size_t font_index; /* index into the base's fonts; SIZE_MAX when unknown */
  uint32_t pixel_width, pixel_height;
  VellarStr format;  /* image: "png", "jpg", "gif", "webp", "pixel", "svg" or "pdf"; tag: the
                      * element's name */
  /* Text: the box of its glyphs' outlines on the page, under every transform. Glyphs without an
   * outline (spaces) add nothing; a run with none at all has the empty box x0 = y0 = +inf,
   * x1 = y1 = -inf. */
  double box_x0, box_y0, box_x1, box_y1;
  /* Image: its own width and height in points, before the transform. */
  double own_width, own_height;
  /* Image: the picture file's bytes as the document holds them (empty for a PDF page); the view
   * lives as long as the walk. */
  VellarStr data;
  /* Text: its widest word space as a multiple of the font's own space, as in VellarTextRun. */
  double space_width;
} VellarWalkItem;

/* The items of a page's frame in frame order, groups entered and left; NULL for no such page. */
typedef struct VellarWalk VellarWalk;
VellarWalk* vellar_document_walk(const VellarDocument* document, size_t page);
/* The same with flags: VELLAR_WALK_NO_TEXTS leaves the text of text runs empty (their boxes,
 * positions and sizes stay), for walks that only measure; VELLAR_WALK_NO_GLYPH_BOXES leaves their
 * glyph boxes zero, and the walk then takes no lock (pages walk side by side). */
enum { VELLAR_WALK_NO_TEXTS = 1, VELLAR_WALK_NO_GLYPH_BOXES = 2 };
VellarWalk* vellar_document_walk_with(const VellarDocument* document, size_t page, uint32_t flags);
/* The same reading only the tags labelled tag_label (the text is not kept); NULL for no such page
 * or a label that is not UTF-8. */
VellarWalk* vellar_document_walk_labelled(const VellarDocument* document, size_t page, uint32_t flags,
                                          VellarStr tag_label);
size_t vellar_walk_count(const VellarWalk* walk);
bool vellar_walk_get(const VellarWalk* walk, size_t index, VellarWalkItem* out);
void vellar_walk_free(VellarWalk* walk);

/* ---- Label queries ------------------------------------------------------------------------- */

/* Elements with a label in document order: the value as JSON (a metadata element's value, any
 * other element's fields) and, when it has one, the 0-based page and position in points. */
typedef struct VellarQuery VellarQuery;
typedef struct VellarQueryItem {
  VellarStr value;
  bool has_position;
  size_t page;
  double x, y;
} VellarQueryItem;
/* NULL for an empty label. */
VellarQuery* vellar_document_query(const VellarDocument* document, VellarStr label);
size_t vellar_query_count(const VellarQuery* query);
bool vellar_query_get(const VellarQuery* query, size_t index, VellarQueryItem* out);
void vellar_query_free(VellarQuery* query);

/* ---- Pictures and hyphenation -------------------------------------------------------------- */

/* The raster format the engine recognises from the leading bytes: 0 none, 1 PNG, 2 JPEG, 3 GIF,
 * 4 WebP. */
int32_t vellar_raster_format(const uint8_t* data, size_t len);
/* The most a picture may decode to: pixels a side, pixels in all and decoded bytes; and the
 * most a PNG's header chunks (its colour profile, texts) may inflate to while the header is read
 * (a profile beyond it is skipped). */
typedef struct VellarPictureBudget {
  uint32_t max_side;
  uint64_t max_pixels;
  uint64_t max_bytes;
  uint64_t max_profile;
} VellarPictureBudget;
/* Whether the engine's raster decoder decodes the whole picture. The size is read from the
 * header first: a picture beyond the budget is not decoded and counts as not decoding. */
bool vellar_raster_decodes(const uint8_t* data, size_t len, VellarPictureBudget budget);
/* Whether the engine's SVG reader parses the data (plain or gzip-compressed) and the rasters it
 * embeds stay within the budget together, by their headers. */
bool vellar_svg_parses(const uint8_t* data, size_t len, VellarPictureBudget budget);

/* Whether the engine has hyphenation patterns for a two-letter language code (two bytes, e.g.
 * "de"); sets the language's minimum letters before and after a break. */
bool vellar_hyphenation_lang(const char* code, size_t* left, size_t* right);
/* The break positions of one word by the language's patterns and minimums: byte offsets inside
 * the word, ascending. Writes at most capacity of them and returns how many there are. */
size_t vellar_hyphenate(const char* code, const char* word, size_t len, size_t* breaks,
                        size_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* VELLAR_ENGINE_H */
