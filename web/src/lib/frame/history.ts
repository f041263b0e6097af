// Undo and redo of the book from the menu. The manuscript stage registers its own (which
// settles typed text first); until then the project store's are used.
import { ProjectStore } from '../stores/project.svelte';

export interface BookHistory {
  undo(): unknown;
  redo(): unknown;
}

const fallback: BookHistory = {
  undo: () => ProjectStore.undo(),
  redo: () => ProjectStore.redo(),
};

let history: BookHistory = fallback;

/** Sets the book's undo and redo; gives the function that removes them again. */
export function set_book_history(next: BookHistory): () => void {
  history = next;
  return () => {
    if (history === next) history = fallback;
  };
}

export function book_history(): BookHistory {
  return history;
}
