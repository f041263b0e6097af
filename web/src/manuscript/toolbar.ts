// Which toolbar buttons are enabled, and what the current block's kind and form are.
import type { Block } from './store.svelte';

export interface ToolbarInput {
  canUndo: boolean;
  canRedo: boolean;
  index: number;
  count: number;
  block: number | null;
  blocks: readonly Block[] | null;
}

export type Form = 'block-quote' | 'verse';

export interface ToolbarState {
  undo: boolean;
  redo: boolean;
  up: boolean;
  down: boolean;
  split: boolean;
  merge: boolean;
  kinds: boolean;
  quote: boolean;
  verse: boolean;
  sceneBreak: boolean;
  picture: boolean;
  /** 0 for a paragraph, 1 to 3 for a heading, null for anything else. */
  kind: number | null;
  form: Form | null;
  /** Where Insert picture puts the picture. */
  pictureAt: number;
}

export function block_kind(block: Block | undefined): number | null {
  if (block === undefined) return null;
  if (block.type === 'paragraph') return 0;
  if (block.type === 'heading') {
    const level = typeof block.level === 'number' ? Math.round(block.level) : 1;
    return Math.max(1, Math.min(3, level));
  }
  return null;
}

export function block_form(block: Block | undefined): Form | null {
  return block?.type === 'block-quote' || block?.type === 'verse' ? block.type : null;
}

export function toolbar_state(t: ToolbarInput): ToolbarState {
  const current = t.blocks !== null && t.block !== null ? t.blocks[t.block] : undefined;
  const next = t.blocks !== null && t.block !== null ? t.blocks[t.block + 1] : undefined;
  const kind = block_kind(current);
  const form = block_form(current);
  const inner = t.index >= 0 && t.index < t.count - 1;
  return {
    undo: t.canUndo,
    redo: t.canRedo,
    up: t.index > 0,
    down: inner,
    split: t.index >= 0 && t.block !== null && t.block > 0,
    merge: inner,
    kinds: kind !== null,
    quote: kind === 0 || form === 'block-quote',
    verse: kind === 0 || form === 'verse',
    sceneBreak:
      t.blocks !== null && t.block !== null && current?.type !== 'scene-break' && next?.type !== 'scene-break',
    picture: t.index >= 0 && t.blocks !== null,
    kind,
    form,
    pictureAt: t.block === null || t.blocks === null ? 0 : Math.min(t.block + 1, t.blocks.length),
  };
}

/** The tooltip key of a form button. */
export function form_tooltip_key(own: Form, kind: number | null, form: Form | null): string | null {
  if (form === null && kind !== 0) return 'manuscript.kind.formHow';
  if (form !== null && form !== own) return 'manuscript.kind.formFirst';
  return null;
}
