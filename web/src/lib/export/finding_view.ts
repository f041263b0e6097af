// One finding of a check as one row: a translated text and help built from the finding's own
// fields, the place it points to, whether it concerns print or the e-book, and where to fix it.
// A code without an entry here falls back to the English message the native side sends along.
import { TABLES, translate_for, type Language, type Params } from '../i18n.svelte';
import type { FindingLike, Json, OutlineEntry } from '../types';
import { RETAILER_KEYS } from './texts';

export type Scope = 'print' | 'ebook' | 'book';
export type Fix = 'design' | 'manuscript' | 'book-details';

export interface FindingView {
  text: string;
  help: string | null;
  lang: 'en' | null;
  where: string | null;
  fix: Fix | null;
  scope: Scope;
}

/** The part of a theme this needs: its parameters' names and labels. */
export interface ThemeLike {
  manifest: { params: readonly { name: string; label: { en: string; de: string } }[] };
}

export interface FindingContext {
  language: Language;
  outline: readonly OutlineEntry[];
  theme: ThemeLike | null;
}

type F = FindingLike;
type Rule<T> = T | ((f: F, c: FindingContext) => T);

interface Descriptor {
  text: Rule<string>;
  help: Rule<string | null>;
  /** Answers null when the finding cannot be told in the interface's words. */
  params?: (f: F, c: FindingContext) => Params | null;
  scope: Rule<Scope>;
  fix: Fix | null;
  placed?: boolean;
}

