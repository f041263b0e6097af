import { describe, expect, it } from 'vitest';
import { match_scene_breaks, normalise_words, warning_place, warning_section_id, warning_text, WARNING_KEYS } from '../../../src/manuscript/review';
import en from '../../../src/messages/en.json';
import type { ImportWarning } from '../../../src/lib/types';

const w = (kind: string, detail?: ImportWarning['detail'], extra: Partial<ImportWarning> = {}): ImportWarning => ({
  kind, location: 0, message: `native ${kind}`, ...(detail ? { detail } : {}), ...extra,
});

describe('warning texts', () => {
  it('every one of the 23 kinds has its key in the table', () => {
    expect(Object.keys(WARNING_KEYS)).toHaveLength(23);
    for (const [kind, key] of Object.entries(WARNING_KEYS)) {
      expect(warning_text(w(kind))).toEqual({ key });
      expect(en).toHaveProperty([key]);
    }
  });

  it.each([
    [w('image-missing', { kind: 'image', name: 'a.png' }), { key: 'manuscript.warning.imageMissingNamed', params: { name: 'a.png' } }],
    [w('image-missing', { kind: 'image' }), { key: 'manuscript.warning.imageMissing' }],
    [w('image-missing', { kind: 'image', name: '' }), { key: 'manuscript.warning.imageMissing' }],
    [w('image-unsupported', { kind: 'image', name: 'b.tif' }), { key: 'manuscript.warning.imageUnsupportedNamed', params: { name: 'b.tif' } }],
    [w('footnote-missing', { kind: 'footnote', label: '3' }), { key: 'manuscript.warning.footnoteMissingNamed', params: { label: '3' } }],
    [w('footnote-unused', { kind: 'footnote', label: 'x' }), { key: 'manuscript.warning.footnoteUnusedNamed', params: { label: 'x' } }],
    [w('front-matter-key-ignored', { kind: 'front-matter-key', key: 'toc' }), { key: 'manuscript.warning.frontMatterKeyIgnoredNamed', params: { key: 'toc' } }],
    [w('verse-not-closed', { kind: 'fence', name: 'poem' }), { key: 'manuscript.warning.verseNotClosedNamed', params: { name: 'poem' } }],
    [w('footnote-missing', { kind: 'image', name: 'a' }), { key: 'manuscript.warning.footnoteMissing' }],
    [w('brand-new-kind'), { english: 'native brand-new-kind' }],
  ])('%o', (warning, want) => {
    expect(warning_text(warning)).toEqual(want);
  });

  it('ids through the import record, places only with a location and a record', () => {
    const record = { file: 'book.docx', format: 'docx' as const, ids: [10, 11, 12] };
    const outline = [{ id: 20 }, { id: 21 }] as never;
    expect(warning_section_id(w('x', undefined, { section: 2 }), record, outline)).toBe(12);
    expect(warning_section_id(w('x', undefined, { section: 1 }), null, outline)).toBe(21);
    expect(warning_section_id(w('x'), record, outline)).toBeNull();
    expect(warning_place(w('x', undefined, { location: 12 }), record)).toEqual({ key: 'manuscript.warnings.paragraph', params: { number: 12, file: 'book.docx' } });
    expect(warning_place(w('x', undefined, { location: 3 }), { ...record, format: 'markdown' })?.key).toBe('manuscript.warnings.line');
    expect(warning_place(w('x', undefined, { location: 0 }), record)).toBeNull();
    expect(warning_place(w('x', undefined, { location: 5 }), null)).toBeNull();
  });
});

const p = (text: string) => ({ type: 'paragraph', content: [{ type: 'text', text }] });
const br = { type: 'scene-break' };

describe('scene-break matcher', () => {
  it('normalises the recorded words', () => {
    expect(normalise_words('  The   rain\tfell…')).toBe('The rain fell');
    expect(normalise_words('…')).toBe('');
  });

  it.each([
    ['by words, final … ignored', [{ block: 1, words: 'The rain…' }], [p('a'), br, p('The  rain fell')], [1]],
    ['words followed after text moved', [{ block: 1, words: 'Later' }], [p('new'), p('a'), br, p('Later on')], [2]],
    ['a break as the last block is never matched by words', [{ block: 9, words: 'x' }], [p('x'), br], [null]],
    ['adjacent breaks: the first one is skipped', [{ block: 1, words: 'Go' }], [p('a'), br, br, p('Go')], [2]],
    ['fallback to the recorded index', [{ block: 1, words: 'gone words' }], [p('a'), br, p('other')], [1]],
    ['empty words use the index', [{ block: 1, words: '' }], [p('a'), br, p('b')], [1]],
    ['removed', [{ block: 1, words: 'b' }], [p('a'), p('b')], [null]],
    ['each block matched once', [{ block: 1, words: 'b' }, { block: 1, words: 'b' }], [p('a'), br, p('b')], [1, null]],
    ['lead text of a quote and verse', [{ block: 0, words: 'Sing' }, { block: 2, words: 'Q' }],
      [br, { type: 'verse', lines: [[], [{ type: 'text', text: 'Sing, muse' }]] }, br, { type: 'block-quote', blocks: [p('Quoted')] }], [0, 2]],
  ])('%s', (_name, breaks, blocks, want) => {
    expect(match_scene_breaks(breaks, blocks as never)).toEqual(want);
  });
});
