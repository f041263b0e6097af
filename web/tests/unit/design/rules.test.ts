import { describe, expect, it } from 'vitest';
import { lines_value, renamed, slider_step, slider_value, unique_name, with_default, without_entry, words_entry, colour_entries, added_colour, type Entry } from '../../../src/lib/design/controls';
import { apply_book_look, book_look_in_use_of, look_targets, other_looks_set, type BookLookState } from '../../../src/lib/design/looks';
import type { PageType } from '../../../src/lib/design/model';
import { custom_trim, field_valid } from '../../../src/lib/design/page_setup';
import { offered_groups, scope_in_force } from '../../../src/lib/design/scope';
import { open_step, stale_page, step_page, STEPS, visible_steps } from '../../../src/lib/design/steps';
import type { Json } from '../../../src/lib/types';
import { def, entry, theme } from './fixtures';

describe('slider', () => {
  it.each([
    [{ type: 'length', unit: 'percent', min: 80, max: 130 }, 1],
    [{ type: 'length', unit: 'em', min: 0.8, max: 3 }, 0.1],
    [{ type: 'length', unit: 'em', min: 0, max: 1 }, 0.01],
    [{ type: 'length', unit: 'pt', min: 9, max: 16 }, 0.5],
    [{ type: 'length', unit: 'mm', min: 0, max: 10 }, 0.5],
    [{ type: 'number', min: 0, max: 0.5 }, 0.01],
    [{ type: 'number', min: 0, max: 10 }, 0.1],
    [{ type: 'integer', min: 1, max: 5 }, 1],
  ])('step of %j is %f', (kind, step) => expect(slider_step(kind)).toBe(step));

  it('an out-of-range value is shown unclamped while the knob rests at the end', () => {
    expect(slider_value({ type: 'number', default: 1, min: 0, max: 10 }, 30)).toEqual({ shown: 30, position: 10 });
    expect(slider_value({ type: 'number', default: 1, min: 0, max: 10 }, 'x')).toEqual({ shown: 1, position: 1 });
  });
});

describe('list entries', () => {
  it('words typed twice get unique names', () => {
    const first = words_entry([], 'Chapter   One', 'Picture')!;
    const second = words_entry([first], 'Chapter One', 'Picture')!;
    expect([first.name, first.text, second.name, second.text]).toEqual(['Chapter One', 'Chapter One', 'Chapter One 2', 'Chapter One']);
    expect(first).toMatchObject({ kind: 'text', direction: 'up', face: 'body', align: 'centre' });
    expect(words_entry([], '   ', 'Picture')).toBeNull();
    expect(unique_name([{ name: 'Picture' }], '', 'Picture')).toBe('Picture 2');
  });

  it('a rename to blanks, the same name or another entry name does nothing; names are cut to 60', () => {
    const list = [{ name: 'Rose' }, { name: 'Leaf' }];
    expect(renamed(list, 'Rose', '   ')).toBeNull();
    expect(renamed(list, 'Rose', ' Rose ')).toBeNull();
    expect(renamed(list, 'Rose', 'Leaf')).toBeNull();
    expect(renamed(list, 'Rose', 'x'.repeat(70))).toBe('x'.repeat(60));
  });

  it('lines are kept within 1 to 3; zero or nothing gives 2', () => {
    expect([lines_value('7'), lines_value('0'), lines_value(''), lines_value('1.4'), lines_value('-3')]).toEqual([3, 2, 2, 1, 1]);
  });

  it('removing the default passes it to the first remaining entry', () => {
    const list: Entry[] = [{ name: 'a' }, { name: 'b', default: true }, { name: 'c' }];
    expect(without_entry(list, 1, true)).toEqual([{ name: 'a', default: true }, { name: 'c' }]);
    expect(without_entry([{ name: 'a', default: true }], 0, true)).toEqual([]);
    expect(with_default(list, 2)).toEqual([{ name: 'a' }, { name: 'b' }, { name: 'c', default: true }]);
  });

  it('a colours list shows only colours, and adding copies the last one', () => {
    const shown = colour_entries(['red', '#112233']);
    expect(shown).toEqual(['#112233']);
    expect(added_colour(shown)).toEqual(['#112233', '#112233']);
    expect(added_colour([])).toEqual(['#8a2b1c']);
  });
});

