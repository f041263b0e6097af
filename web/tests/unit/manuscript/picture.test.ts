import { describe, expect, it } from 'vitest';
import { alt_count, caption_formatted, clamp_width, form_of, prints_scale, typed_caption, verdict } from '../../../src/manuscript/picture/form';
import { printed_picture, prints_texts } from '../../../src/manuscript/picture/prints';
import { picture_info_parts, picture_size_text } from '../../../src/manuscript/text/picture_info';
import { translate_for } from '../../../src/lib/i18n.svelte';
import type { PreviewSummary } from '../../../src/lib/preview/store.svelte';
import { picture_settings_line } from '../../../src/manuscript/text/settings_line';
import { decoded_size, shown_size } from '../../../src/manuscript/text/thumbnail';

describe('widths', () => {
  it.each([
    [null, 'beside', null],
    [100, 'beside', 50],
    [10, 'beside', 25],
    [50, 'inline', 50],
    [5, 'page', 10],
    [120, 'inline', 100],
  ] as const)('%s for %s → %s', (width, placement, want) => {
    expect(clamp_width(width, placement)).toBe(want);
  });
});

describe('verdict', () => {
  it.each([
    [{ dpi: 299.6, needed_px: 1182 }, { kind: 'sharp', dpi: 300 }],
    [{ dpi: 250, needed_px: 1182 }, { kind: 'soft', dpi: 250, px: 1182 }],
    // A full-bleed 300 × 200 px picture on 6 × 9 in: the pixels across the whole scaled picture.
    [{ dpi: 21.6, needed_px: 4157 }, { kind: 'soft', dpi: 22, px: 4157 }],
    // Placed full bleed it has no size to set smaller: the width its pixels count across.
    [{ dpi: 21.6, needed_px: 4157, bleed: true, scaled_width_mm: 351.9 }, { kind: 'cover', dpi: 22, px: 4157, width: 352 }],
    [{ dpi: 21.6, needed_px: 4157, bleed: true, scaled_width_mm: null }, { kind: 'cover', dpi: 22, px: 4157, width: 352 }],
    [{ dpi: 300, needed_px: 1838, bleed: true, scaled_width_mm: 155.6 }, { kind: 'sharp', dpi: 300 }],
    [{ dpi: 250, needed_px: null }, null],
    [{ dpi: null, needed_px: null }, { kind: 'vector' }],
    [null, null],
  ] as const)('%o', (placement, want) => {
    expect(verdict(placement)).toEqual(want);
  });

  it('the print scale never exceeds the native limit of 10', () => {
    expect(prints_scale(127, 1)).toBe(0.5);
    expect(prints_scale(10, 8)).toBe(10);
  });
});

describe('form', () => {
  it('defaults and the caption text', () => {
    expect(form_of({ type: 'image', asset: 'a', alt: 'x', caption: [{ type: 'emphasis', content: [{ type: 'text', text: 'c' }] }] })).toMatchObject({
      width: null, placement: 'inline', side: 'outside', alt: 'x', captionText: 'c',
    });
    expect(form_of({ type: 'image', asset: 'a', alt: '', caption: [] }).caption).toBeNull();
    expect(typed_caption('')).toBeNull();
    expect(caption_formatted(typed_caption('plain'))).toBe(false);
    expect(caption_formatted([{ type: 'line-break' }])).toBe(true);
  });

  it('description counted in UTF-16 units, over at 141', () => {
    expect(alt_count('x'.repeat(140))).toEqual({ count: 140, over: false });
    expect(alt_count('x'.repeat(141)).over).toBe(true);
    expect(alt_count('😀').count).toBe(2);
  });
});

