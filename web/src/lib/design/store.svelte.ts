// The one state object of the design screens: the theme list and presets, and the send queue of
// book-scope design changes. Kind-group and section values are edit operations and do not pass
// through here.
import { ApiError } from '../api';
import * as commands from '../commands';
import { ProjectStore } from '../stores/project.svelte';
import type { Json, SettingsChange, TrimSize } from '../types';
import { merge_change } from './change';
import {
  book_context,
  find_param,
  param_default,
  type BookState,
  type DesignPresets,
  type ParamDef,
  type ThemeInfo,
  type ValueContext,
  param_visible,
  overlay_context,
} from './model';

export interface Target {
  retailer: string | null;
  bleed: boolean;
}

function has(map: object | null | undefined, name: string): boolean {
  return !!map && Object.prototype.hasOwnProperty.call(map, name);
}

function now(): number {
  return typeof performance !== 'undefined' ? performance.now() : Date.now();
}

class DesignStoreClass {
  themes = $state.raw<readonly ThemeInfo[]>([]);
  presets = $state.raw<DesignPresets | null>(null);
  error = $state<string | null>(null);
  pending = $state.raw<SettingsChange>({});
  changedAt = $state<number | null>(null);
  goto = $state<number | null>(null);
  scopeId = $state<number | null>(null);
  scopeKind = $state<string | null>(null);
  scopeBook = $state(-1);
  pictureRequest = $state<string | null>(null);

  readonly themeId: string | null = $derived(this.pending.theme ?? ProjectStore.settings?.style.theme ?? null);
  readonly theme: ThemeInfo | null = $derived(this.themes.find((t) => t.id === this.themeId) ?? null);
  readonly trim: TrimSize | null = $derived(this.pending.trim ?? ProjectStore.settings?.style.trim ?? null);
  readonly target: Target | null = $derived(this.pending.target ?? ProjectStore.settings?.target ?? null);

  #loading: Promise<void> | null = null;
  #queued: SettingsChange | null = null;
  #sending: Promise<void> | null = null;
  #timer: ReturnType<typeof setTimeout> | null = null;

  /** Reads the theme list and the presets; a running attempt is shared, a failed one retried. */
  load(): Promise<void> {
    if (this.#loading) return this.#loading;
    const attempt = (async () => {
      try {
        const [themes, presets] = await Promise.all([commands.theme_list(), commands.design_presets()]);
        this.themes = themes as unknown as ThemeInfo[];
        this.presets = presets as unknown as DesignPresets;
        this.error = null;
      } catch (thrown) {
        this.error = ApiError.from(thrown).code;
        this.#loading = null;
      }
    })();
    this.#loading = attempt;
    return attempt;
  }

  /** Tries again when a load failed with nothing loaded (the design and export stages call this
   *  when they are shown, so one failure at start does not leave them without themes). */
  retry(): Promise<void> | null {
    if (this.themes.length > 0 || this.#loading || this.error === null) return null;
    return this.load();
  }

  /** The first load, when none was made yet. */
  ensure(): Promise<void> {
    return this.#loading ?? (this.themes.length > 0 ? Promise.resolve() : this.load());
  }

  value(def: ParamDef): Json {
    const pending = this.pending.params;
    if (has(pending, def.name)) {
      const entry = pending![def.name];
      return entry === null || entry === undefined ? param_default(def) : entry;
    }
    const stored = ProjectStore.settings?.style.params;
    if (has(stored, def.name)) {
      const entry = stored![def.name];
      if (entry !== null && entry !== undefined) return entry;
    }
    return param_default(def);
  }

  isSet(def: ParamDef): boolean {
    const pending = this.pending.params;
    if (has(pending, def.name)) return pending![def.name] !== null;
    return has(ProjectStore.settings?.style.params, def.name);
  }

  changed(def: ParamDef): boolean {
    return this.isSet(def) && JSON.stringify(this.value(def)) !== JSON.stringify(param_default(def));
  }

  pictureOf(def: ParamDef, value: Json): string | null {
    const found = this.presets?.pictures.find((p) => p.param === def.name && JSON.stringify(p.value) === JSON.stringify(value));
    return found ? found.picture : null;
  }

  /** The book context the conditions are read in. */
  bookState(): BookState {
    return {
      theme: this.theme,
      value: (def) => this.value(def),
      style: ProjectStore.settings?.style ?? null,
      outline: ProjectStore.outline,
      lang: ProjectStore.metadata?.lang ?? '',
    };
  }

  reset(defs: readonly ParamDef[]): void {
    if (defs.length === 0) return;
    const params: Record<string, Json> = {};
    for (const def of defs) params[def.name] = null;
    this.change({ params });
  }

  change(change: SettingsChange, delay = 0): void {
    this.pending = merge_change(this.pending, change);
    this.#queued = merge_change(this.#queued ?? {}, change);
    this.changedAt = now();
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
    if (delay > 0) {
      this.#timer = setTimeout(() => {
        this.#timer = null;
        this.#send();
      }, delay);
    } else {
      this.#send();
    }
  }

