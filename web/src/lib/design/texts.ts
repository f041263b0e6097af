// The texts of the design screens: localised theme texts, choices, values, trims, retailers,
// kind groups and section names.
import { LocaleState, translate, type Language } from '../i18n.svelte';
import type { Json, TrimSize } from '../types';
import type { Localized, ParamDef, ParamKind } from './model';

export function localized(text: Localized | null | undefined, language: Language = LocaleState.locale): string {
  if (!text) return '';
  return (language === 'de' ? text.de : text.en) ?? text.en ?? '';
}

export function choice_label(def: ParamDef, choice: string): string {
  const label = def.choice_labels?.[choice];
  if (label) return localized(label);
  return /^[a-z0-9-]+$/.test(choice) ? choice.replaceAll('-', ' ') : choice;
}

function round_to(value: number, step: number): number {
  return Math.round(value / step) * step;
}

/** Rounds to `digits` decimals and removes the float noise the division leaves. */
export function round_decimals(value: number, digits: number): number {
  const factor = 10 ** digits;
  return Number((Math.round(value * factor) / factor).toFixed(digits));
}

const UNIT_KEYS: Record<string, string> = {
  pt: 'design.unit.pt',
  em: 'design.unit.em',
  percent: 'design.unit.percent',
  mm: 'design.unit.mm',
};

export function value_text(kind: ParamKind, value: Json | undefined): string {
  if (typeof value !== 'number') {
    if (typeof value === 'string') return value;
    return JSON.stringify(value ?? null);
  }
  const key = kind.type === 'length' && kind.unit && UNIT_KEYS[kind.unit] ? UNIT_KEYS[kind.unit]! : 'design.unit.none';
  return translate(key, { value: round_decimals(value, 2) });
}

export function used_value_text(def: ParamDef, value: Json | undefined): string {
  if (def.kind.type === 'choice' && typeof value === 'string') return choice_label(def, value);
  if (def.kind.type === 'bool') return translate(value === true ? 'design.value.on' : 'design.value.off');
  if (def.kind.type === 'image') return translate(value === null || value === undefined ? 'design.image.none' : 'design.image.some');
  return value_text(def.kind, value);
}

export function mm_to_pt(mm: number): number {
  return (mm * 72) / 25.4;
}

const NAMED_TRIMS: [string, number, number][] = [
  ['A4', 210, 297],
  ['A5', 148, 210],
  ['A6', 105, 148],
];

function near_multiple(value: number, step: number, tolerance: number): boolean {
  return Math.abs(value - round_to(value, step)) <= tolerance;
}

export function trim_label(trim: TrimSize): string {
  const w = trim.width_mm;
  const h = trim.height_mm;
  const mm = translate('design.trim.mm', { width: round_decimals(w, 1), height: round_decimals(h, 1) });
  for (const [name, nw, nh] of NAMED_TRIMS) {
    if (Math.abs(w - nw) < 0.5 && Math.abs(h - nh) < 0.5) return translate('design.trim.named', { name, size: mm });
  }
  const wi = w / 25.4;
  const hi = h / 25.4;
  // The tolerance takes in the sizes that reach us as 32-bit products (133.34999 mm).
  if (near_multiple(wi, 0.01, 0.0002) && near_multiple(hi, 0.01, 0.0002)) {
    return translate('design.trim.inches', { width: round_decimals(wi, 2), height: round_decimals(hi, 2) });
  }
  if (near_multiple(w, 5, 0.05) && near_multiple(h, 5, 0.05)) {
    return translate('design.trim.cm', { width: round_to(w / 10, 0.5), height: round_to(h / 10, 0.5) });
  }
  return mm;
}

export function same_trim(a: TrimSize, b: TrimSize): boolean {
  return Math.abs(a.width_mm - b.width_mm) < 0.5 && Math.abs(a.height_mm - b.height_mm) < 0.5;
}

const RETAILER_KEYS: Record<string, string> = {
  kdp: 'design.retailer.kdp',
  'ingram-spark': 'design.retailer.ingramSpark',
  bod: 'design.retailer.bod',
  generic: 'design.retailer.generic',
};

export function retailer_label(retailer: string): string {
  const key = RETAILER_KEYS[retailer];
  return key ? translate(key) : retailer;
}

const GROUP_PHRASES: Record<string, string> = {
  chapters: 'chapterDesign.kind.chapters',
  parts: 'chapterDesign.kind.parts',
  'front-matter': 'chapterDesign.kind.frontMatter',
  'back-matter': 'chapterDesign.kind.backMatter',
};

const GROUP_OPTIONS: Record<string, string> = {
  chapters: 'chapterDesign.kindOption.chapters',
  parts: 'chapterDesign.kindOption.parts',
  'front-matter': 'chapterDesign.kindOption.frontMatter',
  'back-matter': 'chapterDesign.kindOption.backMatter',
};

/** The group for use inside a sentence ("all chapters"); an unknown group stays as it is. */
export function kind_group_phrase(group: string): string {
  const key = GROUP_PHRASES[group];
  return key ? translate(key) : group;
}

/** The group for lists ("All chapters"). */
export function kind_group_option(group: string): string {
  const key = GROUP_OPTIONS[group];
  return key ? translate(key) : group;
}

// Section names are the manuscript's own, so both stages name a section the same way.
export { section_display_name, section_kind_label, section_number_label } from '../../manuscript/names';

/** A conjunction list in the interface language ("all chapters and all part pages"). */
export function conjunction(items: string[]): string {
  return new Intl.ListFormat(LocaleState.locale, { style: 'long', type: 'conjunction' }).format(items);
}
