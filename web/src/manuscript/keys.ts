// The window's undo and redo keys, and the shortcut texts of the toolbar's tooltips.
import { translate } from '../lib/i18n.svelte';

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** Undo or redo for a key press: the primary modifier (Ctrl without Meta; on macOS Meta without
 *  Ctrl) without Alt; Z is undo, Shift+Z redo, and Y without Shift redo except on macOS. */
export function undo_key(e: KeyLike, mac: boolean): 'undo' | 'redo' | null {
  const primary = mac ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
  if (!primary || e.altKey) return null;
  const key = e.key.toLowerCase();
  if (key === 'z') return e.shiftKey ? 'redo' : 'undo';
  if (key === 'y' && !e.shiftKey && !mac) return 'redo';
  return null;
}

export interface UndoContext {
  stage: string;
  sheet: string | null;
  asking: boolean;
  open: boolean;
}

/** The manuscript takes undo while its stage is shown, no sheet or question is up and a book is open. */
export function takes_undo(c: UndoContext): boolean {
  return c.stage === 'manuscript' && c.sheet === null && !c.asking && c.open;
}

export function undo_shortcut(mac: boolean): string {
  return mac ? '⌘Z' : `${translate('key.ctrl')}+Z`;
}

export function redo_shortcut(mac: boolean): string {
  return mac ? '⇧⌘Z' : `${translate('key.ctrl')}+Y`;
}

export function move_shortcut(arrow: '↑' | '↓', mac: boolean): string {
  return mac ? `⌥${arrow}` : `Alt+${arrow}`;
}

export function kind_shortcut(digit: number, mac: boolean): string {
  return mac ? `⌘⌥${digit}` : `${translate('key.ctrl')}+Alt+${digit}`;
}

/** The shortcut as assistive technology announces it. */
export function kind_aria_shortcut(digit: number, mac: boolean): string {
  return `${mac ? 'Meta' : 'Control'}+Alt+${digit}`;
}
