// The rules of the chapter panel: where a value at a kind or section scope comes from, which
// parameters it lists, and how its writes go out as edit operations.
import type { Json, Op, OutlineEntry, StyleSettings } from '../types';
import {
  is_chapter_only,
  is_list_kind,
  json_text,
  param_default,
  param_visible,
  type BookState,
  type ParamDef,
  type ThemeInfo,
  type ValueContext,
  book_changed,
  find_param,
} from './model';
import { without_key } from './controls';
import { WriteScheduler } from './write_scheduler';

export type PanelScope = 'kind' | 'section';
export type Source = 'own' | 'kind' | 'book';

function has(map: object | null | undefined, name: string): boolean {
  return !!map && Object.prototype.hasOwnProperty.call(map, name);
}

export interface ScopeValues {
  scope: PanelScope;
  group: string;
  style: StyleSettings | null;
  /** The section's own design values (empty when none is loaded). */
  own: Record<string, Json>;
}

export function value_source(def: ParamDef, at: ScopeValues): { value: Json; source: Source } {
  if (at.scope === 'section' && has(at.own, def.name)) return { value: at.own[def.name]!, source: 'own' };
  const group = at.style?.kinds?.[at.group];
  if (has(group, def.name)) return { value: group![def.name]!, source: at.scope === 'kind' ? 'own' : 'kind' };
  const book = at.style?.params;
  if (has(book, def.name)) return { value: book![def.name]!, source: 'book' };
  return { value: param_default(def), source: 'book' };
}

/** The value shown: a local edit first. */
export function shown_value(def: ParamDef, at: ScopeValues, local: Record<string, Json>): Json {
  return has(local, def.name) ? local[def.name]! : value_source(def, at).value;
}

export function panel_context(theme: ThemeInfo | null, at: ScopeValues, local: Record<string, Json>, book: BookState): ValueContext {
  return {
    value: (name) => {
      const def = find_param(theme, name);
      return def ? shown_value(def, at, local) : undefined;
    },
    changed: (name) => {
      const def = find_param(theme, name);
      if (!def) return false;
      return json_text(shown_value(def, at, local)) !== json_text(param_default(def)) || book_changed(book, name);
    },
    lang: book.lang,
  };
}

export function panel_params(theme: ThemeInfo | null, scope: PanelScope, context: ValueContext): ParamDef[] {
  return (theme?.manifest.params ?? []).filter(
    (def) =>
      def.scopes.includes(scope) &&
      !is_list_kind(def) &&
      def.name !== 'opener-image-width' &&
      (scope === 'section' || !is_chapter_only(def)) &&
      param_visible(def, context),
  );
}

/** The keys the scope holds: the section's own design or the group's map. */
export function scope_keys(at: ScopeValues): string[] {
  return Object.keys(at.scope === 'section' ? at.own : (at.style?.kinds?.[at.group] ?? {}));
}

export function scope_op(scope: PanelScope, group: string, index: number, name: string, value: Json): Op {
  return scope === 'kind'
    ? { type: 'set-kind-design', kind: group, name, value }
    : { type: 'set-section-design', section: index, name, value };
}

export interface PanelWriterHost {
  /** Sends operations (through the manuscript store's queue). */
  apply(ops: Op[]): Promise<unknown>;
  outline(): readonly OutlineEntry[];
  /** The scope in force now. */
  scope(): PanelScope;
  group(): string;
  sectionId(): number | null;
  local(): Record<string, Json>;
  setLocal(next: Record<string, Json>): void;
}

/** The panel's writes: local edits shown at once, writes keyed per name, each section found by
 *  its id when the write runs. */
export class PanelWriter {
  readonly writes = new WriteScheduler();
  #host: PanelWriterHost;

  constructor(host: PanelWriterHost) {
    this.#host = host;
  }

  #index(id: number | null): number {
    return id === null ? -1 : this.#host.outline().findIndex((e) => e.id === id);
  }

  write(name: string, value: Json, delay = 0): void {
    const host = this.#host;
    host.setLocal({ ...host.local(), [name]: value });
    const scope = host.scope();
    const id = host.sectionId();
    const group = host.group();
    this.writes.schedule(
      name,
      () => {
        let op: Op;
        if (scope === 'kind') {
          op = scope_op('kind', group, -1, name, value);
        } else {
          const index = this.#index(id);
          if (index < 0) return;
          op = scope_op('section', group, index, name, value);
        }
        const answered = () => {
          if (host.scope() !== scope || host.sectionId() !== id || host.group() !== group) return;
          const local = host.local();
          if (!has(local, name) || json_text(local[name]) !== json_text(value)) return;
          host.setLocal(without_key(local, name));
        };
        host.apply([op]).then(answered, answered);
      },
      delay,
    );
  }

  reset(name: string): void {
    this.writes.cancel(name);
    this.#host.setLocal(without_key(this.#host.local(), name));
    this.#send([name], () => null);
  }

  /** Drops the local edits and waiting writes and sends the operations for these values. */
  replaceAll(names: readonly string[], value_of: (name: string) => Json): void {
    this.writes.cancelAll();
    this.#host.setLocal({});
    this.#send(names, value_of);
  }

  #send(names: readonly string[], value_of: (name: string) => Json): void {
    if (names.length === 0) return;
    const scope = this.#host.scope();
    const index = this.#index(this.#host.sectionId());
    if (scope === 'section' && index < 0) return;
    const group = this.#host.group();
    void this.#host.apply(names.map((name) => scope_op(scope, group, index, name, value_of(name))));
  }

  /** Runs the waiting writes (before a scope switch or when the panel goes), then drops the edits. */
  flush(drop = false): void {
    this.writes.flush();
    if (drop) this.#host.setLocal({});
  }
}