function num(f: F, key: string): number {
  const v = f[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
}

function str(f: F, key: string): string {
  const v = f[key];
  return typeof v === 'string' ? v : '';
}

// Making a number format is slow next to using one: a panel of many rows shares them.
const number_formats = new Map<string, Intl.NumberFormat>();

function decimals(c: FindingContext, value: number, max: number, min = 0): string {
  const key = `${c.language} ${max} ${min}`;
  let format = number_formats.get(key);
  if (!format) {
    format = new Intl.NumberFormat(c.language, { maximumFractionDigits: max, minimumFractionDigits: min });
    number_formats.set(key, format);
  }
  return format.format(value);
}

const list_formats = new Map<Language, Intl.ListFormat>();

function list_format(language: Language): Intl.ListFormat {
  let format = list_formats.get(language);
  if (!format) {
    format = new Intl.ListFormat(language, { type: 'conjunction' });
    list_formats.set(language, format);
  }
  return format;
}

const t = (c: FindingContext, key: string, params?: Params) => translate_for(c.language, key, params);

function who(c: FindingContext, retailer: Json | undefined, none: 'product' | 'generic'): string {
  if (typeof retailer === 'string' && RETAILER_KEYS[retailer]) return t(c, RETAILER_KEYS[retailer]!);
  return none === 'product' ? t(c, 'app.name') : t(c, 'export.retailer.generic');
}

function camel(kebab: string): string {
  return kebab.replace(/-([a-z])/g, (_m, letter: string) => letter.toUpperCase());
}

export function kind_name(language: Language, kind: string): string {
  const key = `section.kind.${camel(kind)}`;
  return TABLES[language][key] !== undefined ? translate_for(language, key) : kind;
}

/** A section's name: by its title, else its number, else its place among the sections. */
export function section_name(
  language: Language,
  kind: string,
  title: string | null | undefined,
  index: number | null,
  number: number | null,
): string {
  const k = kind_name(language, kind);
  if (title) return translate_for(language, 'export.where.section', { kind: k, title });
  if (number !== null) return translate_for(language, 'export.where.numbered', { kind: k, number });
  if (index !== null) return translate_for(language, 'export.where.untitled', { kind: k, index: index + 1 });
  return k;
}

function explicit_number(entry: OutlineEntry | undefined): number | null {
  return entry?.numbering?.type === 'explicit' ? entry.numbering.value : null;
}

/** The section index a location points to (a section, or a block in one), else null. */
export function located_section(f: F): number | null {
  const location = f.location;
  if (typeof location !== 'object' || location === null || Array.isArray(location)) return null;
  const index = location.kind === 'section' ? location.index : location.kind === 'block' ? location.section : null;
  return typeof index === 'number' && Number.isInteger(index) && index >= 0 ? index : null;
}

export function place_text(f: F, c: FindingContext): string | null {
  const location = f.location;
  if (typeof location !== 'object' || location === null || Array.isArray(location)) return null;
  if (location.kind === 'page') {
    if (typeof location.label === 'string' && location.label !== '') return t(c, 'export.where.page', { label: location.label });
    const index = typeof location.index === 'number' ? location.index : 0;
    return t(c, 'export.where.pdfPage', { index: index + 1 });
  }
  const index = located_section(f);
  const entry = index === null ? undefined : c.outline[index];
  if (!entry) return null;
  return section_name(c.language, entry.kind, entry.title, index, explicit_number(entry));
}

const EDGE_KEYS: Readonly<Record<string, string>> = {
  top: 'export.edge.top',
  bottom: 'export.edge.bottom',
  inside: 'export.edge.inside',
  outside: 'export.edge.outside',
};

const FIELD_KEYS: Readonly<Record<string, string>> = {
  title: 'export.field.title',
  author: 'export.field.author',
  language: 'export.field.language',
};

const ISBN_KEYS: Readonly<Record<string, string>> = {
  'isbn-print': 'export.field.isbnPrint',
  'isbn-ebook': 'export.field.isbnEbook',
};

function simple(name: string, scope: Scope, fix: Fix | null, params?: Descriptor['params']): Descriptor {
  return { text: `export.finding.${name}.text`, help: `export.finding.${name}.help`, params, scope, fix };
}

function cover(name: string, params?: Descriptor['params']): Descriptor {
  return { text: `cover.finding.${name}.text`, help: `cover.finding.${name}.help`, params, scope: 'ebook', fix: 'book-details' };
}

const asset = (f: F): Params => ({ asset: str(f, 'asset') });
/** The width a picture's pixels are counted across; from the count itself when not sent. */
const scaled_width = (f: F): number => (typeof f.scaled_width_mm === 'number' ? num(f, 'scaled_width_mm') : (num(f, 'needed_px') * 25.4) / 300);
const pages = (f: F): Params => ({ pages: num(f, 'pages') });
const count_of = (key: string) => (f: F): Params => ({ count: num(f, key) });

const DESCRIPTORS: Readonly<Record<string, Descriptor>> = {
  MARGIN_INSIDE: simple('marginInside', 'print', 'design', (f, c) => ({
    inside: decimals(c, num(f, 'inside_mm'), 2),
    required: decimals(c, num(f, 'required_mm'), 2),
    pages: num(f, 'pages'),
    who: who(c, f.retailer, 'product'),
  })),
  CONTENT_IN_MARGIN: {
    ...simple('contentInMargin', 'print', 'design', (f, c) => ({
      count: num(f, 'pages'),
      distance: decimals(c, Math.abs(num(f, 'distance_mm')), 2),
      required: decimals(c, num(f, 'required_mm'), 2),
      edge: t(c, EDGE_KEYS[str(f, 'edge')] ?? 'export.edge.outside'),
      who: who(c, f.retailer, 'product'),
    })),
    // A negative distance is matter past the edge, which the trim cuts off.
    text: (f: F) => (num(f, 'distance_mm') < 0 ? 'export.finding.contentPastEdge.text' : 'export.finding.contentInMargin.text'),
  },
  TOO_FEW_PAGES: simple('tooFewPages', 'print', 'design', (f, c) => ({
    pages: num(f, 'pages'),
    min: num(f, 'min'),
    who: who(c, f.retailer, 'product'),
  })),
  TOO_MANY_PAGES: simple('tooManyPages', 'print', 'design', (f, c) => ({
    pages: num(f, 'pages'),
    max: num(f, 'max'),
    who: who(c, f.retailer, 'product'),
  })),
  ODD_PAGE_COUNT: {
    ...simple('oddPageCount', 'print', null, (f, c) => ({ pages: num(f, 'pages'), who: who(c, f.retailer, 'generic') })),
    // A note says there is nothing to do; a warning (a printer is chosen) says what to look at.
    help: (f) => (f.severity === 'info' ? 'export.finding.oddPageCount.help' : 'export.finding.oddPageCount.helpWarning'),
  },
  FONT_NOT_EMBEDDED: simple('fontNotEmbedded', 'print', null, (f, c) => ({
    font: typeof f.font === 'string' ? f.font : t(c, 'export.finding.fontNotEmbedded.unknown'),
  })),
  // A full-bleed picture is scaled to cover the page and cut: its pixels count across the whole
  // scaled width, and it has no size to set smaller.
  IMAGE_RESOLUTION: {
    text: (f) => (f.bleed === true ? 'export.finding.imageResolution.textBleed' : 'export.finding.imageResolution.text'),
    help: (f) => (f.bleed === true ? 'export.finding.imageResolution.helpBleed' : 'export.finding.imageResolution.help'),
    params: (f, c) => ({
      asset: str(f, 'asset'),
      dpi: Math.round(num(f, 'dpi')),
      min: num(f, 'min_dpi'),
      width: decimals(c, num(f, 'width_mm'), 2),
      scaled: decimals(c, scaled_width(f), 0),
      px: num(f, 'needed_px'),
    }),
    scope: 'print',
    fix: 'manuscript',
  },
  BLEED_REQUIRED: {
    text: (f) => (num(f, 'pictures') === 0 ? 'export.finding.bleedRequiredStrip.text' : 'export.finding.bleedRequired.text'),
    help: 'export.finding.bleedRequired.help',
    params: count_of('pictures'),
    scope: 'print',
    fix: 'design',
  },
  CAPTION_NOT_PRINTED: simple('captionNotPrinted', 'print', 'manuscript', asset),
  MISSING_IMAGE: simple('missingImage', 'book', 'manuscript', asset),
  DAMAGED_IMAGE: simple('damagedImage', 'book', 'manuscript', asset),
  METADATA_MISSING: simple('metadataMissing', 'book', 'book-details', (f, c) => {
    const key = FIELD_KEYS[str(f, 'field')];
    return key ? { field: t(c, key) } : null;
  }),
  INVALID_LANGUAGE: simple('invalidLanguage', 'book', 'book-details', (f) => ({ lang: str(f, 'lang') })),
  INVALID_ISBN: {
    ...simple('invalidIsbn', 'print', 'book-details', (f, c) => {
      const key = ISBN_KEYS[str(f, 'field')];
      return key ? { which: t(c, key), isbn: str(f, 'isbn') } : null;
    }),
    scope: (f) => (str(f, 'field') === 'isbn-ebook' ? 'ebook' : 'print'),
  },
  EMPTY_SECTION: {
    ...simple('emptySection', 'book', 'manuscript', (f, c) => {
      const index = located_section(f);
      const entry = index === null ? undefined : c.outline[index];
      const title = typeof f.title === 'string' ? f.title : null;
      return { section: section_name(c.language, str(f, 'kind'), title, index, explicit_number(entry)) };
    }),
    placed: true,
  },
  CHAPTER_NUMBER: {
    text: (f) => (counted(f).length > 0 ? 'export.finding.chapterNumber.counted' : 'export.finding.chapterNumber.text'),
    help: (f) => (counted(f).length > 0 ? 'export.finding.chapterNumber.countedHelp' : 'export.finding.chapterNumber.help'),
    params: (f, c) => {
      const kind = str(f, 'kind');
      const index = located_section(f);
      const title = index === null ? null : (c.outline[index]?.title ?? null);
      const names = counted(f).map((s) => section_name(c.language, kind, c.outline[s.index]?.title ?? s.title, s.index, null));
      return {
        section: section_name(c.language, kind, title, index, null),
        found: num(f, 'found'),
        expected: num(f, 'expected'),
        counted: list_format(c.language).format(names),
        count: names.length,
        marker: '{-}',
      };
    },
    scope: 'book',
    fix: 'manuscript',
    placed: true,
  },
  LEFTOVER_MARKER: simple('leftoverMarker', 'book', 'manuscript', (f) => ({
    marker: str(f, 'marker'),
    context: str(f, 'context').trim(),
  })),
  MISSING_ALT_TEXT: simple('missingAltText', 'book', 'manuscript', asset),
  TITLES_NOT_PRINTED: simple('titlesNotPrinted', 'print', 'design', count_of('count')),
  CONTENTS_LONG: simple('contentsLong', 'print', 'design', pages),
  PAGE_END_HYPHEN: simple('pageEndHyphen', 'print', 'manuscript', count_of('pages')),
  HYPHEN_RUN: simple('hyphenRun', 'print', 'manuscript', (f) => ({ count: num(f, 'pages'), longest: num(f, 'longest') })),
  // Written with a full stop in both languages, as the trim names are.
  LARGE_PRINT_SMALL_TRIM: simple('largePrintSmallTrim', 'print', 'design', (f) => ({
    width: (num(f, 'width_mm') / 25.4).toFixed(1),
    height: (num(f, 'height_mm') / 25.4).toFixed(1),
  })),
  REDACTED_TEXT: simple('redactedText', 'print', 'manuscript', count_of('blocks')),
  LAYOUT_NOT_SETTLED: simple('layoutNotSettled', 'print', null),
  NOTE_MISPLACED: {
    ...simple('noteMisplaced', 'print', 'manuscript', (f) => ({
      note: str(f, 'note'),
      page: str(f, 'entry_page'),
      markPage: str(f, 'mark_page'),
    })),
    // A mark the document did not print as a number (a symbol, or none found) is told without it.
    text: (f) => (str(f, 'note') === '' ? 'export.finding.noteMisplaced.textUnnumbered' : 'export.finding.noteMisplaced.text'),
  },
  NARROW_MARGINS_THICK_BOOK: simple('narrowMarginsThickBook', 'print', 'design', pages),
  TABLE_OVERFLOW: simple('tableOverflow', 'print', 'design', count_of('pages')),
  EPUB_NO_COVER: cover('none'),
  EPUB_COVER_MISSING: cover('missing'),
  EPUB_COVER_UNSUPPORTED: cover('unsupported', (f, c) => {
    const format = str(f, 'format');
    return { format: /^[A-Z0-9]+$/.test(format) ? format : t(c, 'cover.finding.unsupported.unknown') };
  }),
  EPUB_COVER_FORMAT: cover('format', (f) => ({ format: str(f, 'format') })),
  EPUB_COVER_TOO_LARGE: cover('tooLarge', (f) => ({ size: Math.round(num(f, 'bytes') / 100_000) / 10 })),
  EPUB_COVER_TOO_SMALL: cover('tooSmall', (f) => ({ width: String(num(f, 'width')), height: String(num(f, 'height')) })),
  EPUB_COVER_RATIO: cover('ratio', (f, c) => {
    const width = num(f, 'width');
    return width > 0 ? { ratio: decimals(c, num(f, 'height') / width, 2, 2) } : null;
  }),
  EPUB_TABLE_TOO_LARGE: simple('tableTooLarge', 'ebook', 'manuscript', (f, c) => ({
    number: num(f, 'number'),
    rows: num(f, 'rows'),
    columns: num(f, 'columns'),
    characters: decimals(c, num(f, 'characters'), 0),
  })),
  EPUB_TABLE_LARGE: {
    text: (f) => {
      const big = num(f, 'rows') >= 100 || num(f, 'columns') >= 10;
      const long = num(f, 'longest_cell') > 600;
      if (big && long) return 'export.finding.tableLarge.text';
      return long ? 'export.finding.tableLarge.cell' : 'export.finding.tableLarge.rows';
    },
    help: 'export.finding.tableLarge.help',
    params: (f, c) => ({
      number: num(f, 'number'),
      rows: num(f, 'rows'),
      columns: num(f, 'columns'),
      longest: decimals(c, num(f, 'longest_cell'), 0),
    }),
    scope: 'ebook',
    fix: 'manuscript',
  },
  EPUB_ODD_SPACES: simple('oddSpaces', 'ebook', 'manuscript', count_of('count')),
  EPUB_IMAGE_FORMAT: simple('imageFormat', 'ebook', 'manuscript', (f) => ({ asset: str(f, 'asset'), format: str(f, 'format') })),
  EPUB_ALT_TOO_LONG: simple('altTooLong', 'ebook', 'manuscript', (f) => ({ asset: str(f, 'asset'), length: num(f, 'length') })),
  EPUB_SVG_MANY: simple('svgMany', 'ebook', 'manuscript', count_of('count')),
};

function counted(f: F): { index: number; title: string | null }[] {
  const list = f.counted;
  if (!Array.isArray(list)) return [];
  return list.flatMap((item) => {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) return [];
    const index = typeof item.index === 'number' ? item.index : null;
    if (index === null) return [];
    return [{ index, title: typeof item.title === 'string' ? item.title : null }];
  });
}

