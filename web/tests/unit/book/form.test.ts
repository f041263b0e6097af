import { describe, expect, it } from 'vitest';
import { copyright_example, field_messages, form_from_metadata, is_dirty, is_german, is_other_language, metadata_from_form } from '../../../src/book/form';
import { cover_finding, megabytes, decimal, pixels } from '../../../src/book/cover';
import type { Metadata } from '../../../src/lib/types';

const base: Metadata = { title: 'T', authors: ['A'], lang: 'en' };

describe('metadata from the form', () => {
  it.each([
    [0, undefined], [-1, undefined], [2.5, undefined], [4294967296, undefined], [null, undefined], [1, 1], [4294967295, 4294967295],
  ])('volume %s → %s', (number, want) => {
    const form = { ...form_from_metadata(base), seriesName: ' Saga ', seriesNumber: number };
    const m = metadata_from_form(form, base);
    expect(m.series?.name).toBe('Saga');
    expect(m.series?.number).toBe(want);
    expect(m.series && 'number' in m.series).toBe(want !== undefined);
  });

  it('a number without a series name saves no series; empty fields are left out, never null', () => {
    const form = { ...form_from_metadata({ ...base, subtitle: 'S', series: { name: 'X', number: 2 } }), seriesName: ' ', subtitle: ' ' };
    const m = metadata_from_form(form, { ...base, subtitle: 'S', series: { name: 'X', number: 2 } });
    expect('series' in m).toBe(false);
    expect('subtitle' in m).toBe(false);
    expect(JSON.stringify(m)).not.toContain('null');
  });

  it('keeps keys the form does not edit, also inside series, imprint and credits', () => {
    const current = {
      ...base, cover: 'c1', extra: 1,
      series: { name: 'S', number: 1, kept: true },
      imprint: { address: 'x', kept: 2, credits: [{ role: 'Edit', name: 'E', kept: 3 }] },
    } as unknown as Metadata;
    const m = metadata_from_form(form_from_metadata(current), current) as unknown as Record<string, Record<string, unknown>>;
    expect(m.cover).toBe('c1');
    expect(m.extra).toBe(1);
    expect(m.series!.kept).toBe(true);
    expect(m.imprint!.kept).toBe(2);
    expect((m.imprint!.credits as Record<string, unknown>[])[0]!.kept).toBe(3);
  });

  it('credits with both parts empty are dropped; a role alone or a name alone stays', () => {
    const form = { ...form_from_metadata(base), credits: [{ role: ' ', name: '' }, { role: '', name: 'N' }, { role: 'R', name: '' }] };
    expect(metadata_from_form(form, base).imprint).toEqual({ credits: [{ role: '', name: 'N' }, { role: 'R', name: '' }] });
    expect(metadata_from_form({ ...form, credits: [{ role: '', name: '' }] }, base).imprint).toEqual({});
  });

  it('authors trimmed, empty dropped; the form never has an empty author list', () => {
    expect(form_from_metadata({ title: 'x' }).authors).toEqual(['']);
    expect(metadata_from_form({ ...form_from_metadata(base), authors: [' B ', ''] }, base).authors).toEqual(['B']);
  });

  it('typing a character and deleting it again is not dirty', () => {
    const baseline = form_from_metadata(base);
    expect(is_dirty({ ...baseline, title: 'Tx' }, baseline, base)).toBe(true);
    expect(is_dirty({ ...baseline, title: 'T' }, baseline, base)).toBe(false);
    expect(is_dirty({ ...baseline, title: 'T ' }, baseline, base)).toBe(false);
    expect(is_dirty(baseline, baseline, null)).toBe(false);
  });
});

describe('languages', () => {
  it.each([['en', false], ['de-CH', false], ['fr', true], ['', true], ['DE-ch', true]])('%j other: %s', (lang, other) => {
    expect(is_other_language(lang)).toBe(other);
  });
  it.each([['de', true], ['DE-ch', true], ['de_AT', true], ['dee', false], ['en-DE', false], ['', false]])('%j German: %s', (lang, german) => {
    expect(is_german(lang)).toBe(german);
  });
});

describe('check findings', () => {
  it('go to their fields, the first one wins', () => {
    const f = (code: string, extra: Record<string, string> = {}) => ({ severity: 'error' as const, code, message: '', ...extra });
    expect(field_messages([
      f('METADATA_MISSING', { field: 'title' }),
      f('METADATA_MISSING', { field: 'author' }),
      f('METADATA_MISSING', { field: 'language' }),
      f('INVALID_LANGUAGE', { lang: 'xx!' }),
      f('INVALID_ISBN', { field: 'isbn-print' }),
      f('INVALID_ISBN', { field: 'other' }),
      f('METADATA_MISSING', { field: 'publisher' }),
    ])).toEqual({
      title: { key: 'bookDetails.check.titleMissing' },
      authors: { key: 'bookDetails.check.authorMissing' },
      lang: { key: 'bookDetails.check.languageMissing' },
      isbnPrint: { key: 'bookDetails.check.isbnInvalid' },
      isbnEbook: { key: 'bookDetails.check.isbnInvalid' },
    });
  });

  it('copyright example', () => {
    expect(copyright_example(2026, [' ', ' Ann Lee '], 'Jane Doe')).toBe('© 2026 Ann Lee');
    expect(copyright_example(2026, [''], 'Jane Doe')).toBe('© 2026 Jane Doe');
  });
});

describe('cover texts', () => {
  it.each([[20_000, 0.1], [49_999, 0.1], [1_234_567, 1.2], [4_000_000, 4]])('%i bytes → %s MB', (bytes, mb) => {
    expect(megabytes(bytes)).toBe(mb);
  });

  it('numbers in the locale; pixels without grouping', () => {
    expect(decimal(megabytes(1_234_567), 'de', 1)).toBe('1,2');
    expect(decimal(megabytes(1_234_567), 'en', 1)).toBe('1.2');
    expect(pixels(12000)).toBe('12000');
    expect(pixels(null)).toBe('?');
  });

  it.each([
    [{ code: 'EPUB_COVER_RATIO', width: 1000, height: 2000 }, 'en', { ratio: '2.00' }],
    [{ code: 'EPUB_COVER_RATIO', width: 1000, height: 2000 }, 'de', { ratio: '2,00' }],
    [{ code: 'EPUB_COVER_TOO_SMALL', width: 1200, height: 1920 }, 'en', { width: '1200', height: '1920' }],
    [{ code: 'EPUB_COVER_TOO_LARGE', bytes: 5_250_000 }, 'de', { size: '5,3' }],
    [{ code: 'EPUB_COVER_UNSUPPORTED', format: 'TIFF' }, 'en', { format: 'TIFF' }],
    [{ code: 'EPUB_COVER_UNSUPPORTED', format: 'image/<x>' }, 'en', { format: 'unknown' }],
    [{ code: 'EPUB_COVER_FORMAT', format: 'PNG' }, 'en', { format: 'PNG' }],
  ])('%o in %s', (finding, locale, params) => {
    expect(cover_finding({ severity: 'warning', message: '', ...finding } as never, locale, 'unknown')?.params).toEqual(params);
  });

  it('no cover is not styled as a warning; unknown codes show nothing', () => {
    expect(cover_finding({ severity: 'info', code: 'EPUB_NO_COVER', message: '' }, 'en', '?')).toMatchObject({ text: 'cover.finding.none.text', warning: false });
    expect(cover_finding({ severity: 'info', code: 'OTHER', message: '' }, 'en', '?')).toBeNull();
  });
});