describe('starting looks', () => {
  const colour = def('accent-colour', { kind: { type: 'colour', default: '#000000' } });
  const opener = def('chapter-opener', { kind: { type: 'choice', default: 'classic', choices: ['classic', 'poem'] }, scopes: ['book', 'kind'] });
  const plain = def('plain-page', { kind: { type: 'choice', default: 'off', choices: ['off', 'centre'] } });
  const plainTitle = def('plain-page-title', { kind: { type: 'choice', default: 'off', choices: ['off', 'on'] } });
  const folio = def('folio', { kind: { type: 'choice', default: 'outer', choices: ['outer', 'none'] }, scopes: ['book'] });
  const t = theme([colour, opener, plain, plainTitle, folio], 'classic', ['folio']);
  const poem: PageType = { id: 'poem', label: { en: 'Poem', de: 'Gedicht' }, hint: { en: '', de: '' }, params: { 'chapter-opener': 'poem', 'plain-page': 'centre', 'plain-page-title': 'on', 'accent-colour': '#880000', folio: 'none' } };
  const letter: PageType = { id: 'letter', label: { en: 'Letter', de: 'Brief' }, hint: { en: '', de: '' }, params: { 'text-align': 'left', 'chapter-opener': 'classic' } };

  function state(values: Record<string, Json>): BookLookState {
    return {
      theme: t,
      looks: [letter, poem],
      value: (name) => (name in values ? values[name] : t.manifest.params.find((p) => p.name === name)?.kind.default),
      is_set: (name) => name in values,
    };
  }

  it('applying a look at book scope leaves out owned and chapter-only names and resets other looks names', () => {
    expect(apply_book_look(poem, state({ 'text-align': 'left' }))).toEqual({
      params: { 'text-align': null, 'chapter-opener': 'poem', 'accent-colour': '#880000' },
    });
  });

  it('in use: colours do not count, a name set by another look does', () => {
    expect(book_look_in_use_of(state({ 'chapter-opener': 'poem' }))?.id).toBe('poem');
    expect(book_look_in_use_of(state({ 'chapter-opener': 'poem', 'text-align': 'left' }))).toBeNull();
    // The letter look names a parameter the theme lacks, so it is never in use.
    expect(book_look_in_use_of(state({}))).toBeNull();
    expect(other_looks_set(poem, [letter, poem], t, (n) => n === 'text-align')).toEqual(['text-align']);
  });

  it('the poem look applied to all chapters reports plain-page and its title as only for one chapter', () => {
    expect(look_targets(poem, t, 'kind')).toEqual({
      kept: ['folio'],
      chapterOnly: ['plain-page', 'plain-page-title'],
      apply: [['chapter-opener', 'poem'], ['accent-colour', '#880000']],
      bookOnly: [],
    });
    expect(look_targets(poem, t, 'section').apply.map(([n]) => n)).toEqual(['plain-page', 'plain-page-title', 'accent-colour']);
    expect(look_targets(poem, t, 'section').bookOnly).toEqual(['chapter-opener']);
  });
});

describe('custom trim', () => {
  const stored = { width_mm: 133.34999, height_mm: 203.2 };

  it.each([
    ['49.5', false],
    ['50', true],
    ['500', true],
    ['500.5', false],
    ['', false],
    ['abc', false],
    [null, false],
  ])('%s valid: %s', (text, valid) => expect(field_valid(text)).toBe(valid));

  it('the field not edited sends the stored value, not its rounded text', () => {
    expect(custom_trim(stored, '133.3', '210', { width: false, height: true })).toEqual({ width_mm: 133.34999, height_mm: 210 });
    expect(custom_trim(stored, '140', '203.2', { width: true, height: false })).toEqual({ width_mm: 140, height_mm: 203.2 });
    expect(custom_trim(stored, '133.3', '203.2', { width: false, height: false })).toBeNull();
    expect(custom_trim(stored, '49.5', '210', { width: true, height: true })).toBeNull();
  });
});

describe('steps', () => {
  it('empty steps are hidden and numbering follows', () => {
    const visible = visible_steps((s) => s !== 'special' && s !== 'breaks');
    expect(visible.map((s) => s.id)).toEqual(['theme', 'page', 'type', 'chapters', 'first-words', 'pictures', 'heads']);
    expect(visible_steps(() => false).map((s) => s.id)).toEqual(['theme', 'page']);
  });

  it('a vanished open step gives way to the nearest earlier visible one', () => {
    const visible = STEPS.filter((s) => s.id !== 'special' && s.id !== 'heads' && s.id !== 'pictures');
    expect(open_step('special', visible)).toBe('breaks');
    expect(open_step('type', STEPS.slice(0, 2))).toBe('page');
    expect(open_step(null, visible)).toBeNull();
  });

  it('the heads step shows two pages after the first chapter, within the book', () => {
    expect(step_page('heads', 2, 3)).toBe(2);
    expect(step_page('heads', 2, 30)).toBe(4);
    expect(step_page('heads', 0, null)).toBe(0);
    expect(step_page('chapters', 5, 30)).toBe(5);
    expect(step_page('type', 5, 30)).toBeNull();
  });
});

describe('the live page of the chosen theme', () => {
  it('is withheld while the preview shows the document of before the change', () => {
    const change = { doc: 'd1', theme: 'classic' };
    expect(stale_page(null, 'd1', 'literary')).toBe(false);
    expect(stale_page(change, 'd1', 'literary')).toBe(true);
    expect(stale_page(change, 'd1', 'classic')).toBe(false);
    expect(stale_page(change, 'd2', 'literary')).toBe(false);
  });
});

describe('scope', () => {
  const outline = [entry(1, { kind_key: 'front-matter' }), entry(2), entry(3, { kind_key: 'back-matter' })];

  it('groups are offered only when present, in order', () => {
    expect(offered_groups(outline)).toEqual(['chapters', 'front-matter', 'back-matter']);
    expect(offered_groups([entry(1), entry(2, { kind_key: 'back-matter' })])).toEqual(['chapters', 'back-matter']);
  });

  it('a scope of another book, a vanished section or an absent group is the whole book', () => {
    expect(scope_in_force({ scopeId: 2, scopeKind: null, scopeBook: 4 }, 4, outline)).toEqual({ section: outline[1], index: 1 });
    expect(scope_in_force({ scopeId: 2, scopeKind: null, scopeBook: 3 }, 4, outline)).toBeNull();
    expect(scope_in_force({ scopeId: 9, scopeKind: null, scopeBook: 4 }, 4, outline)).toBeNull();
    expect(scope_in_force({ scopeId: null, scopeKind: 'parts', scopeBook: 4 }, 4, outline)).toBeNull();
    expect(scope_in_force({ scopeId: 2, scopeKind: 'chapters', scopeBook: 4 }, 4, outline)).toEqual({ kind: 'chapters' });
  });
});
