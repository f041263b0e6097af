import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  block_footnote_count,
  block_text,
  footnote_count,
  normalize_runs,
  read_runs,
  render_runs,
  runs_text,
  type Run,
} from '../../../src/manuscript/text/markup';
import { COMMIT_DELAY_MS, paste_text, refused_replacement, TextEditor } from '../../../src/manuscript/text/editor';
import { table_grid } from '../../../src/manuscript/text/grid';
import { first_numbers } from '../../../src/manuscript/text/numbering';
import { cell_beyond } from '../../../src/manuscript/text/caret';

const t = (text: string): Run => ({ type: 'text', text });
const em = (...content: Run[]): Run => ({ type: 'emphasis', content });
const strong = (...content: Run[]): Run => ({ type: 'strong', content });
const link = (url: string, ...content: Run[]): Run => ({ type: 'link', url, content });
const note = (text: string): Run => ({ type: 'footnote', blocks: [{ type: 'paragraph', content: [t(text)] }] as never });
const br: Run = { type: 'line-break' };

function element(): HTMLElement {
  const div = document.createElement('div');
  document.body.appendChild(div);
  return div;
}

describe('markup round trip', () => {
  it.each([
    ['text', [t('plain')]],
    ['line break', [t('a'), br, t('b')]],
    ['emphasis', [t('a '), em(t('b')), t(' c')]],
    ['strong inside emphasis', [em(t('a'), strong(t('b')))]],
    ['small caps and redacted', [{ type: 'small-caps', content: [t('sc')] }, t(' '), { type: 'redacted', content: [t('x')] }]],
    ['superscript and subscript', [{ type: 'superscript', content: [t('2')] }, { type: 'subscript', content: [t('n')] }]],
    ['link', [link('https://e.org/?a=1&b=<2>', t('site'))]],
    ['footnote', [t('text'), note('the note')]],
  ] as [string, Run[]][])('%s', (_name, runs) => {
    const box = element();
    const sources = render_runs(box, runs, 1);
    expect(read_runs(box, sources)).toEqual(normalize_runs(runs));
  });

  it('footnotes are numbered from the first number, not editable, with their text as tooltip', () => {
    const box = element();
    render_runs(box, [note('one'), t(' '), em(note('two'))], 3);
    const sups = [...box.querySelectorAll('sup.footnote')] as HTMLElement[];
    expect(sups.map((s) => s.textContent)).toEqual(['3', '4']);
    expect(sups[0]!.contentEditable).toBe('false');
    expect(sups[1]!.title).toBe('two');
  });

  it('untrusted text stays text: markup in runs and URLs never becomes elements', () => {
    const box = element();
    render_runs(box, [t('<img src=x onerror=alert(1)>'), link('javascript:alert(1)', t('go'))]);
    expect(box.querySelector('img')).toBeNull();
    expect(box.querySelector('a')).toBeNull();
    expect(box.textContent).toBe('<img src=x onerror=alert(1)>go');
    expect(box.querySelector('[data-link]')!.getAttribute('title')).toBe('javascript:alert(1)');
  });

  it('reads i and b, unknown link and note indices, other elements as their children', () => {
    const box = element();
    box.append(
      Object.assign(document.createElement('i'), { textContent: 'i' }),
      Object.assign(document.createElement('b'), { textContent: 'b' }),
    );
    const badLink = document.createElement('span');
    badLink.dataset.link = '7';
    badLink.textContent = 'kept';
    const badNote = document.createElement('sup');
    badNote.dataset.note = '3';
    badNote.textContent = '9';
    const div = document.createElement('div');
    div.textContent = 'inner';
    box.append(badLink, badNote, div, document.createComment('c'));
    expect(read_runs(box, { links: [], notes: [] })).toEqual([em(t('i')), strong(t('b')), t('keptinner')]);
  });

  it('line feeds in text become line breaks; one trailing break is dropped', () => {
    const box = element();
    box.append(document.createTextNode('a\nb\n'), document.createElement('br'));
    expect(read_runs(box, { links: [], notes: [] })).toEqual([t('a'), br, t('b'), br]);
    box.replaceChildren(document.createTextNode('a'), document.createElement('br'));
    expect(read_runs(box, { links: [], notes: [] })).toEqual([t('a')]);
  });
});

describe('normalize_runs', () => {
  it.each([
    ['empty text dropped', [t(''), t('a')], [t('a')]],
    ['texts merged', [t('a'), t('b')], [t('ab')]],
    ['empty container dropped', [em(t('')), t('a')], [t('a')]],
    ['adjacent emphasis merged', [em(t('a')), em(t('b'))], [em(t('ab'))]],
    ['same-URL links merge', [link('u', t('a')), link('u', t('b'))], [link('u', t('ab'))]],
    ['other-URL links do not', [link('u', t('a')), link('v', t('b'))], [link('u', t('a')), link('v', t('b'))]],
    ['footnotes never merge', [note('a'), note('b')], [note('a'), note('b')]],
    ['line breaks never merge', [br, br], [br, br]],
    ['merging through a dropped run', [em(t('a')), t(''), em(t('b'))], [em(t('ab'))]],
  ] as [string, Run[], Run[]][])('%s', (_name, runs, want) => {
    expect(normalize_runs(runs)).toEqual(want);
  });
});

