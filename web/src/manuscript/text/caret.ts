// Caret offsets in characters of an element's text content, and the line tests that decide
// when the arrow keys leave a box.

export function caret_offset(element: HTMLElement): number | null {
  const selection = element.ownerDocument.getSelection();
  if (selection === null || selection.rangeCount === 0) return null;
  const range = selection.getRangeAt(0);
  if (!element.contains(range.startContainer)) return null;
  const before = element.ownerDocument.createRange();
  before.selectNodeContents(element);
  before.setEnd(range.startContainer, range.startOffset);
  return before.toString().length;
}

export function selection_inside(element: HTMLElement): Selection | null {
  const selection = element.ownerDocument.getSelection();
  if (selection === null || selection.rangeCount === 0) return null;
  return element.contains(selection.getRangeAt(0).startContainer) ? selection : null;
}

/** Puts the caret at the offset, walking the text nodes; past the text it goes to the end. */
export function set_caret(element: HTMLElement, offset: number): void {
  const doc = element.ownerDocument;
  const selection = doc.getSelection();
  if (selection === null) return;
  const walker = doc.createTreeWalker(element, 4 /* text nodes */);
  let remaining = Math.max(0, offset);
  const range = doc.createRange();
  let node = walker.nextNode();
  let placed = false;
  while (node !== null) {
    const length = node.nodeValue?.length ?? 0;
    if (remaining <= length) {
      range.setStart(node, remaining);
      placed = true;
      break;
    }
    remaining -= length;
    node = walker.nextNode();
  }
  if (!placed) {
    range.selectNodeContents(element);
    range.collapse(false);
  } else {
    range.collapse(true);
  }
  selection.removeAllRanges();
  selection.addRange(range);
}

export function text_length(element: HTMLElement): number {
  return (element.textContent ?? '').length;
}

/** Focuses a box (scrolling it into view) with the caret at its start or end. */
export function focus_box(element: HTMLElement, at: 'start' | 'end'): void {
  element.focus();
  set_caret(element, at === 'start' ? 0 : text_length(element));
}

function line_height(element: HTMLElement): number {
  const value = parseFloat(getComputedStyle(element).lineHeight);
  return Number.isFinite(value) && value > 0 ? value : 24;
}

/** Whether a collapsed caret stands on the box's first or last line. */
export function caret_on_edge_line(element: HTMLElement, edge: 'first' | 'last'): boolean {
  const selection = selection_inside(element);
  if (selection === null || !selection.isCollapsed) return false;
  const range = selection.getRangeAt(0);
  const rect = range.getBoundingClientRect();
  if (rect.height === 0) {
    const offset = caret_offset(element) ?? 0;
    return edge === 'first' ? offset === 0 : offset === text_length(element);
  }
  const box = element.getBoundingClientRect();
  const half = line_height(element) / 2;
  return edge === 'last' ? rect.bottom > box.bottom - half : rect.top < box.top + half;
}

/** The caret's horizontal position for moving between table cells. */
export function caret_x(element: HTMLElement): number {
  const selection = selection_inside(element);
  if (selection !== null) {
    const rect = selection.getRangeAt(0).getBoundingClientRect();
    if (rect.height > 0 || rect.left > 0) return rect.left;
  }
  return element.getBoundingClientRect().left;
}

export interface CellBox {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

/** The cell below or above: the nearest band of cells wholly beyond the current one (within
 *  2 px), then the cell nearest to x, ties going to the leftmost. */
export function cell_beyond(cells: readonly CellBox[], current: CellBox, x: number, down: boolean): number | null {
  const beyond = cells
    .map((cell, i) => ({ cell, i }))
    .filter(({ cell }) => (down ? cell.top >= current.bottom - 1 : cell.bottom <= current.top + 1));
  if (beyond.length === 0) return null;
  const edge = down ? Math.min(...beyond.map(({ cell }) => cell.top)) : Math.max(...beyond.map(({ cell }) => cell.bottom));
  const band = beyond.filter(({ cell }) => Math.abs((down ? cell.top : cell.bottom) - edge) <= 2);
  let best: { i: number; distance: number; left: number } | null = null;
  for (const { cell, i } of band) {
    const distance = x < cell.left ? cell.left - x : x > cell.right ? x - cell.right : 0;
    if (best === null || distance < best.distance || (distance === best.distance && cell.left < best.left)) {
      best = { i, distance, left: cell.left };
    }
  }
  return best?.i ?? null;
}
