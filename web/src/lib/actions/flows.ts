// The actions on the book as a whole: import, open, the sample, save, save under a new name,
// and closing for quit; each asks about unsaved changes first, and nothing goes on without the
// text still being typed.
import { ApiError } from '../api';
import * as commands from '../commands';
import { LocaleState, translate } from '../i18n.svelte';
import { initial_load } from '../start';
import { flush_pending } from '../stores/flush';
import { ProjectStore } from '../stores/project.svelte';
import { ViewState } from '../stores/view.svelte';
import { offer_autosave_recovery } from '../welcome/recovery';
import { ActivityState, wait_until_idle, type UnsavedAnswer, type WorkingTask } from './activity.svelte';
import { choose_manuscript, choose_project, choose_project_target } from './dialogs';
import { base_name, file_kind } from './files';
import { insert_dropped_picture, type DropPosition } from './pictures';

/** Sends what waits to be sent; when that fails, the save banner shows and the caller stops. */
async function flush_or_stop(): Promise<boolean> {
  const error = await flush_pending();
  if (error === null) return true;
  ActivityState.failure = { task: 'save', file: null, error };
  return false;
}

/** Runs a store operation with the working card; a failure goes to the banner. */
export async function run_with_working<T>(
  path: string | null,
  task: WorkingTask,
  operation: () => Promise<T | undefined>,
): Promise<T | undefined> {
  const file = path === null ? null : base_name(path);
  ActivityState.working = { name: file ?? '', task };
  ActivityState.failure = null;
  try {
    const result = await operation();
    if (result === undefined && ProjectStore.error !== null) {
      ActivityState.failure = { task, file, error: ProjectStore.error };
    }
    return result;
  } finally {
    ActivityState.working = null;
  }
}

/** Runs a file dialog; one that fails shows the banner and counts as nothing chosen. */
export async function run_file_dialog(choose: () => Promise<string | null>): Promise<string | null> {
  ActivityState.failure = null;
  try {
    return await choose();
  } catch (thrown) {
    ActivityState.failure = { task: 'open', file: null, error: ApiError.from(thrown) };
    return null;
  }
}

/** The unsaved-changes question; true when the action that asked may go on. */
export async function confirm_unsaved_changes(closing = false): Promise<boolean> {
  if (!(await flush_or_stop())) return false;
  const status = ProjectStore.status;
  if (status === null || !status.dirty) return true;
  const answer = await new Promise<UnsavedAnswer>((resolve) => {
    ActivityState.asking = { title: ProjectStore.title ?? translate('header.untitled'), closing, answer: resolve };
  });
  ActivityState.asking = null;
  if (answer === 'cancel') return false;
  if (answer === 'discard') return true;
  return save_book();
}

export async function import_manuscript_path(path: string): Promise<boolean> {
  if (!(await confirm_unsaved_changes(false))) return false;
  const answer = await run_with_working(path, 'import', () => ProjectStore.importManuscript(path));
  if (answer === undefined) return false;
  ActivityState.imported = {
    file: base_name(path),
    format: /\.docx$/i.test(path) ? 'docx' : 'markdown',
    ids: ProjectStore.outline.map((entry) => entry.id),
  };
  ViewState.stage = 'manuscript';
  return true;
}

export async function open_project_path(path: string): Promise<boolean> {
  if (!(await confirm_unsaved_changes(false))) return false;
  const answer = await run_with_working(path, 'open', () => ProjectStore.open(path));
  if (answer === undefined) return false;
  ActivityState.imported = null;
  // The question stands over the opened book; the action is done once it is asked.
  if (answer.autosave_found) void offer_autosave_recovery(answer, base_name(path));
  return true;
}

/** Opens the built-in sample in the interface language; true when it was opened. */
export async function open_sample_book(): Promise<boolean> {
  if (!(await confirm_unsaved_changes(false))) return false;
  const answer = await run_with_working(null, 'sample', () => ProjectStore.sampleOpen(LocaleState.locale));
  if (answer === undefined) return false;
  ActivityState.imported = null;
  ViewState.stage = 'manuscript';
  return true;
}

export async function ask_and_import(): Promise<boolean> {
  const path = await run_file_dialog(choose_manuscript);
  return path === null ? false : import_manuscript_path(path);
}