describe('plain texts and counts', () => {
  it('runs_text: a break is a blank, a footnote nothing', () => {
    expect(runs_text([t('a'), br, em(t('b'), note('x')), t('c')])).toBe('a bc');
  });

  it('block_text by type', () => {
    const p = (s: string) => ({ type: 'paragraph', content: [t(s)] });
    expect(block_text({ type: 'block-quote', blocks: [p('a'), p('b')] })).toBe('a\nb');
    expect(block_text({ type: 'verse', lines: [[t('x')], [], [t('y')]] })).toBe('x\n\ny');
    expect(block_text({ type: 'list', items: [[p('1'), p('2')], [p('3')]] })).toBe('1\n2\n3');
    expect(block_text({ type: 'image', asset: 'a', alt: 'alt' })).toBe('alt');
    expect(block_text({ type: 'table', rows: [[{ content: [t('a')] }, { content: [t('b')] }], [{ content: [t('c')] }]] })).toBe('a\tb\nc');
    expect(block_text({ type: 'scene-break' })).toBe('');
  });

  it('footnote counts through containers, never inside footnotes', () => {
    const nested: Run = { type: 'footnote', blocks: [{ type: 'paragraph', content: [note('inner')] }] as never };
    expect(footnote_count([note('a'), em(note('b')), nested])).toBe(3);
    expect(block_footnote_count({ type: 'table', caption: [note('c')], rows: [[{ content: [note('d')] }]] })).toBe(2);
    expect(block_footnote_count({ type: 'image', asset: 'a', alt: '' })).toBe(0);
  });

  it('numbering: 3 after two notes; a cell after the caption', () => {
    const blocks = [
      { type: 'paragraph', content: [note('1'), note('2')] },
      { type: 'paragraph', content: [note('3')] },
      { type: 'table', caption: [note('4')], rows: [[{ content: [note('5')] }]] },
      { type: 'paragraph', content: [] },
    ];
    expect(first_numbers(blocks as never)).toEqual([1, 3, 4, 6]);
  });
});

describe('paste and replacements', () => {
  it.each([
    ['one\n\n  two', 'one two'],
    ['a \r\n\r\n b\tc', 'a b c'],
    ['\n', ' '],
    ['no breaks', 'no breaks'],
  ])('%j → %j', (pasted, want) => {
    expect(paste_text(pasted)).toBe(want);
  });

  it.each([
    ['"', true],
    ["'", true],
    ['--', true],
    [`"'-`, true],
    ['teh', false],
    ['', false],
  ])('replacement of %j refused: %s', (text, refused) => {
    expect(refused_replacement(text)).toBe(refused);
  });

  it('pasted text never yields a line feed (random texts)', () => {
    let seed = 7;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const pieces = ['a', ' ', '\n', '\r', '\t', 'ü', '  '];
    for (let i = 0; i < 500; i++) {
      let text = '';
      for (let k = Math.floor(next() * 12); k > 0; k--) text += pieces[Math.floor(next() * pieces.length)];
      expect(/[\r\n\t]/.test(paste_text(text))).toBe(false);
    }
  });
});

describe('random runs survive markup', () => {
  it('render_runs → read_runs equals normalize_runs, without a trailing break', () => {
    let seed = 42;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
    const texts = ['a', 'b c', '', ' ', '<b>', '&amp;', 'ä'];
    const containers = ['emphasis', 'strong', 'small-caps', 'redacted', 'superscript', 'subscript', 'link'];
    const make = (depth: number): Run[] => {
      const out: Run[] = [];
      for (let n = Math.floor(next() * 4); n > 0; n--) {
        const pick = next();
        if (pick < 0.4 || depth > 2) out.push(t(texts[Math.floor(next() * texts.length)]!));
        else if (pick < 0.5) out.push(br);
        else if (pick < 0.6) out.push(note('n'));
        else {
          const type = containers[Math.floor(next() * containers.length)]!;
          const content = make(depth + 1);
          out.push(type === 'link' ? link(next() < 0.5 ? 'u' : 'v', ...content) : ({ type, content } as Run));
        }
      }
      return out;
    };
    const box = element();
    for (let i = 0; i < 400; i++) {
      const runs = make(0);
      const want = normalize_runs(runs);
      if (want.at(-1)?.type === 'line-break') want.pop();
      const sources = render_runs(box, runs);
      expect(read_runs(box, sources)).toEqual(want);
    }
  });
});

