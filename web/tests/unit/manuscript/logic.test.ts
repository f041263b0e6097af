import { describe, expect, it } from 'vitest';
import { takes_undo, undo_key } from '../../../src/manuscript/keys';
import { toolbar_state } from '../../../src/manuscript/toolbar';
import { explicit_value, kind_batch, number_entry, numbering_choice, title_change } from '../../../src/manuscript/header';
import { drop_target, drop_gap, edge_scroll, outline_item_name, outline_key, outline_levels, shows_drop_line } from '../../../src/manuscript/outline';
import type { OutlineEntry } from '../../../src/lib/types';

const k = (key: string, mods: Partial<{ ctrl: boolean; meta: boolean; alt: boolean; shift: boolean }> = {}) => ({
  key, ctrlKey: !!mods.ctrl, metaKey: !!mods.meta, altKey: !!mods.alt, shiftKey: !!mods.shift,
});

describe('undo keys', () => {
  it.each([
    [k('z', { ctrl: true }), false, 'undo'],
    [k('Z', { ctrl: true, shift: true }), false, 'redo'],
    [k('y', { ctrl: true }), false, 'redo'],
    [k('y', { meta: true }), true, null],
    [k('z', { meta: true }), true, 'undo'],
    [k('z', { meta: true, shift: true }), true, 'redo'],
    [k('z', { ctrl: true, alt: true }), false, null],
    [k('z', { ctrl: true, meta: true }), false, null],
    [k('z', { meta: true }), false, null],
    [k('z', { ctrl: true }), true, null],
    [k('Y', { ctrl: true, shift: true }), false, null],
  ])('%o on mac=%s → %s', (e, mac, want) => {
    expect(undo_key(e, mac)).toBe(want);
  });

  it('only while the manuscript stage is shown without sheet or question and with a book', () => {
    const base = { stage: 'manuscript', sheet: null, asking: false, open: true };
    expect(takes_undo(base)).toBe(true);
    expect(takes_undo({ ...base, sheet: 'book-details' })).toBe(false);
    expect(takes_undo({ ...base, stage: 'design' })).toBe(false);
    expect(takes_undo({ ...base, asking: true })).toBe(false);
    expect(takes_undo({ ...base, open: false })).toBe(false);
  });
});

describe('toolbar', () => {
  const blocks = [
    { type: 'paragraph', content: [] },
    { type: 'heading', level: 5, content: [] },
    { type: 'scene-break' },
    { type: 'verse', lines: [] },
    { type: 'image', asset: 'a', alt: '' },
  ];
  const base = { canUndo: false, canRedo: true, index: 0, count: 3, block: null, blocks };
  it.each([
    ['first section', { index: 0 }, { up: false, down: true, merge: true }],
    ['last section', { index: 2 }, { up: true, down: false, merge: false }],
    ['no selection', { index: -1 }, { up: false, down: false, merge: false, split: false, picture: false }],
    ['no block: no split, picture at 0', { block: null }, { split: false, sceneBreak: false, pictureAt: 0 }],
    ['first block: no split', { block: 0 }, { split: false, kind: 0, quote: true, verse: true, pictureAt: 1 }],
    ['heading level clamped', { block: 1 }, { split: true, kind: 3, quote: false, sceneBreak: false }],
    ['scene break current', { block: 2 }, { kinds: false, sceneBreak: false }],
    ['verse: own form only', { block: 3, index: 1 }, { form: 'verse', verse: true, quote: false, sceneBreak: true }],
    ['last block', { block: 4 }, { pictureAt: 5, kinds: false }],
    ['section not loaded', { blocks: null, block: 1 }, { picture: false, sceneBreak: false }],
  ])('%s', (_name, change, want) => {
    const state = toolbar_state({ ...base, ...change } as Parameters<typeof toolbar_state>[0]);
    expect(state).toMatchObject(want);
    expect(state.undo).toBe(false);
    expect(state.redo).toBe(true);
  });
});

