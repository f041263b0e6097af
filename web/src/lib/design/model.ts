// The theme data the design screens read, and the rules that decide which parameters are listed,
// shown, enabled and counted as changed. Plain functions over plain data: no store, no page.
import type { Json, OutlineEntry, StyleSettings, TrimSize } from '../types';

export interface Localized {
  en: string;
  de: string;
}

export interface ParamKind {
  type: string;
  unit?: string;
  default?: Json;
  min?: number;
  max?: number;
  choices?: string[];
}

export type ConditionMap = Record<string, Json[]>;

export interface ParamDef {
  name: string;
  group: string;
  advanced: string[];
  part_of: string | null;
  label: Localized;
  keywords: { en: string[]; de: string[] } | null;
  hint: Localized | null;
  kind: ParamKind;
  choice_labels: Record<string, Localized>;
  show_when: ConditionMap | null;
  show_when_any: ConditionMap | null;
  enabled_when: ConditionMap | null;
  disabled_hint: Localized | null;
  languages: string[];
  scopes: string[];
}

export interface ThemeManifest {
  name: Localized;
  description: Localized;
  fonts: string[];
  trims: TrimSize[];
  params: ParamDef[];
  owned: string[];
}

export interface ThemeInfo {
  id: string;
  manifest: ThemeManifest;
  thumbnail: string;
}

export interface PageType {
  id: string;
  label: Localized;
  hint: Localized;
  params: Record<string, Json>;
}

export interface Retailer {
  retailer: string;
  bleed: { mm: number; on_gutter: boolean };
  page_limits: { min: number; max: number } | null;
}

export interface DesignPresets {
  trims: { label: string; trim: TrimSize }[];
  retailers: Retailer[];
  pictures: { param: string; value: Json; picture: string }[];
  page_types: PageType[];
}

/** The kind groups, in the order every list shows them. */
export const KIND_GROUPS = ['chapters', 'parts', 'front-matter', 'back-matter'] as const;

/** The design steps in their order; a parameter of any other group belongs to special. */
export const STEP_ORDER = ['page', 'type', 'chapters', 'first-words', 'breaks', 'pictures', 'heads', 'special'] as const;

export const CHAPTER_ONLY: ReadonlySet<string> = new Set(['plain-page', 'plain-page-title']);

const LIST_KINDS: ReadonlySet<string> = new Set(['image', 'pictures', 'strip-items']);

/** Image, pictures and strip-items parameters: shown with their own controls, never reset in bulk. */
export function is_list_kind(def: ParamDef): boolean {
  return LIST_KINDS.has(def.kind.type);
}

export function param_default(def: ParamDef): Json {
  switch (def.kind.type) {
    case 'colours':
      return [];
    case 'image':
    case 'pictures':
    case 'strip-items':
      return null;
    default:
      return def.kind.default ?? null;
  }
}

export function json_text(value: Json | undefined): string {
  return JSON.stringify(value ?? null);
}

/** A value is present and its JSON text differs from the parameter's default. */
export function differs_from_default(def: ParamDef, value: Json | undefined): boolean {
  return value !== undefined && json_text(value) !== json_text(param_default(def));
}

export function param_step(def: ParamDef): string {
  return (STEP_ORDER as readonly string[]).includes(def.group) ? def.group : 'special';
}

export function is_chapter_only(def: ParamDef): boolean {
  return CHAPTER_ONLY.has(def.name);
}

/** What conditions are tested against. `value` gives undefined for a name the theme lacks. */
export interface ValueContext {
  value(name: string): Json | undefined;
  changed?(name: string): boolean;
  lang: string;
}

function entry_holds(name: string, values: readonly Json[], context: ValueContext): boolean {
  if (values.includes('changed')) return context.changed ? context.changed(name) : false;
  const value = context.value(name);
  if (value === undefined) return true;
  return values.some((v) => v === value);
}

/** Every entry holds; an absent map holds. */
export function all_hold(map: ConditionMap | null | undefined, context: ValueContext): boolean {
  if (!map) return true;
  return Object.entries(map).every(([name, values]) => entry_holds(name, values ?? [], context));
}

