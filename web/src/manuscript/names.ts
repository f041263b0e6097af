// A section's names: its kind's label, the label with its printed number, and the name the
// outline, the announcements and the links show.
import { translate } from '../lib/i18n.svelte';
import type { OutlineEntry } from '../lib/types';

/** The seventeen section kinds in the order of the kind list. */
export const SECTION_KINDS = [
  'half-title',
  'title-page',
  'copyright',
  'dedication',
  'epigraph',
  'table-of-contents',
  'foreword',
  'preface',
  'prologue',
  'part',
  'chapter',
  'epilogue',
  'afterword',
  'acknowledgments',
  'about-the-author',
  'also-by',
  'other',
] as const;

export type SectionKind = (typeof SECTION_KINDS)[number];

function camel(kind: string): string {
  return kind.replace(/-([a-z])/g, (_whole, letter: string) => letter.toUpperCase());
}

export function section_kind_key(kind: string): string {
  return `section.kind.${camel(kind)}`;
}

export function section_kind_label(kind: string): string {
  return translate(section_kind_key(kind));
}

type Named = Pick<OutlineEntry, 'kind' | 'title' | 'number'>;

export function section_number_label(entry: Named): string {
  const label = section_kind_label(entry.kind);
  return entry.number === null ? label : `${label} ${entry.number}`;
}

export function section_display_name(entry: Named): string {
  return typeof entry.title === 'string' && entry.title !== '' ? entry.title : section_number_label(entry);
}
