// The controls inside one part of the page as Chromium's accessibility tree tells them to a
// screen reader: role, accessible name and description.
const ROLES = new Set(['button', 'checkbox', 'combobox', 'listbox', 'radio', 'searchbox', 'slider', 'spinbutton', 'switch', 'textbox']);

/** [role, name, description] of every control under the first element matching `selector`. */
export async function named_controls(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  try {
    const { root } = await cdp.send('DOM.getDocument', { depth: 0 });
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    if (!nodeId) throw new Error(`nothing matches ${selector}`);
    const { node } = await cdp.send('DOM.describeNode', { nodeId });
    const { nodes } = await cdp.send('Accessibility.getFullAXTree');
    const by_id = new Map(nodes.map((n) => [n.nodeId, n]));
    const out = [];
    const walk = (n) => {
      if (!n) return;
      if (!n.ignored && ROLES.has(n.role?.value)) out.push([n.role.value, n.name?.value ?? '', n.description?.value ?? '']);
      for (const child of n.childIds ?? []) walk(by_id.get(child));
    };
    walk(nodes.find((n) => n.backendDOMNodeId === node.backendNodeId));
    return out;
  } finally {
    await cdp.detach();
  }
}

/** The faults of the names under the first element matching `selector`, each starting with
 *  `where`: a control without a name, a name that holds its own description, or one that holds
 *  a text that only describes (a note or hint, a status line, or what an aria-describedby names). */
export async function name_faults(page, selector, where = selector) {
  const hints = await page.locator(selector).first().evaluate((root) => {
    const described = [...root.querySelectorAll('[aria-describedby]')]
      .flatMap((el) => el.getAttribute('aria-describedby').split(/\s+/))
      .map((id) => document.getElementById(id))
      .filter((el) => el !== null);
    const notes = [...root.querySelectorAll('.note, .hint, .description, [role="status"]'), ...described];
    return [...new Set(notes.map((el) => el.textContent.trim()))].filter((text) => text.length >= 8);
  });
  const faults = [];
  for (const [role, name, description] of await named_controls(page, selector)) {
    if (name.trim() === '') faults.push(`${where}: a ${role} without a name`);
    if (description !== '' && description !== name && name.includes(description)) faults.push(`${where}: ${role} “${name}” repeats its description`);
    for (const hint of hints) if (name.includes(hint)) faults.push(`${where}: ${role} “${name}” holds the hint “${hint}”`);
  }
  return faults;
}
