import { describe, expect, it } from 'vitest';
import { translate_in } from '../../../src/lib/i18n.svelte';
import { book_context, type BookState, type ParamDef, type ThemeInfo } from '../../../src/lib/design/model';
import {
  controls_first,
  group_results,
  long_enough,
  search_controls,
  search_normalize,
  search_params,
  type PageControl,
} from '../../../src/lib/design/search';
import type { Json } from '../../../src/lib/types';
import classic from './classic.json';
import { def, settings, theme } from './fixtures';

const CLASSIC = classic as unknown as ThemeInfo;

function context(t: ThemeInfo, params: Record<string, Json> = {}, kinds: Record<string, Record<string, Json>> = {}) {
  const state: BookState = {
    theme: t,
    value: (d: ParamDef) => (Object.prototype.hasOwnProperty.call(params, d.name) ? params[d.name]! : (d.kind.default ?? null)),
    style: settings(params, kinds).style,
    outline: [],
    lang: 'en',
  };
  return book_context(state);
}

function names(query: string, language: 'en' | 'de' = 'en', changed: (d: ParamDef) => boolean = () => false, t = CLASSIC) {
  return search_params(t, query, context(t), language, changed).map((m) => m.spec.name);
}

const all: (c: PageControl) => boolean = () => true;

describe('normal form', () => {
  it.each([
    ['Ränder', 'rander'],
    ['Größe', 'grosse'],
    ['GRÖẞE', 'grosse'],
    ['Éclat', 'eclat'],
  ])('%s reads %s', (text, normal) => expect(search_normalize(text)).toBe(normal));

  it('one letter does not search, two do', () => {
    expect(long_enough('r')).toBe(false);
    expect(long_enough(' r ')).toBe(false);
    expect(long_enough('r a')).toBe(true);
    expect(names('m')).toEqual([]);
    expect(names('ma').length).toBeGreaterThan(0);
  });
});

describe('search_params', () => {
  it('rander finds the margins through the German label in either language', () => {
    expect(names('rander', 'en')).toContain('margins');
    expect(names('rander', 'de')[0]).toBe('margins');
  });

  it('grosse matches a text holding "Größe"', () => {
    expect(names('grosse', 'de')).toContain('body-size');
  });

  it('two words match only where both occur', () => {
    const found = names('text size');
    expect(found).toContain('body-size');
    for (const name of found) {
      // The owner or one of its parts holds both words.
      const own = CLASSIC.manifest.params.filter((p) => p.name === name || p.part_of === name);
      const both = own.some((d) => {
        const texts = search_normalize(JSON.stringify([d.label, d.keywords, Object.values(d.choice_labels), d.hint]));
        return texts.includes('text') && texts.includes('size');
      });
      expect(both, name).toBe(true);
    }
    expect(names('text size')[0]).toBe('body-size');
  });

  it('the interface language label sorts before another language keyword', () => {
    const a = def('alpha', { label: { en: 'Flourish', de: 'Zier' } });
    const b = def('beta', { label: { en: 'Beta', de: 'Beta' }, keywords: { en: [], de: ['flourish'] } });
    expect(names('flourish', 'en', () => false, theme([b, a]))).toEqual(['alpha', 'beta']);
  });

  it('"changed" and "geändert" list the parameters changed at book scope', () => {
    const changed = (d: ParamDef) => d.name === 'margins' || d.name === 'folio';
    expect(names('changed', 'en', changed)).toEqual(expect.arrayContaining(['margins', 'folio']));
    expect(names('geändert', 'en', changed)).toEqual(expect.arrayContaining(['margins', 'folio']));
  });

  it('a word only in the hint of text-column-gap lists it last, with the condition that shows it', () => {
    const matches = search_params(CLASSIC, 'gemessen', context(CLASSIC), 'de', () => false);
    const gap = matches.find((m) => m.spec.name === 'text-column-gap')!;
    expect(gap.unmet).toEqual([{ name: 'text-columns', value: 'subheadings' }]);
    const space = search_params(CLASSIC, 'columns', context(CLASSIC), 'en', () => false);
    const order = space.map((m) => m.spec.name);
    expect(order.indexOf('text-columns')).toBeLessThan(order.indexOf('text-column-gap'));
  });

  it('a part brings up its owner', () => {
    expect(names('hohe des bildes', 'de')).toContain('scene-break-image');
    expect(names('hohe des bildes', 'de')).not.toContain('scene-break-image-height');
  });

  it('a parameter for another book language is left out', () => {
    expect(names('anfuhrungszeichen', 'de')).not.toContain('german-quotes');
  });
});

describe('page controls', () => {
  const lookup = (language: 'en' | 'de', key: string) => translate_in(language, key);

  it.each([
    ['bleed', ['bleed'], true],
    ['trim size', ['trim'], true],
    ['format', ['trim'], true],
    ['kdp', ['target'], true],
    ['drucke', ['target'], false],
    ['vorlage', ['looks'], true],
  ])('%s', (query, controls, exact) => {
    const found = search_controls(query, lookup, all);
    expect(found.controls).toEqual(controls);
    expect(found.exact).toBe(exact);
  });

  it('looks only when allowed', () => {
    expect(search_controls('vorlage', lookup, (c) => c !== 'looks').controls).toEqual([]);
  });

  it('trim size puts the page controls first; bleed shows a page group at the top', () => {
    const q = 'trim size';
    const matches = search_params(CLASSIC, q, context(CLASSIC), 'en', () => false);
    const controls = search_controls(q, lookup, all);
    expect(controls_first(controls, matches, q)).toBe(true);
    const bleed = search_controls('bleed', lookup, all);
    const groups = group_results(search_params(CLASSIC, 'bleed', context(CLASSIC), 'en', () => false), true, controls_first(bleed, [], 'bleed'));
    expect(groups[0]!.key).toBe('page');
  });
});

describe('grouping', () => {
  const m = (name: string, group: string) => ({ spec: def(name), group, unmet: [] });

  it('runs of one step are keyed page, page-2', () => {
    const groups = group_results([m('a', 'page'), m('b', 'type'), m('c', 'page')], false, false);
    expect(groups.map((g) => g.key)).toEqual(['page', 'type', 'page-2']);
  });

  it('an empty page group goes first or last with the controls', () => {
    expect(group_results([m('b', 'type')], true, true).map((g) => g.key)).toEqual(['page', 'type']);
    expect(group_results([m('b', 'type')], true, false).map((g) => g.key)).toEqual(['type', 'page']);
    expect(group_results([m('a', 'page'), m('b', 'type')], true, true).map((g) => g.key)).toEqual(['page', 'type']);
    expect(group_results([], false, false)).toEqual([]);
  });
});
