// The rules of the parameter controls that need no page: slider steps, list entries, names.
import type { Json } from '../types';
import type { ParamKind } from './model';

export function slider_step(kind: ParamKind): number {
  const min = kind.min ?? 0;
  const max = kind.max ?? 1;
  switch (kind.type) {
    case 'length':
      if (kind.unit === 'percent') return 1;
      if (kind.unit === 'em') return max - min > 2 ? 0.1 : 0.01;
      return 0.5;
    case 'number':
      return Math.max((max - min) / 100, 0.01);
    default:
      return 1;
  }
}

/** The value a slider shows (unclamped) and where its knob rests (clamped). */
export function slider_value(kind: ParamKind, value: Json): { shown: number; position: number } {
  const fallback = typeof kind.default === 'number' ? kind.default : 0;
  const shown = typeof value === 'number' ? value : fallback;
  const position = Math.min(Math.max(shown, kind.min ?? shown), kind.max ?? shown);
  return { shown, position };
}

export const LIST_LIMIT = 64;
export const NAME_LIMIT = 60;
export const WORDS_LIMIT = 120;

export const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;

export function colour_entries(value: Json): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string' && HEX_COLOUR.test(v)) : [];
}

export function added_colour(colours: readonly string[]): string[] {
  return [...colours, colours[colours.length - 1] ?? '#8a2b1c'];
}

export type Entry = { [key: string]: Json };

export function list_entries(value: Json): Entry[] {
  return Array.isArray(value) ? value.filter((v): v is Entry => typeof v === 'object' && v !== null && !Array.isArray(v)) : [];
}

export function entry_name(entry: Entry): string {
  return typeof entry.name === 'string' ? entry.name : '';
}

export function collapse_space(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

/** The new name of a rename, or null when nothing is to happen. */
export function renamed(entries: readonly Entry[], old_name: string, text: string): string | null {
  const name = text.trim().slice(0, NAME_LIMIT);
  if (name === '' || name === old_name || entries.some((e) => entry_name(e) === name)) return null;
  return name;
}

/** A name no entry bears, made from the words' first 24 characters. */
export function unique_name(entries: readonly Entry[], words: string, fallback: string): string {
  const base = words.slice(0, 24).trim().slice(0, 56) || fallback;
  const taken = new Set(entries.map(entry_name));
  if (!taken.has(base)) return base;
  for (let n = 2; ; n++) {
    const name = `${base} ${n}`;
    if (!taken.has(name)) return name;
  }
}

/** The words entry added for the words typed, or null for none. */
export function words_entry(entries: readonly Entry[], typed: string, fallback: string): Entry | null {
  const text = collapse_space(typed).slice(0, WORDS_LIMIT);
  if (!text) return null;
  return { name: unique_name(entries, text, fallback), kind: 'text', text, direction: 'up', face: 'body', align: 'centre' };
}

/** Lines typed: rounded and kept within 1 to 3; zero or no number gives 2. */
export function lines_value(typed: string): number {
  const n = Math.round(Number(typed));
  if (typed.trim() === '' || !Number.isFinite(n) || n === 0) return 2;
  return Math.min(Math.max(n, 1), 3);
}

/** The list without entry i; a removed default passes to the first remaining entry. */
export function without_entry(entries: readonly Entry[], i: number, pictures: boolean): Entry[] {
  const removed = entries[i];
  const rest = entries.filter((_, j) => j !== i);
  if (pictures && removed?.default === true && rest.length > 0) {
    rest[0] = { ...rest[0]!, default: true };
  }
  return rest;
}

/** A copy of the map without one key. */
export function without_key<T>(map: Record<string, T>, key: string): Record<string, T> {
  const out = { ...map };
  delete out[key];
  return out;
}

export function with_default(entries: readonly Entry[], i: number): Entry[] {
  return entries.map((e, j) => {
    const rest = without_key(e, 'default');
    return j === i ? { ...rest, default: true } : rest;
  });
}

export function swapped<T>(list: readonly T[], i: number, j: number): T[] {
  const out = [...list];
  if (i < 0 || j < 0 || i >= out.length || j >= out.length) return out;
  [out[i], out[j]] = [out[j]!, out[i]!];
  return out;
}

/** One key of an entry set (or removed for undefined), all others kept. */
export function with_key(entry: Entry, key: string, value: Json | undefined): Entry {
  const rest = without_key(entry, key);
  return value === undefined ? rest : { ...rest, [key]: value };
}
