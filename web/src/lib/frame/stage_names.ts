// The message keys of each stage's name and tour step.
import type { Stage } from '../stores/view.svelte';

export const STAGE_NAME_KEYS: Readonly<Record<Stage, string>> = {
  manuscript: 'stage.manuscript',
  design: 'stage.design',
  export: 'stage.export',
};

export const TOUR_KEYS: Readonly<Record<Stage, { title: string; body: string }>> = {
  manuscript: { title: 'tour.manuscript.title', body: 'tour.manuscript.body' },
  design: { title: 'tour.design.title', body: 'tour.design.body' },
  export: { title: 'tour.export.title', body: 'tour.export.body' },
};
