import { describe, expect, it } from 'vitest';
import {
  all_hold,
  any_holds,
  book_context,
  kinds_showing,
  languages_match,
  listed_in_steps,
  step_params,
  type BookState,
  type ParamDef,
  type ThemeInfo,
} from '../../../src/lib/design/model';
import type { Json } from '../../../src/lib/types';
import { def, entry, settings, theme } from './fixtures';

function state(t: ThemeInfo, params: Record<string, Json> = {}, extra: Partial<BookState> = {}): BookState {
  const s = settings(params, extra.style?.kinds ?? {});
  return {
    theme: t,
    value: (d: ParamDef) => (Object.prototype.hasOwnProperty.call(params, d.name) && params[d.name] !== null ? params[d.name]! : (d.kind.default ?? null)),
    style: s.style,
    outline: [],
    lang: 'en',
    ...extra,
  };
}

const accent = def('accent-colour', { kind: { type: 'colour', default: '#000000' }, scopes: ['book', 'kind', 'section'] });
const columns = def('text-columns', { kind: { type: 'choice', default: 'one', choices: ['one', 'two'] } });
const ornament = def('ornament', { show_when: { 'accent-colour': ['changed'] } });

describe('conditions', () => {
  const t = theme([accent, columns, ornament]);
  const cases: [string, Partial<BookState>, Record<string, Json>, boolean][] = [
    ['"changed" with the default value', {}, {}, false],
    ['"changed" with a book value', {}, { 'accent-colour': '#112233' }, true],
    ['"changed" by a kind group', { style: { ...settings().style, kinds: { chapters: { 'accent-colour': '#112233' } } } }, {}, true],
    ['"changed" by a kind group holding the default', { style: { ...settings().style, kinds: { chapters: { 'accent-colour': '#000000' } } } }, {}, false],
    ['"changed" by a section, default value', { outline: [entry(1, { design_names: ['accent-colour'] })] }, {}, true],
  ];
  for (const [name, extra, params, expected] of cases) {
    it(name, () => {
      const st = state(t, params, extra);
      expect(all_hold(ornament.show_when, book_context(st))).toBe(expected);
    });
  }

  it('"changed" overrides the other values of the list', () => {
    // At its default the value "one" would match, but only "changed" counts.
    expect(all_hold({ 'text-columns': ['one', 'changed'] }, book_context(state(t)))).toBe(false);
    expect(all_hold({ 'text-columns': ['one', 'changed'] }, book_context(state(t, { 'text-columns': 'two' })))).toBe(true);
  });

  it('a name the theme lacks holds; values compare by equality', () => {
    const c = book_context(state(t, { 'text-columns': 'two' }));
    expect(all_hold({ 'no-such': ['x'] }, c)).toBe(true);
    expect(all_hold({ 'text-columns': ['two'] }, c)).toBe(true);
    expect(all_hold({ 'text-columns': ['one'] }, c)).toBe(false);
    expect(all_hold(null, c)).toBe(true);
  });

  it('show_when_any: absent holds, empty never, one of several suffices', () => {
    const c = book_context(state(t, { 'text-columns': 'two' }));
    expect(any_holds(null, c)).toBe(true);
    expect(any_holds({}, c)).toBe(false);
    expect(any_holds({ 'text-columns': ['one'], 'no-such': ['x'] }, c)).toBe(true);
    expect(any_holds({ 'text-columns': ['one'] }, c)).toBe(false);
  });

  it.each([
    ['en-GB', false],
    ['de-AT', true],
    ['DE', true],
    ['', false],
  ])('languages ["de"] for the book language %s', (lang, expected) => {
    expect(languages_match(def('x', { languages: ['de'] }), lang)).toBe(expected);
  });
});

describe('listing in the steps', () => {
  const two = def('text-column-gap', { show_when: { 'text-columns': ['two'] } });
  const plain = def('plain-page', { group: 'type' });
  const owner = def('scene-break-image', { kind: { type: 'image' } });
  const part = def('scene-break-image-width', { part_of: 'scene-break-image' });
  const t = theme([columns, two, plain, owner, part]);

  it('hidden parameters, chapter-only ones and parts are left out', () => {
    expect(step_params('type', state(t)).map((p) => p.spec.name)).toEqual(['text-columns', 'scene-break-image']);
    expect(step_params('type', state(t), true).map((p) => p.spec.name)).toEqual(['text-columns', 'scene-break-image', 'scene-break-image-width']);
  });

  it('a kind group that shows a hidden parameter lists it', () => {
    const st = state(t, {}, { style: { ...settings().style, kinds: { chapters: { 'text-columns': 'two' }, parts: {} } } });
    expect(kinds_showing(two, st)).toEqual(['chapters']);
    expect(listed_in_steps(two, st)).toBe(true);
    expect(kinds_showing(columns, st)).toEqual([]);
  });

  it('enabled_when decides enabled', () => {
    const gated = def('gap', { enabled_when: { 'text-columns': ['two'] } });
    const st = state(theme([columns, gated]));
    expect(step_params('type', st).map((p) => p.enabled)).toEqual([true, false]);
  });

  it('an unknown group belongs to special', () => {
    const st = state(theme([def('odd', { group: 'whatever' })]));
    expect(step_params('special', st).map((p) => p.spec.name)).toEqual(['odd']);
  });
});
