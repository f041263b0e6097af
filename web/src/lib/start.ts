// What runs once when the page's script loads inside a host: the "job" subscription and the
// initial load of the book the native side holds. In a plain browser neither happens.
import { get_host } from './host';
import { JobTracker } from './stores/jobs.svelte';
import { ProjectStore } from './stores/project.svelte';
import type { JobEvent } from './types';

function is_job_event(payload: unknown): payload is JobEvent {
  if (typeof payload !== 'object' || payload === null) return false;
  const event = payload as Record<string, unknown>;
  return typeof event.kind === 'string' && typeof event.job === 'number';
}

let loading: Promise<void> = Promise.resolve();

/** The initial load, which the open queue and the leftover recovery wait for. */
export function initial_load(): Promise<void> {
  return loading;
}

/** Subscribes and starts the initial load; resolves when that load is done (also when it
 *  failed: the failure is in `ProjectStore.error`). */
export function start(): Promise<void> {
  const host = get_host();
  if (host === null) return (loading = Promise.resolve());
  host
    .listen('job', (payload) => {
      if (is_job_event(payload)) JobTracker.on_event(payload);
    })
    .catch(() => {});
  return (loading = ProjectStore.load().then(() => undefined));
}
