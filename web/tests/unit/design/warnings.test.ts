import { afterEach, describe, expect, it } from 'vitest';
import { LocaleState } from '../../../src/lib/i18n.svelte';
import { warning_text, type DesignWarning } from '../../../src/lib/design/warnings';
import { def, entry, theme } from './fixtures';

afterEach(() => {
  LocaleState.choice = 'system';
});

const size = def('body-size', { label: { en: 'Text size', de: 'Schriftgröße' }, kind: { type: 'length', unit: 'pt', default: 11, min: 9, max: 16 } });
const lead = def('lead-in', { label: { en: 'Lead-in', de: 'Lead-in' }, kind: { type: 'bool', default: true } });
const themes = [theme([size]), theme([], 'modern')];
const outline = [entry(1, { title: 'Dawn' }), entry(2, { title: '' }), entry(3)];
const trim = { width_mm: 152.4, height_mm: 228.6 };

const cases: [string, DesignWarning, typeof size | null, string, string][] = [
  ['unknown theme, listed', { kind: 'unknown-theme', requested: 'gothic', used: 'classic' }, null,
    'This book uses the theme “gothic”, which this version of Marrowleaf does not have, so it is shown in Classic.',
    'Dieses Buch verwendet das Thema „gothic“, das diese Marrowleaf-Version nicht hat; es wird daher in Klassisch gezeigt.'],
  ['unknown theme, not listed', { kind: 'unknown-theme', requested: 'gothic', used: 'plain' }, null,
    'This book uses the theme “gothic”, which this version of Marrowleaf does not have, so it is shown in plain.',
    'Dieses Buch verwendet das Thema „gothic“, das diese Marrowleaf-Version nicht hat; es wird daher in plain gezeigt.'],
  ['out of range with a definition', { kind: 'out-of-range', param: 'body-size', value: 30, used: 16 }, size,
    '30 pt is outside the theme’s range; 16 pt is used.', '30 pt liegt außerhalb des Bereichs des Themas; verwendet wird 16 pt.'],
  ['out of range without', { kind: 'out-of-range', param: 'body-size', value: 30.5, used: 16 }, null,
    '30.5 is outside the theme’s range; 16 is used.', '30.5 liegt außerhalb des Bereichs des Themas; verwendet wird 16.'],
  ['invalid with a definition', { kind: 'invalid', param: 'lead-in', value: 'yes', used: true }, lead,
    '"yes" is not a valid value; On is used.', '"yes" ist kein gültiger Wert; verwendet wird Ein.'],
  ['unknown param', { kind: 'unknown-param', param: 'old-name' }, null,
    'The book has a setting “old-name” that this theme does not use. It is kept, but changes nothing.',
    'Das Buch hat eine Einstellung „old-name“, die dieses Thema nicht verwendet. Sie bleibt erhalten, ändert aber nichts.'],
  ['list entries', { kind: 'list-entries', param: 'opener-images', dropped: 2 }, null,
    'The list holds 2 entries that are not valid. They are not used.', 'Die Liste enthält 2 ungültige Einträge. Sie werden nicht verwendet.'],
  ['unsupported trim', { kind: 'unsupported-trim', ...trim }, null,
    'The theme is not designed for 6 × 9 in. Check the pages closely.', 'Das Thema ist nicht für 6 × 9 Zoll gestaltet. Prüfe die Seiten genau.'],
  ['scope unknown kind', { kind: 'scope-unknown-kind', name: 'appendix' }, null,
    'The book has a design for “appendix”, a kind of section this version does not know. It is kept, but changes nothing.',
    'Das Buch hat eine Gestaltung für „appendix“, eine Art von Abschnitten, die diese Version nicht kennt. Sie bleibt erhalten, ändert aber nichts.'],
  ['scope value unknown', { kind: 'scope-value', at: { level: 'kind', kind: 'chapters' }, param: 'x', problem: { kind: 'unknown' } }, null,
    'All chapters: this version does not know the setting “x”. It is kept, but changes nothing.',
    'Alle Kapitel: Diese Version kennt die Einstellung „x“ nicht. Sie bleibt erhalten, ändert aber nichts.'],
  ['scope value book-only', { kind: 'scope-value', at: { level: 'section', index: 0 }, param: 'body-size', problem: { kind: 'book-only' } }, size,
    '“Dawn”: “Text size” can only be set for the whole book, so this setting is not used.',
    '„Dawn“: „Schriftgröße“ lässt sich nur für das ganze Buch einstellen, daher wird diese Einstellung nicht verwendet.'],
  ['scope value kind-only', { kind: 'scope-value', at: { level: 'section', index: 1 }, param: 'x', problem: { kind: 'kind-only' } }, null,
    '“Chapter 2”: “x” can only be set for the whole book or a kind of section, not for one chapter, so this setting is not used.',
    '„Kapitel 2“: „x“ lässt sich nur für das ganze Buch oder eine Art von Abschnitten einstellen, nicht für ein Kapitel, daher wird diese Einstellung nicht verwendet.'],
  ['scope value out of range', { kind: 'scope-value', at: { level: 'section', index: 4 }, param: 'body-size', problem: { kind: 'out-of-range', value: 2, used: 9 } }, size,
    '“5”: 2 pt is outside the range of “Text size”; 9 pt is used.', '„5“: 2 pt liegt außerhalb des Bereichs von „Schriftgröße“; verwendet wird 9 pt.'],
  ['scope value invalid', { kind: 'scope-value', at: { level: 'kind', kind: 'parts' }, param: 'x', problem: { kind: 'invalid', value: 'big' } }, null,
    'All part pages: "big" does not fit “x”, so the book’s setting is used.', 'Alle Teilseiten: "big" passt nicht zu „x“, daher gilt die Einstellung des Buchs.'],
  ['scope name picture', { kind: 'scope-name', index: 0, key: 'opener-image', name: 'Rose' }, null,
    '“Dawn”: the picture “Rose” is no longer in the book’s list, so the book’s default is used.',
    '„Dawn“: Das Bild „Rose“ steht nicht mehr in der Liste des Buchs, daher gilt das Standardbild des Buchs.'],
  ['scope name item', { kind: 'scope-name', index: 2, key: 'edge-strip-items', name: 'Leaf' }, null,
    '“Chapter 3”: the side item “Leaf” is no longer in the book’s list, so it is not shown.',
    '„Chapter 3“: Das Randelement „Leaf“ steht nicht mehr in der Liste des Buchs und wird deshalb nicht gezeigt.'],
  ['trim out of range', { kind: 'trim-out-of-range', width_mm: 600, height_mm: 228.6, used: { width_mm: 500, height_mm: 228.6 } }, null,
    '600 × 228.6 mm is outside the possible range; the pages are set in 500 × 228.6 mm.',
    '600 × 228,6 mm liegt außerhalb des möglichen Bereichs; die Seiten werden in 500 × 228,6 mm gesetzt.'],
];

describe('warning_text', () => {
  for (const [name, warning, definition, en, de] of cases) {
    it(name, () => {
      LocaleState.choice = 'en';
      expect(warning_text(warning, themes, definition, outline)).toBe(en);
      LocaleState.choice = 'de';
      expect(warning_text(warning, themes, definition, outline)).toBe(de);
    });
  }
});
