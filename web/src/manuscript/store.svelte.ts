// The manuscript stage's state: the selected section and block, the loaded section, and the one
// ordered queue through which every edit of the book's sections reaches the native side.
import { tick } from 'svelte';
import { ApiError } from '../lib/api';
import * as commands from '../lib/commands';
import { register_flush } from '../lib/stores/flush';
import { ProjectStore } from '../lib/stores/project.svelte';
import type { BlockRef, EditResponse, ImageResponse, Json, Op, OutlineEntry } from '../lib/types';

export interface SectionBody {
  kind: string;
  title?: string;
  numbering: Json;
  style?: { [name: string]: Json };
  blocks: Block[];
  [key: string]: Json | Block[] | undefined;
}

export type Block = { type: string; [key: string]: Json };

export interface SectionAnswer {
  revision: number;
  id: number;
  section: SectionBody;
}

type Request<T> = () => Promise<T | undefined>;

/** What an `edit` function gives: the operations to send, or nothing to send nothing. */
export type OpsMaker = () => Op[] | null | undefined | Promise<Op[] | null | undefined>;

/** The position of a section id in the outline, -1 when it is not there. */
export function position_of(outline: readonly OutlineEntry[], id: number | null): number {
  if (id === null) return -1;
  return outline.findIndex((entry) => entry.id === id);
}

/** Where the selection goes when the outline changes and the selected id left it: the entry
 *  before the kept position when the outlines share an id, else the first. */
export function follow_target(kept: number, length: number, shared: boolean): number {
  if (!shared) return 0;
  return Math.max(0, Math.min(kept - 1, length - 1));
}

function focus_target(): Element | null {
  return typeof document === 'undefined' ? null : document.activeElement;
}

async function restore_focus(remembered: Element | null): Promise<void> {
  await tick();
  if (typeof document === 'undefined' || remembered === null) return;
  const active = document.activeElement;
  if ((active === null || active === document.body) && remembered.isConnected && remembered instanceof HTMLElement) {
    remembered.focus({ preventScroll: true });
  }
}

class ManuscriptStoreClass {
  selectedId = $state<number | null>(null);
  block = $state<number | null>(null);
  section = $state.raw<SectionAnswer | null>(null);
  error = $state.raw<ApiError | null>(null);
  announcement = $state('');
  reveal = $state.raw<{ id: number; block: number } | null>(null);
  focusTitle: () => void = () => {};

  readonly index: number = $derived(position_of(ProjectStore.outline, this.selectedId));
  readonly summary: OutlineEntry | null = $derived(this.index >= 0 ? (ProjectStore.outline[this.index] ?? null) : null);

  #queue: Promise<unknown> = Promise.resolve();
  #holders = new Set<() => void>();
  #seen = new Set<number>();
  #kept = -1;
  #loads = 0;

