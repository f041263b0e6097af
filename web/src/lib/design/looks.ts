// Starting looks (page types): which names a look sets, whether it is in use, and what applying
// it sends, at book scope and at kind or section scope.
import type { Json, SettingsChange } from '../types';
import { find_param, is_chapter_only, json_text, type PageType, type ThemeInfo } from './model';

function owned(theme: ThemeInfo | null, name: string): boolean {
  return theme?.manifest.owned.includes(name) ?? false;
}

/** Names that other looks set, this one does not, the theme does not own, and the scope holds now. */
export function other_looks_set(
  look: PageType,
  looks: readonly PageType[],
  theme: ThemeInfo | null,
  is_set: (name: string) => boolean,
): string[] {
  const names = new Set<string>();
  for (const other of looks) {
    if (other === look || other.id === look.id) continue;
    for (const name of Object.keys(other.params)) {
      if (Object.prototype.hasOwnProperty.call(look.params, name)) continue;
      if (owned(theme, name) || !is_set(name)) continue;
      names.add(name);
    }
  }
  return [...names].sort();
}

export interface BookLook {
  applicable: [string, Json][];
  kept: string[];
  chapterOnly: string[];
}

export function book_look(look: PageType, theme: ThemeInfo | null): BookLook {
  const out: BookLook = { applicable: [], kept: [], chapterOnly: [] };
  for (const [name, value] of Object.entries(look.params)) {
    const def = find_param(theme, name);
    if (owned(theme, name)) out.kept.push(name);
    else if (def && is_chapter_only(def)) out.chapterOnly.push(name);
    else out.applicable.push([name, value]);
  }
  return out;
}

export interface BookLookState {
  theme: ThemeInfo | null;
  looks: readonly PageType[];
  value(name: string): Json | undefined;
  is_set(name: string): boolean;
}

function book_look_in_use(look: PageType, state: BookLookState): boolean {
  for (const [name, value] of book_look(look, state.theme).applicable) {
    const def = find_param(state.theme, name);
    if (!def) return false;
    if (def.kind.type === 'colour') continue;
    if (json_text(state.value(name)) !== json_text(value)) return false;
  }
  return other_looks_set(look, state.looks, state.theme, state.is_set).length === 0;
}

/** The first look, in presets order, that the book's values match. */
export function book_look_in_use_of(state: BookLookState): PageType | null {
  return state.looks.find((look) => book_look_in_use(look, state)) ?? null;
}

export function apply_book_look(look: PageType, state: BookLookState): SettingsChange {
  const params: Record<string, Json> = {};
  for (const name of other_looks_set(look, state.looks, state.theme, state.is_set)) params[name] = null;
  for (const [name, value] of book_look(look, state.theme).applicable) params[name] = value;
  return { params };
}

export interface LookTargets {
  kept: string[];
  chapterOnly: string[];
  apply: [string, Json][];
  bookOnly: string[];
}

export function look_targets(look: PageType, theme: ThemeInfo | null, scope: 'kind' | 'section'): LookTargets {
  const out: LookTargets = { kept: [], chapterOnly: [], apply: [], bookOnly: [] };
  for (const [name, value] of Object.entries(look.params)) {
    const def = find_param(theme, name);
    if (owned(theme, name)) out.kept.push(name);
    else if (def && is_chapter_only(def) && scope === 'kind') out.chapterOnly.push(name);
    else if (def && def.scopes.includes(scope)) out.apply.push([name, value]);
    else out.bookOnly.push(name);
  }
  return out;
}
