// The import review: each warning's text, section and place, and the matching of the scene
// breaks the import made from blank lines to the section as it stands now.
import type { ImportWarning, OutlineEntry } from '../lib/types';
import { section_words } from './outline';
import type { Block } from './store.svelte';
import { runs_text } from './text/markup';

/** The warning kinds this version knows, in their wire order, with their message keys. */
export const WARNING_KEYS: Readonly<Record<string, string>> = {
  'no-title': 'manuscript.warning.noTitle',
  'no-chapters': 'manuscript.warning.noChapters',
  'text-before-first-chapter': 'manuscript.warning.textBeforeFirstChapter',
  'title-page-replaced': 'manuscript.warning.titlePageReplaced',
  'table-of-contents-removed': 'manuscript.warning.tableOfContentsRemoved',
  'table-flattened': 'manuscript.warning.tableFlattened',
  'table-simplified': 'manuscript.warning.tableSimplified',
  'text-box-skipped': 'manuscript.warning.textBoxSkipped',
  'image-unsupported': 'manuscript.warning.imageUnsupported',
  'image-missing': 'manuscript.warning.imageMissing',
  'tracked-changes-accepted': 'manuscript.warning.trackedChangesAccepted',
  'line-breaks-joined': 'manuscript.warning.lineBreaksJoined',
  'page-breaks-ignored': 'manuscript.warning.pageBreaksIgnored',
  'scene-breaks-from-blank-lines': 'manuscript.warning.sceneBreaksFromBlankLines',
  'damaged-file': 'manuscript.warning.damagedFile',
  'footnote-missing': 'manuscript.warning.footnoteMissing',
  'footnote-unused': 'manuscript.warning.footnoteUnused',
  'verse-not-closed': 'manuscript.warning.verseNotClosed',
  'front-matter-key-ignored': 'manuscript.warning.frontMatterKeyIgnored',
  'list-flattened': 'manuscript.warning.listFlattened',
  'end-mark-removed': 'manuscript.warning.endMarkRemoved',
  'image-position-dropped': 'manuscript.warning.imagePositionDropped',
  'alternative-format-skipped': 'manuscript.warning.alternativeFormatSkipped',
};

/** Named forms: the kind, the detail kind that gives the name, the detail field and the key. */
const NAMED: Readonly<Record<string, { detail: string; field: string; param: string; key: string }>> = {
  'image-missing': { detail: 'image', field: 'name', param: 'name', key: 'manuscript.warning.imageMissingNamed' },
  'image-unsupported': { detail: 'image', field: 'name', param: 'name', key: 'manuscript.warning.imageUnsupportedNamed' },
  'footnote-missing': { detail: 'footnote', field: 'label', param: 'label', key: 'manuscript.warning.footnoteMissingNamed' },
  'footnote-unused': { detail: 'footnote', field: 'label', param: 'label', key: 'manuscript.warning.footnoteUnusedNamed' },
  'front-matter-key-ignored': {
    detail: 'front-matter-key',
    field: 'key',
    param: 'key',
    key: 'manuscript.warning.frontMatterKeyIgnoredNamed',
  },
  'verse-not-closed': { detail: 'fence', field: 'name', param: 'name', key: 'manuscript.warning.verseNotClosedNamed' },
};

export type WarningText =
  | { key: string; params?: Record<string, string> }
  /** A kind this version does not know: its native English sentence. */
  | { english: string };

export function warning_text(w: ImportWarning): WarningText {
  const named = NAMED[w.kind];
  if (named !== undefined && w.detail?.kind === named.detail) {
    const value = w.detail[named.field];
    // An image detail names nothing without a name; the other details always carry theirs.
    if (typeof value === 'string' && (named.detail !== 'image' || value !== '')) {
      return { key: named.key, params: { [named.param]: value } };
    }
  }
  const key = Object.prototype.hasOwnProperty.call(WARNING_KEYS, w.kind) ? WARNING_KEYS[w.kind] : undefined;
  return key !== undefined ? { key } : { english: w.message };
}

