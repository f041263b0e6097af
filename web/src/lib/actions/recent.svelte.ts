// The recent books as the native side keeps them, newest first, and the titles they show by.
import * as commands from '../commands';
import { translate } from '../i18n.svelte';
import type { RecentItem } from '../types';

class RecentBooksClass {
  items = $state.raw<readonly RecentItem[]>([]);
  #asked = 0;

  /** Reads the list again; an answer overtaken by a later refresh is dropped, and an equal
   *  one leaves the list (and its readers) alone. Failures keep the last list. */
  async refresh(): Promise<void> {
    const seq = ++this.#asked;
    let answer: unknown;
    try {
      answer = await commands.recent_list();
    } catch {
      return;
    }
    if (seq !== this.#asked || !Array.isArray(answer)) return;
    const items = answer.filter(is_recent_item);
    if (JSON.stringify(items) !== JSON.stringify(this.items)) this.items = items;
  }

  async clear(): Promise<void> {
    try {
      await commands.recent_clear();
    } catch {
      // the list stays as it was
    }
    await this.refresh();
  }

  /** Back to the state at start (tests). */
  reset(): void {
    this.#asked += 1;
    this.items = [];
  }
}

function is_recent_item(value: unknown): value is RecentItem {
  if (typeof value !== 'object' || value === null) return false;
  const item = value as Record<string, unknown>;
  return typeof item.path === 'string' && typeof item.file_name === 'string';
}

export const RecentBooks = new RecentBooksClass();

/** The name of the folder that holds the file: the last-but-one non-empty part of the path. */
export function parent_folder(path: string): string {
  const parts = path.split(/[/\\]/).filter((part) => part !== '');
  return parts.length >= 2 ? parts[parts.length - 2]! : path;
}

/** The titles the entries show by: the trimmed title, else the file name; a title that occurs
 *  more than once among the entries shows with its folder. */
export function display_titles(items: readonly RecentItem[]): string[] {
  const plain = items.map((item) => {
    const title = typeof item.title === 'string' ? item.title.trim() : '';
    return title === '' ? item.file_name : title;
  });
  const counts = new Map<string, number>();
  for (const title of plain) counts.set(title, (counts.get(title) ?? 0) + 1);
  return plain.map((title, i) =>
    (counts.get(title) ?? 0) > 1 ? translate('recent.withFolder', { title, folder: parent_folder(items[i]!.path) }) : title,
  );
}
