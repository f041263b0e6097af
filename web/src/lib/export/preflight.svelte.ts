// The pre-flight checks asked for, the newest result of the open book, and when to ask again.
import { untrack } from 'svelte';
import { ApiError } from '../api';
import * as commands from '../commands';
import { JobTracker, type JobEntry } from '../stores/jobs.svelte';
import { ProjectStore } from '../stores/project.svelte';
import type { FindingLike } from '../types';
import { entry_of, with_copies } from './follow.svelte';

export const RUN_LIMIT = 8;

export interface PreflightRun {
  book: number;
  revision: number;
  job: number | null;
  error: ApiError | null;
  copy: JobEntry | null;
}

export interface PreflightResult {
  revision: number;
  state: JobEntry & { findings: { print: FindingLike[]; epub: FindingLike[] } };
}

export type Verdict = 'error' | 'warning' | 'clean';

class PreflightRunsClass {
  runs = $state.raw<readonly PreflightRun[]>([]);
  #next = 0;

  readonly newest: PreflightRun | null = $derived(this.runs.length > 0 ? this.runs[this.runs.length - 1]! : null);
  readonly requested: number | null = $derived(this.newest?.revision ?? null);
  readonly current: JobEntry | null = $derived(this.newest ? entry_of(this.newest.job, this.newest.copy) : null);

  readonly result: PreflightResult | null = $derived.by(() => {
    const book = ProjectStore.book;
    for (let i = this.runs.length - 1; i >= 0; i--) {
      const run = this.runs[i]!;
      if (run.book !== book) break;
      const entry = entry_of(run.job, run.copy);
      if (entry?.findings) return { revision: run.revision, state: entry as PreflightResult['state'] };
    }
    return null;
  });

  readonly running: boolean = $derived(
    this.newest !== null && this.newest.error === null && (this.newest.job === null || !this.current?.end),
  );

  readonly error: ApiError | null = $derived.by(() => {
    if (this.newest?.error) return this.newest.error;
    const failure = this.current?.error;
    return failure ? new ApiError(failure.code, failure.message) : null;
  });

  // Runs are told apart by a number of their own, parallel to `runs`.
  #ids: number[] = [];

  async run(revision: number): Promise<void> {
    const id = this.#next++;
    const run: PreflightRun = { book: ProjectStore.book, revision, job: null, error: null, copy: null };
    const ids = [...this.#ids, id].slice(-RUN_LIMIT);
    this.#ids = ids;
    this.runs = [...this.runs, run].slice(-RUN_LIMIT);
    try {
      const job = await commands.preflight();
      this.#replace(id, { job });
      this.sync();
    } catch (thrown) {
      this.#replace(id, { error: ApiError.from(thrown) });
    }
  }

  #replace(id: number, change: Partial<PreflightRun>): void {
    const at = this.#ids.indexOf(id);
    if (at < 0) return;
    this.runs = this.runs.map((run, i) => (i === at ? { ...run, ...change } : run));
  }

  sync(): void {
    const next = with_copies(this.runs);
    if (next) this.runs = next;
  }


  clear(): void {
    this.runs = [];
    this.#ids = [];
  }
}

export const PreflightRuns = new PreflightRunsClass();

$effect.root(() => {
  $effect(() => {
    void JobTracker.jobs;
    untrack(() => PreflightRuns.sync());
  });
});

/** All findings of a result, print first; error when any is an error, else warning when any
 *  is a warning, else clean (notes alone are clean). */
export function verdict_of(findings: { print: readonly FindingLike[]; epub: readonly FindingLike[] }): Verdict {
  const all = [...findings.print, ...findings.epub];
  if (all.some((f) => f.severity === 'error')) return 'error';
  if (all.some((f) => f.severity === 'warning')) return 'warning';
  return 'clean';
}

export interface CheckInputs {
  shown: boolean;
  revision: number | null;
  requested: number | null;
}

/** Decides when to check: on entering the stage at once, after an edit while it is shown 400 ms
 *  after the last; a revision asked for once is never asked for again by itself. */
export class CheckTimer {
  #timer: ReturnType<typeof setTimeout> | null = null;
  #shown = false;
  readonly #run: (revision: number) => void;

  constructor(run: (revision: number) => void) {
    this.#run = run;
  }

  #last: CheckInputs | null = null;

  update(inputs: CheckInputs): void {
    const { shown, revision, requested } = inputs;
    const last = this.#last;
    // Nothing that decides has changed: a planned check keeps its time.
    if (last && this.#timer !== null && last.shown === shown && last.revision === revision && last.requested === requested) return;
    this.#last = { ...inputs };
    const entered = shown && !this.#shown;
    this.#shown = shown;
    this.cancel();
    if (!shown || revision === null || revision === requested) return;
    this.#timer = setTimeout(
      () => {
        this.#timer = null;
        this.#run(revision);
      },
      entered ? 0 : 400,
    );
  }

  cancel(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }

  /** The stage is no longer shown: its next showing counts as entering. */
  leave(): void {
    this.update({ shown: false, revision: null, requested: null });
  }
}
