// Edit operations that name positions. Each is built when its queue step runs, from the
// section's id and the outline as they stand then, so that steps queued before it (a move, a
// merge, an undo) never make it change another section.
import * as commands from '../lib/commands';
import type { Json, Numbering, Op, OutlineEntry } from '../lib/types';
import { position_of, type Block } from './store.svelte';

/** A move by the same offset from wherever the section stands now; out of range → nothing. */
export function move_op(outline: readonly OutlineEntry[], id: number, offset: number): Op[] | null {
  const from = position_of(outline, id);
  if (from < 0 || offset === 0) return null;
  const to = from + offset;
  if (to < 0 || to >= outline.length) return null;
  return [{ type: 'move-section', from, to }];
}

export function split_op(position: number, block: number): Op[] {
  return [{ type: 'split-section', at: { section: position, block } }];
}

/** Merging needs a next section to take in. */
export function merge_op(outline: readonly OutlineEntry[], position: number, keepTitle: boolean): Op[] | null {
  if (position < 0 || position >= outline.length - 1) return null;
  return keepTitle
    ? [{ type: 'merge-sections-keep-title', section: position, level: 1 }]
    : [{ type: 'merge-sections', section: position }];
}

export function title_op(position: number, title: string | null): Op[] {
  return [{ type: 'set-section-title', section: position, title }];
}

export function numbering_op(position: number, numbering: Numbering): Op[] {
  return [{ type: 'set-section-numbering', section: position, numbering: numbering as unknown as Json }];
}

export function scene_break_block(): Block {
  return { type: 'scene-break' };
}

/** The block at `block` of the section with that id, read again from the native side now. */
async function block_now(
  outline: readonly OutlineEntry[],
  id: number,
  block: number,
): Promise<{ position: number; found: Block | undefined } | null> {
  const position = position_of(outline, id);
  if (position < 0) return null;
  const answer = await commands.section_get(position);
  if (answer.id !== id) return null;
  const blocks = (answer.section as { blocks?: Block[] }).blocks;
  return { position, found: Array.isArray(blocks) ? blocks[block] : undefined };
}

/** Removes the block only when, read again now, it is still a scene break of the same section. */
export async function remove_scene_break_op(
  outline: readonly OutlineEntry[],
  id: number,
  block: number,
): Promise<Op[] | null> {
  const now = await block_now(outline, id, block);
  if (now === null || now.found?.type !== 'scene-break') return null;
  return [{ type: 'remove-block', at: { section: now.position, block } }];
}

/** Where an image block stands now, read again: only while it still shows the same asset. */
export async function image_ref_now(
  outline: readonly OutlineEntry[],
  id: number,
  block: number,
  asset: string,
): Promise<{ section: number; block: number } | null> {
  const now = await block_now(outline, id, block);
  if (now === null || now.found?.type !== 'image' || now.found.asset !== asset) return null;
  return { section: now.position, block };
}
