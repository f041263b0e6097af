// Layout faults of what the page shows now, found in the page: controls outside the window, cut
// by a box that does not scroll or standing past the edge of their card, controls on top of each
// other or covered, text cut without an ellipsis, and toolbars that break into a second row.

/** Runs in the page; answers one line per fault of what `within` holds (by default the topmost
 *  modal dialog, else the whole page). */
function find_faults(within) {
  const SLACK = 1;
  const faults = [];
  const vw = document.documentElement.clientWidth;
  const vh = document.documentElement.clientHeight;

  const describe = (el) => {
    const label = el.getAttribute('aria-label') || el.getAttribute('title') || el.textContent || el.getAttribute('value') || '';
    const classes = typeof el.className === 'string' && el.className.trim() !== '' ? `.${el.className.trim().split(/\s+/).join('.')}` : '';
    return `<${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}${classes}> “${label.replace(/\s+/g, ' ').trim().slice(0, 40)}”`;
  };

  // What can be reached now: the topmost modal dialog, else the whole page.
  const modals = [...document.querySelectorAll('dialog[open]')].filter((d) => d.matches(':modal'));
  const layer = (within && document.querySelector(within)) || modals.at(-1) || document.body;

  const shown = (el) => {
    if (!el.checkVisibility({ visibilityProperty: true, opacityProperty: true })) return false;
    if (el.closest('[inert], [aria-hidden="true"], .visually-hidden')) return false;
    const r = el.getBoundingClientRect();
    return r.width > 2 && r.height > 2;
  };

  /** The part of a rectangle the author can bring into view, and the boxes that cut it: boxes
   *  that scroll in an axis stand in for what they hold in that axis. */
  function reach(el, rect, self = false) {
    let x = [rect.left, rect.right];
    let y = [rect.top, rect.bottom];
    const cuts = [];
    let seenX = [x[0], x[1]];
    let seenY = [y[0], y[1]];
    for (let a = self ? el : el.parentElement; a && a !== document.body && a !== document.documentElement; a = a.parentElement) {
      const style = getComputedStyle(a);
      const box = a.getBoundingClientRect();
      const axes = [
        ['x', style.overflowX, box.left, box.right],
        ['y', style.overflowY, box.top, box.bottom],
      ];
      for (const [axis, overflow, lo, hi] of axes) {
        if (overflow === 'visible') continue;
        const span = axis === 'x' ? x : y;
        if (overflow === 'auto' || overflow === 'scroll') {
          if (axis === 'x') x = [lo, hi];
          else y = [lo, hi];
        } else {
          if (span[0] < lo - SLACK || span[1] > hi + SLACK) cuts.push({ box: a, axis, style });
          // What this box cuts off is not cut again further out.
          span[0] = Math.max(span[0], lo);
          span[1] = Math.min(span[1], hi);
        }
        if (axis === 'x') seenX = [Math.max(seenX[0], lo), Math.min(seenX[1], hi)];
        else seenY = [Math.max(seenY[0], lo), Math.min(seenY[1], hi)];
      }
      if (style.position === 'fixed') break;
    }
    const outside = x[0] < -SLACK || x[1] > vw + SLACK || y[0] < -SLACK || y[1] > vh + SLACK;
    seenX = [Math.max(seenX[0], 0), Math.min(seenX[1], vw)];
    seenY = [Math.max(seenY[0], 0), Math.min(seenY[1], vh)];
    const seen = seenX[1] - seenX[0] > 0 && seenY[1] - seenY[0] > 0 ? { left: seenX[0], right: seenX[1], top: seenY[0], bottom: seenY[1] } : null;
    return { outside, cuts, seen };
  }

  const scroller = (el) => {
    for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
      if (/(auto|scroll)/.test(getComputedStyle(a).overflowY)) return a;
    }
    return null;
  };
  // A bar that stays at the top of its scroll area (the text's toolbar) has what scrolls under
  // it hidden on purpose; a bar pinned to the bottom hides what the author has not seen yet.
  const top_bar = (el) => {
    for (let a = el; a && a !== document.body; a = a.parentElement) {
      const style = getComputedStyle(a);
      if (style.position === 'sticky' && style.top !== 'auto') return a;
    }
    return null;
  };
  const under_bar = (a, b) => {
    const bar = top_bar(a);
    return bar !== null && !bar.contains(b) && scroller(bar) === scroller(b);
  };

  const CONTROLS =
    'button, input:not([type="hidden"]), select, textarea, a[href], summary, [role="button"], [role="tab"], [role="treeitem"], [role="radio"], [role="checkbox"], [role="switch"], [role="slider"], [contenteditable="true"], [tabindex]:not([tabindex="-1"])';
  const controls = [...layer.querySelectorAll(CONTROLS)].filter(shown);
  const seen = new Map();

  // A side panel that scrolls sideways hides part of what it holds; only boxes that scroll
  // sideways alone (a wide table) are meant to.
  for (const box of layer.querySelectorAll('*')) {
    const style = getComputedStyle(box);
    if (!/(auto|scroll)/.test(style.overflowX) || !/(auto|scroll)/.test(style.overflowY)) continue;
    if (box.scrollWidth > box.clientWidth + SLACK && shown(box)) faults.push(`scrolls sideways: ${describe(box)}`);
  }

  for (const el of controls) {
    const { outside, cuts, seen: part } = reach(el, el.getBoundingClientRect());
    if (outside) faults.push(`outside the window: ${describe(el)}`);
    for (const cut of cuts) faults.push(`cut in ${cut.axis} by ${describe(cut.box)}: ${describe(el)}`);
    if (part) seen.set(el, part);
  }

  // A control standing past the edge of the card it is drawn on (a box with its own background
  // and rounded corners or a shadow), though nothing cuts it; a box that scrolls in between
  // brings it into view.
  const card_of = (el) => {
    for (let a = el.parentElement; a && a !== document.body; a = a.parentElement) {
      const style = getComputedStyle(a);
      if (/(auto|scroll)/.test(style.overflowX + style.overflowY)) return null;
      const filled = style.backgroundColor !== 'rgba(0, 0, 0, 0)' && style.backgroundColor !== 'transparent';
      if (filled && (style.boxShadow !== 'none' || parseFloat(style.borderTopLeftRadius) > 0)) return a;
    }
    return null;
  };
  for (const el of controls) {
    const card = card_of(el);
    if (!card) continue;
    const r = el.getBoundingClientRect();
    const c = card.getBoundingClientRect();
    if (r.left < c.left - SLACK || r.right > c.right + SLACK || r.top < c.top - SLACK || r.bottom > c.bottom + SLACK) faults.push(`past the edge of ${describe(card)}: ${describe(el)}`);
  }

  // Two controls on top of each other (neither holding the other).
  const list = [...seen.entries()];
  for (let i = 0; i < list.length; i++) {
    for (let j = i + 1; j < list.length; j++) {
      const [a, ra] = list[i];
      const [b, rb] = list[j];
      if (a.contains(b) || b.contains(a) || under_bar(a, b) || under_bar(b, a)) continue;
      const w = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
      const h = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
      const middle_in = (p, q) => {
        const x = (p.left + p.right) / 2;
        const y = (p.top + p.bottom) / 2;
        return x > q.left && x < q.right && y > q.top && y < q.bottom;
      };
      // A button drawn inside a field (the search field's clear button).
      if ((a instanceof HTMLInputElement && b.tagName === 'BUTTON' && middle_in(rb, ra)) || (b instanceof HTMLInputElement && a.tagName === 'BUTTON' && middle_in(ra, rb))) continue;
      if (w > SLACK && h > SLACK) faults.push(`overlap: ${describe(a)} and ${describe(b)}`);
    }
  }

  // A control whose middle shows something else (a bar over it, a card drawn across it).
  for (const [el, r] of seen) {
    const x = (r.left + r.right) / 2;
    const y = (r.top + r.bottom) / 2;
    const hit = document.elementFromPoint(x, y);
    if (hit === null || hit === el || el.contains(hit) || hit.contains(el)) continue;
    if (hit instanceof HTMLLabelElement && hit.control === el) continue;
    if (under_bar(hit, el)) continue;
    faults.push(`covered by ${describe(hit)}: ${describe(el)}`);
  }

  // A control that draws nothing of its own (the page preview's turn areas over each page):
  // what shows through it is not drawn over it.
  const click_area = (el) => {
    const style = getComputedStyle(el);
    const clear = (c) => c === 'rgba(0, 0, 0, 0)' || c === 'transparent';
    if (!clear(style.backgroundColor) || style.backgroundImage !== 'none' || style.boxShadow !== 'none') return false;
    if (['Top', 'Right', 'Bottom', 'Left'].some((side) => parseFloat(style[`border${side}Width`]) > 0)) return false;
    const own_text = [...el.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '');
    return !own_text && [...el.querySelectorAll('*')].every((child) => !shown(child));
  };

  // Text cut by a box that does not scroll, without the ellipsis that box would draw.
  const walker = document.createTreeWalker(layer, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.textContent.trim() === '') continue;
    const parent = node.parentElement;
    if (!parent || !shown(parent)) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const rects = [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0);
    for (const rect of rects) {
      const { cuts } = reach(parent, rect, true);
      const bad = cuts.filter((c) => !(c.axis === 'x' && c.style.textOverflow === 'ellipsis'));
      if (bad.length > 0) {
        faults.push(`text cut in ${bad[0].axis} by ${describe(bad[0].box)}: “${node.textContent.trim().slice(0, 40)}”`);
        break;
      }
    }
    // Text drawn over a control it does not belong to (what its boxes cut off is not drawn).
    const drawn = rects.map((rect) => {
      let t = { left: rect.left, right: rect.right, top: rect.top, bottom: rect.bottom };
      for (let a = parent; a && a !== document.body; a = a.parentElement) {
        const style = getComputedStyle(a);
        const box = a.getBoundingClientRect();
        if (style.overflowX !== 'visible') t = { ...t, left: Math.max(t.left, box.left), right: Math.min(t.right, box.right) };
        if (style.overflowY !== 'visible') t = { ...t, top: Math.max(t.top, box.top), bottom: Math.min(t.bottom, box.bottom) };
      }
      return t;
    });
    for (const [el, r] of seen) {
      if (el.contains(node) || click_area(el)) continue;
      const over = drawn.find((t) => Math.min(t.right, r.right) - Math.max(t.left, r.left) > SLACK && Math.min(t.bottom, r.bottom) - Math.max(t.top, r.top) > SLACK);
      if (over && !under_bar(el, parent) && !under_bar(parent, el)) {
        faults.push(`text over ${describe(el)}: “${node.textContent.trim().slice(0, 40)}”`);
        break;
      }
    }
    // Text that runs out of its own control (a squeezed button draws it over its neighbours).
    const control = parent.closest('button, [role="button"], [role="tab"], label');
    let clipped = false;
    for (let a = parent; control && a && a !== control; a = a.parentElement) {
      if (getComputedStyle(a).overflowX !== 'visible') clipped = true;
    }
    if (control && !clipped && layer.contains(control)) {
      const box = control.getBoundingClientRect();
      if (rects.some((r) => r.left < box.left - SLACK || r.right > box.right + SLACK)) {
        faults.push(`text runs out of ${describe(control)}: “${node.textContent.trim().slice(0, 40)}”`);
      }
    }
    // A toolbar keeps its controls and texts in one row.
    if (parent.closest('[role="toolbar"], .toolbar') && rects.length > 1 && new Set(rects.map((r) => Math.round(r.top))).size > 1) {
      faults.push(`text wraps in a toolbar: “${node.textContent.trim().slice(0, 40)}”`);
    }
  }

  // The chosen entry of a select, wider than the select shows.
  const measure = document.createElement('canvas').getContext('2d');
  for (const select of controls.filter((el) => el instanceof HTMLSelectElement && !el.multiple)) {
    const option = select.selectedOptions[0];
    if (!option) continue;
    const style = getComputedStyle(select);
    if (style.textOverflow === 'ellipsis') continue;
    measure.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
    const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
    if (measure.measureText(option.text).width > room + SLACK) faults.push(`select too narrow for “${option.text.slice(0, 40)}”: ${describe(select)}`);
  }

  for (const bar of layer.querySelectorAll('[role="toolbar"], .toolbar')) {
    if (!shown(bar)) continue;
    const tops = [...bar.querySelectorAll(CONTROLS)].filter(shown).map((el) => {
      const r = el.getBoundingClientRect();
      return (r.top + r.bottom) / 2;
    });
    if (tops.length > 1 && Math.max(...tops) - Math.min(...tops) > 8) faults.push(`toolbar in more than one row: ${describe(bar)}`);
  }

  return [...new Set(faults)];
}

/** The faults of the page as shown now; `within` names a card drawn over the page (the tour)
 *  whose contents alone are looked at. */
export function layout_faults(page, within = null) {
  return page.evaluate(find_faults, within);
}
