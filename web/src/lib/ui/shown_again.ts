// Pictures drawn into a canvas must be drawn again when the canvas comes back on screen:
// WebKitGTK drops what a large canvas shows once its stage leaves the page's layout (the
// hidden stage panel), keeps the bitmap, and shows it again only after the next drawing.

/** Calls `redraw` each time the element is laid out again after it was out of the layout
 *  (a box of no size). Gives the function that stops it. */
export function on_shown_again(element: Element, redraw: () => void): () => void {
  if (typeof ResizeObserver === 'undefined') return () => {};
  let away = false;
  const observer = new ResizeObserver((entries) => {
    for (const entry of entries) {
      const { width, height } = entry.contentRect;
      if (width === 0 && height === 0) {
        away = true;
      } else if (away) {
        away = false;
        redraw();
      }
    }
  });
  observer.observe(element);
  return () => observer.disconnect();
}
