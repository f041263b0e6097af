// The book details form: its editable copy of the metadata, the metadata made back from it,
// the check findings placed on its fields, and the small texts around them.
import type { Credit, FindingLike, Metadata } from '../lib/types';

export interface BookDetailsForm {
  title: string;
  subtitle: string;
  authors: string[];
  lang: string;
  seriesName: string;
  seriesNumber: number | null;
  publisher: string;
  edition: string;
  copyright: string;
  isbnPrint: string;
  isbnEbook: string;
  address: string;
  contact: string;
  printer: string;
  credits: Credit[];
  rights: string;
  notice: string;
}

export const LISTED_LANGUAGES: readonly string[] = ['en', 'en-GB', 'en-US', 'de', 'de-AT', 'de-CH'];

const MAX_SERIES_NUMBER = 4_294_967_295;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

export function form_from_metadata(m: Metadata): BookDetailsForm {
  const imprint = m.imprint ?? {};
  const authors = Array.isArray(m.authors) ? m.authors.map(text) : [];
  return {
    title: text(m.title),
    subtitle: text(m.subtitle),
    authors: authors.length > 0 ? authors : [''],
    lang: text(m.lang),
    seriesName: text(m.series?.name),
    seriesNumber: typeof m.series?.number === 'number' ? m.series.number : null,
    publisher: text(m.publisher),
    edition: text(m.edition),
    copyright: text(m.copyright),
    isbnPrint: text(m.isbn_print),
    isbnEbook: text(m.isbn_ebook),
    address: text(imprint.address),
    contact: text(imprint.contact),
    printer: text(imprint.printer),
    credits: Array.isArray(imprint.credits) ? imprint.credits.map((c) => ({ role: text(c?.role), name: text(c?.name) })) : [],
    rights: text(imprint.rights),
    notice: text(imprint.notice),
  };
}

function set_or_drop(target: Record<string, unknown>, key: string, value: string): void {
  const trimmed = value.trim();
  if (trimmed === '') delete target[key];
  else target[key] = trimmed;
}

export function valid_series_number(n: number | null): n is number {
  return n !== null && Number.isInteger(n) && n >= 1 && n <= MAX_SERIES_NUMBER;
}

/** The metadata to save: the current metadata with the form's fields put over it, so that keys
 *  the form does not edit (the cover, unknown keys, also inside the series, the imprint and the
 *  credits) stay. Empty fields are left out, never null. */
export function metadata_from_form(f: BookDetailsForm, current: Metadata): Metadata {
  const m: Record<string, unknown> = { ...current };
  m.title = f.title.trim();
  m.lang = f.lang.trim();
  m.authors = f.authors.map((a) => a.trim()).filter((a) => a !== '');
  set_or_drop(m, 'subtitle', f.subtitle);
  set_or_drop(m, 'publisher', f.publisher);
  set_or_drop(m, 'edition', f.edition);
  set_or_drop(m, 'copyright', f.copyright);
  set_or_drop(m, 'isbn_print', f.isbnPrint);
  set_or_drop(m, 'isbn_ebook', f.isbnEbook);

  const seriesName = f.seriesName.trim();
  if (seriesName === '') {
    delete m.series;
  } else {
    const series: Record<string, unknown> = { ...(current.series ?? {}), name: seriesName };
    if (valid_series_number(f.seriesNumber)) series.number = f.seriesNumber;
    else delete series.number;
    m.series = series;
  }

  const imprint: Record<string, unknown> = { ...(current.imprint ?? {}) };
  set_or_drop(imprint, 'address', f.address);
  set_or_drop(imprint, 'contact', f.contact);
  set_or_drop(imprint, 'printer', f.printer);
  set_or_drop(imprint, 'rights', f.rights);
  set_or_drop(imprint, 'notice', f.notice);
  const before = Array.isArray(current.imprint?.credits) ? current.imprint.credits : [];
  const credits = f.credits
    .map((c, i) => ({ ...(before[i] ?? {}), role: c.role.trim(), name: c.name.trim() }))
    .filter((c) => c.role !== '' || c.name !== '');
  if (credits.length > 0) imprint.credits = credits;
  else delete imprint.credits;
  m.imprint = imprint;
  return m as Metadata;
}

/** Dirty when the metadata made from the draft differs from that made from the baseline. */
export function is_dirty(draft: BookDetailsForm | null, baseline: BookDetailsForm | null, current: Metadata | null): boolean {
  if (draft === null || baseline === null || current === null) return false;
  return JSON.stringify(metadata_from_form(draft, current)) !== JSON.stringify(metadata_from_form(baseline, current));
}

/** "Another language…" is on when the tag is not one of the listed six (empty counts as other). */
export function is_other_language(lang: string): boolean {
  return !LISTED_LANGUAGES.includes(lang);
}

/** The German imprint note shows for any tag whose primary subtag is "de". */
export function is_german(lang: string): boolean {
  return (lang.split(/[-_]/)[0] ?? '').toLowerCase() === 'de';
}

export type FieldName = 'title' | 'authors' | 'lang' | 'isbnPrint' | 'isbnEbook';

export interface FieldMessage {
  key: string;
  params?: Record<string, string>;
}

/** The message of the first finding that goes to each field. */
export function field_messages(findings: readonly FindingLike[]): Partial<Record<FieldName, FieldMessage>> {
  const out: Partial<Record<FieldName, FieldMessage>> = {};
  const put = (field: FieldName, message: FieldMessage) => {
    if (out[field] === undefined) out[field] = message;
  };
  for (const f of findings) {
    if (f.code === 'METADATA_MISSING') {
      if (f.field === 'title') put('title', { key: 'bookDetails.check.titleMissing' });
      else if (f.field === 'author') put('authors', { key: 'bookDetails.check.authorMissing' });
      else if (f.field === 'language') put('lang', { key: 'bookDetails.check.languageMissing' });
    } else if (f.code === 'INVALID_LANGUAGE') {
      put('lang', { key: 'bookDetails.check.languageInvalid', params: { lang: typeof f.lang === 'string' ? f.lang : '' } });
    } else if (f.code === 'INVALID_ISBN') {
      put(f.field === 'isbn-print' ? 'isbnPrint' : 'isbnEbook', { key: 'bookDetails.check.isbnInvalid' });
    }
  }
  return out;
}

/** "©", the year and the first non-blank author (or the placeholder name), single-spaced. */
export function copyright_example(year: number, authors: readonly string[], placeholder: string): string {
  const author = authors.map((a) => a.trim()).find((a) => a !== '') ?? placeholder;
  return `© ${year} ${author}`;
}

/** A typed volume: a number, or null when the field is empty or holds no number. */
export function series_number_of(typed: string): number | null {
  if (typed.trim() === '') return null;
  const n = Number(typed);
  return Number.isFinite(n) ? n : null;
}
