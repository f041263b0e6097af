// Pictures inserted from a file into the selected section: chosen in a dialog, or dropped onto
// the window. The manuscript stage registers the target that knows the selected section and
// inserts through its store; without one there is nowhere to insert.
import { tick } from 'svelte';
import { translate } from '../i18n.svelte';
import { ProjectStore } from '../stores/project.svelte';
import { ViewState } from '../stores/view.svelte';
import type { BlockRef } from '../types';
import { choose_picture } from './dialogs';

export interface PictureTarget {
  /** The selected section's position in the outline, or null when none is selected. */
  selected_section(): number | null;
  /** The selected block's index in that section, or null. */
  selected_block(): number | null;
  /** The number of blocks of the selected section. */
  block_count(): number;
  /** Inserts the picture (`image_insert` through the manuscript store); true when it did. A
   *  refusal is the store's own error to show. */
  insert(at: BlockRef, path: string): Promise<boolean>;
  /** Reads a text out to screen readers. */
  announce(text: string): void;
  /** Moves the focus to the block at the index (the screen has updated by then). */
  focus_block(index: number): void;
  /** The text block under a point of the page in CSS pixels, with its box; null when none.
   *  Without it, elements marked `data-block-index` inside the manuscript panel count. */
  block_at?(x: number, y: number): { index: number; top: number; bottom: number } | null;
}

export interface DropPosition {
  /** Physical pixels, as the window reports them. */
  x: number;
  y: number;
}

let target: PictureTarget | null = null;

/** Sets the target of picture insertions; gives the function that removes it again. */
export function set_picture_target(next: PictureTarget): () => void {
  target = next;
  return () => {
    if (target === next) target = null;
  };
}

function block_in_page(x: number, y: number): { index: number; top: number; bottom: number } | null {
  if (typeof document === 'undefined' || typeof document.elementFromPoint !== 'function') return null;
  const hit = document.elementFromPoint(x, y)?.closest<HTMLElement>('[data-block-index]');
  if (!hit || !hit.closest('#stage-panel-manuscript')) return null;
  const index = Number(hit.dataset.blockIndex);
  if (!Number.isInteger(index) || index < 0) return null;
  const box = hit.getBoundingClientRect();
  return { index, top: box.top, bottom: box.bottom };
}

/** After the selected block (at most the number of blocks), or at the end of the section. */
function place_after_selection(t: PictureTarget): number {
  const count = t.block_count();
  const selected = t.selected_block();
  return selected === null ? count : Math.min(selected + 1, count);
}

/** Where a picture dropped at the position goes: before the text block under the point when
 *  the point lies in its upper half, else after it; off any block, after the selection. */
export function drop_index(t: PictureTarget, position: DropPosition, ratio: number = window.devicePixelRatio || 1): number {
  const x = position.x / ratio;
  const y = position.y / ratio;
  const block = t.block_at ? t.block_at(x, y) : block_in_page(x, y);
  if (block === null) return place_after_selection(t);
  return y < (block.top + block.bottom) / 2 ? block.index : block.index + 1;
}

/** Inserts the picture at the block index of the selected section; true when it was. */
export async function insert_picture_at(index: number, path: string): Promise<boolean> {
  const t = target;
  const section = t?.selected_section() ?? null;
  if (t === null || section === null) return false;
  if (!(await t.insert({ section, block: index }, path))) return false;
  t.announce(translate('picture.inserted'));
  await tick();
  t.focus_block(index);
  return true;
}

/** Asks for a picture file and inserts it; a failing or cancelled dialog does nothing. */
export async function choose_and_insert_picture(index: number): Promise<boolean> {
  let path: string | null;
  try {
    path = await choose_picture();
  } catch {
    return false;
  }
  return path === null ? false : insert_picture_at(index, path);
}

/** A picture dropped onto the window; false when there is no book or no selected section. */
export async function insert_dropped_picture(path: string, position: DropPosition): Promise<boolean> {
  const t = target;
  if (t === null || ProjectStore.status === null || t.selected_section() === null) return false;
  const index = ViewState.stage === 'manuscript' ? drop_index(t, position) : null;
  ViewState.stage = 'manuscript';
  if (index !== null) return insert_picture_at(index, path);
  await tick();
  return insert_picture_at(place_after_selection(t), path);
}
