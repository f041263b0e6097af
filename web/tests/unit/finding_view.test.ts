import { describe, expect, it } from 'vitest';
import { finding_view, type FindingContext, type ThemeLike } from '../../src/lib/export/finding_view';
import { LANGUAGES, translate_for, type Language, type Params } from '../../src/lib/i18n.svelte';
import type { FindingLike, Json, OutlineEntry } from '../../src/lib/types';

function section(id: number, title: string | null, numbering: OutlineEntry['numbering'] = { type: 'auto' }, kind = 'chapter'): OutlineEntry {
  return {
    id, kind, title, numbering, number: null, has_epigraph: false, has_design: false, design_names: [],
    kind_key: 'chapters', blocks: 1, words: 1,
  };
}

const OUTLINE = [section(0, 'Dawn'), section(1, null), section(2, null, { type: 'explicit', value: 7 }), section(3, 'Dusk')];
const THEME: ThemeLike = {
  manifest: { params: [{ name: 'ornament', label: { en: 'Ornament', de: 'Zierstück' } }, { name: 'opener-images', label: { en: 'Opener pictures', de: 'Eröffnungsbilder' } }] },
};

function ctx(language: Language): FindingContext {
  return { language, outline: OUTLINE, theme: THEME };
}

function finding(code: string, fields: Record<string, Json> = {}, severity: FindingLike['severity'] = 'warning'): FindingLike {
  return { severity, code, message: `native ${code}`, ...fields };
}

// code, fields, text key, its params, help key, scope, fix (for every code, checked in both languages)
type Row = [string, Record<string, Json>, string, (l: Language) => Params, string | null, string, string | null];
const en_or_de = (en: string, de: string) => (l: Language) => (l === 'en' ? en : de);

