// The one interface between the page and whatever hosts it: the desktop window's script or the
// loopback test host both install an object of this shape before the interface's script runs.
// In a plain browser there is none, and the interface then talks to no native side at all.

export type Unlisten = () => void;

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface DialogOptions {
  /** "open" picks an existing file, "folder" a folder, "save" a file to write. */
  kind: 'open' | 'folder' | 'save';
  title?: string;
  filters?: DialogFilter[];
  default_path?: string | null;
}

export interface MenuEntry {
  /** Items without an id are separators or submenus. */
  id?: string | null;
  text: string;
  accelerator?: string | null;
  enabled?: boolean;
  items?: MenuEntry[];
}

export interface Host {
  /** Runs a native command with one JSON object of snake_case arguments. Answers the parsed
   *  JSON, or the raw bytes for the commands that answer bytes; rejects with the native error
   *  object, or with the host's own text when the call could not be made. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Follows a native event for any target; resolves to the function that ends it. */
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  /** Shows a native file dialog; resolves to the chosen path, or null when cancelled. */
  dialog(options: DialogOptions): Promise<string | null>;
  /** Installs the application's menu; `on_select` gets the id of the item chosen. */
  set_menu(items: MenuEntry[], on_select: (id: string) => void): Promise<void>;
  /** Shows the file in the desktop's file manager. */
  reveal(path: string): Promise<void>;
  /** The application's version text. */
  version(): Promise<string>;
}

declare global {
  interface Window {
    __MARROWLEAF_HOST__?: Host;
  }
}

let override: Host | null | undefined;

/** The host the page runs in, or null in a plain browser. */
export function get_host(): Host | null {
  if (override !== undefined) return override;
  if (typeof window === 'undefined') return null;
  return window.__MARROWLEAF_HOST__ ?? null;
}

/** Replaces the host (tests); `undefined` returns to the page's own. */
export function set_host(host: Host | null | undefined): void {
  override = host;
}
