// The texts of the design warnings the native side reports with the settings.
import { translate } from '../i18n.svelte';
import type { Json, OutlineEntry, TrimSize } from '../types';
import type { ParamDef, ThemeInfo } from './model';
import { kind_group_option, localized, section_display_name, trim_label, used_value_text, value_text } from './texts';

export type DesignWarning = { kind: string; [key: string]: Json };

export type ScopePlace = { level: 'kind'; kind: string } | { level: 'section'; index: number };

function as_place(value: Json | undefined): ScopePlace | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  if (value.level === 'kind' && typeof value.kind === 'string') return { level: 'kind', kind: value.kind };
  if (value.level === 'section' && typeof value.index === 'number') return { level: 'section', index: value.index };
  return null;
}

export function section_where(index: number, outline: readonly OutlineEntry[]): string {
  const entry = outline[index];
  return translate('design.where.section', { name: entry ? section_display_name(entry) : String(index + 1) });
}

export function where_text(place: ScopePlace | null, outline: readonly OutlineEntry[]): string {
  if (!place) return '';
  return place.level === 'kind' ? kind_group_option(place.kind) : section_where(place.index, outline);
}

function as_trim(value: Json | undefined): TrimSize | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const { width_mm, height_mm } = value;
  return typeof width_mm === 'number' && typeof height_mm === 'number' ? { width_mm, height_mm } : null;
}

function text(value: Json | undefined): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number') return String(value);
  return JSON.stringify(value ?? null);
}

/** The warning as a sentence. With the parameter's definition, values read as the controls show
 *  them and the parameter by its label; without, numbers plainly and the stored name. */
export function warning_text(
  warning: DesignWarning,
  themes: readonly ThemeInfo[],
  def?: ParamDef | null,
  outline: readonly OutlineEntry[] = [],
): string {
  const param = def ? localized(def.label) : text(warning.param);
  const shown = (value: Json | undefined) => (def ? value_text(def.kind, value) : text(value));
  switch (warning.kind) {
    case 'unknown-theme': {
      const used = themes.find((t) => t.id === warning.used);
      return translate('design.warning.unknownTheme', {
        requested: text(warning.requested),
        used: used ? localized(used.manifest.name) : text(warning.used),
      });
    }
    case 'out-of-range':
      return translate('design.warning.outOfRange', { value: shown(warning.value), used: shown(warning.used) });
    case 'invalid':
      return translate('design.warning.invalid', {
        value: JSON.stringify(warning.value ?? null),
        used: def ? used_value_text(def, warning.used) : JSON.stringify(warning.used ?? null),
      });
    case 'unknown-param':
      return translate('design.warning.unknownParam', { param: text(warning.param) });
    case 'list-entries':
      return translate('design.warning.listEntries', { dropped: typeof warning.dropped === 'number' ? warning.dropped : text(warning.dropped) });
    case 'unsupported-trim':
      return translate('design.warning.unsupportedTrim', { size: trim_label(as_trim(warning as Json) ?? { width_mm: 0, height_mm: 0 }) });
    case 'scope-unknown-kind':
      return translate('design.warning.scopeUnknownKind', { name: text(warning.name) });
    case 'scope-value':
      return scope_value_text(warning, param, shown, outline);
    case 'scope-name':
      return translate(warning.key === 'opener-image' ? 'design.warning.scopeNamePicture' : 'design.warning.scopeNameItem', {
        where: section_where(typeof warning.index === 'number' ? warning.index : -1, outline),
        name: text(warning.name),
      });
    case 'trim-out-of-range': {
      const size = as_trim(warning as Json) ?? { width_mm: 0, height_mm: 0 };
      const used = as_trim(warning.used) ?? size;
      return translate('design.warning.trimOutOfRange', { size: trim_label(size), used: trim_label(used) });
    }
    default:
      return text(warning.message ?? warning.kind);
  }
}

function scope_value_text(
  warning: DesignWarning,
  param: string,
  shown: (value: Json | undefined) => string,
  outline: readonly OutlineEntry[],
): string {
  const where = where_text(as_place(warning.at), outline);
  const problem = typeof warning.problem === 'object' && warning.problem !== null && !Array.isArray(warning.problem) ? warning.problem : {};
  // The problem's tag is "kind" in the native answer; "problem" is read too.
  const tag = typeof problem.kind === 'string' ? problem.kind : problem.problem;
  switch (tag) {
    case 'unknown':
      return translate('design.warning.scopeUnknown', { where, param });
    case 'book-only':
      return translate('design.warning.scopeBookOnly', { where, param });
    case 'kind-only':
      return translate('design.warning.scopeKindOnly', { where, param });
    case 'out-of-range':
      return translate('design.warning.scopeOutOfRange', { where, param, value: shown(problem.value), used: shown(problem.used) });
    default:
      return translate('design.warning.scopeInvalid', { where, param, value: JSON.stringify(problem.value ?? null) });
  }
}

export function warning_place(warning: DesignWarning): ScopePlace | null {
  return as_place(warning.at);
}
