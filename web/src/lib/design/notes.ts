// What the notes under a book-scope control say: where else the parameter is used or set, and
// the warnings that name it.
import type { Op, OutlineEntry, StyleSettings } from '../types';
import { kinds_showing, type BookState, type ParamDef } from './model';
import type { DesignWarning } from './warnings';

export interface Elsewhere {
  groups: string[];
  sections: { index: number; entry: OutlineEntry }[];
}

export function set_elsewhere(def: ParamDef, style: StyleSettings | null, outline: readonly OutlineEntry[]): Elsewhere {
  const groups = Object.entries(style?.kinds ?? {})
    .filter(([, map]) => map && Object.prototype.hasOwnProperty.call(map, def.name))
    .map(([group]) => group);
  const sections = outline.map((entry, index) => ({ index, entry })).filter(({ entry }) => entry.design_names.includes(def.name));
  return { groups, sections };
}

/** One operation of value null per group and section that sets the parameter. */
export function use_book_everywhere(def: ParamDef, where: Elsewhere): Op[] {
  return [
    ...where.groups.map((kind): Op => ({ type: 'set-kind-design', kind, name: def.name, value: null })),
    ...where.sections.map(({ index }): Op => ({ type: 'set-section-design', section: index, name: def.name, value: null })),
  ];
}

export function param_warnings(def: ParamDef, warnings: readonly DesignWarning[] | undefined): DesignWarning[] {
  return (warnings ?? []).filter(
    (w) => (w.kind === 'out-of-range' || w.kind === 'invalid' || w.kind === 'list-entries') && w.param === def.name,
  );
}

export function showing_groups(def: ParamDef, state: BookState): string[] {
  return kinds_showing(def, state);
}
