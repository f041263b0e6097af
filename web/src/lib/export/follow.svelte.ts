// The tracker keeps only the most recently updated jobs, so a busy preview can push an export
// or a check out of it. Each followed job's latest entry is copied here while the tracker still
// has it, and the copy is what the stores read once the entry is gone.
import { JobTracker, type JobEntry } from '../stores/jobs.svelte';

/** The entry of `job`: the tracker's while it has it, else the last copy taken. */
export function entry_of(job: number | null, copy: JobEntry | null): JobEntry | null {
  if (job === null) return null;
  // Once ended, the copy holds the end, and nothing later can change it.
  if (copy?.end) return copy;
  return JobTracker.get(job) ?? copy;
}

export interface Followed {
  job: number | null;
  copy: JobEntry | null;
}

/** The items with fresh copies of their jobs' entries, or null when none changed. */
export function with_copies<T extends Followed>(items: readonly T[]): T[] | null {
  let changed = false;
  const next = items.map((item) => {
    if (item.job === null || item.copy?.end) return item;
    const seen = JobTracker.get(item.job);
    if (seen === undefined || seen === item.copy) return item;
    changed = true;
    return { ...item, copy: seen };
  });
  return changed ? next : null;
}
