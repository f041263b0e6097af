// The application's native menu: its layout on Linux and on macOS, built from the current
// language, the open book and the recent list. Entries the system provides carry ids that
// start with "system." for the host to map to its own items.
import type { MenuEntry } from '../host';
import type { RecentItem } from '../types';
import { display_titles } from '../actions/recent.svelte';

export type Translate = (key: string, params?: Record<string, string | number>) => string;

export interface MenuInput {
  mac: boolean;
  t: Translate;
  bookOpen: boolean;
  /** The open book's path, or null. */
  openPath: string | null;
  recent: readonly RecentItem[];
}

/** Doubles every "&", so that a title shows its ampersand instead of marking a mnemonic. */
export function menu_text(text: string): string {
  return text.replaceAll('&', '&&');
}

const SEPARATOR: MenuEntry = { text: '' };

/** The id of the recent entry at the index; its path is looked up in the list the build used. */
export const recentId = (index: number) => `recent.${index}`;

function item(id: string, text: string, accelerator: string | null = null, enabled = true): MenuEntry {
  return { id, text, accelerator, enabled };
}

function system(name: string, text: string): MenuEntry {
  return { id: `system.${name}`, text };
}

function recent_menu(input: MenuInput): MenuEntry {
  const { t, recent } = input;
  const titles = display_titles(recent);
  const entries: MenuEntry[] = recent.map((entry, i) => {
    const title = titles[i]!;
    const text = entry.unsaved && entry.path !== input.openPath ? t('menu.recentUnsaved', { title }) : title;
    return item(recentId(i), menu_text(text));
  });
  if (entries.length === 0) entries.push(item('recent.none', t('menu.recentNone'), null, false));
  entries.push(SEPARATOR, item('recent.clear', t('menu.recentClear'), null, recent.length > 0));
  return { text: t('menu.openRecent'), items: entries };
}

function file_entries(input: MenuInput): MenuEntry[] {
  const { t, bookOpen } = input;
  return [
    item('open', t('menu.open'), 'CmdOrCtrl+O'),
    recent_menu(input),
    SEPARATOR,
    item('save', t('menu.save'), 'CmdOrCtrl+S', bookOpen),
    item('saveAs', t('menu.saveAs'), 'CmdOrCtrl+Shift+S', bookOpen),
    SEPARATOR,
    item('import', t('menu.import')),
  ];
}

export function build_menu(input: MenuInput): MenuEntry[] {
  const { t } = input;
  const settings = item('settings', t('menu.settings'), 'CmdOrCtrl+,');
  const quit = item('quit', t('menu.quit'), 'CmdOrCtrl+Q');
  const report = item('report', t('menu.report'));
  const about = item('about', t('menu.about'));
  if (!input.mac) {
    return [
      { text: t('menu.file'), items: [...file_entries(input), SEPARATOR, settings, SEPARATOR, quit] },
      { text: t('menu.help'), items: [report, SEPARATOR, about] },
    ];
  }
  return [
    {
      text: t('app.name'),
      items: [
        about,
        SEPARATOR,
        settings,
        SEPARATOR,
        system('services', t('menu.services')),
        SEPARATOR,
        system('hide', t('menu.hide')),
        system('hideOthers', t('menu.hideOthers')),
        system('showAll', t('menu.showAll')),
        SEPARATOR,
        quit,
      ],
    },
    { text: t('menu.fileMac'), items: [...file_entries(input), SEPARATOR, system('closeWindow', t('menu.closeWindow'))] },
    {
      text: t('menu.edit'),
      items: [
        item('undo', t('menu.undo'), 'CmdOrCtrl+Z'),
        item('redo', t('menu.redo'), 'CmdOrCtrl+Shift+Z'),
        SEPARATOR,
        system('cut', t('menu.cut')),
        system('copy', t('menu.copy')),
        system('paste', t('menu.paste')),
        system('selectAll', t('menu.selectAll')),
      ],
    },
    { text: t('menu.view'), items: [system('fullscreen', t('menu.fullscreen'))] },
    { text: t('menu.window'), items: [system('minimize', t('menu.minimize')), system('maximize', t('menu.maximize'))] },
    { text: t('menu.help'), items: [report] },
  ];
}
