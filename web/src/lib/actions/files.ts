// What a path names: its file name and the kind of file the interface makes of it.

export type FileKind = 'project' | 'manuscript' | 'picture' | 'unsupported';

/** The text after the last "/" or "\" of the path, or the whole path when that is empty. */
export function base_name(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  const name = path.slice(cut + 1);
  return name === '' ? path : name;
}

const KINDS: Readonly<Record<string, FileKind>> = {
  marrowleaf: 'project',
  docx: 'manuscript',
  md: 'manuscript',
  markdown: 'manuscript',
  jpg: 'picture',
  jpeg: 'picture',
  png: 'picture',
  gif: 'picture',
  webp: 'picture',
  svg: 'picture',
};

/** The kind by the extension: the file name after its last dot (the whole name without one),
 *  in lower case. */
export function file_kind(path: string): FileKind {
  const name = base_name(path);
  const extension = name.slice(name.lastIndexOf('.') + 1).toLowerCase();
  return Object.prototype.hasOwnProperty.call(KINDS, extension) ? KINDS[extension]! : 'unsupported';
}
