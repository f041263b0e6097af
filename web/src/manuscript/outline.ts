// The outline's levels, names and drag arithmetic.
import { LocaleState, translate } from '../lib/i18n.svelte';
import type { OutlineEntry } from '../lib/types';
import { section_display_name, section_kind_label } from './names';

/** A chapter after a part (anywhere before it) is at level 2; every other entry at level 1. */
export function outline_levels(outline: readonly Pick<OutlineEntry, 'kind'>[]): number[] {
  let seenPart = false;
  return outline.map((entry) => {
    const level = entry.kind === 'chapter' && seenPart ? 2 : 1;
    if (entry.kind === 'part') seenPart = true;
    return level;
  });
}

/** The words a section prints: its blocks' and its epigraph's. */
export function section_words(entry: Pick<OutlineEntry, 'words' | 'epigraph_words'>): number {
  return entry.words + (entry.epigraph_words ?? 0);
}

/** The item's accessible name: "{name}, {count} word(s)", and the design marker's text. */
export function outline_item_name(entry: OutlineEntry): string {
  const name = translate('manuscript.outline.item', { name: section_display_name(entry), count: section_words(entry) });
  return entry.has_design ? `${name}, ${translate('chapterDesign.marker')}` : name;
}

/** The kind's label beside a titled entry that is no chapter and not named after its kind. */
export function outline_kind_label(entry: OutlineEntry): string | null {
  if (typeof entry.title !== 'string' || entry.title === '' || entry.kind === 'chapter') return null;
  const label = section_kind_label(entry.kind);
  const locale = LocaleState.locale;
  return entry.title.toLocaleLowerCase(locale) === label.toLocaleLowerCase(locale) ? null : label;
}

/** The gap under the pointer: the first item whose vertical middle lies below y. */
export function drop_gap(middles: readonly number[], y: number): number {
  const index = middles.findIndex((middle) => middle > y);
  return index < 0 ? middles.length : index;
}

/** Where a dragged item lands for a gap; null when it stays where it is. */
export function drop_target(dragged: number, gap: number): number | null {
  const to = gap > dragged ? gap - 1 : gap;
  return to === dragged ? null : to;
}

/** A drop line is drawn unless the gap is the dragged item's own place or the one below it. */
export function shows_drop_line(dragged: number, gap: number): boolean {
  return gap !== dragged && gap !== dragged + 1;
}

/** Pixels to scroll this frame: negative up, positive down, 0 inside the edges. */
export function edge_scroll(y: number, top: number, bottom: number): number {
  if (y < top + 32) return -Math.ceil((top + 32 - y) / 4);
  if (y > bottom - 32) return Math.ceil((y - bottom + 32) / 4);
  return 0;
}

/** The key an outline item handles, with no modifier or with Alt alone. */
export type OutlineKey = 'previous' | 'next' | 'first' | 'last' | 'title' | 'move-up' | 'move-down';

export function outline_key(e: { key: string; altKey: boolean; ctrlKey: boolean; metaKey: boolean; shiftKey: boolean }): OutlineKey | null {
  if (e.ctrlKey || e.metaKey || e.shiftKey) return null;
  if (e.altKey) {
    if (e.key === 'ArrowUp') return 'move-up';
    if (e.key === 'ArrowDown') return 'move-down';
    return null;
  }
  switch (e.key) {
    case 'ArrowUp':
      return 'previous';
    case 'ArrowDown':
      return 'next';
    case 'Home':
      return 'first';
    case 'End':
      return 'last';
    case 'Enter':
      return 'title';
    default:
      return null;
  }
}