describe('TextEditor', () => {
  let box: HTMLElement;
  let sent: Run[][];
  let editor: TextEditor;
  const undo = { undo: vi.fn(), redo: vi.fn() };

  beforeEach(() => {
    vi.useFakeTimers();
    box = element();
    sent = [];
    editor = new TextEditor({ element: () => box, send: (runs) => sent.push(runs) }, undo);
  });
  afterEach(() => vi.useRealTimers());

  function type(text: string): void {
    box.lastChild!.textContent = (box.lastChild!.textContent ?? '') + text;
    editor.typed();
  }

  it('commits 800 ms after the last input, once', () => {
    editor.show([em(t('rain'))]);
    type('s');
    vi.advanceTimersByTime(COMMIT_DELAY_MS - 1);
    type('!');
    vi.advanceTimersByTime(COMMIT_DELAY_MS - 1);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual([[em(t('rains!'))]]);
    editor.commit();
    vi.advanceTimersByTime(COMMIT_DELAY_MS * 2);
    expect(sent).toHaveLength(1);
  });

  it('never commits while composing; the timer starts when the composition ends', () => {
    editor.show([t('a')]);
    editor.compositionstart();
    type('b');
    editor.commit();
    vi.advanceTimersByTime(COMMIT_DELAY_MS * 2);
    expect(sent).toEqual([]);
    editor.compositionend();
    vi.advanceTimersByTime(COMMIT_DELAY_MS);
    expect(sent).toEqual([[t('ab')]]);
  });

  it('show never touches a dirty box and keeps a clean box whose runs are unchanged', () => {
    editor.show([t('a')]);
    const node = box.firstChild;
    editor.show([t('a'), t('')]);
    expect(box.firstChild).toBe(node);
    type('b');
    editor.show([t('other')]);
    expect(box.textContent).toBe('ab');
    editor.commit();
    editor.show([t('ab')]);
    expect(box.firstChild).toBe(node);
    editor.show([t('ab')], 2);
    expect(box.firstChild).not.toBe(node);
  });

  it('runs written with their keys in another order count as unchanged', () => {
    editor.show([{ type: 'text', text: 'a' }]);
    const node = box.firstChild;
    editor.show([{ text: 'a', type: 'text' } as unknown as Run]);
    expect(box.firstChild).toBe(node);
  });

  it('sends nothing when the read-back equals the last text', () => {
    editor.show([t('a')]);
    type('');
    editor.commit();
    expect(sent).toEqual([]);
  });

  it('beforeinput: paragraphs and drops refused, history to the book', () => {
    editor.show([t('a')]);
    const fire = (inputType: string) => {
      const event = new InputEvent('beforeinput', { inputType, cancelable: true });
      editor.beforeinput(event);
      return event.defaultPrevented;
    };
    expect(fire('insertParagraph')).toBe(true);
    expect(fire('insertFromDrop')).toBe(true);
    expect(fire('deleteByDrag')).toBe(true);
    expect(fire('insertText')).toBe(false);
    expect(fire('historyUndo')).toBe(true);
    expect(fire('historyRedo')).toBe(true);
    expect(undo.undo).toHaveBeenCalledTimes(1);
    expect(undo.redo).toHaveBeenCalledTimes(1);
  });
});

describe('table grid', () => {
  const cell = (text: string, extra: Record<string, number> = {}) => ({ content: [t(text)], ...extra });
  it('extra cells widen the table', () => {
    const grid = table_grid({ columns: [{ align: 'left' }], rows: [[cell('a'), cell('b'), cell('c')]] });
    expect(grid.columns).toBe(3);
    expect(grid.rows[0]!.map((c) => c.column)).toEqual([0, 1, 2]);
  });

  it('a row span pushes the next row’s first cell into the second column', () => {
    const grid = table_grid({
      columns: [{}, {}],
      rows: [[cell('a', { rowspan: 2 }), cell('b')], [cell('c')]],
    });
    expect(grid.rows[1]!.map((c) => c.column)).toEqual([1]);
  });

  it('column spans and header rows capped by the rows', () => {
    const grid = table_grid({ columns: [{}, {}, {}], header_rows: 5, rows: [[cell('a', { colspan: 2 }), cell('b')], [cell('c'), cell('d'), cell('e')]] });
    expect(grid.rows[0]!.map((c) => c.column)).toEqual([0, 2]);
    expect(grid.headerRows).toBe(2);
  });
});

describe('cell below', () => {
  const box = (top: number, left: number, w = 50, h = 20) => ({ top, bottom: top + h, left, right: left + w });
  it('nearest band, nearest cell, ties leftmost', () => {
    const cells = [box(0, 0), box(0, 50), box(20, 0), box(21, 50), box(40, 0)];
    expect(cell_beyond(cells, cells[0]!, 10, true)).toBe(2);
    expect(cell_beyond(cells, cells[1]!, 70, true)).toBe(3);
    expect(cell_beyond(cells, cells[1]!, 50, true)).toBe(2);
    expect(cell_beyond(cells, cells[4]!, 10, true)).toBeNull();
    expect(cell_beyond(cells, cells[4]!, 60, false)).toBe(3);
  });
});
