// The exports started in this page's life, newest first.
import { untrack } from 'svelte';
import { ApiError } from '../api';
import * as commands from '../commands';
import { JobTracker, type JobEntry } from '../stores/jobs.svelte';
import { ProjectStore } from '../stores/project.svelte';
import { entry_of, with_copies } from './follow.svelte';
import type { ExportFormat } from './texts';

export const EXPORT_LIMIT = 20;

export interface ExportItem {
  key: number;
  /** The book it was started for (`ProjectStore.book`): another book's files are not listed. */
  book: number;
  format: ExportFormat;
  path: string;
  job: number | null;
  error: ApiError | null;
  /** The job's latest entry, kept beyond the tracker's reach. */
  copy: JobEntry | null;
}

class ExportJobsClass {
  list = $state.raw<readonly ExportItem[]>([]);
  #next = 0;

  #replace(key: number, change: Partial<ExportItem>): void {
    this.list = this.list.map((item) => (item.key === key ? { ...item, ...change } : item));
  }

  async start(format: ExportFormat, path: string): Promise<void> {
    const key = this.#next++;
    this.list = [{ key, book: ProjectStore.book, format, path, job: null, error: null, copy: null }, ...this.list].slice(0, EXPORT_LIMIT);
    try {
      const job = format === 'pdf' ? await commands.export_pdf(path) : await commands.export_epub(path, format === 'kindle');
      this.#replace(key, { job });
      this.sync();
    } catch (thrown) {
      this.#replace(key, { error: ApiError.from(thrown) });
    }
  }

  /** The exports of the book open now. */
  get shown(): readonly ExportItem[] {
    return this.list.filter((item) => item.book === ProjectStore.book);
  }

  entry(item: ExportItem): JobEntry | null {
    return entry_of(item.job, item.copy);
  }

  /** Takes copies of the followed jobs' entries (on every change of the tracker). */
  sync(): void {
    const next = with_copies(this.list);
    if (next) this.list = next;
  }


  /** Forgets every export (tests). */
  clear(): void {
    this.list = [];
    this.#next = 0;
  }
}

export const ExportJobs = new ExportJobsClass();

// Copies are taken as the events arrive, whichever screen is shown.
$effect.root(() => {
  $effect(() => {
    void JobTracker.jobs;
    untrack(() => ExportJobs.sync());
  });
});