/** At least one entry holds; an absent map holds, a present empty one never does. */
export function any_holds(map: ConditionMap | null | undefined, context: ValueContext): boolean {
  if (!map) return true;
  return Object.entries(map).some(([name, values]) => entry_holds(name, values ?? [], context));
}

export function primary_subtag(lang: string): string {
  return lang.toLowerCase().split('-')[0] ?? '';
}

export function languages_match(def: ParamDef, lang: string): boolean {
  return def.languages.length === 0 || def.languages.map((l) => l.toLowerCase()).includes(primary_subtag(lang));
}

export function shown_by_conditions(def: ParamDef, context: ValueContext): boolean {
  return all_hold(def.show_when, context) && any_holds(def.show_when_any, context);
}

export function param_visible(def: ParamDef, context: ValueContext): boolean {
  return shown_by_conditions(def, context) && languages_match(def, context.lang);
}

export function find_param(theme: ThemeInfo | null, name: string): ParamDef | undefined {
  return theme?.manifest.params.find((p) => p.name === name);
}

/** What the book context is made of: the book-scope value of a definition, the stored style,
 *  the outline and the book's language. */
export interface BookState {
  theme: ThemeInfo | null;
  value(def: ParamDef): Json;
  style: StyleSettings | null;
  outline: readonly OutlineEntry[];
  lang: string;
}

export function book_changed(state: BookState, name: string): boolean {
  const def = find_param(state.theme, name);
  if (!def) return false;
  if (differs_from_default(def, state.value(def))) return true;
  if (def.scopes.includes('kind')) {
    for (const map of Object.values(state.style?.kinds ?? {})) {
      if (map && Object.prototype.hasOwnProperty.call(map, name) && differs_from_default(def, map[name])) return true;
    }
  }
  if (def.scopes.includes('section') && state.outline.some((e) => e.design_names.includes(name))) return true;
  return false;
}

export function book_context(state: BookState): ValueContext {
  return {
    value: (name) => {
      const def = find_param(state.theme, name);
      return def ? state.value(def) : undefined;
    },
    changed: (name) => book_changed(state, name),
    lang: state.lang,
  };
}

/** A context in which the names of `over` take their values from it, every other name from `base`. */
export function overlay_context(base: ValueContext, over: Record<string, Json>): ValueContext {
  return {
    value: (name) => {
      const inner = base.value(name);
      if (inner === undefined) return undefined;
      return Object.prototype.hasOwnProperty.call(over, name) ? over[name] : inner;
    },
    changed: base.changed,
    lang: base.lang,
  };
}

/** The kind groups whose values show a parameter the book values hide. */
export function kinds_showing(def: ParamDef, state: BookState, context: ValueContext = book_context(state)): string[] {
  if (param_visible(def, context)) return [];
  const out: string[] = [];
  for (const [group, map] of Object.entries(state.style?.kinds ?? {})) {
    if (shown_by_conditions(def, overlay_context(context, map ?? {}))) out.push(group);
  }
  return out;
}

export function listed_in_steps(def: ParamDef, state: BookState, context: ValueContext = book_context(state)): boolean {
  if (param_visible(def, context)) return true;
  return languages_match(def, context.lang) && kinds_showing(def, state, context).length > 0;
}

/** The parameter owning a part, when it exists and can hold parts. */
export function part_owner(def: ParamDef, theme: ThemeInfo | null): ParamDef | null {
  if (!def.part_of) return null;
  const owner = find_param(theme, def.part_of);
  return owner && is_list_kind(owner) ? owner : null;
}

export function param_parts(def: ParamDef, state: BookState): ParamDef[] {
  const context = book_context(state);
  return (state.theme?.manifest.params ?? []).filter((p) => p.part_of === def.name && listed_in_steps(p, state, context));
}

export interface StepParam {
  spec: ParamDef;
  enabled: boolean;
}

export function step_params(step: string, state: BookState, with_parts = false): StepParam[] {
  const context = book_context(state);
  const out: StepParam[] = [];
  for (const def of state.theme?.manifest.params ?? []) {
    if (param_step(def) !== step || is_chapter_only(def)) continue;
    if (!with_parts && part_owner(def, state.theme)) continue;
    if (!listed_in_steps(def, state, context)) continue;
    out.push({ spec: def, enabled: all_hold(def.enabled_when, context) });
  }
  return out;
}
