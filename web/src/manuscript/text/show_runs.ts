// Shows runs read-only inside an element (block views, captions, cells that are not edited).
import type { Attachment } from 'svelte/attachments';
import { render_runs } from './markup';

export function runs_view(runs: unknown, first = 1): Attachment<HTMLElement> {
  return (element) => {
    render_runs(element, runs, first);
  };
}
