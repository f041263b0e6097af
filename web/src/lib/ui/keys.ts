// The command key and how shortcuts are named and shown: Ctrl on Linux, Command on macOS.
import { translate } from '../i18n.svelte';

/** Whether the page runs on macOS (or another Apple system), by the web view's user agent. */
export function is_mac(agent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent): boolean {
  return /Mac|iPhone|iPad/.test(agent);
}

export interface ModifierState {
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The platform's command key alone: Meta without Ctrl on macOS, Ctrl without Meta elsewhere;
 *  never with Alt or Shift, so that those combinations stay free for text input. */
export function is_command_key(event: ModifierState, mac: boolean = is_mac()): boolean {
  if (event.altKey || event.shiftKey) return false;
  return mac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
}

/** The accessible shortcut text (for aria-keyshortcuts). */
export function shortcut_name(key: string, mac: boolean = is_mac()): string {
  return (mac ? 'Meta+' : 'Control+') + key;
}

/** The visible shortcut text: "Ctrl+1" ("Strg+1" in German), "⌘1" on macOS. */
export function shortcut_label(key: string, mac: boolean = is_mac()): string {
  return mac ? `⌘${key}` : `${translate('key.ctrl')}+${key}`;
}