const LIST_PARAMS: ReadonlySet<string> = new Set(['opener-images', 'edge-strip-items']);

/** A picture a design parameter names: the row tells it by the parameter's label. */
function design_picture(code: 'MISSING_IMAGE' | 'DAMAGED_IMAGE', param: string): Descriptor {
  const word = code === 'MISSING_IMAGE' ? 'missing' : 'damaged';
  const list = LIST_PARAMS.has(param);
  return {
    text: `export.finding.${word}${list ? 'List' : 'Theme'}Image.text`,
    help: `export.finding.${word}ThemeImage.help`,
    params: (_f, c) => {
      const def = c.theme?.manifest.params.find((p) => p.name === param);
      return def ? { param: def.label[c.language] ?? def.label.en } : null;
    },
    scope: 'book',
    fix: 'design',
  };
}

function descriptor_of(f: F): Descriptor | undefined {
  if ((f.code === 'MISSING_IMAGE' || f.code === 'DAMAGED_IMAGE') && typeof f.param === 'string') {
    return design_picture(f.code, f.param);
  }
  return Object.prototype.hasOwnProperty.call(DESCRIPTORS, f.code) ? DESCRIPTORS[f.code] : undefined;
}

function choose<T>(rule: Rule<T>, f: F, c: FindingContext): T {
  return typeof rule === 'function' ? (rule as (f: F, c: FindingContext) => T)(f, c) : rule;
}

export function finding_view(f: F, c: FindingContext): FindingView {
  const descriptor = descriptor_of(f);
  const params = descriptor?.params ? descriptor.params(f, c) : {};
  if (!descriptor || params === null) {
    return {
      text: typeof f.message === 'string' ? f.message : '',
      help: null,
      lang: c.language === 'en' ? null : 'en',
      where: place_text(f, c),
      fix: null,
      scope: 'book',
    };
  }
  const help = choose(descriptor.help, f, c);
  return {
    text: t(c, choose(descriptor.text, f, c), params),
    help: help === null ? null : t(c, help, params),
    lang: null,
    where: descriptor.placed ? null : place_text(f, c),
    fix: descriptor.fix,
    scope: choose(descriptor.scope, f, c),
  };
}
