import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync } from 'svelte';
import { ActivityState } from '../../src/lib/actions/activity.svelte';
import { RecentBooks } from '../../src/lib/actions/recent.svelte';
import { build_menu, menu_text } from '../../src/lib/frame/menu';
import NativeMenu from '../../src/lib/frame/NativeMenu.svelte';
import type { MenuEntry } from '../../src/lib/host';
import { set_host } from '../../src/lib/host';
import { LocaleState, translate } from '../../src/lib/i18n.svelte';
import { ProjectStore } from '../../src/lib/stores/project.svelte';
import { ViewState } from '../../src/lib/stores/view.svelte';
import type { RecentItem } from '../../src/lib/types';
import { deferred } from './fake_host';
import { fresh_host, open_book, PageSlot, status, until, type FrameHost } from './frame_host';

function recent(title: string, path: string, unsaved = false): RecentItem {
  return { path, file_name: path.split('/').pop()!, title, opened_at: '2026-01-02T10:00:00Z', unsaved };
}

const texts = (entries: readonly MenuEntry[]): unknown[] =>
  entries.map((e) => (e.items && e.items.length > 0 ? [e.text, texts(e.items)] : e.id === undefined ? '—' : e.text));

function find(entries: readonly MenuEntry[], id: string): MenuEntry | undefined {
  for (const e of entries) {
    if (e.id === id) return e;
    const inner = e.items ? find(e.items, id) : undefined;
    if (inner) return inner;
  }
  return undefined;
}

describe('the menu’s layout', () => {
  const base = { t: translate, bookOpen: false, openPath: null, recent: [] as RecentItem[] };

  it('on Linux: File and Help', () => {
    expect(texts(build_menu({ ...base, mac: false }))).toEqual([
      [
        'File',
        ['Open…', ['Open Recent', ['No recent books', '—', 'Clear Menu']], '—', 'Save', 'Save As…', '—', 'Import Manuscript…', '—', 'Settings…', '—', 'Quit Marrowleaf'],
      ],
      ['Help', ['Report a Problem…', '—', 'About Marrowleaf']],
    ]);
    const menu = build_menu({ ...base, mac: false });
    expect(find(menu, 'save')).toMatchObject({ enabled: false, accelerator: 'CmdOrCtrl+S' });
    expect(find(menu, 'recent.none')?.enabled).toBe(false);
    expect(find(menu, 'recent.clear')?.enabled).toBe(false);
    expect(find(menu, 'quit')?.accelerator).toBe('CmdOrCtrl+Q');
  });

  it('on macOS: the application menu, File, Edit, View, Window and Help, in German too', () => {
    LocaleState.choice = 'de';
    try {
      const menu = build_menu({ ...base, mac: true, bookOpen: true });
      expect(menu.map((m) => m.text)).toEqual(['Marrowleaf', 'Ablage', 'Bearbeiten', 'Darstellung', 'Fenster', 'Hilfe']);
      expect(menu[0]!.items!.map((e) => e.id ?? '—')).toEqual([
        'about', '—', 'settings', '—', 'system.services', '—', 'system.hide', 'system.hideOthers', 'system.showAll', '—', 'quit',
      ]);
      expect(menu[1]!.items!.at(-1)?.id).toBe('system.closeWindow');
      expect(menu[2]!.items!.map((e) => e.id ?? '—')).toEqual([
        'undo', 'redo', '—', 'system.cut', 'system.copy', 'system.paste', 'system.selectAll',
      ]);
      expect(menu[4]!.items!.map((e) => e.text)).toEqual(['Im Dock ablegen', 'Zoomen']);
      expect(find(menu, 'save')?.enabled).toBe(true);
    } finally {
      LocaleState.choice = 'system';
    }
  });

  it('recent entries: one ampersand shown as one, the unsaved suffix never on the open book', () => {
    const items = [
      recent('Tom & Jerry', '/a/tom.marrowleaf', true),
      recent('Open one', '/a/open.marrowleaf', true),
      recent('Saved', '/a/saved.marrowleaf'),
    ];
    const menu = build_menu({ ...base, mac: false, bookOpen: true, openPath: '/a/open.marrowleaf', recent: items });
    const entries = menu[0]!.items![1]!.items!;
    expect(entries.map((e) => e.text)).toEqual([
      'Tom && Jerry — unsaved changes',
      'Open one',
      'Saved',
      '',
      'Clear Menu',
    ]);
    expect(find(menu, 'recent.clear')?.enabled).toBe(true);
    expect(menu_text('a && b')).toBe('a &&&& b');
  });
});

