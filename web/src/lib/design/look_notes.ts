// The notes of a starting look's card: what stays the book's, what only one chapter can take,
// and what the theme keeps as its own.
import { translate } from '../i18n.svelte';
import { find_param, type ThemeInfo } from './model';
import { localized } from './texts';

function labels(theme: ThemeInfo | null, names: readonly string[]): string {
  return names
    .map((name) => {
      const def = find_param(theme, name);
      return def ? localized(def.label) : name;
    })
    .join(', ');
}

export function look_notes(theme: ThemeInfo | null, lists: { bookOnly?: string[]; chapterOnly: string[]; kept: string[] }): string[] {
  const out: string[] = [];
  if (lists.bookOnly && lists.bookOnly.length > 0) out.push(translate('chapterDesign.pageTypes.bookOnly', { options: labels(theme, lists.bookOnly) }));
  if (lists.chapterOnly.length > 0) out.push(translate('design.pageTypes.chapterOnly', { options: labels(theme, lists.chapterOnly) }));
  if (lists.kept.length > 0) out.push(translate('design.pageTypes.kept', { theme: localized(theme?.manifest.name), options: labels(theme, lists.kept) }));
  return out;
}