const ROWS: Row[] = [
  ['MARGIN_INSIDE', { retailer: null, pages: 320, inside_mm: 12.345, required_mm: 15 }, 'export.finding.marginInside.text',
    (l) => ({ inside: en_or_de('12.35', '12,35')(l), required: '15', pages: 320, who: 'Marrowleaf' }), 'export.finding.marginInside.help', 'print', 'design'],
  ['CONTENT_IN_MARGIN', { retailer: 'kdp', edge: 'inside', distance_mm: 3.1, required_mm: 6.35, pages: 1 }, 'export.finding.contentInMargin.text',
    (l) => ({ count: 1, distance: en_or_de('3.1', '3,1')(l), required: en_or_de('6.35', '6,35')(l), edge: translate_for(l, 'export.edge.inside'), who: 'Amazon KDP' }),
    'export.finding.contentInMargin.help', 'print', 'design'],
  // Past the trim, with no printer chosen: how far past, never a negative distance.
  ['CONTENT_IN_MARGIN', { retailer: null, edge: 'outside', distance_mm: -17.32, required_mm: 15, pages: 2 }, 'export.finding.contentPastEdge.text',
    (l) => ({ count: 2, distance: en_or_de('17.32', '17,32')(l), required: '15', edge: translate_for(l, 'export.edge.outside'), who: 'Marrowleaf' }),
    'export.finding.contentInMargin.help', 'print', 'design'],
  ['TOO_FEW_PAGES', { retailer: 'bod', pages: 20, min: 24 }, 'export.finding.tooFewPages.text', () => ({ pages: 20, min: 24, who: 'BoD' }), 'export.finding.tooFewPages.help', 'print', 'design'],
  ['TOO_MANY_PAGES', { retailer: 'ingram-spark', pages: 1300, max: 1200 }, 'export.finding.tooManyPages.text', () => ({ pages: 1300, max: 1200, who: 'IngramSpark' }), 'export.finding.tooManyPages.help', 'print', 'design'],
  ['ODD_PAGE_COUNT', { retailer: null, pages: 201 }, 'export.finding.oddPageCount.text', (l) => ({ pages: 201, who: translate_for(l, 'export.retailer.generic') }), 'export.finding.oddPageCount.helpWarning', 'print', null],
  ['FONT_NOT_EMBEDDED', { font: null }, 'export.finding.fontNotEmbedded.text', (l) => ({ font: translate_for(l, 'export.finding.fontNotEmbedded.unknown') }), 'export.finding.fontNotEmbedded.help', 'print', null],
  ['IMAGE_RESOLUTION', { asset: 'map.png', dpi: 149.6, min_dpi: 300, width_mm: 101.6, needed_px: 1200 }, 'export.finding.imageResolution.text',
    (l) => ({ asset: 'map.png', dpi: 150, min: 300, width: en_or_de('101.6', '101,6')(l), scaled: en_or_de('102', '102')(l), px: 1200 }), 'export.finding.imageResolution.help', 'print', 'manuscript'],
  ['IMAGE_RESOLUTION', { asset: 'wide.png', dpi: 22, min_dpi: 300, width_mm: 155.4, needed_px: 4157, scaled_width_mm: 351.9, bleed: true }, 'export.finding.imageResolution.textBleed',
    (l) => ({ asset: 'wide.png', dpi: 22, min: 300, width: en_or_de('155.4', '155,4')(l), scaled: '352', px: 4157 }), 'export.finding.imageResolution.helpBleed', 'print', 'manuscript'],
  ['BLEED_REQUIRED', { pictures: 0 }, 'export.finding.bleedRequiredStrip.text', () => ({ count: 0 }), 'export.finding.bleedRequired.help', 'print', 'design'],
  ['BLEED_REQUIRED', { pictures: 3 }, 'export.finding.bleedRequired.text', () => ({ count: 3 }), 'export.finding.bleedRequired.help', 'print', 'design'],
  ['CAPTION_NOT_PRINTED', { asset: 'a.jpg' }, 'export.finding.captionNotPrinted.text', () => ({ asset: 'a.jpg' }), 'export.finding.captionNotPrinted.help', 'print', 'manuscript'],
  ['MISSING_IMAGE', { asset: 'a.jpg' }, 'export.finding.missingImage.text', () => ({ asset: 'a.jpg' }), 'export.finding.missingImage.help', 'book', 'manuscript'],
  ['MISSING_IMAGE', { asset: 'o.png', param: 'ornament' }, 'export.finding.missingThemeImage.text', en_or_de('Ornament', 'Zierstück') as never, 'export.finding.missingThemeImage.help', 'book', 'design'],
  ['DAMAGED_IMAGE', { asset: 'a.jpg' }, 'export.finding.damagedImage.text', () => ({ asset: 'a.jpg' }), 'export.finding.damagedImage.help', 'book', 'manuscript'],
  ['DAMAGED_IMAGE', { asset: 'o.png', param: 'opener-images' }, 'export.finding.damagedListImage.text', en_or_de('Opener pictures', 'Eröffnungsbilder') as never, 'export.finding.damagedThemeImage.help', 'book', 'design'],
  ['METADATA_MISSING', { field: 'author' }, 'export.finding.metadataMissing.text', (l) => ({ field: translate_for(l, 'export.field.author') }), 'export.finding.metadataMissing.help', 'book', 'book-details'],
  ['INVALID_LANGUAGE', { lang: 'xx-??' }, 'export.finding.invalidLanguage.text', () => ({ lang: 'xx-??' }), 'export.finding.invalidLanguage.help', 'book', 'book-details'],
  ['INVALID_ISBN', { field: 'isbn-print', isbn: '123' }, 'export.finding.invalidIsbn.text', (l) => ({ which: translate_for(l, 'export.field.isbnPrint'), isbn: '123' }), 'export.finding.invalidIsbn.help', 'print', 'book-details'],
  ['INVALID_ISBN', { field: 'isbn-ebook', isbn: '9' }, 'export.finding.invalidIsbn.text', (l) => ({ which: translate_for(l, 'export.field.isbnEbook'), isbn: '9' }), 'export.finding.invalidIsbn.help', 'ebook', 'book-details'],
  ['LEFTOVER_MARKER', { marker: 'TODO', context: '  fix this TODO later \n' }, 'export.finding.leftoverMarker.text', () => ({ marker: 'TODO', context: 'fix this TODO later' }), 'export.finding.leftoverMarker.help', 'book', 'manuscript'],
  ['MISSING_ALT_TEXT', { asset: 'a.jpg' }, 'export.finding.missingAltText.text', () => ({ asset: 'a.jpg' }), 'export.finding.missingAltText.help', 'book', 'manuscript'],
  ['TITLES_NOT_PRINTED', { count: 12 }, 'export.finding.titlesNotPrinted.text', () => ({ count: 12 }), 'export.finding.titlesNotPrinted.help', 'print', 'design'],
  ['CONTENTS_LONG', { pages: 4 }, 'export.finding.contentsLong.text', () => ({ pages: 4 }), 'export.finding.contentsLong.help', 'print', 'design'],
  ['PAGE_END_HYPHEN', { pages: 1 }, 'export.finding.pageEndHyphen.text', () => ({ count: 1 }), 'export.finding.pageEndHyphen.help', 'print', 'manuscript'],
  ['HYPHEN_RUN', { pages: 2, longest: 4 }, 'export.finding.hyphenRun.text', () => ({ count: 2, longest: 4 }), 'export.finding.hyphenRun.help', 'print', 'manuscript'],
  ['LARGE_PRINT_SMALL_TRIM', { width_mm: 127, height_mm: 203.2 }, 'export.finding.largePrintSmallTrim.text', () => ({ width: '5.0', height: '8.0' }), 'export.finding.largePrintSmallTrim.help', 'print', 'design'],
  ['REDACTED_TEXT', { blocks: 2 }, 'export.finding.redactedText.text', () => ({ count: 2 }), 'export.finding.redactedText.help', 'print', 'manuscript'],
  ['LAYOUT_NOT_SETTLED', {}, 'export.finding.layoutNotSettled.text', () => ({}), 'export.finding.layoutNotSettled.help', 'print', null],
  ['NOTE_MISPLACED', { note: '3', mark_page: '131', entry_page: '130' }, 'export.finding.noteMisplaced.text',
    () => ({ note: '3', page: '130', markPage: '131' }), 'export.finding.noteMisplaced.help', 'print', 'manuscript'],
  ['NOTE_MISPLACED', { note: '', mark_page: 'xii', entry_page: 'xi' }, 'export.finding.noteMisplaced.textUnnumbered',
    () => ({ note: '', page: 'xi', markPage: 'xii' }), 'export.finding.noteMisplaced.help', 'print', 'manuscript'],
  ['NARROW_MARGINS_THICK_BOOK', { pages: 700 }, 'export.finding.narrowMarginsThickBook.text', () => ({ pages: 700 }), 'export.finding.narrowMarginsThickBook.help', 'print', 'design'],
  ['TABLE_OVERFLOW', { pages: 3 }, 'export.finding.tableOverflow.text', () => ({ count: 3 }), 'export.finding.tableOverflow.help', 'print', 'design'],
  ['EPUB_NO_COVER', {}, 'cover.finding.none.text', () => ({}), 'cover.finding.none.help', 'ebook', 'book-details'],
  ['EPUB_COVER_MISSING', { asset: 'c.jpg' }, 'cover.finding.missing.text', () => ({}), 'cover.finding.missing.help', 'ebook', 'book-details'],
  ['EPUB_COVER_UNSUPPORTED', { asset: 'c', format: 'WEBP' }, 'cover.finding.unsupported.text', () => ({ format: 'WEBP' }), 'cover.finding.unsupported.help', 'ebook', 'book-details'],
  ['EPUB_COVER_UNSUPPORTED', { asset: 'c', format: 'image/x-<b>' }, 'cover.finding.unsupported.text', (l) => ({ format: translate_for(l, 'cover.finding.unsupported.unknown') }), 'cover.finding.unsupported.help', 'ebook', 'book-details'],
  ['EPUB_COVER_FORMAT', { asset: 'c', format: 'GIF' }, 'cover.finding.format.text', () => ({ format: 'GIF' }), 'cover.finding.format.help', 'ebook', 'book-details'],
  ['EPUB_COVER_TOO_LARGE', { asset: 'c', bytes: 5_250_000 }, 'cover.finding.tooLarge.text', () => ({ size: 5.3 }), 'cover.finding.tooLarge.help', 'ebook', 'book-details'],
  ['EPUB_COVER_TOO_SMALL', { asset: 'c', width: 1200, height: 1800 }, 'cover.finding.tooSmall.text', () => ({ width: '1200', height: '1800' }), 'cover.finding.tooSmall.help', 'ebook', 'book-details'],
  ['EPUB_COVER_RATIO', { asset: 'c', width: 1000, height: 1000 }, 'cover.finding.ratio.text', en_or_de('1.00', '1,00') as never, 'cover.finding.ratio.help', 'ebook', 'book-details'],
  ['EPUB_TABLE_TOO_LARGE', { number: 2, rows: 300, columns: 8, characters: 25_000 }, 'export.finding.tableTooLarge.text',
    (l) => ({ number: 2, rows: 300, columns: 8, characters: en_or_de('25,000', '25.000')(l) }), 'export.finding.tableTooLarge.help', 'ebook', 'manuscript'],
  ['EPUB_TABLE_LARGE', { number: 1, rows: 120, columns: 4, longest_cell: 300 }, 'export.finding.tableLarge.rows', () => ({ number: 1, rows: 120, columns: 4, longest: '300' }), 'export.finding.tableLarge.help', 'ebook', 'manuscript'],
  ['EPUB_TABLE_LARGE', { number: 1, rows: 20, columns: 4, longest_cell: 700 }, 'export.finding.tableLarge.cell', () => ({ number: 1, rows: 20, columns: 4, longest: '700' }), 'export.finding.tableLarge.help', 'ebook', 'manuscript'],
  ['EPUB_TABLE_LARGE', { number: 1, rows: 20, columns: 12, longest_cell: 700 }, 'export.finding.tableLarge.text', () => ({ number: 1, rows: 20, columns: 12, longest: '700' }), 'export.finding.tableLarge.help', 'ebook', 'manuscript'],
  ['EPUB_ODD_SPACES', { count: 1 }, 'export.finding.oddSpaces.text', () => ({ count: 1 }), 'export.finding.oddSpaces.help', 'ebook', 'manuscript'],
  ['EPUB_IMAGE_FORMAT', { asset: 'a.tif', format: 'TIFF' }, 'export.finding.imageFormat.text', () => ({ asset: 'a.tif', format: 'TIFF' }), 'export.finding.imageFormat.help', 'ebook', 'manuscript'],
  ['EPUB_ALT_TOO_LONG', { asset: 'a.png', length: 220 }, 'export.finding.altTooLong.text', () => ({ asset: 'a.png', length: 220 }), 'export.finding.altTooLong.help', 'ebook', 'manuscript'],
  ['EPUB_SVG_MANY', { count: 30 }, 'export.finding.svgMany.text', () => ({ count: 30 }), 'export.finding.svgMany.help', 'ebook', 'manuscript'],
];

