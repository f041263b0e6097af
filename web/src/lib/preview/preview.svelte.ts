// The page-wide preview objects: the store and its scheduler, fed by every "job" event, and
// reset whenever a book is loaded, replaced or closed.
import { get_host } from '../host';
import { on_book_reset } from '../stores/project.svelte';
import type { JobEvent } from '../types';
import { PreviewSchedulerClass } from './scheduler';
import { PreviewStoreClass } from './store.svelte';

export const PreviewStore = new PreviewStoreClass();
export const PreviewScheduler = new PreviewSchedulerClass(PreviewStore);

PreviewStore.onMissing((_doc, index) => PreviewScheduler.missing(index));
on_book_reset(() => PreviewStore.reset());

function is_job_event(payload: unknown): payload is JobEvent {
  if (typeof payload !== 'object' || payload === null) return false;
  const event = payload as Record<string, unknown>;
  return typeof event.kind === 'string' && typeof event.job === 'number';
}

let listening = false;

/** Follows the "job" events; only inside a host, once. */
export function start_preview(): void {
  const host = get_host();
  if (listening || host === null) return;
  listening = true;
  host
    .listen('job', (payload) => {
      if (!is_job_event(payload)) return;
      PreviewStore.handle(payload);
      PreviewScheduler.handle(payload);
    })
    .catch(() => {
      listening = false;
    });
}

start_preview();
