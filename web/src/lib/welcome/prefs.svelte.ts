// The interface's copy of the user's preferences. The native side keeps the file; every change
// is written whole, one write after another, so that answers cannot land out of order.
import { ApiError } from '../api';
import * as commands from '../commands';
import { choice_for, LocaleState, type Choice } from '../i18n.svelte';
import { set_default_folder } from '../actions/dialogs';
import type { Prefs } from '../types';
import { arm_update_check } from './update_check';

export const DEFAULT_PREFS: Readonly<Prefs> = {
  ui_language: null,
  update_check: false,
  default_folder: null,
  welcome_seen: false,
  tour_seen: false,
};

/** A native answer as preferences: fields of the wrong type read as their defaults. */
export function read_prefs(value: unknown): Prefs {
  const v = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  return {
    ui_language: typeof v.ui_language === 'string' ? v.ui_language : null,
    update_check: v.update_check === true,
    default_folder: typeof v.default_folder === 'string' && v.default_folder !== '' ? v.default_folder : null,
    welcome_seen: v.welcome_seen === true,
    tour_seen: v.tour_seen === true,
  };
}

class PrefsStoreClass {
  value = $state.raw<Prefs>({ ...DEFAULT_PREFS });
  error = $state.raw<ApiError | null>(null);
  loaded = $state(false);

  /** What the native side last stored (or gave when read). */
  #stored: Prefs = { ...DEFAULT_PREFS };
  /** The changes not yet answered, in the order they were made. */
  #pending: Partial<Prefs>[] = [];
  #chain: Promise<unknown> = Promise.resolve();

  #apply(value: Prefs): void {
    this.value = value;
    LocaleState.choice = choice_for(value.ui_language);
    set_default_folder(value.default_folder);
    if (this.loaded && value.update_check) arm_update_check(() => this.value.update_check);
  }

  /** The stored value with every change still waiting laid over it. */
  #current(): Prefs {
    return this.#pending.reduce<Prefs>((value, fields) => ({ ...value, ...fields }), this.#stored);
  }

  async load(): Promise<void> {
    try {
      this.#stored = read_prefs(await commands.prefs_get());
      this.loaded = true;
      this.#apply(this.#current());
    } catch (thrown) {
      this.error = ApiError.from(thrown);
    }
  }

  /** Changes some fields: shown at once, then written after every earlier write. A failed
   *  write takes back its own change only; later changes stay and are written in turn.
   *  Resolves to true when this change was stored. */
  set(fields: Partial<Prefs>): Promise<boolean> {
    const change = { ...fields };
    this.#pending = [...this.#pending, change];
    this.error = null;
    this.#apply(this.#current());
    const write = this.#chain.then(async () => {
      const upTo = this.#pending.indexOf(change);
      const body = this.#pending.slice(0, upTo + 1).reduce<Prefs>((v, f) => ({ ...v, ...f }), this.#stored);
      let ok = true;
      try {
        this.#stored = read_prefs(await commands.prefs_set(body));
      } catch (thrown) {
        this.error = ApiError.from(thrown);
        ok = false;
      }
      this.#pending = this.#pending.filter((f) => f !== change);
      this.#apply(this.#current());
      return ok;
    });
    this.#chain = write;
    return write;
  }

  setLanguage(choice: Choice): Promise<boolean> {
    return this.set({ ui_language: choice === 'system' ? null : choice });
  }

  /** Back to the state at start (tests). */
  reset(): void {
    this.#stored = { ...DEFAULT_PREFS };
    this.#pending = [];
    this.#chain = Promise.resolve();
    this.loaded = false;
    this.error = null;
    this.#apply({ ...DEFAULT_PREFS });
  }
}

export const PrefsStore = new PrefsStoreClass();