describe('finding rows', () => {
  for (const language of LANGUAGES) {
    it.each(ROWS)(`${language}: %s %j`, (code, fields, text, params, help, scope, fix) => {
      let p = params(language);
      // The picture rows take the label, the ratio row its text.
      if (typeof p === 'string') p = code === 'EPUB_COVER_RATIO' ? { ratio: p } : { param: p };
      const view = finding_view(finding(code, fields), ctx(language));
      expect(view).toEqual({
        text: translate_for(language, text, p),
        help: help === null ? null : translate_for(language, help, p),
        lang: null,
        where: null,
        fix,
        scope,
      });
      expect(view.text).not.toMatch(/\{[a-z]+\}|export\.|cover\./);
    });
  }

  it.each(LANGUAGES)('a full-bleed picture is told the width its pixels count across and not to be set smaller (%s)', (language) => {
    const words = (fields: Record<string, Json>) => {
      const view = finding_view(finding('IMAGE_RESOLUTION', fields), ctx(language));
      return `${view.text} ${view.help}`;
    };
    const bleed = words({ asset: 'wide.png', dpi: 22, min_dpi: 300, width_mm: 155.4, needed_px: 4157, scaled_width_mm: 351.9, bleed: true });
    const named = Number(/ (\d+) mm/.exec(bleed)?.[1]);
    expect(Math.abs(named - (4157 * 25.4) / 300)).toBeLessThanOrEqual(0.03 * ((4157 * 25.4) / 300));
    expect(bleed).not.toMatch(/smaller|kleiner/);
    const inline = words({ asset: 'map.png', dpi: 150, min_dpi: 300, width_mm: 101.6, needed_px: 1200, scaled_width_mm: 101.6, bleed: false });
    expect(inline).toMatch(language === 'en' ? /101\.6 mm wide.*set the picture smaller/ : /101,6 mm breit.*setze das Bild kleiner/);
  });

  it('every code the native side sends has its own row', () => {
    const native = [
      'MARGIN_INSIDE', 'CONTENT_IN_MARGIN', 'TOO_FEW_PAGES', 'TOO_MANY_PAGES', 'ODD_PAGE_COUNT', 'FONT_NOT_EMBEDDED',
      'IMAGE_RESOLUTION', 'BLEED_REQUIRED', 'CAPTION_NOT_PRINTED', 'MISSING_IMAGE', 'DAMAGED_IMAGE', 'METADATA_MISSING',
      'INVALID_LANGUAGE', 'INVALID_ISBN', 'EMPTY_SECTION', 'CHAPTER_NUMBER', 'LEFTOVER_MARKER', 'MISSING_ALT_TEXT',
      'TITLES_NOT_PRINTED', 'CONTENTS_LONG', 'TABLE_OVERFLOW', 'PAGE_END_HYPHEN', 'HYPHEN_RUN', 'LARGE_PRINT_SMALL_TRIM',
      'NARROW_MARGINS_THICK_BOOK', 'REDACTED_TEXT', 'LAYOUT_NOT_SETTLED', 'NOTE_MISPLACED', 'EPUB_NO_COVER', 'EPUB_COVER_MISSING', 'EPUB_COVER_UNSUPPORTED',
      'EPUB_COVER_FORMAT', 'EPUB_COVER_TOO_LARGE', 'EPUB_COVER_TOO_SMALL', 'EPUB_COVER_RATIO', 'EPUB_TABLE_TOO_LARGE',
      'EPUB_TABLE_LARGE', 'EPUB_ODD_SPACES', 'EPUB_IMAGE_FORMAT', 'EPUB_SVG_MANY', 'EPUB_ALT_TOO_LONG',
    ];
    const told = native.filter((code) => finding_view(finding(code, { kind: 'chapter', field: code === 'INVALID_ISBN' ? 'isbn-print' : 'title', width: 1 }), ctx('de')).lang === null);
    expect(told).toEqual(native);
  });
});

