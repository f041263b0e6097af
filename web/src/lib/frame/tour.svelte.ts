// The guided tour over the three stages. Its step is the current stage, so switching stages by
// any means moves the tour along.
import { tick } from 'svelte';
import { ActivityState } from '../actions/activity.svelte';
import { STAGES, ViewState } from '../stores/view.svelte';
import { PrefsStore } from '../welcome/prefs.svelte';

class TourStateClass {
  running = $state(false);
  focusPending = $state(false);
  #returnTo: HTMLElement | null = null;

  readonly step: number = $derived(STAGES.indexOf(ViewState.stage));
  readonly last: boolean = $derived(this.step === STAGES.length - 1);
  readonly visible: boolean = $derived(this.running && ViewState.sheet === null && !ActivityState.questioning);

  start(): void {
    const focused = typeof document === 'undefined' ? null : document.activeElement;
    this.#returnTo = focused instanceof HTMLElement && focused !== document.body ? focused : null;
    ViewState.sheet = null;
    ViewState.stage = 'manuscript';
    this.focusPending = true;
    this.running = true;
  }

  /** The tour after the first sample or import, unless it was left once already. */
  startFirstRun(): void {
    if (PrefsStore.loaded && !PrefsStore.value.tour_seen) this.start();
  }

  next(): void {
    if (this.last) this.leave();
    else ViewState.stage = STAGES[this.step + 1]!;
  }

  back(): void {
    if (this.step > 0) ViewState.stage = STAGES[this.step - 1]!;
  }

  leave(): void {
    if (!this.running) return;
    this.running = false;
    this.focusPending = false;
    // Only over preferences that were read: a write of the defaults would replace the file.
    if (PrefsStore.loaded && !PrefsStore.value.tour_seen) void PrefsStore.set({ tour_seen: true });
    const back = this.#returnTo;
    this.#returnTo = null;
    void tick().then(() => {
      if (back && back.isConnected && back.getClientRects().length > 0) back.focus();
      else document.getElementById(`stage-tab-${ViewState.stage}`)?.focus();
    });
  }
}

export const TourState = new TourStateClass();

export interface TourPlacement {
  left: number;
  top: number;
  pointer: number;
}

export const TOUR_MARGIN = 12;

/** The card below the tab, centred on it but kept 12 px inside the window; its pointer stays
 *  under the tab's centre. */
export function tour_placement(
  tab: { left: number; width: number; bottom: number },
  cardWidth: number,
  windowWidth: number,
): TourPlacement {
  const centre = tab.left + tab.width / 2;
  const left = Math.max(TOUR_MARGIN, Math.min(centre - cardWidth / 2, windowWidth - cardWidth - TOUR_MARGIN));
  return { left, top: tab.bottom + TOUR_MARGIN, pointer: centre - left };
}
