// The design scope in force: a kind group, one section, or the whole book.
import type { OutlineEntry } from '../types';
import { KIND_GROUPS } from './model';

export interface ScopeState {
  scopeId: number | null;
  scopeKind: string | null;
  scopeBook: number;
}

export type ScopeInForce = { kind: string } | { section: OutlineEntry; index: number } | null;

/** The kind groups the outline holds, in their order. */
export function offered_groups(outline: readonly OutlineEntry[]): string[] {
  return KIND_GROUPS.filter((group) => outline.some((entry) => entry.kind_key === group));
}

export function scope_in_force(scope: ScopeState, book: number, outline: readonly OutlineEntry[]): ScopeInForce {
  if (scope.scopeBook !== book) return null;
  if (scope.scopeKind !== null) return offered_groups(outline).includes(scope.scopeKind) ? { kind: scope.scopeKind } : null;
  const index = scope.scopeId === null ? -1 : outline.findIndex((entry) => entry.id === scope.scopeId);
  return index >= 0 ? { section: outline[index]!, index } : null;
}
