// Finding design options by label, keywords, choice labels and hint, in both languages at once,
// and the page controls by their word lists.
import type { Language } from '../i18n.svelte';
import type { Json } from '../types';
import {
  all_hold,
  is_chapter_only,
  languages_match,
  param_step,
  param_visible,
  part_owner,
  STEP_ORDER,
  type ParamDef,
  type ThemeInfo,
  type ValueContext,
} from './model';

export function search_normalize(text: string): string {
  // "ß" is replaced again after lower-casing, so that a capital "ẞ" also reads "ss".
  return text.normalize('NFD').replace(/\p{M}/gu, '').replaceAll('ß', 'ss').toLowerCase().replaceAll('ß', 'ss');
}

export function search_tokens(query: string): string[] {
  return search_normalize(query).split(/\s+/).filter((t) => t.length > 0);
}

/** Whether the query searches at all: its tokens hold at least two characters together. */
export function long_enough(query: string): boolean {
  return search_tokens(query).join('').length >= 2;
}

function phrase(text: string): string {
  return search_tokens(text).join(' ');
}

interface Searchable {
  text: string;
  weight: number;
  hint: boolean;
}

const OTHER: Record<Language, Language> = { en: 'de', de: 'en' };

function searchables(def: ParamDef, language: Language, changed: boolean): Searchable[] {
  const out: Searchable[] = [];
  for (const [lang, factor] of [
    [language, 1],
    [OTHER[language], 0.8],
  ] as const) {
    const add = (text: string | undefined, weight: number, hint = false) => {
      if (text) out.push({ text: search_normalize(text), weight: weight * factor, hint });
    };
    add(def.label?.[lang], 4);
    for (const keyword of def.keywords?.[lang] ?? []) add(keyword, 3);
    for (const label of Object.values(def.choice_labels ?? {})) add(label?.[lang], 2);
    add(def.hint?.[lang] ?? undefined, 1, true);
  }
  if (changed) {
    out.push({ text: 'changed', weight: 1, hint: false });
    out.push({ text: search_normalize('geändert'), weight: 1, hint: false });
  }
  return out;
}

/** The labels and keywords of both languages as normalised phrases. */
function exact_phrases(def: ParamDef): string[] {
  const texts = [def.label?.en, def.label?.de, ...(def.keywords?.en ?? []), ...(def.keywords?.de ?? [])];
  return texts.filter((t): t is string => !!t).map(phrase);
}

export interface Condition {
  name: string;
  value: Json;
}

export interface ParamMatch {
  spec: ParamDef;
  group: string;
  unmet: Condition[];
}

interface Folded {
  owner: ParamDef;
  place: number;
  level: number;
  hintOnly: boolean;
  score: number;
}

function unmet_entry(name: string, values: readonly Json[]): Condition {
  return { name, value: values.includes('changed') ? null : (values[0] ?? null) };
}

export function unmet_conditions(def: ParamDef, context: ValueContext): Condition[] {
  const out: Condition[] = [];
  for (const [name, values] of Object.entries(def.show_when ?? {})) {
    if (!values || values.length === 0) continue;
    if (!all_hold({ [name]: values }, context)) out.push(unmet_entry(name, values));
  }
  const any = def.show_when_any;
  if (any) {
    const entries = Object.entries(any);
    const fine = entries.some(([name, values]) => !values || values.length === 0 || all_hold({ [name]: values }, context));
    if (!fine && entries.length > 0) out.push(unmet_entry(entries[0]![0], entries[0]![1]));
  }
  return out;
}