describe('telling rows', () => {
  it.each([
    ['en', 'The book has no title.'],
    ['de', 'Der Titel fehlt.'],
  ] as [Language, string][])('the missing title in %s', (language, text) => {
    expect(finding_view(finding('METADATA_MISSING', { field: 'title' }, 'error'), ctx(language)).text).toBe(text);
  });

  it.each([
    ['info', null, 'Nothing needs to be done: a printed book always has an even number of pages.'],
    ['warning', 'kdp', 'Look at the last page: if a blank page there does not suit the book, add or remove a page, such as a short “Also by the author” page.'],
  ] as const)('an odd page count as %s says what to do accordingly', (severity, retailer, help) => {
    expect(finding_view(finding('ODD_PAGE_COUNT', { retailer, pages: 33 }, severity), ctx('en')).help).toBe(help);
  });

  it('a trim for large print with a full stop in German too', () => {
    const view = finding_view(finding('LARGE_PRINT_SMALL_TRIM', { width_mm: 110, height_mm: 178 }), ctx('de'));
    expect(view.text).toBe('Großdruck ist eingeschaltet, bei einem Format von 4.3 × 7.0 Zoll.');
  });

  it.each([
    [{ kind: 'page', index: 0, label: '' }, 'en', 'PDF page 1'],
    [{ kind: 'page', index: 1233, label: '' }, 'de', 'PDF-Seite 1.234'],
    [{ kind: 'page', index: 9, label: 'xii' }, 'en', 'Page xii'],
    [{ kind: 'section', index: 0 }, 'en', 'Chapter “Dawn”'],
    [{ kind: 'section', index: 0 }, 'de', 'Kapitel „Dawn“'],
    [{ kind: 'block', section: 1, block: 4 }, 'en', 'Chapter (section 2)'],
    [{ kind: 'block', section: 2, block: 0 }, 'de', 'Kapitel 7'],
    [{ kind: 'section', index: 40 }, 'en', null],
  ] as [Record<string, Json>, Language, string | null][])('place %j in %s: %s', (location, language, where) => {
    expect(finding_view(finding('MISSING_ALT_TEXT', { asset: 'a', location }), ctx(language)).where).toBe(where);
  });

  it('an unknown code falls back to the English message, marked so in German, with its place', () => {
    const f = finding('SOMETHING_NEW', { location: { kind: 'page', index: 2, label: '3' } });
    expect(finding_view(f, ctx('de'))).toEqual({ text: 'native SOMETHING_NEW', help: null, lang: 'en', where: 'Seite 3', fix: null, scope: 'book' });
    expect(finding_view(f, ctx('en')).lang).toBeNull();
  });

  it.each([
    ['MISSING_IMAGE', { asset: 'x', param: 'edge-strip-items' }, THEME],
    ['DAMAGED_IMAGE', { asset: 'x', param: 'ornament' }, null],
    ['METADATA_MISSING', { field: 'publisher' }, THEME],
    ['INVALID_ISBN', { field: 'isbn-audio', isbn: '1' }, THEME],
    ['EPUB_COVER_RATIO', { width: 0, height: 10 }, THEME],
  ] as [string, Record<string, Json>, ThemeLike | null][])('%s %j falls back to the message', (code, fields, theme) => {
    const view = finding_view(finding(code, fields), { ...ctx('de'), theme });
    expect(view).toMatchObject({ text: `native ${code}`, lang: 'en', fix: null, help: null, scope: 'book' });
  });

  it('an empty section names itself, with its explicit number from the outline', () => {
    const titled = finding('EMPTY_SECTION', { kind: 'epilogue', title: 'After', location: { kind: 'section', index: 3 } });
    expect(finding_view(titled, ctx('en'))).toMatchObject({ text: 'Epilogue “After” has no text.', where: null, fix: 'manuscript' });
    const numbered = finding('EMPTY_SECTION', { kind: 'chapter', title: null, location: { kind: 'section', index: 2 } });
    expect(finding_view(numbered, ctx('de')).text).toBe('Kapitel 7 hat keinen Text.');
    const plain = finding('EMPTY_SECTION', { kind: 'chapter', title: null, location: { kind: 'section', index: 1 } });
    expect(finding_view(plain, ctx('en')).text).toBe('Chapter (section 2) has no text.');
  });

  it.each([
    ['en', [], 'Chapter “Dusk” is numbered 9, but 5 comes next.'],
    ['en', [{ index: 1, title: null }], 'Chapter “Dusk” is numbered 9, but 5 comes next: Chapter (section 2) before it is numbered automatically.'],
    ['en', [{ index: 0, title: 'Old' }, { index: 1, title: 'Given' }],
      'Chapter “Dusk” is numbered 9, but 5 comes next: Chapter “Dawn” and Chapter “Given” before it are numbered automatically.'],
    ['de', [{ index: 0, title: null }, { index: 1, title: null }],
      'Kapitel „Dusk“ trägt die Nummer 9, als Nächstes käme 5: Kapitel „Dawn“ und Kapitel (Abschnitt 2) davor werden automatisch mitgezählt.'],
  ] as [Language, Json[], string][])('a chapter number in %s with counted %j', (language, counted, text) => {
    const fields: Record<string, Json> = { kind: 'chapter', expected: 5, found: 9, location: { kind: 'section', index: 3 } };
    if (counted.length > 0) fields.counted = counted;
    const view = finding_view(finding('CHAPTER_NUMBER', fields), ctx(language));
    expect(view.text).toBe(text);
    expect(view.where).toBeNull();
    expect(view.help).toBe(translate_for(language, counted.length > 0 ? 'export.finding.chapterNumber.countedHelp' : 'export.finding.chapterNumber.help', {
      counted: view.text.includes(':') ? (view.text.split(': ')[1]!.replace(/ (before it|davor).*$/, '')) : '',
    }));
  });

  it('markup in a marker and its context stays text', () => {
    const view = finding_view(finding('LEFTOVER_MARKER', { marker: '<b onmouseover=alert(1)>', context: ' a <i>b</i> ' }), ctx('en'));
    expect(view.text).toBe('“<b onmouseover=alert(1)>” is still in the text: “a <i>b</i>”.');
  });
});
