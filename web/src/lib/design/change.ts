// Merging settings changes: later keys win, parameters are merged name by name.
import type { SettingsChange } from '../types';

export function merge_change(older: SettingsChange, newer: SettingsChange): SettingsChange {
  const params = { ...(older.params ?? {}), ...(newer.params ?? {}) };
  return { ...older, ...newer, params };
}
