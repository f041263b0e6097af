// Whether the welcome shows: on a first run until it is finished, and whenever the author asks
// for it, but never over an open book.
import { ProjectStore } from '../stores/project.svelte';
import { PrefsStore } from './prefs.svelte';

class WelcomeStateClass {
  done = $state(false);
  asked = $state(false);

  readonly firstRun: boolean = $derived(PrefsStore.loaded && !PrefsStore.value.welcome_seen);
  readonly showing: boolean = $derived(
    ProjectStore.status === null && (this.asked || (this.firstRun && !this.done)),
  );

  finish(): void {
    this.done = true;
    this.asked = false;
    // Only over preferences that were read: a write of the defaults would replace the file.
    if (PrefsStore.loaded && !PrefsStore.value.welcome_seen) void PrefsStore.set({ welcome_seen: true });
  }

  /** Any open book counts as having seen the welcome. */
  bookOpened(): void {
    if (PrefsStore.loaded && !PrefsStore.value.welcome_seen) this.finish();
  }

  ask(): void {
    this.asked = true;
  }

  reset(): void {
    this.done = false;
    this.asked = false;
  }
}

export const WelcomeState = new WelcomeStateClass();
