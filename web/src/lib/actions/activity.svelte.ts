// What the interface is doing as a whole: an action at work, the last failure, a file dragged
// over the window, the last import, and the questions that stand. Actions that replace or close
// the book run only while it is idle.
import type { ApiError } from '../api';
import { ProjectStore } from '../stores/project.svelte';
import type { RecoveryItem } from '../types';
import type { FileKind } from './files';

export type WorkingTask = 'import' | 'open' | 'sample';
export type FailureTask = WorkingTask | 'picture' | 'save' | 'quit';
export type UnsavedAnswer = 'save' | 'discard' | 'cancel';
export type RecoveringAnswer = 'recover' | 'saved';
export type LeftoverAnswer = 'recover' | 'delete' | 'later';

export interface Working {
  name: string;
  task: WorkingTask;
}

export interface Failure {
  task: FailureTask;
  file: string | null;
  error: ApiError;
}

export interface Dragged {
  name: string;
  kind: FileKind;
}

export interface Imported {
  file: string;
  format: 'docx' | 'markdown';
  ids: readonly number[];
}

export interface Asking {
  title: string;
  closing: boolean;
  answer: (answer: UnsavedAnswer) => void;
}

export interface Recovering {
  title: string;
  savedAt: string | null;
  autosavedAt: string | null;
  error: ApiError | null;
  answer: (answer: RecoveringAnswer) => void;
}

export interface Leftover {
  book: RecoveryItem;
  more: number;
  error: ApiError | null;
  answer: (answer: LeftoverAnswer) => void;
}

class ActivityStateClass {
  working = $state.raw<Working | null>(null);
  failure = $state.raw<Failure | null>(null);
  dragged = $state.raw<Dragged | null>(null);
  imported = $state.raw<Imported | null>(null);
  asking = $state.raw<Asking | null>(null);
  recovering = $state.raw<Recovering | null>(null);
  leftover = $state.raw<Leftover | null>(null);

  readonly questioning: boolean = $derived(this.asking !== null || this.recovering !== null || this.leftover !== null);
  readonly idle: boolean = $derived(this.working === null && !this.questioning && !ProjectStore.busy);

  /** Back to the state at start (tests). */
  reset(): void {
    this.working = null;
    this.failure = null;
    this.dragged = null;
    this.imported = null;
    this.asking = null;
    this.recovering = null;
    this.leftover = null;
  }
}

export const ActivityState = new ActivityStateClass();

/** Resolves as soon as the interface is idle (at once when it is). */
export function wait_until_idle(): Promise<void> {
  if (ActivityState.idle) return Promise.resolve();
  return new Promise((resolve) => {
    let done = false;
    const stop = $effect.root(() => {
      $effect(() => {
        if (!done && ActivityState.idle) {
          done = true;
          resolve();
          queueMicrotask(() => stop());
        }
      });
    });
  });
}
