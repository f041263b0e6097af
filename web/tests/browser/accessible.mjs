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