export async function ask_and_open(): Promise<boolean> {
  const path = await run_file_dialog(choose_project);
  return path === null ? false : open_project_path(path);
}

async function save(newName: boolean): Promise<boolean> {
  if (ProjectStore.status === null) return false;
  ActivityState.failure = null;
  if (!(await flush_or_stop())) return false;
  const path = ProjectStore.status?.path ?? null;
  if (path !== null && path !== '' && !newName) {
    await ProjectStore.save();
  } else {
    const chosen = await run_file_dialog(() => choose_project_target(ProjectStore.title));
    if (chosen === null) return false;
    await ProjectStore.saveAs(chosen);
  }
  if (ProjectStore.error !== null) {
    ActivityState.failure = { task: 'save', file: null, error: ProjectStore.error };
    return false;
  }
  return ProjectStore.status !== null && !ProjectStore.status.dirty;
}

/** Saves the book (with a save dialog when it was never saved); true when it is saved. */
export const save_book = (): Promise<boolean> => save(false);
/** Saves the book under a new name; true when it is saved. */
export const save_book_as = (): Promise<boolean> => save(true);

/** Settles unsaved changes and closes the book before the window goes; false when the author
 *  cancels or the unsaved-changes question is already open. A recovery question that stands
 *  is left unanswered: its copy stays on disk and is offered again at the next start. */
export async function close_book_for_exit(): Promise<boolean> {
  if (ActivityState.asking !== null) return false;
  if (ActivityState.recovering !== null || ActivityState.leftover !== null) {
    ActivityState.recovering = null;
    ActivityState.leftover = null;
  } else if (!(await confirm_unsaved_changes(true))) {
    return false;
  }
  // A failing close does not keep the window open.
  if (ProjectStore.status !== null) await ProjectStore.close();
  return true;
}

/** The menu's Quit and the window's close request. */
export async function quit_app(): Promise<void> {
  if (!(await close_book_for_exit())) return;
  try {
    await commands.app_quit();
  } catch (thrown) {
    ActivityState.failure = { task: 'quit', file: null, error: ApiError.from(thrown) };
  }
}

/** Answers the native quit request; always answers, also when a step failed. */
export async function answer_quit_request(): Promise<void> {
  let proceed = false;
  try {
    if (ActivityState.questioning) {
      proceed = ProjectStore.status === null || !ProjectStore.status.dirty;
    } else {
      proceed = await close_book_for_exit();
    }
  } catch {
    proceed = false;
  }
  commands.app_quit_answer(proceed).catch(() => {});
}

let drainAgain = false;
let draining: Promise<void> | null = null;

/** Opens the paths the operating system asked to open, one at a time when the interface is
 *  idle. Only one drain runs; a call during it makes it take the queue once more. Resolves
 *  when the drain that takes this call's paths has ended. */
export function drain_open_queue(): Promise<void> {
  drainAgain = true;
  if (draining === null) {
    draining = run_drain().finally(() => {
      draining = null;
    });
  }
  return draining;
}

async function run_drain(): Promise<void> {
  await initial_load();
  while (drainAgain) {
    drainAgain = false;
    let paths: unknown;
    try {
      paths = await commands.app_take_opens();
    } catch {
      return;
    }
    if (!Array.isArray(paths)) return;
    for (const path of paths) {
      if (typeof path !== 'string' || path === '') continue;
      await wait_until_idle();
      if (!(await flush_or_stop())) {
        drainAgain = false;
        return;
      }
      ViewState.sheet = null;
      await open_project_path(path);
    }
  }
}

/** Whether a dropped file would be taken now. */
export function drop_taken(): boolean {
  return ActivityState.idle && ViewState.sheet === null;
}

/** What a file dropped onto the window does, by its kind. */
export async function open_dropped_file(path: string, position: DropPosition): Promise<void> {
  switch (file_kind(path)) {
    case 'project':
      await open_project_path(path);
      return;
    case 'manuscript':
      await import_manuscript_path(path);
      return;
    case 'picture':
      if (!(await insert_dropped_picture(path, position)) && ProjectStore.status === null) {
        ActivityState.failure = { task: 'picture', file: base_name(path), error: new ApiError('no-project', 'no book is open') };
      }
      return;
    default:
      ActivityState.failure = {
        task: 'import',
        file: base_name(path),
        error: new ApiError('unsupported-file', 'not a .docx or Markdown file'),
      };
  }
}
