// Where a finding's fix and the target summary lead: another stage, with the focus on its tab.
import type { Stage } from '../stores/view.svelte';
import { ViewState } from '../stores/view.svelte';

/** Switches to the stage and moves the focus to its tab once the tab shows it. */
export function go_to_stage(stage: Stage): void {
  ViewState.stage = stage;
  queueMicrotask(() => document.getElementById(`stage-tab-${stage}`)?.focus());
}
