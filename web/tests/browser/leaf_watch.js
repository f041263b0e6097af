// Watches the preview's leaves from the moment it runs until `read`: the first moment any leaf
// shows a picture (marked set, or its canvas holding more than one pixel) and every "page" event
// with its document and page, in one count, so that a check can tell which came first. `ready`
// settles once the events are heard; `heard` is the page events so far. Shared by the browser checks and the window's check.
(() => {
  let count = 0;
  let shown = null;
  let watching = true;
  const pages = [];
  const look = () => {
    if (shown !== null || !watching) return;
    for (const leaf of document.querySelectorAll('.leaves [data-page]')) {
      const canvas = leaf.querySelector('canvas');
      if (leaf.dataset.set === 'true' || (canvas !== null && canvas.width > 1)) {
        shown = { at: ++count, page: leaf.dataset.page, set: leaf.dataset.set, width: canvas?.width ?? 0 };
        return;
      }
    }
  };
  const observer = new MutationObserver(look);
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['data-set', 'width', 'height'] });
  const frame = () => {
    look();
    if (watching) requestAnimationFrame(frame);
  };
  frame();
  const ready = window.__MARROWLEAF_HOST__.listen('job', (event) => {
    if (watching && event?.kind === 'page') pages.push({ at: ++count, doc: event.doc, index: event.index });
  });
  window.__leafWatch = {
    ready: ready.then(() => true),
    heard: () => pages.slice(),
    read() {
      watching = false;
      observer.disconnect();
      return { shown, pages };
    },
  };
})();