describe('texts', () => {
  it.each([
    [999_999, 'en', '1,000 KB'],
    [400, 'en', '1 KB'],
    [1_000_000, 'en', '1 MB'],
    [1_250_000, 'de', '1,3 MB'],
  ] as const)('%i bytes in %s → %s', (bytes, locale, want) => {
    expect(picture_size_text(bytes, locale)).toBe(want);
  });

  it('vector pictures have no pixel size', () => {
    expect(picture_info_parts({ asset: 'a', media_type: 'image/svg+xml', width_px: null, height_px: null, dpi: null, bytes: 2000 }, 'en')).toEqual({
      key: 'picture.infoVector', params: { format: 'SVG', size: '2 KB' },
    });
  });

  it.each([
    [{ placement: 'beside', side: 'left', width: 40 }, 'Beside the text · Left · 40 % of the text width'],
    [{ placement: 'bleed', width: 40 }, 'Full bleed'],
    [{ width: 30 }, '30 % of the text width'],
    [{}, ''],
  ])('settings line %o', (block, want) => {
    expect(picture_settings_line({ type: 'image', asset: 'a', alt: '', ...block })).toBe(want);
  });

  it('thumbnails: decoded at most 720 wide, never shown above one picture pixel per device pixel', () => {
    expect(decoded_size(1440, 960)).toEqual({ width: 720, height: 480 });
    expect(decoded_size(300, 200)).toEqual({ width: 300, height: 200 });
    expect(shown_size(720, 480, 420, 260, 1)).toEqual({ width: 390, height: 260 });
    expect(shown_size(100, 50, 420, 260, 2)).toEqual({ width: 50, height: 25 });
  });

  it.each([
    ['a 2 × 1 px picture at 50 %', [2, 1, 0.5, 2], { width: 210, height: 105 }],
    ['a large one at 50 %', [720, 480, 0.5, 1], { width: 210, height: 140 }],
    ['a tall one at full width: the height holds', [100, 400, 1, 1], { width: 65, height: 260 }],
    ['no width set: its pixels at most', [2, 1, null, 1], { width: 2, height: 1 }],
  ] as [string, [number, number, number | null, number], { width: number; height: number }][])(
    'thumbnails with a set width: %s',
    (_name, [w, h, share, ratio], size) => {
      expect(shown_size(w, h, 420, 260, ratio, share)).toEqual(size);
    },
  );
});

describe('where it prints', () => {
  const summary = (images: unknown[], labels: string[] = []): PreviewSummary => ({
    doc: 'd',
    page_count: 12,
    labels,
    outline: [],
    warnings: [],
    images: images as PreviewSummary['images'],
  });
  const entry = (section: number, block: number, rest: object) => ({ block: { section, block }, page: 4, width_mm: 80.4, height_mm: 60, dpi: 300, needed_px: 950, ...rest });

  it('the entry of this section and block, none for another picture', () => {
    const s = summary([entry(1, 2, { page: 3 }), entry(2, 1, { page: 7, note: 'set-in-text' })]);
    expect(printed_picture(s, 2, 1)).toEqual({ page: 7, width_mm: 80.4, height_mm: 60, dpi: 300, needed_px: 950, note: 'set-in-text', bleed: false, scaled_width_mm: null });
    expect(printed_picture(s, 1, 1)).toBeNull();
    expect(printed_picture(null, 1, 2)).toBeNull();
  });

  it.each([
    ['en', entry(0, 0, {}), ['', '', '', '', 'ix'], ['Page ix · 80 mm wide', 'Prints sharp at 300 dpi.', null]],
    ['en', entry(0, 0, { dpi: 250, width_mm: 100, needed_px: 1182, note: 'moved-to-next-page' }), [], ['PDF page 5 · 100 mm wide', 'Prints at 250 dpi and may look soft: make it smaller, or use a file at least 1,182 px wide.', 'Moved to the next page: it did not fit on this one.']],
    ['de', entry(0, 0, { dpi: null, note: 'a note this version does not know' }), [], ['PDF-Seite 5 · 80 mm breit', 'Eine Zeichnung: wird in jeder Größe scharf gedruckt.', null]],
    ['de', entry(0, 0, { dpi: 120, width_mm: 100, needed_px: 1182 }), [], ['PDF-Seite 5 · 100 mm breit', 'Wird mit 120 dpi gedruckt und kann unscharf wirken: Setze das Bild kleiner oder verwende eine Datei mit mindestens 1.182 px Breite.', null]],
    // Cut to the page and its bleed, it prints 155 mm wide, but its file needs the pixels of its whole scaled width.
    ['en', entry(0, 0, { dpi: 21.6, width_mm: 155.4, needed_px: 4157, bleed: true, scaled_width_mm: 351.9 }), [], ['PDF page 5 · 155 mm wide', 'Prints at 22 dpi and may look soft: to cover the page it is scaled to 352 mm wide and cut at the edges. Use a file of the same shape at least 4,157 px wide.', null]],
    ['de', entry(0, 0, { dpi: 21.6, width_mm: 155.4, needed_px: 4157, bleed: true, scaled_width_mm: 351.9 }), [], ['PDF-Seite 5 · 155 mm breit', 'Wird mit 22 dpi gedruckt und kann unscharf wirken: Um die Seite zu decken, wird es auf 352 mm Breite skaliert und an den Rändern beschnitten. Verwende eine Datei mit demselben Seitenverhältnis und mindestens 4.157 px Breite.', null]],
  ] as const)('%s: %o', (language, item, labels, [where, sharpness, note]) => {
    const s = summary([item], [...labels]);
    const texts = prints_texts(s, printed_picture(s, 0, 0)!, (key, params) => translate_for(language, key, params));
    expect(texts).toEqual({ where, sharpness, note });
  });
});
