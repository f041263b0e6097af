// The cover panel's texts: the size line and the findings' messages.
import type { FindingLike } from '../lib/types';

/** Megabytes with one decimal, at least 0.1 so that a small cover never reads "0.0". */
export function megabytes(bytes: number): number {
  return Math.max(1, Math.round(bytes / 100_000)) / 10;
}

export function decimal(value: number, locale: string, digits: number): string {
  return new Intl.NumberFormat(locale, { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(value);
}

/** A pixel size as plain text without grouping; "?" when unknown. */
export function pixels(value: number | null | undefined): string {
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : '?';
}

export function format_name(media_type: string): string {
  if (media_type === 'image/jpeg') return 'JPEG';
  if (media_type === 'image/png') return 'PNG';
  return media_type;
}

const FINDING_KEYS: Readonly<Record<string, string>> = {
  EPUB_NO_COVER: 'cover.finding.none',
  EPUB_COVER_MISSING: 'cover.finding.missing',
  EPUB_COVER_UNSUPPORTED: 'cover.finding.unsupported',
  EPUB_COVER_FORMAT: 'cover.finding.format',
  EPUB_COVER_TOO_LARGE: 'cover.finding.tooLarge',
  EPUB_COVER_TOO_SMALL: 'cover.finding.tooSmall',
  EPUB_COVER_RATIO: 'cover.finding.ratio',
};

export interface CoverFindingText {
  text: string;
  help: string;
  params: Record<string, string>;
  warning: boolean;
}

function number_of(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** The keys and parameters of a cover finding; null for a code the panel does not show.
 *  `unknown` is the text for a format that is not all capitals and digits. */
export function cover_finding(f: FindingLike, locale: string, unknown: string): CoverFindingText | null {
  const base = FINDING_KEYS[f.code];
  if (base === undefined) return null;
  const params: Record<string, string> = {};
  const format = typeof f.format === 'string' ? f.format : '';
  switch (f.code) {
    case 'EPUB_COVER_UNSUPPORTED':
      params.format = /^[A-Z0-9]+$/.test(format) ? format : unknown;
      break;
    case 'EPUB_COVER_FORMAT':
      params.format = format;
      break;
    case 'EPUB_COVER_TOO_LARGE':
      params.size = decimal(Math.round((number_of(f.bytes) ?? 0) / 100_000) / 10, locale, 1);
      break;
    case 'EPUB_COVER_TOO_SMALL':
      params.width = pixels(number_of(f.width));
      params.height = pixels(number_of(f.height));
      break;
    case 'EPUB_COVER_RATIO': {
      const w = number_of(f.width);
      const h = number_of(f.height);
      params.ratio = w !== null && h !== null && w > 0 ? decimal(h / w, locale, 2) : '?';
      break;
    }
  }
  return { text: `${base}.text`, help: `${base}.help`, params, warning: f.code !== 'EPUB_NO_COVER' };
}

/** The picture's height at 120 px wide, from the cover's aspect ratio. */
export function cover_height(width_px: number | null, height_px: number | null, shown = 120): number {
  if (width_px === null || height_px === null || width_px <= 0 || height_px <= 0) return Math.round(shown * 1.6);
  return Math.round((shown * height_px) / width_px);
}
