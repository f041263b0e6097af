// The menu's choices that start an action (open, a recent book, save, save as, import) run when
// the interface is idle. One made while it is busy (a typed edit being answered, an action at
// work) waits for that and is then made, instead of being lost; one made while a question stands
// does nothing, since the question holds the window until it is answered.
import { ActivityState, wait_until_idle } from '../actions/activity.svelte';
import { ProjectStore } from '../stores/project.svelte';

let chain: Promise<void> = Promise.resolve();
const waiting = new Set<string>();

export interface ChoiceOptions {
  /** The action concerns the open book: it is dropped when another book was loaded meanwhile. */
  sameBook?: boolean;
}

/** Makes the choice `id` once the interface is idle. Choices wait one after another, each for
 *  the one before it to end; a choice already waiting is not queued twice. Resolves when it has
 *  been made or dropped. */
export function when_idle(id: string, action: () => unknown, { sameBook = false }: ChoiceOptions = {}): Promise<void> {
  if (ActivityState.questioning || waiting.has(id)) return chain;
  waiting.add(id);
  const book = ProjectStore.book;
  chain = chain.then(async () => {
    try {
      await wait_until_idle();
    } finally {
      waiting.delete(id);
    }
    if (sameBook && ProjectStore.book !== book) return;
    try {
      await action();
    } catch {
      // An action reports its own failures; the choices after it still run.
    }
  });
  return chain;
}