  setParam(def: ParamDef, value: Json, delay = 0): void {
    this.change({ params: { [def.name]: value } }, delay);
  }

  /** Sends at once and waits until no send is in flight, also sends started meanwhile. */
  async settled(): Promise<void> {
    if (this.#timer !== null) {
      clearTimeout(this.#timer);
      this.#timer = null;
    }
    this.#send();
    while (this.#sending) await this.#sending;
  }

  /** Chooses a choice, and asks for a picture when exactly one image parameter now shows empty. */
  pickChoice(def: ParamDef, choice: Json): void {
    this.pictureRequest = null;
    this.setParam(def, choice);
    const state = this.bookState();
    const context: ValueContext = overlay_context(book_context(state), { [def.name]: choice });
    const found = (state.theme?.manifest.params ?? []).filter((p) => {
      if (p.kind.type !== 'image') return false;
      const listed = (p.show_when?.[def.name] ?? []).includes(choice) || (p.show_when_any?.[def.name] ?? []).includes(choice);
      return listed && param_visible(p, context) && typeof this.value(p) !== 'string';
    });
    if (found.length === 1) this.pictureRequest = found[0]!.name;
  }

  param(name: string): ParamDef | undefined {
    return find_param(this.theme, name);
  }

  #send(): void {
    if (this.#queued === null || this.#sending !== null) return;
    this.#sending = this.#loop();
  }

  async #loop(): Promise<void> {
    let failed: string | null = null;
    try {
      while (this.#queued !== null) {
        const change = this.#queued;
        this.#queued = null;
        const answer = await ProjectStore.setSettings(change);
        if (answer === undefined) failed = ProjectStore.error?.code ?? 'internal';
      }
    } finally {
      this.pending = {};
      this.error = failed;
      this.#sending = null;
    }
  }

  /** Forgets everything but the loaded themes (tests). */
  clearForTests(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
    this.#queued = null;
    this.#sending = null;
    this.#loading = null;
    this.themes = [];
    this.presets = null;
    this.error = null;
    this.pending = {};
    this.changedAt = null;
    this.goto = null;
    this.scopeId = null;
    this.scopeKind = null;
    this.scopeBook = -1;
    this.pictureRequest = null;
  }
}

export const DesignStore = new DesignStoreClass();

export type StepId = 'theme' | 'page' | 'type' | 'chapters' | 'first-words' | 'breaks' | 'pictures' | 'heads' | 'special';

class DesignViewStateClass {
  open = $state<StepId | null>('theme');
  expanded = $state(false);
  fine = $state<Record<string, boolean>>({});
  hints = $state.raw<ReadonlySet<string>>(new Set());
  looks = $state(false);
  chapterLooks = $state(false);
}

export const DesignViewState = new DesignViewStateClass();

/** Chooses a choice at book scope (every book-scope choice control and the search's set buttons). */
export function pick_choice(def: ParamDef, choice: Json): void {
  DesignStore.pickChoice(def, choice);
}
