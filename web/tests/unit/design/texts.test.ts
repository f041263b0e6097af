import { afterEach, describe, expect, it } from 'vitest';
import { LocaleState } from '../../../src/lib/i18n.svelte';
import { choice_label, trim_label, used_value_text, value_text } from '../../../src/lib/design/texts';
import { def } from './fixtures';

afterEach(() => {
  LocaleState.choice = 'system';
});

describe('trim_label', () => {
  const cases: [number, number, string, string][] = [
    [148, 210, 'A5 (148 × 210 mm)', 'A5 (148 × 210 mm)'],
    [148.4, 209.6, 'A5 (148.4 × 209.6 mm)', 'A5 (148,4 × 209,6 mm)'],
    [210, 297, 'A4 (210 × 297 mm)', 'A4 (210 × 297 mm)'],
    [152.4, 228.6, '6 × 9 in', '6 × 9 Zoll'],
    [152.4, 228.59999, '6 × 9 in', '6 × 9 Zoll'],
    [133.34999, 203.2, '5.25 × 8 in', '5,25 × 8 Zoll'],
    [127, 203.2, '5 × 8 in', '5 × 8 Zoll'],
    [120, 190, '12 × 19 cm', '12 × 19 cm'],
    [135, 215, '13.5 × 21.5 cm', '13,5 × 21,5 cm'],
    [152, 229, '152 × 229 mm', '152 × 229 mm'],
  ];
  for (const [w, h, en, de] of cases) {
    it(`${w} × ${h}`, () => {
      LocaleState.choice = 'en';
      expect(trim_label({ width_mm: w, height_mm: h })).toBe(en);
      LocaleState.choice = 'de';
      expect(trim_label({ width_mm: w, height_mm: h })).toBe(de);
    });
  }
});

describe('value texts', () => {
  it.each([
    [{ type: 'length', unit: 'pt' }, 11.456, '11.46 pt', '11,46 pt'],
    [{ type: 'length', unit: 'em' }, 1.5, '1.5 em', '1,5 em'],
    [{ type: 'length', unit: 'percent' }, 100, '100 %', '100 %'],
    [{ type: 'length', unit: 'mm' }, 3.175, '3.18 mm', '3,18 mm'],
    [{ type: 'number' }, 0.333, '0.33', '0,33'],
    [{ type: 'choice' }, 'as-written', 'as-written', 'as-written'],
    [{ type: 'bool' }, true, 'true', 'true'],
  ])('value_text %j %j', (kind, value, en, de) => {
    LocaleState.choice = 'en';
    expect(value_text(kind, value)).toBe(en);
    LocaleState.choice = 'de';
    expect(value_text(kind, value)).toBe(de);
  });

  it('choice_label: a label, a kebab choice, any other choice', () => {
    LocaleState.choice = 'en';
    const d = def('font', { kind: { type: 'choice', default: 'x', choices: [] }, choice_labels: { roman: { en: 'Roman', de: 'Römisch' } } });
    expect(choice_label(d, 'roman')).toBe('Roman');
    expect(choice_label(d, 'bottom-center')).toBe('bottom center');
    expect(choice_label(d, 'Libertinus Serif')).toBe('Libertinus Serif');
    LocaleState.choice = 'de';
    expect(choice_label(d, 'roman')).toBe('Römisch');
  });

  it('used_value_text by kind', () => {
    LocaleState.choice = 'en';
    expect(used_value_text(def('b', { kind: { type: 'bool', default: false } }), true)).toBe('On');
    expect(used_value_text(def('b', { kind: { type: 'bool', default: false } }), false)).toBe('Off');
    expect(used_value_text(def('i', { kind: { type: 'image' } }), null)).toBe('no picture');
    expect(used_value_text(def('i', { kind: { type: 'image' } }), 'asset-1')).toBe('a picture');
    expect(used_value_text(def('c', { kind: { type: 'choice', default: 'a' } }), 'as-written')).toBe('as written');
  });
});
