// The native file dialogs of the interface: which files each one offers, where it starts and
// the name a save dialog suggests.
import { ApiError } from '../api';
import { get_host, type DialogOptions } from '../host';
import { translate } from '../i18n.svelte';

let defaultFolder: string | null = null;

/** Where the dialogs start; follows the preference `default_folder`. */
export function set_default_folder(folder: string | null): void {
  defaultFolder = folder === '' ? null : folder;
}

export function default_folder(): string | null {
  return defaultFolder;
}

// Direction marks and embeddings: invisible, and able to make a name read differently.
const CONTROLS = /[\p{Cc}\u200E\u200F\u202A-\u202E\u2066-\u2069]/gu;
const RESERVED = /[/\\:*?"<>|]+/g;
const EDGES = /^[\s.-]+|[\s.-]+$/gu;

/** A book title as a file name: white space runs to one space, control characters and
 *  direction marks dropped, runs of characters that file systems reserve to one "-", then
 *  white space, dots and hyphens trimmed from both ends. May give an empty text. */
export function sanitize_file_name(title: string): string {
  return title.replace(/\s+/gu, ' ').replace(CONTROLS, '').replace(RESERVED, '-').replace(EDGES, '');
}

/** The file name a save dialog suggests for a book title. */
export function suggested_file_name(title: string | null, extension: string): string {
  const name = sanitize_file_name(title ?? '');
  return `${name === '' ? translate('header.untitled') : name}.${extension}`;
}

/** The suggested path: the file name alone without a default folder, else joined to it by the
 *  folder's own separator ("\" only for a folder with "\" and no "/"). */
export function suggested_path(title: string | null, extension: string, folder: string | null = defaultFolder): string {
  const name = suggested_file_name(title, extension);
  if (folder === null || folder === '') return name;
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return folder.endsWith(separator) ? folder + name : folder + separator + name;
}

async function show(options: DialogOptions): Promise<string | null> {
  const host = get_host();
  if (host === null) throw new ApiError('internal', 'no native side');
  let answer: unknown;
  try {
    answer = await host.dialog(options);
  } catch (thrown) {
    throw ApiError.from(thrown);
  }
  // Anything but one path text counts as nothing chosen.
  return typeof answer === 'string' && answer !== '' ? answer : null;
}

function open_file(filter: string, extensions: string[]): Promise<string | null> {
  return show({ kind: 'open', filters: [{ name: translate(filter), extensions }], default_path: defaultFolder });
}

function save_file(title: string | null, filter: string, extension: string): Promise<string | null> {
  return show({
    kind: 'save',
    filters: [{ name: translate(filter), extensions: [extension] }],
    default_path: suggested_path(title, extension),
  });
}

/** Each resolves to the chosen path or null when cancelled, and rejects with an ApiError when
 *  the dialog itself fails. */
export const choose_manuscript = () => open_file('dialog.filter.manuscript', ['docx', 'md', 'markdown']);
export const choose_project = () => open_file('dialog.filter.project', ['marrowleaf']);
export const choose_cover = () => open_file('bookDetails.cover.filter', ['jpg', 'jpeg', 'png']);
export const choose_picture = () => open_file('picture.filter', ['jpg', 'jpeg', 'png', 'gif', 'webp', 'svg']);
export const choose_folder = () => show({ kind: 'folder', default_path: defaultFolder });
export const choose_project_target = (title: string | null) => save_file(title, 'dialog.filter.project', 'marrowleaf');
export const choose_pdf_target = (title: string | null) => save_file(title, 'dialog.filter.pdf', 'pdf');
export const choose_epub_target = (title: string | null) => save_file(title, 'dialog.filter.epub', 'epub');
