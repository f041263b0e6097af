// The engine of one editable text box: shows the book's runs without ever overwriting what is
// being typed, and sends the runs read back from the box after a pause, on leaving it, on a
// flush or before moving on, only when they differ from what was last shown or sent.
import { caret_offset, selection_inside, set_caret } from './caret';
import { normalize_runs, read_runs, render_runs, runs_key, type MarkupSources, type Run } from './markup';

export const COMMIT_DELAY_MS = 800;

export interface EditorHost {
  element(): HTMLElement | null;
  send(runs: Run[]): void;
}

export interface UndoTarget {
  undo(): unknown;
  redo(): unknown;
}

/** Pasted text as one line: line feeds and carriage returns with the white space around them
 *  become one blank, tabs a blank. */
export function paste_text(text: string): string {
  return text.replace(/[^\S\r\n]*[\r\n][\s]*/g, ' ').replace(/\t/g, ' ');
}

/** A replacement the web view offers for text made only of straight quotes, apostrophes and
 *  hyphens is its automatic punctuation, which the book does not want. */
export function refused_replacement(replaced: string): boolean {
  return replaced !== '' && /^["'-]+$/.test(replaced);
}

export class TextEditor {
  #host: EditorHost;
  #undo: UndoTarget;
  #sources: MarkupSources = { links: [], notes: [] };
  #last: string | null = null;
  #first = 1;
  #dirty = false;
  #composing = false;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #caret = 0;
  #restore: number | null = null;

  constructor(host: EditorHost, undo: UndoTarget) {
    this.#host = host;
    this.#undo = undo;
  }

  get dirty(): boolean {
    return this.#dirty;
  }

  show(runs: unknown, first = 1): void {
    if (this.#dirty) return;
    const element = this.#host.element();
    if (element === null) return;
    if (first === this.#first && this.#last !== null && runs_key(normalize_runs(runs)) === this.#last) return;
    const focused = element.ownerDocument.activeElement === element;
    const caret = focused ? caret_offset(element) : null;
    this.#sources = render_runs(element, runs, first);
    this.#last = runs_key(read_runs(element, this.#sources));
    this.#first = first;
    if (caret !== null) set_caret(element, caret);
  }

  commit(): void {
    this.#cancel();
    if (!this.#dirty || this.#composing) return;
    this.#dirty = false;
    const element = this.#host.element();
    if (element === null) return;
    const runs = read_runs(element, this.#sources);
    const key = runs_key(runs);
    if (key === this.#last) return;
    this.#last = key;
    this.#host.send(runs);
  }

  typed(): void {
    const element = this.#host.element();
    if (element !== null && this.#restore !== null) {
      set_caret(element, this.#restore);
      this.#restore = null;
    }
    if (element !== null) this.#caret = caret_offset(element) ?? this.#caret;
    this.#dirty = true;
    this.#cancel();
    if (!this.#composing) this.#timer = setTimeout(() => this.commit(), COMMIT_DELAY_MS);
  }

  compositionstart(): void {
    this.#composing = true;
    this.#cancel();
  }

  compositionend(): void {
    this.#composing = false;
    this.typed();
  }

  beforeinput(event: InputEvent): void {
    const element = this.#host.element();
    switch (event.inputType) {
      case 'insertText': {
        const selection = element ? selection_inside(element) : null;
        const start = element && selection ? caret_offset(element) : null;
        if (start !== null) this.#caret = start + (event.data?.length ?? 0);
        break;
      }
      case 'historyUndo':
        event.preventDefault();
        void this.#undo.undo();
        break;
      case 'historyRedo':
        event.preventDefault();
        void this.#undo.redo();
        break;
      case 'insertParagraph':
      case 'insertFromDrop':
      case 'deleteByDrag':
        event.preventDefault();
        break;
      case 'insertReplacementText': {
        const ranges = event.getTargetRanges?.() ?? [];
        const replaced = ranges.map((r) => {
          const range = element?.ownerDocument.createRange();
          if (!range) return '';
          range.setStart(r.startContainer, r.startOffset);
          range.setEnd(r.endContainer, r.endOffset);
          return range.toString();
        });
        if (replaced.length > 0 && replaced.every(refused_replacement)) {
          event.preventDefault();
          this.#restore = this.#caret;
        }
        break;
      }
    }
  }

  paste(event: ClipboardEvent): void {
    event.preventDefault();
    const text = paste_text(event.clipboardData?.getData('text/plain') ?? '');
    if (text === '') return;
    const element = this.#host.element();
    if (element === null) return;
    const doc = element.ownerDocument;
    let inserted = false;
    try {
      inserted = typeof doc.execCommand === 'function' && doc.execCommand('insertText', false, text);
    } catch {
      inserted = false;
    }
    if (inserted) return;
    const selection = selection_inside(element);
    const node = doc.createTextNode(text);
    if (selection !== null) {
      const range = selection.getRangeAt(0);
      range.deleteContents();
      range.insertNode(node);
      range.setStartAfter(node);
      range.collapse(true);
      selection.removeAllRanges();
      selection.addRange(range);
    } else {
      element.appendChild(node);
    }
    this.typed();
  }

  /** Remembers the caret while the box has focus; gives the function that stops it. */
  track(): () => void {
    const element = this.#host.element();
    if (element === null) return () => {};
    const doc = element.ownerDocument;
    const listener = () => {
      if (doc.activeElement !== element) return;
      const selection = selection_inside(element);
      if (selection === null || !selection.isCollapsed) return;
      this.#caret = caret_offset(element) ?? this.#caret;
    };
    doc.addEventListener('selectionchange', listener);
    return () => doc.removeEventListener('selectionchange', listener);
  }

  #cancel(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
  }
}
