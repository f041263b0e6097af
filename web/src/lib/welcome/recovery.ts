// The two recovery questions: the newer autosave copy of a project just opened, and at start
// the copies of books that were never saved.
import { ApiError } from '../api';
import * as commands from '../commands';
import { ActivityState, type LeftoverAnswer, type RecoveringAnswer } from '../actions/activity.svelte';
import { ProjectStore } from '../stores/project.svelte';
import { ViewState } from '../stores/view.svelte';
import type { OpenResponse, RecoveryItem } from '../types';

/** Asks until one of the two choices succeeds. Leaving the question unanswered (the window
 *  closes) ends it without a choice. */
export async function offer_autosave_recovery(answer: OpenResponse, file: string): Promise<void> {
  const title = ProjectStore.title ?? file;
  let error: ApiError | null = null;
  for (;;) {
    const choice = await new Promise<RecoveringAnswer>((resolve) => {
      ActivityState.recovering = {
        title,
        savedAt: answer.saved_at ?? null,
        autosavedAt: answer.autosaved_at ?? null,
        error,
        answer: resolve,
      };
    });
    const done = choice === 'recover' ? await ProjectStore.recover() : await ProjectStore.discardAutosave();
    if (ActivityState.recovering === null) return;
    if (done !== undefined) {
      ActivityState.recovering = null;
      return;
    }
    error = ProjectStore.error ?? new ApiError('internal', 'the copy could not be read');
  }
}

function is_recovery_item(value: unknown): value is RecoveryItem {
  if (typeof value !== 'object' || value === null) return false;
  const item = value as Record<string, unknown>;
  return typeof item.id === 'string' && Array.isArray(item.authors) && typeof item.words === 'number';
}

/** Offers each copy of a never-saved book, first to last, while no book is open. */
export async function offer_leftover_recovery(): Promise<void> {
  let list: RecoveryItem[];
  try {
    const answer = await commands.recovery_list();
    if (!Array.isArray(answer)) return;
    list = answer.filter(is_recovery_item);
  } catch {
    return;
  }
  let error: ApiError | null = null;
  try {
    while (list.length > 0 && ProjectStore.status === null) {
      const book = list[0]!;
      const choice = await new Promise<LeftoverAnswer>((resolve) => {
        ActivityState.leftover = { book, more: list.length - 1, error, answer: resolve };
      });
      if (choice === 'later') return;
      if (choice === 'recover') {
        const status = await ProjectStore.openRecovery(book.id);
        if (ActivityState.leftover === null) return;
        if (status !== undefined) {
          ActivityState.imported = null;
          ViewState.stage = 'manuscript';
          return;
        }
        error = ProjectStore.error;
      } else {
        try {
          await commands.recovery_discard(book.id);
          list = list.slice(1);
          error = null;
        } catch (thrown) {
          error = ApiError.from(thrown);
        }
        if (ActivityState.leftover === null) return;
      }
    }
  } finally {
    ActivityState.leftover = null;
  }
}
