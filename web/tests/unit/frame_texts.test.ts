import { afterEach, describe, expect, it } from 'vitest';
import { sanitize_file_name, suggested_path } from '../../src/lib/actions/dialogs';
import { base_name, file_kind } from '../../src/lib/actions/files';
import { display_titles, parent_folder } from '../../src/lib/actions/recent.svelte';
import { tour_placement } from '../../src/lib/frame/tour.svelte';
import { LocaleState } from '../../src/lib/i18n.svelte';
import type { RecentItem } from '../../src/lib/types';
import { is_command_key, is_mac, shortcut_label, shortcut_name } from '../../src/lib/ui/keys';

afterEach(() => {
  LocaleState.choice = 'system';
});

describe('file names from titles', () => {
  it.each([
    ['  My/Book: Draft?  ', 'My-Book- Draft'],
    ['. . .', ''],
    ['  ', ''],
    ['Tab\there\nand line', 'Tab here and line'],
    ['a<>|"*b', 'a-b'],
    ['\u202eevil\u2066 name\u200f', 'evil name'],
    ['bell\u0007ed', 'belled'],
    ['-.Title.-', 'Title'],
    ['Dots... at the end...', 'Dots... at the end'],
    ['C:\\Books\\x', 'C-Books-x'],
  ])('%j becomes %j', (title, name) => {
    expect(sanitize_file_name(title)).toBe(name);
  });

  it.each([
    ['  My/Book: Draft?  ', null, 'My-Book- Draft.marrowleaf'],
    ['. . .', null, 'Untitled book.marrowleaf'],
    ['Book', 'C:\\Books', 'C:\\Books\\Book.marrowleaf'],
    ['Book', 'C:\\Books\\', 'C:\\Books\\Book.marrowleaf'],
    ['Book', '/home/a/', '/home/a/Book.marrowleaf'],
    ['Book', '/home/a', '/home/a/Book.marrowleaf'],
    ['Book', 'C:\\mixed/folder', 'C:\\mixed/folder/Book.marrowleaf'],
    ['Book', '', 'Book.marrowleaf'],
  ])('%j in %j suggests %j', (title, folder, path) => {
    expect(suggested_path(title, 'marrowleaf', folder)).toBe(path);
  });

  it('suggests the untitled name of the interface language', () => {
    LocaleState.choice = 'de';
    expect(suggested_path(null, 'pdf', null)).toBe('Unbenanntes Buch.pdf');
  });
});

describe('file kinds', () => {
  it.each([
    ['/x/notes.MD', 'manuscript'],
    ['/x/book.docx', 'manuscript'],
    ['/x/book.markdown', 'manuscript'],
    ['C:\\x\\cover.JPEG', 'picture'],
    ['/x/a.svg', 'picture'],
    ['/x/b.Marrowleaf', 'project'],
    ['/x/md', 'manuscript'],
    ['/x/README', 'unsupported'],
    ['/x/notes.', 'unsupported'],
    ['/x/book.pdf', 'unsupported'],
    ['/x/archive.docx.zip', 'unsupported'],
  ])('%s is a %s', (path, kind) => {
    expect(file_kind(path)).toBe(kind);
  });

  it.each([
    ['/home/a/book.md', 'book.md'],
    ['C:\\Books\\b.docx', 'b.docx'],
    ['plain.md', 'plain.md'],
    ['/home/a/', '/home/a/'],
  ])('the file name of %s is %s', (path, name) => {
    expect(base_name(path)).toBe(name);
  });
});

function recent(title: string, path: string): RecentItem {
  return { path, file_name: base_name(path), title, opened_at: '2026-01-02T10:00:00Z', unsaved: false };
}

describe('display titles of recent books', () => {
  it('shows duplicates with their folder and a third title plain', () => {
    const items = [
      recent('Night Train', '/home/a/drafts/night.marrowleaf'),
      recent(' Night Train ', 'C:\\Books\\final\\night.marrowleaf'),
      recent('Day Boat', '/home/a/drafts/day.marrowleaf'),
    ];
    expect(display_titles(items)).toEqual(['Night Train — drafts', 'Night Train — final', 'Day Boat']);
    LocaleState.choice = 'de';
    expect(display_titles(items)[0]).toBe('Night Train – drafts');
  });

  it('falls back to the file name for a blank title', () => {
    expect(display_titles([recent('  ', '/b/x.marrowleaf'), recent('x.marrowleaf', '/c/x.marrowleaf')])).toEqual([
      'x.marrowleaf — b',
      'x.marrowleaf — c',
    ]);
  });

  it.each([
    ['/home/a/book.marrowleaf', 'a'],
    ['C:\\Books\\b.marrowleaf', 'Books'],
    ['//srv//share//b.marrowleaf', 'share'],
    ['b.marrowleaf', 'b.marrowleaf'],
  ])('the folder of %s is %s', (path, folder) => {
    expect(parent_folder(path)).toBe(folder);
  });
});

describe('the command key', () => {
  const keys = (mods: string) => ({
    ctrlKey: mods.includes('c'),
    metaKey: mods.includes('m'),
    altKey: mods.includes('a'),
    shiftKey: mods.includes('s'),
  });
  it.each([
    ['c', false, true],
    ['m', false, false],
    ['cm', false, false],
    ['ca', false, false],
    ['cs', false, false],
    ['', false, false],
    ['m', true, true],
    ['c', true, false],
    ['cm', true, false],
    ['ma', true, false],
    ['ms', true, false],
  ])('modifiers %j on mac=%s: %s', (mods, mac, expected) => {
    expect(is_command_key(keys(mods), mac)).toBe(expected);
  });

  it('knows the platform by the user agent', () => {
    expect(is_mac('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)')).toBe(true);
    expect(is_mac('Mozilla/5.0 (iPad; CPU OS 17_0)')).toBe(true);
    expect(is_mac('Mozilla/5.0 (X11; Linux x86_64)')).toBe(false);
  });

  it('names and labels shortcuts per platform and language', () => {
    expect(shortcut_name('2', false)).toBe('Control+2');
    expect(shortcut_name(',', true)).toBe('Meta+,');
    expect(shortcut_label('1', false)).toBe('Ctrl+1');
    expect(shortcut_label('1', true)).toBe('⌘1');
    LocaleState.choice = 'de';
    expect(shortcut_label('3', false)).toBe('Strg+3');
  });
});

describe('the tour card’s place', () => {
  it.each([
    // tab box, card width, window width → left, pointer
    [{ left: 500, width: 100, bottom: 44 }, 340, 1200, 380, 170],
    [{ left: 1120, width: 70, bottom: 44 }, 340, 1200, 848, 307],
    [{ left: 0, width: 60, bottom: 44 }, 340, 1200, 12, 18],
    [{ left: 10, width: 60, bottom: 44 }, 340, 300, 12, 28],
  ])('tab %j, card %d in %d', (tab, card, width, left, pointer) => {
    expect(tour_placement(tab, card, width)).toEqual({ left, top: 56, pointer });
  });
});