export function search_params(
  theme: ThemeInfo | null,
  query: string,
  context: ValueContext,
  language: Language,
  changed: (def: ParamDef) => boolean,
): ParamMatch[] {
  const tokens = search_tokens(query);
  if (!theme || tokens.join('').length < 2) return [];
  const params = theme.manifest.params;
  const whole = tokens.join(' ');
  const folded = new Map<string, Folded>();
  params.forEach((def) => {
    const owner = part_owner(def, theme) ?? def;
    if (is_chapter_only(def) || !languages_match(owner, context.lang)) return;
    const texts = searchables(def, language, changed(def));
    let score = 0;
    let hintOnly = false;
    for (const token of tokens) {
      const matching = texts.filter((t) => t.text.includes(token));
      if (matching.length === 0) return;
      score += Math.max(...matching.map((t) => t.weight));
      if (matching.every((t) => t.hint)) hintOnly = true;
    }
    let level = 0;
    if (tokens.length >= 2) {
      if (exact_phrases(def).includes(whole)) level = 0;
      else if (texts.some((t) => t.text.includes(whole))) level = 1;
      else level = 2;
    }
    const seen = folded.get(owner.name);
    if (!seen) {
      folded.set(owner.name, { owner, place: params.indexOf(owner), level, hintOnly, score });
    } else {
      seen.level = Math.min(seen.level, level);
      seen.hintOnly = seen.hintOnly && hintOnly;
      seen.score = Math.max(seen.score, score);
    }
  });
  const steps = STEP_ORDER as readonly string[];
  const rows = [...folded.values()].map((f) => {
    const unmet = param_visible(f.owner, context) ? [] : unmet_conditions(f.owner, context);
    const tucked = f.owner.advanced.includes('book') || unmet.length > 0;
    return { f, unmet, tucked, step: param_step(f.owner) };
  });
  rows.sort(
    (a, b) =>
      a.f.level - b.f.level ||
      Number(a.f.hintOnly) - Number(b.f.hintOnly) ||
      steps.indexOf(a.step) - steps.indexOf(b.step) ||
      b.f.score - a.f.score ||
      Number(a.tucked) - Number(b.tucked) ||
      a.f.place - b.f.place,
  );
  return rows.map((r) => ({ spec: r.f.owner, group: r.step, unmet: r.unmet }));
}

/** Whether some found parameter's label or keyword equals the query. */
export function label_equals_query(matches: readonly ParamMatch[], query: string): boolean {
  const whole = search_tokens(query).join(' ');
  return matches.some((m) => exact_phrases(m.spec).includes(whole));
}

export type PageControl = 'trim' | 'target' | 'bleed' | 'looks';

export const CONTROL_WORDS: Record<PageControl, string[]> = {
  trim: ['design.trim.label', 'design.search.words.trim'],
  target: ['design.target.label', 'design.search.words.target', 'design.retailer.kdp', 'design.retailer.ingramSpark', 'design.retailer.bod'],
  bleed: ['design.bleed.label', 'design.search.words.bleed'],
  looks: ['design.pageTypes.title', 'design.search.words.looks'],
};

export interface ControlMatches {
  controls: PageControl[];
  exact: boolean;
}

export function search_controls(
  query: string,
  lookup: (language: Language, key: string) => string,
  allowed: (control: PageControl) => boolean,
): ControlMatches {
  const tokens = search_tokens(query);
  const out: ControlMatches = { controls: [], exact: false };
  if (tokens.join('').length < 2) return out;
  const whole = tokens.join(' ');
  for (const control of Object.keys(CONTROL_WORDS) as PageControl[]) {
    if (!allowed(control)) continue;
    const phrases: string[] = [];
    for (const language of ['en', 'de'] as const) {
      for (const key of CONTROL_WORDS[control]) {
        for (const piece of lookup(language, key).split(',')) phrases.push(phrase(piece));
      }
    }
    if (tokens.every((token) => phrases.some((p) => p.includes(token)))) {
      out.controls.push(control);
      if (phrases.includes(whole)) out.exact = true;
    }
  }
  return out;
}

/** The page controls go first when one matches and the words equal the query or no found
 *  parameter's label or keyword does. */
export function controls_first(controls: ControlMatches, matches: readonly ParamMatch[], query: string): boolean {
  return controls.controls.length > 0 && (controls.exact || !label_equals_query(matches, query));
}

export interface ResultGroup {
  group: string;
  matches: ParamMatch[];
  key: string;
}

export function group_results(matches: readonly ParamMatch[], has_controls: boolean, first: boolean): ResultGroup[] {
  const runs: { group: string; matches: ParamMatch[] }[] = [];
  for (const match of matches) {
    const last = runs[runs.length - 1];
    if (last && last.group === match.group) last.matches.push(match);
    else runs.push({ group: match.group, matches: [match] });
  }
  if (has_controls) {
    if (first && runs[0]?.group !== 'page') runs.unshift({ group: 'page', matches: [] });
    if (!first && !runs.some((r) => r.group === 'page')) runs.push({ group: 'page', matches: [] });
  }
  const seen = new Map<string, number>();
  return runs.map((run) => {
    const n = (seen.get(run.group) ?? 0) + 1;
    seen.set(run.group, n);
    return { ...run, key: n === 1 ? run.group : `${run.group}-${n}` };
  });
}

/** The step the results point at: page when the controls go first, else the first match's. */
export function results_step(matches: readonly ParamMatch[], controls: ControlMatches, first: boolean): string | null {
  if (first) return 'page';
  if (matches.length > 0) return matches[0]!.group;
  return controls.controls.length > 0 ? 'page' : null;
}

