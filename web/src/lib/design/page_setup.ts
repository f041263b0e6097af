// The custom trim fields: their texts, their range, and the trim they send.
import type { TrimSize } from '../types';
import { round_decimals } from './texts';

export const TRIM_MIN = 50;
export const TRIM_MAX = 500;

export function trim_field_text(mm: number | undefined): string {
  return mm === undefined ? '' : String(round_decimals(mm, 1));
}

/** A field's number; an empty field (which a number input binds as null) is none. */
export function field_number(text: string | number | null | undefined): number {
  if (typeof text === 'number') return text;
  if (typeof text !== 'string' || text.trim() === '') return Number.NaN;
  return Number(text);
}

export function field_valid(text: string | number | null | undefined): boolean {
  const n = field_number(text);
  return Number.isFinite(n) && n >= TRIM_MIN && n <= TRIM_MAX;
}

/** The trim the two fields give, or null when they are not both valid or give the current trim.
 *  A field the user did not edit keeps the stored value: its text is rounded to 0.1 mm, and
 *  sending it would change a stored 133.34999 to 133.3. */
export function custom_trim(
  current: TrimSize | null,
  width: string | number | null | undefined,
  height: string | number | null | undefined,
  edited: { width: boolean; height: boolean },
): TrimSize | null {
  if (!field_valid(width) || !field_valid(height)) return null;
  const next = {
    width_mm: edited.width || !current ? field_number(width) : current.width_mm,
    height_mm: edited.height || !current ? field_number(height) : current.height_mm,
  };
  if (current && next.width_mm === current.width_mm && next.height_mm === current.height_mm) return null;
  return next;
}