describe('header', () => {
  it.each([
    ['', 'Old', null],
    ['   ', 'Old', null],
    ['  Old  ', 'Old', undefined],
    ['', null, undefined],
    [' New ', 'Old', 'New'],
    ['New', null, 'New'],
  ])('typed %j over %j sends %j', (typed, current, want) => {
    expect(title_change(typed, current)).toBe(want);
  });

  it.each([
    ['plain-page', 'chapter', false, [{ type: 'set-section-design', section: 4, name: 'plain-page', value: 'centre' }]],
    ['plain-page', 'chapter', true, []],
    ['chapter', 'chapter', true, [{ type: 'set-section-design', section: 4, name: 'plain-page', value: null }]],
    ['part', 'chapter', true, [
      { type: 'set-section-design', section: 4, name: 'plain-page', value: null },
      { type: 'set-section-kind', section: 4, kind: 'part' },
    ]],
    ['part', 'chapter', false, [{ type: 'set-section-kind', section: 4, kind: 'part' }]],
    ['chapter', 'chapter', false, []],
  ])('kind %s for a %s (plain %s)', (choice, kind, plain, want) => {
    expect(kind_batch(4, choice, kind, plain)).toEqual(want);
  });

  it('numbering choices', () => {
    const none = { numbering: { type: 'none' as const }, number: null };
    expect(numbering_choice(2, none, 'explicit')).toEqual([{ type: 'set-section-numbering', section: 2, numbering: { type: 'explicit', value: 1 } }]);
    expect(numbering_choice(2, { numbering: { type: 'auto' }, number: 7 }, 'explicit')).toEqual([
      { type: 'set-section-numbering', section: 2, numbering: { type: 'explicit', value: 7 } },
    ]);
    expect(numbering_choice(2, none, 'auto')).toEqual([{ type: 'set-section-numbering', section: 2, numbering: { type: 'auto' } }]);
    expect(numbering_choice(2, none, 'none')).toEqual([]);
  });

  it.each([
    ['2.6', { type: 'explicit', value: 1 }, { value: 3, send: true }],
    ['3', { type: 'explicit', value: 3 }, { value: 3, send: false }],
    ['0', { type: 'explicit', value: 3 }, null],
    ['-2', { type: 'explicit', value: 3 }, null],
    ['abc', { type: 'explicit', value: 3 }, null],
    ['', { type: 'explicit', value: 3 }, null],
    ['0.6', { type: 'auto' }, { value: 1, send: true }],
  ] as const)('number %j', (typed, numbering, want) => {
    expect(number_entry(typed, numbering)).toEqual(want);
  });

  it('the stored explicit value, 1 otherwise', () => {
    expect(explicit_value({ type: 'explicit', value: 4 })).toBe(4);
    expect(explicit_value({ type: 'auto' })).toBe(1);
  });
});

function entry(kind: string, title: string | null, words = 1, has_design = false): OutlineEntry {
  return { id: 0, kind, title, numbering: { type: 'auto' }, number: 2, has_epigraph: false, has_design, design_names: [], kind_key: '', blocks: 0, words };
}

describe('outline', () => {
  it('chapters after a part are at level 2', () => {
    expect(outline_levels(['preface', 'chapter', 'part', 'chapter', 'epilogue', 'chapter'].map((kind) => ({ kind })))).toEqual([1, 1, 1, 2, 1, 2]);
  });

  it('item names', () => {
    expect(outline_item_name(entry('chapter', 'Rain', 1))).toBe('Rain, 1 word');
    expect(outline_item_name(entry('chapter', null, 1200, true))).toBe('Chapter 2, 1,200 words, Has its own design');
  });

  it.each([
    // dragged, gap → target (null: nothing sent)
    [2, 2, null],
    [2, 3, null],
    [2, 0, 0],
    [2, 5, 4],
    [0, 5, 4],
    [4, 0, 0],
  ])('dragged %i to gap %i → %s', (dragged, gap, want) => {
    expect(drop_target(dragged, gap)).toBe(want);
    expect(shows_drop_line(dragged, gap)).toBe(want !== null);
  });

  it('gap and edge scroll', () => {
    expect(drop_gap([10, 30, 50], 5)).toBe(0);
    expect(drop_gap([10, 30, 50], 31)).toBe(2);
    expect(drop_gap([10, 30, 50], 60)).toBe(3);
    expect(edge_scroll(100, 100, 500)).toBe(-8);
    expect(edge_scroll(300, 100, 500)).toBe(0);
    expect(edge_scroll(499, 100, 500)).toBe(8);
  });

  it('keys with no modifier or Alt alone', () => {
    expect(outline_key(k('ArrowUp'))).toBe('previous');
    expect(outline_key(k('ArrowDown', { alt: true }))).toBe('move-down');
    expect(outline_key(k('Home', { alt: true }))).toBeNull();
    expect(outline_key(k('ArrowUp', { ctrl: true }))).toBeNull();
    expect(outline_key(k('ArrowUp', { shift: true }))).toBeNull();
    expect(outline_key(k('Enter'))).toBe('title');
  });
});
