// A scripted host for the frame's tests: a book to open, dialogs answered from a list, and the
// stores reset between tests.
import { flushSync, mount, unmount, type Component } from 'svelte';
import type { DialogOptions, MenuEntry } from '../../src/lib/host';
import { set_host } from '../../src/lib/host';
import { ActivityState } from '../../src/lib/actions/activity.svelte';
import { set_default_folder } from '../../src/lib/actions/dialogs';
import { RecentBooks } from '../../src/lib/actions/recent.svelte';
import { LocaleState } from '../../src/lib/i18n.svelte';
import { ProjectStore } from '../../src/lib/stores/project.svelte';
import { ViewState } from '../../src/lib/stores/view.svelte';
import type { ProjectStatus } from '../../src/lib/types';
import { PrefsStore } from '../../src/lib/welcome/prefs.svelte';
import { WelcomeState } from '../../src/lib/welcome/welcome.svelte';
import { FakeHost } from './fake_host';

export function status(extra: Partial<ProjectStatus> = {}): ProjectStatus {
  return { path: '/books/a.marrowleaf', file_name: 'a.marrowleaf', revision: 1, dirty: false, can_undo: false, can_redo: false, ...extra };
}

export class FrameHost extends FakeHost {
  dialogs: DialogOptions[] = [];
  answers: (string | null | Error)[] = [];
  menus: MenuEntry[][] = [];
  select: ((id: string) => void) | null = null;

  override async dialog(options: DialogOptions): Promise<string | null> {
    this.dialogs.push(options);
    const next = this.answers.shift() ?? null;
    if (next instanceof Error) throw next;
    return next;
  }

  override async set_menu(items: MenuEntry[], on_select: (id: string) => void): Promise<void> {
    this.menus.push(items);
    this.select = on_select;
  }

  /** Answers the reads of a loaded book: one chapter, the title given. */
  book(title = 'First'): this {
    return this.answer('metadata_get', { revision: 1, metadata: { title } })
      .answer('outline_get', {
        revision: 1,
        sections: [{ id: 11, kind: 'chapter', title: 'One', numbering: { type: 'auto' }, number: 1, has_epigraph: false, has_design: false, design_names: [], kind_key: 'chapters', blocks: 1, words: 10 }],
      })
      .answer('settings_get', { style: { theme: 'classic', trim: { width_mm: 127, height_mm: 203 }, params: {} }, target: { retailer: null, bleed: false }, warnings: [] });
  }
}

/** A fresh host with no book open, every store as at start. */
export async function fresh_host(): Promise<FrameHost> {
  const host = new FrameHost().answer('project_status', null).answer('log_failure', null);
  set_host(host);
  ActivityState.reset();
  RecentBooks.reset();
  PrefsStore.reset();
  WelcomeState.reset();
  ViewState.stage = 'manuscript';
  ViewState.sheet = null;
  LocaleState.choice = 'system';
  set_default_folder(null);
  await ProjectStore.load();
  host.calls = [];
  return host;
}

/** Opens a book through the store (no question, no working card). */
export async function open_book(host: FrameHost, extra: Partial<ProjectStatus> = {}, title = 'First'): Promise<void> {
  host.book(title).answer('project_status', status(extra));
  await ProjectStore.load();
  host.calls = [];
}

/** Waits until the condition holds, letting promise callbacks and effects run. */
export async function until(condition: () => boolean, what = 'the condition'): Promise<void> {
  for (let i = 0; i < 200; i++) {
    if (condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  throw new Error(`${what} never held`);
}

/** A place in the page where one component is shown at a time. */
export class PageSlot {
  target: HTMLElement = document.createElement('div');
  #app: ReturnType<typeof mount> | null = null;

  open(): void {
    this.target = document.createElement('div');
    document.body.append(this.target);
  }

  show(component: Component): void {
    this.#app = mount(component, { target: this.target });
    flushSync();
  }

  close(): void {
    if (this.#app) unmount(this.#app);
    this.#app = null;
    this.target.remove();
  }
}
