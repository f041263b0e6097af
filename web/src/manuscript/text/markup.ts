// Inline runs as editable markup and back, and the plain texts and footnote counts of runs and
// blocks. URLs and footnotes never become editable text: the markup names them by index into
// the sources kept beside it. Text only ever goes in as text nodes and attributes.
import type { Json } from '../../lib/types';

export type Run =
  | { type: 'text'; text: string }
  | { type: 'line-break' }
  | { type: 'footnote'; blocks: Json[] }
  | { type: 'link'; url: string; content: Run[] }
  | { type: ContainerType; content: Run[] };

export type ContainerType = 'emphasis' | 'strong' | 'small-caps' | 'redacted' | 'superscript' | 'subscript';

export const CONTAINERS: ReadonlySet<string> = new Set([
  'emphasis',
  'strong',
  'small-caps',
  'redacted',
  'superscript',
  'subscript',
  'link',
]);

export interface MarkupSources {
  links: string[];
  notes: Json[][];
}

// Nesting deeper than this is not followed: the book's own reader bounds its depth far lower.
const MAX_DEPTH = 64;

type Obj = { [key: string]: Json };

function is_obj(value: unknown): value is Obj {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function as_runs(value: unknown): Run[] {
  return Array.isArray(value) ? (value.filter(is_obj) as unknown as Run[]) : [];
}

function content_of(run: Run): Run[] {
  return 'content' in run ? as_runs(run.content) : [];
}

// --- Plain texts and counts -----------------------------------------------------------------

function runs_text_at(runs: readonly Run[], depth: number): string {
  if (depth > MAX_DEPTH) return '';
  let out = '';
  for (const run of runs) {
    if (run.type === 'text') out += typeof run.text === 'string' ? run.text : '';
    else if (run.type === 'line-break') out += ' ';
    else if (run.type !== 'footnote') out += runs_text_at(content_of(run), depth + 1);
  }
  return out;
}

/** Plain text: a line break is one blank, a footnote nothing. */
export function runs_text(runs: unknown): string {
  return runs_text_at(as_runs(runs), 0);
}

function blocks_of(value: unknown): Obj[] {
  return Array.isArray(value) ? value.filter(is_obj) : [];
}

function block_text_at(block: Obj, depth: number): string {
  if (depth > MAX_DEPTH) return '';
  switch (block.type) {
    case 'paragraph':
    case 'heading':
      return runs_text(block.content);
    case 'block-quote':
      return blocks_of(block.blocks)
        .map((b) => block_text_at(b, depth + 1))
        .join('\n');
    case 'verse':
      return (Array.isArray(block.lines) ? block.lines : []).map((line) => runs_text(line)).join('\n');
    case 'list':
      return (Array.isArray(block.items) ? block.items : [])
        .map((item) =>
          blocks_of(item)
            .map((b) => block_text_at(b, depth + 1))
            .join('\n'),
        )
        .join('\n');
    case 'image':
      return typeof block.alt === 'string' ? block.alt : '';
    case 'table':
      return (Array.isArray(block.rows) ? block.rows : [])
        .map((row) => (Array.isArray(row) ? row.filter(is_obj).map((cell) => runs_text(cell.content)) : []).join('\t'))
        .join('\n');
    default:
      return '';
  }
}

export function block_text(block: unknown): string {
  return is_obj(block) ? block_text_at(block, 0) : '';
}

function footnotes_at(runs: readonly Run[], depth: number): number {
  if (depth > MAX_DEPTH) return 0;
  let count = 0;
  for (const run of runs) {
    if (run.type === 'footnote') count += 1;
    else if (CONTAINERS.has(run.type)) count += footnotes_at(content_of(run), depth + 1);
  }
  return count;
}

/** Footnotes of runs, counting inside container runs but not inside footnotes. */
export function footnote_count(runs: unknown): number {
  return footnotes_at(as_runs(runs), 0);
}

function block_footnotes_at(block: Obj, depth: number): number {
  if (depth > MAX_DEPTH) return 0;
  const sum = (blocks: Obj[]) => blocks.reduce((n, b) => n + block_footnotes_at(b, depth + 1), 0);
  switch (block.type) {
    case 'paragraph':
    case 'heading':
      return footnote_count(block.content);
    case 'block-quote':
      return sum(blocks_of(block.blocks));
    case 'verse':
      return (Array.isArray(block.lines) ? block.lines : []).reduce<number>((n, line) => n + footnote_count(line), 0);
    case 'list':
      return (Array.isArray(block.items) ? block.items : []).reduce<number>((n, item) => n + sum(blocks_of(item)), 0);
    case 'image':
      return footnote_count(block.caption);
    case 'table': {
      let n = footnote_count(block.caption);
      for (const row of Array.isArray(block.rows) ? block.rows : []) {
        if (Array.isArray(row)) for (const cell of row.filter(is_obj)) n += footnote_count(cell.content);
      }
      return n;
    }
    default:
      return 0;
  }
}

export function block_footnote_count(block: unknown): number {
  return is_obj(block) ? block_footnotes_at(block, 0) : 0;
}

// --- Normalising ------------------------------------------------------------------------------

function normalize_at(runs: readonly Run[], depth: number): Run[] {
  const out: Run[] = [];
  for (const run of runs) {
    let next: Run = run;
    if (CONTAINERS.has(run.type)) {
      const content = depth > MAX_DEPTH ? [] : normalize_at(content_of(run), depth + 1);
      if (content.length === 0) continue;
      next = { ...run, content } as Run;
    } else if (run.type === 'text') {
      if (typeof run.text !== 'string' || run.text === '') continue;
    }
    const last = out[out.length - 1];
    if (last !== undefined && last.type === 'text' && next.type === 'text') {
      out[out.length - 1] = { type: 'text', text: last.text + next.text };
      continue;
    }
    if (
      last !== undefined &&
      CONTAINERS.has(next.type) &&
      last.type === next.type &&
      (next.type !== 'link' || (last as { url: string }).url === (next as { url: string }).url)
    ) {
      const content = normalize_at([...content_of(last), ...content_of(next)], depth + 1);
      out[out.length - 1] = { ...last, content } as Run;
      continue;
    }
    out.push(next);
  }
  return out;
}

/** Drops empty runs and merges neighbours of one kind (links only with the same URL);
 *  line breaks and footnotes are never merged. */
export function normalize_runs(runs: unknown): Run[] {
  return normalize_at(as_runs(runs), 0);
}

// --- Markup -----------------------------------------------------------------------------------

const ELEMENT_OF: Readonly<Record<ContainerType, { tag: string; className?: string }>> = {
  emphasis: { tag: 'em' },
  strong: { tag: 'strong' },
  'small-caps': { tag: 'span', className: 'small-caps' },
  redacted: { tag: 'span', className: 'redacted' },
  superscript: { tag: 'sup' },
  subscript: { tag: 'sub' },
};

/** The plain text of a footnote's blocks, joined by line feeds, for its tooltip. */
export function note_text(blocks: unknown): string {
  return blocks_of(blocks)
    .map((b) => block_text(b))
    .join('\n');
}

function write_runs(doc: Document, parent: Node, runs: readonly Run[], sources: MarkupSources, next: { note: number }, depth: number): void {
  if (depth > MAX_DEPTH) return;
  for (const run of runs) {
    switch (run.type) {
      case 'text':
        if (typeof run.text === 'string') parent.appendChild(doc.createTextNode(run.text));
        break;
      case 'line-break':
        parent.appendChild(doc.createElement('br'));
        break;
      case 'footnote': {
        const sup = doc.createElement('sup');
        sup.className = 'footnote';
        sup.contentEditable = 'false';
        sup.dataset.note = String(sources.notes.length);
        sources.notes.push(Array.isArray(run.blocks) ? run.blocks : []);
        sup.textContent = String(next.note++);
        sup.title = note_text(run.blocks);
        parent.appendChild(sup);
        break;
      }
      case 'link': {
        const span = doc.createElement('span');
        span.className = 'link';
        span.dataset.link = String(sources.links.length);
        const url = typeof run.url === 'string' ? run.url : '';
        sources.links.push(url);
        span.title = url;
        write_runs(doc, span, content_of(run), sources, next, depth + 1);
        parent.appendChild(span);
        break;
      }
      default: {
        const shape = ELEMENT_OF[run.type as ContainerType];
        if (shape === undefined) break;
        const element = doc.createElement(shape.tag);
        if (shape.className) element.className = shape.className;
        write_runs(doc, element, content_of(run), sources, next, depth + 1);
        parent.appendChild(element);
      }
    }
  }
}

/** Replaces the element's children with the runs' markup; footnotes numbered from `first`. */
export function render_runs(element: HTMLElement, runs: unknown, first = 1): MarkupSources {
  const sources: MarkupSources = { links: [], notes: [] };
  const fragment = element.ownerDocument.createDocumentFragment();
  write_runs(element.ownerDocument, fragment, as_runs(runs), sources, { note: first }, 0);
  element.replaceChildren(fragment);
  return sources;
}

function index_in(value: string | undefined, length: number): number | null {
  if (value === undefined || !/^\d+$/.test(value)) return null;
  const index = Number(value);
  return index < length ? index : null;
}

function read_children(node: Node, sources: MarkupSources, depth: number): Run[] {
  const out: Run[] = [];
  if (depth > MAX_DEPTH) return out;
  for (const child of Array.from(node.childNodes)) {
    if (child.nodeType === 3) {
      const pieces = (child.nodeValue ?? '').split('\n');
      pieces.forEach((piece, i) => {
        if (i > 0) out.push({ type: 'line-break' });
        if (piece !== '') out.push({ type: 'text', text: piece });
      });
      continue;
    }
    if (child.nodeType !== 1) continue;
    const element = child as HTMLElement;
    const tag = element.tagName.toLowerCase();
    if (element.dataset?.note !== undefined) {
      const index = index_in(element.dataset.note, sources.notes.length);
      if (index !== null) out.push({ type: 'footnote', blocks: sources.notes[index]! });
      continue;
    }
    const inner = () => read_children(element, sources, depth + 1);
    if (tag === 'br') out.push({ type: 'line-break' });
    else if (tag === 'em' || tag === 'i') out.push({ type: 'emphasis', content: inner() });
    else if (tag === 'strong' || tag === 'b') out.push({ type: 'strong', content: inner() });
    else if (tag === 'span' && element.classList.contains('small-caps')) out.push({ type: 'small-caps', content: inner() });
    else if (tag === 'span' && element.classList.contains('redacted')) out.push({ type: 'redacted', content: inner() });
    else if (tag === 'span' && element.dataset.link !== undefined) {
      const index = index_in(element.dataset.link, sources.links.length);
      if (index !== null) out.push({ type: 'link', url: sources.links[index]!, content: inner() });
      else out.push(...inner());
    } else if (tag === 'sup') out.push({ type: 'superscript', content: inner() });
    else if (tag === 'sub') out.push({ type: 'subscript', content: inner() });
    else out.push(...inner());
  }
  return out;
}

/** The runs of the element's markup, normalised, without one line break at the very end. */
export function read_runs(element: HTMLElement, sources: MarkupSources): Run[] {
  const runs = normalize_runs(read_children(element, sources, 0));
  drop_trailing_break(runs);
  return runs;
}

function drop_trailing_break(runs: Run[]): void {
  if (runs[runs.length - 1]?.type === 'line-break') runs.pop();
}

/** The serialised form compared by the editors: keys in sorted order, so that runs read back
 *  from the page compare equal to the same runs as the native side writes them. */
export function runs_key(runs: readonly Run[]): string {
  return JSON.stringify(runs, (_key, value: unknown) => {
    if (typeof value !== 'object' || value === null || Array.isArray(value)) return value;
    const record = value as Record<string, unknown>;
    return Object.fromEntries(Object.keys(record).sort().map((k) => [k, record[k]]));
  });
}