describe('the installed menu', () => {
  let host: FrameHost;
  const slot = new PageSlot();

  beforeEach(async () => {
    host = await fresh_host();
    host.answer('recent_list', []);
    slot.open();
  });

  afterEach(() => {
    slot.close();
    set_host(undefined);
  });

  it('is built again when the language changes; a slow build overtaken by a later one is not installed', async () => {
    const gate = deferred();
    let installs = 0;
    host.set_menu = async (items, on_select) => {
      installs += 1;
      if (installs === 1) await gate.promise;
      host.menus.push(items);
      host.select = on_select;
    };
    slot.show(NativeMenu);
    await until(() => installs === 1, 'the first install to start');
    LocaleState.choice = 'de';
    flushSync();
    LocaleState.choice = 'en';
    flushSync();
    LocaleState.choice = 'de';
    flushSync();
    gate.resolve(undefined);
    await until(() => host.menus.length === 2, 'two installs');
    await new Promise((r) => setTimeout(r, 10));
    expect(host.menus.map((m) => m[0]!.text)).toEqual(['File', 'Datei']);
    expect(installs).toBe(2);
    LocaleState.choice = 'system';
    flushSync();
  });

  it('acts on choices only when allowed: Settings with no sheet open, Save only when idle', async () => {
    await open_book(host);
    host.answer('recent_list', []);
    slot.show(NativeMenu);
    await until(() => host.select !== null, 'the menu');
    ViewState.sheet = 'about';
    host.select!('settings');
    expect(ViewState.sheet).toBe('about');
    ViewState.sheet = null;
    host.select!('settings');
    expect(ViewState.sheet).toBe('settings');
    ViewState.sheet = null;
    host.answer('project_save', { path: '/books/a.marrowleaf', file_name: 'a.marrowleaf', revision: 2, dirty: false, can_undo: false, can_redo: false });
    host.select!('save');
    await until(() => host.names().includes('project_save'), 'the save');
  });

  // A typed edit being answered keeps the store busy for a moment; a choice made then waits for
  // it instead of being lost.
  it.each([
    ['save', 'project_save'],
    ['saveAs', 'dialog'],
    ['open', 'dialog'],
    ['import', 'dialog'],
  ])('%s chosen while an edit is answered is made once the interface is idle', async (id, first) => {
    await open_book(host, { dirty: true });
    host.answer('recent_list', []);
    slot.show(NativeMenu);
    await until(() => host.select !== null, 'the menu');
    const edit = deferred();
    host.on('book_apply', () => edit.promise);
    host.answer('project_save', status({ revision: 3 }));
    const applied = ProjectStore.apply([{ type: 'set-section-title', section: 0, title: 'Uno' }]);
    expect(ProjectStore.busy).toBe(true);
    host.select!(id);
    await new Promise((r) => setTimeout(r, 10));
    const made = () => (first === 'dialog' ? host.dialogs.length > 0 : host.names().includes(first));
    expect(made()).toBe(false);
    edit.resolve({ status: status({ revision: 2, dirty: true }), changes: { metadata: false, style: false, target: false, outline: false, sections: [] } });
    await applied;
    await until(made, `${id} after the edit`);
    if (id === 'save') await until(() => ProjectStore.status?.dirty === false, 'the book saved');
  });

  it('a choice waits its turn and is not queued twice; a save waits only for its own book, and a question on screen holds the menu', async () => {
    await open_book(host, { dirty: true });
    host.answer('recent_list', []);
    slot.show(NativeMenu);
    await until(() => host.select !== null, 'the menu');
    let saves = 0;
    host.on('project_save', () => (saves++, status({ revision: 3 })));
    const edit = deferred();
    host.on('book_apply', () => edit.promise);
    const applied = ProjectStore.apply([{ type: 'set-section-title', section: 0, title: 'Uno' }]);
    host.select!('save');
    host.select!('save');
    edit.resolve({ status: status({ revision: 2, dirty: true }), changes: { metadata: false, style: false, target: false, outline: false, sections: [] } });
    await applied;
    await until(() => saves === 1, 'one save');
    await new Promise((r) => setTimeout(r, 10));
    expect(saves).toBe(1);

    // Another book comes in while the save waits: the save was for the book that went.
    const open = deferred();
    host.on('project_open', () => open.promise);
    const opening = ProjectStore.open('/books/b.marrowleaf');
    host.select!('save');
    host.answer('project_status', status({ path: '/books/b.marrowleaf', dirty: true }));
    open.resolve({ status: status({ path: '/books/b.marrowleaf', dirty: true }), autosave_found: false });
    await opening;
    await new Promise((r) => setTimeout(r, 10));
    expect(saves).toBe(1);

    ActivityState.asking = { title: 'First', closing: false, answer: () => {} };
    host.select!('open');
    ActivityState.asking = null;
    await new Promise((r) => setTimeout(r, 10));
    expect(host.dialogs).toEqual([]);
  });

  it('is not built again for an edit that changes only the revision', async () => {
    await open_book(host);
    host.answer('recent_list', []);
    slot.show(NativeMenu);
    await until(() => host.menus.length === 1, 'the first menu');
    const refreshes = host.names().filter((n) => n === 'recent_list').length;
    ProjectStore.status = { ...ProjectStore.status!, revision: 9, can_undo: true };
    flushSync();
    await new Promise((r) => setTimeout(r, 10));
    expect(host.menus).toHaveLength(1);
    expect(host.names().filter((n) => n === 'recent_list')).toHaveLength(refreshes);
    ProjectStore.status = { ...ProjectStore.status!, dirty: true };
    flushSync();
    await until(() => host.names().filter((n) => n === 'recent_list').length === refreshes + 1, 'a refresh on the dirty flag');
  });

  it('refreshes the recent list at start and follows it', async () => {
    host.answer('recent_list', [recent('Night', '/a/night.marrowleaf')]);
    slot.show(NativeMenu);
    await until(() => RecentBooks.items.length === 1, 'the list');
    flushSync();
    await until(() => host.menus.some((m) => find(m, 'recent.0')?.text === 'Night'), 'the entry in the menu');
  });
});

describe('the recent list', () => {
  let host: FrameHost;
  beforeEach(async () => {
    host = await fresh_host();
  });
  afterEach(() => set_host(undefined));

  it('drops an answer overtaken by a later refresh and keeps an equal list as it is', async () => {
    const first = deferred<RecentItem[]>();
    let n = 0;
    host.on('recent_list', () => (n++ === 0 ? first.promise : [recent('New', '/n.marrowleaf')]));
    const a = RecentBooks.refresh();
    await RecentBooks.refresh();
    first.resolve([recent('Old', '/o.marrowleaf')]);
    await a;
    expect(RecentBooks.items.map((i) => i.title)).toEqual(['New']);
    const before = RecentBooks.items;
    await RecentBooks.refresh();
    expect(RecentBooks.items).toBe(before);
  });

  it('keeps its list when reading or clearing fails', async () => {
    host.answer('recent_list', [recent('Kept', '/k.marrowleaf')]);
    await RecentBooks.refresh();
    host.fail('recent_clear', 'write-failed').fail('recent_list', 'read-failed');
    await RecentBooks.clear();
    expect(RecentBooks.items.map((i) => i.title)).toEqual(['Kept']);
  });
});
