// The section header's decisions: what a committed title sends, the kind list's batches and
// the numbering controls.
import type { Json, Numbering, Op, OutlineEntry } from '../lib/types';
import { numbering_op } from './ops';
import { SECTION_KINDS } from './names';

export const PLAIN_PAGE = 'plain-page';

/** The kinds of the list, then the plain page. */
export const KIND_CHOICES: readonly string[] = [...SECTION_KINDS, PLAIN_PAGE];

/** The title to send for typed text, or undefined when it changes nothing (the field then shows
 *  the trimmed text); null clears the title. */
export function title_change(typed: string, current: string | null): string | null | undefined {
  const trimmed = typed.trim();
  if (trimmed === (current ?? '')) return undefined;
  return trimmed === '' ? null : trimmed;
}

/** A section is a plain page when its design holds "plain-page" with a text other than "off". */
export function is_plain(style: { [name: string]: Json } | undefined | null): boolean {
  const value = style?.[PLAIN_PAGE];
  return typeof value === 'string' && value !== 'off';
}

export function kind_choice_shown(kind: string, plain: boolean): string {
  return plain ? PLAIN_PAGE : kind;
}

/** The batch a kind-list choice sends; empty when nothing changes. */
export function kind_batch(position: number, choice: string, kind: string, plain: boolean): Op[] {
  if (choice === PLAIN_PAGE) {
    return plain ? [] : [{ type: 'set-section-design', section: position, name: PLAIN_PAGE, value: 'centre' }];
  }
  const ops: Op[] = [];
  if (plain) ops.push({ type: 'set-section-design', section: position, name: PLAIN_PAGE, value: null });
  if (choice !== kind) ops.push({ type: 'set-section-kind', section: position, kind: choice });
  return ops;
}

export function has_numbering(kind: string): boolean {
  return kind === 'chapter' || kind === 'part';
}

export type NumberingType = Numbering['type'];

/** Choosing a numbering type: "Fixed number" keeps the printed number, or 1. */
export function numbering_choice(position: number, entry: Pick<OutlineEntry, 'numbering' | 'number'>, type: NumberingType): Op[] {
  if (type === entry.numbering.type) return [];
  if (type === 'explicit') return numbering_op(position, { type, value: entry.number ?? 1 });
  return numbering_op(position, { type });
}

/** The stored explicit value, 1 when the numbering is not explicit. */
export function explicit_value(numbering: Numbering): number {
  return numbering.type === 'explicit' ? numbering.value : 1;
}

/** A typed number: the whole number to send, or null when the field should show the stored
 *  value again; `send` is false when the numbering already is that value. */
export function number_entry(typed: string | number, numbering: Numbering): { value: number; send: boolean } | null {
  const number = typeof typed === 'number' ? typed : typed.trim() === '' ? NaN : Number(typed);
  const rounded = Math.round(number);
  if (!Number.isFinite(rounded) || rounded < 1) return null;
  const same = numbering.type === 'explicit' && numbering.value === rounded;
  return { value: rounded, send: !same };
}