export interface ImportRecord {
  file: string;
  format: 'docx' | 'markdown';
  ids: readonly number[];
}

/** The section a warning was made for: through the import record's ids, else the outline. */
export function warning_section_id(
  w: ImportWarning,
  record: ImportRecord | null,
  outline: readonly OutlineEntry[],
): number | null {
  if (typeof w.section !== 'number') return null;
  if (record !== null) return record.ids[w.section] ?? null;
  return outline[w.section]?.id ?? null;
}

export function warning_place(w: ImportWarning, record: ImportRecord | null): { key: string; params: { number: number; file: string } } | null {
  if (w.location === 0 || record === null) return null;
  return {
    key: record.format === 'docx' ? 'manuscript.warnings.paragraph' : 'manuscript.warnings.line',
    params: { number: w.location, file: record.file },
  };
}

export interface RecordedBreak {
  block: number;
  words: string;
}

export function scene_breaks_of(w: ImportWarning): RecordedBreak[] | null {
  if (w.detail?.kind !== 'scene-breaks') return null;
  const breaks = w.detail.breaks;
  if (!Array.isArray(breaks)) return [];
  const out: RecordedBreak[] = [];
  for (const b of breaks) {
    if (typeof b === 'object' && b !== null && !Array.isArray(b) && typeof b.block === 'number') {
      out.push({ block: b.block, words: typeof b.words === 'string' ? b.words : '' });
    }
  }
  return out;
}

// --- Lead texts -----------------------------------------------------------------------------

function blank(text: string): boolean {
  return text.trim() === '';
}

/** The text a scene break is matched by: the start of the block after it. */
export function lead_text(block: Block | undefined, depth = 0): string {
  if (block === undefined || depth > 32) return '';
  switch (block.type) {
    case 'paragraph':
    case 'heading':
      return runs_text(block.content);
    case 'verse': {
      const lines = Array.isArray(block.lines) ? block.lines : [];
      for (const line of lines) {
        const text = runs_text(line);
        if (!blank(text)) return text;
      }
      return '';
    }
    case 'block-quote': {
      const blocks = Array.isArray(block.blocks) ? (block.blocks as Block[]) : [];
      return lead_text(blocks[0], depth + 1);
    }
    case 'table': {
      const rows = Array.isArray(block.rows) ? block.rows : [];
      for (const row of rows) {
        if (!Array.isArray(row)) continue;
        for (const cell of row) {
          if (typeof cell !== 'object' || cell === null || Array.isArray(cell)) continue;
          const text = runs_text(cell.content);
          if (!blank(text)) return text;
        }
      }
      return '';
    }
    default:
      return '';
  }
}

function single_spaced(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

/** The recorded words without a final "…", white space made single, ends trimmed. */
export function normalise_words(words: string): string {
  return single_spaced(words.endsWith('…') ? words.slice(0, -1) : words);
}

/** Each recorded break's block in the section now, or null when it has been removed. */
export function match_scene_breaks(breaks: readonly RecordedBreak[], blocks: readonly Block[]): (number | null)[] {
  const taken = new Set<number>();
  const leads = blocks.map((block) => single_spaced(lead_text(block)));
  return breaks.map((recorded) => {
    const words = normalise_words(recorded.words);
    let found: number | null = null;
    if (words !== '') {
      for (let i = 0; i < blocks.length - 1; i++) {
        if (blocks[i]!.type !== 'scene-break' || taken.has(i)) continue;
        if (blocks[i + 1]!.type === 'scene-break') continue;
        if (leads[i + 1]!.startsWith(words)) {
          found = i;
          break;
        }
      }
    }
    if (found === null && blocks[recorded.block]?.type === 'scene-break' && !taken.has(recorded.block)) {
      found = recorded.block;
    }
    if (found !== null) taken.add(found);
    return found;
  });
}

/** "{n} sections · {m} words" parts for the book summary. */
export function summary_counts(outline: readonly Pick<OutlineEntry, 'words' | 'epigraph_words'>[]): { sections: number; words: number } {
  return { sections: outline.length, words: outline.reduce((sum, entry) => sum + section_words(entry), 0) };
}
