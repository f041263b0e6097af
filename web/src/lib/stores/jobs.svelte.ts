// The course of the most recently updated background jobs, as their "job" events tell it.
import type { FindingLike, JobEvent, JobFailure } from '../types';

export const JOB_LIMIT = 100;

export interface JobEntry {
  job: number;
  task: string | null;
  started: boolean;
  step: string | null;
  exported: { path: string; bytes: number } | null;
  findings: { print: FindingLike[]; epub: FindingLike[] } | null;
  page_count: number | null;
  end: 'done' | 'skipped' | 'failed' | null;
  error: JobFailure | null;
}

function fresh(job: number): JobEntry {
  return { job, task: null, started: false, step: null, exported: null, findings: null, page_count: null, end: null, error: null };
}

class JobTrackerClass {
  /** Ordered from least to most recently updated; replaced whole on every event. */
  jobs = $state.raw<ReadonlyMap<number, JobEntry>>(new Map());

  get(job: number | null | undefined): JobEntry | undefined {
    if (job === null || job === undefined) return undefined;
    return this.jobs.get(job);
  }

  on_event(event: JobEvent): void {
    if (event.kind === 'page' || event.kind === 'rendered') return;
    const entry: JobEntry = { ...(this.jobs.get(event.job) ?? fresh(event.job)) };
    switch (event.kind) {
      case 'queued':
        entry.task = String(event.task);
        break;
      case 'started':
        entry.task = String(event.task);
        entry.started = true;
        break;
      case 'progress':
        entry.step = event.step;
        break;
      case 'exported':
        entry.exported = { path: event.path, bytes: event.bytes };
        break;
      case 'preflight':
        entry.findings = { print: event.print, epub: event.epub };
        entry.page_count = event.page_count;
        break;
      case 'done':
      case 'skipped':
        entry.end = event.kind;
        break;
      case 'failed':
        entry.end = 'failed';
        entry.error = event.error;
        break;
      default:
        return;
    }
    const next = new Map(this.jobs);
    next.delete(entry.job);
    next.set(entry.job, entry);
    for (const oldest of next.keys()) {
      if (next.size <= JOB_LIMIT) break;
      next.delete(oldest);
    }
    this.jobs = next;
  }

  /** Forgets every job (tests). */
  clear(): void {
    this.jobs = new Map();
  }
}

export const JobTracker = new JobTrackerClass();
