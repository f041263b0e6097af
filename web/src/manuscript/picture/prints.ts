// Where a picture prints, read from the preview's summary: its placement entry, the page's
// texts and the line under the page.
import type { PreviewSummary } from '../../lib/preview/store.svelte';
import { verdict, type Verdict } from './form';

/** One entry of the summary's `images`. */
export interface PrintedPicture {
  page: number;
  width_mm: number;
  height_mm: number;
  dpi: number | null;
  /** Pixels across for 300 dpi, counted by the native side as its preflight counts them. */
  needed_px: number | null;
  note: string | null;
  /** Placed full bleed, and the width it is scaled to (the part cut off included). */
  bleed: boolean;
  scaled_width_mm: number | null;
}

export const NOTE_KEYS: Readonly<Record<string, string>> = {
  'page-height': 'picture.note.pageHeight',
  'narrowed-for-text': 'picture.note.narrowed',
  'set-in-text': 'picture.note.setInText',
  'moved-to-next-page': 'picture.note.moved',
};

type Entry = { [key: string]: unknown };
const is_entry = (value: unknown): value is Entry => typeof value === 'object' && value !== null && !Array.isArray(value);

/** The placement of the picture at block `block` of section `section`, or null. */
export function printed_picture(summary: PreviewSummary | null, section: number, block: number): PrintedPicture | null {
  for (const item of summary?.images ?? []) {
    if (!is_entry(item) || !is_entry(item.block)) continue;
    if (item.block.section !== section || item.block.block !== block || typeof item.page !== 'number') continue;
    return {
      page: item.page,
      width_mm: typeof item.width_mm === 'number' ? item.width_mm : 0,
      height_mm: typeof item.height_mm === 'number' ? item.height_mm : 0,
      dpi: typeof item.dpi === 'number' ? item.dpi : null,
      needed_px: typeof item.needed_px === 'number' ? item.needed_px : null,
      note: typeof item.note === 'string' ? item.note : null,
      bleed: item.bleed === true,
      scaled_width_mm: typeof item.scaled_width_mm === 'number' ? item.scaled_width_mm : null,
    };
  }
  return null;
}

export type Translate = (key: string, params?: Record<string, string | number>) => string;

export interface PrintsTexts {
  /** The page and width line, "Page 12 · 80 mm wide". */
  where: string;
  /** How sharply it prints, when that can be told. */
  sharpness: string | null;
  /** What the layout did with it, when it did something. */
  note: string | null;
}

/** The page's name: its printed label, else its place in the PDF. */
export function page_text(summary: PreviewSummary | null, page: number, t: Translate): string {
  const label = summary?.labels[page] ?? '';
  return label !== '' ? t('picture.prints.page', { label }) : t('picture.prints.pdfPage', { index: page + 1 });
}

export function verdict_text(v: Verdict, t: Translate): string {
  switch (v.kind) {
    case 'vector':
      return t('picture.dpi.vector');
    case 'sharp':
      return t('picture.dpi.sharp', { dpi: v.dpi });
    case 'soft':
      return t('picture.dpi.soft', { dpi: v.dpi, px: v.px });
    case 'cover':
      return t('picture.dpi.softBleed', { dpi: v.dpi, px: v.px, width: v.width });
  }
}

export function prints_texts(summary: PreviewSummary | null, printed: PrintedPicture, t: Translate): PrintsTexts {
  const where = `${page_text(summary, printed.page, t)} · ${t('picture.prints.width', { width: Math.round(printed.width_mm) })}`;
  const key = printed.note === null ? undefined : NOTE_KEYS[printed.note];
  const sharp = verdict(printed);
  return { where, sharpness: sharp === null ? null : verdict_text(sharp, t), note: key === undefined ? null : t(key) };
}
