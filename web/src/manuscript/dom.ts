// The nearest ancestor that scrolls vertically by itself.
export function scroll_parent(node: HTMLElement | null | undefined): HTMLElement | null {
  let at = node?.parentElement ?? null;
  while (at) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return at;
    at = at.parentElement;
  }
  return null;
}