  /** Runs one step after the previous one; a failed step never breaks the chain. The action
   *  gives the request to make, or null when there is nothing to send. */
  #enqueue<T extends EditResponse>(
    action: () => Request<T> | null | Promise<Request<T> | null>,
  ): Promise<T | undefined> {
    const run = async (): Promise<T | undefined> => {
      const remembered = focus_target();
      let answer: T | undefined;
      try {
        const request = await action();
        if (request === null) return undefined;
        this.error = null;
        answer = await request();
      } catch (thrown) {
        this.error = ApiError.from(thrown);
        return undefined;
      }
      if (answer !== undefined) {
        await this.load(this.index, this.selectedId);
      } else {
        this.error = ProjectStore.error;
      }
      await restore_focus(remembered);
      return answer;
    };
    const step = this.#queue.then(run, run);
    this.#queue = step.catch(() => undefined);
    return step;
  }

  /** Sends the operations that `make` gives when the step's turn comes; nothing when it gives
   *  none. Does not flush: the typing holders use it themselves. */
  edit(make: OpsMaker): Promise<EditResponse | undefined> {
    return this.#enqueue(async () => {
      const ops = await make();
      return ops === null || ops === undefined || ops.length === 0 ? null : () => ProjectStore.apply(ops);
    });
  }

  apply(ops: Op[]): Promise<EditResponse | undefined> {
    this.flush();
    return this.edit(() => ops);
  }

  /** Flushes, then sends what `make` builds from the section's position as it stands when the
   *  step runs; a section that has left the outline by then sends nothing. */
  applyAt(id: number, make: (position: number, entry: OutlineEntry) => Op[] | null | Promise<Op[] | null>) {
    this.flush();
    return this.edit(() => {
      const position = position_of(ProjectStore.outline, id);
      const entry = ProjectStore.outline[position];
      return position < 0 || entry === undefined ? null : make(position, entry);
    });
  }

  holdsTyping(commit: () => void): () => void {
    this.#holders.add(commit);
    return () => {
      this.#holders.delete(commit);
    };
  }

  flush(): void {
    for (const commit of [...this.#holders]) commit();
  }

  async settle(): Promise<void> {
    this.flush();
    let seen: Promise<unknown> | null = null;
    while (seen !== this.#queue) {
      seen = this.#queue;
      await seen;
    }
  }

  insertPicture(at: BlockRef, path: string): Promise<ImageResponse | undefined> {
    this.flush();
    return this.#enqueue(() => async () => {
      const answer = await ProjectStore.insertImage(at, path);
      if (answer !== undefined) this.block = at.block;
      return answer;
    });
  }

  /** `at` may be given as a function run when the step's turn comes; giving null then sends
   *  nothing (the picture is no longer where it was). */
  replacePicture(at: BlockRef | (() => BlockRef | null | Promise<BlockRef | null>), path: string): Promise<ImageResponse | undefined> {
    this.flush();
    return this.#enqueue(async () => {
      const where = typeof at === 'function' ? await at() : at;
      return where === null ? null : () => ProjectStore.replaceImage(where, path);
    });
  }

  setBlockKind(block: number, level: number): Promise<EditResponse | undefined> | undefined {
    if (this.index < 0) return undefined;
    return this.apply([{ type: 'set-block-kind', at: { section: this.index, block }, level: level === 0 ? null : level }]);
  }

  wrapBlock(block: number, form: 'block-quote' | 'verse'): Promise<EditResponse | undefined> | undefined {
    if (this.index < 0) return undefined;
    return this.apply([{ type: 'wrap-blocks', at: { section: this.index, block }, count: 1, form }]);
  }

  undo(): Promise<EditResponse | undefined> {
    this.flush();
    return this.#enqueue(() => () => ProjectStore.undo());
  }

  redo(): Promise<EditResponse | undefined> {
    this.flush();
    return this.#enqueue(() => () => ProjectStore.redo());
  }

  select(id: number | null): void {
    if (id === this.selectedId) return;
    this.flush();
    this.selectedId = id;
    this.block = null;
    this.section = null;
  }

  showBlock(id: number, block: number): void {
    this.select(id);
    this.reveal = { id, block };
  }

  follow(outline: readonly OutlineEntry[]): void {
    const ids = outline.map((entry) => entry.id);
    const found = this.selectedId === null ? -1 : ids.indexOf(this.selectedId);
    const shared = ids.some((id) => this.#seen.has(id));
    this.#seen = new Set(ids);
    if (found >= 0) {
      this.#kept = found;
      return;
    }
    if (outline.length === 0) {
      this.select(null);
      this.#kept = -1;
      return;
    }
    const target = follow_target(this.#kept, outline.length, shared);
    this.select(outline[target]!.id);
    this.#kept = target;
  }

  async load(position: number, id: number | null): Promise<void> {
    const seq = ++this.#loads;
    if (id === null || position < 0) {
      this.section = null;
      return;
    }
    try {
      const answer = (await commands.section_get(position)) as unknown as SectionAnswer;
      if (seq !== this.#loads || answer.id !== id) return;
      this.section = answer;
      const count = Array.isArray(answer.section?.blocks) ? answer.section.blocks.length : 0;
      if (this.block !== null && this.block >= count) this.block = null;
    } catch (thrown) {
      if (seq === this.#loads) this.error = ApiError.from(thrown);
    }
  }

  announce(text: string): void {
    this.announcement = text;
  }
}

export const ManuscriptStore = new ManuscriptStoreClass();

/** Book undo or redo when the status allows it (the window's keys and the Edit menu). */
export function book_history(action: 'undo' | 'redo'): Promise<unknown> | undefined {
  if (action === 'undo' && ProjectStore.status?.can_undo) return ManuscriptStore.undo();
  if (action === 'redo' && ProjectStore.status?.can_redo) return ManuscriptStore.redo();
  return undefined;
}

register_flush(() => ManuscriptStore.settle());
