import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, mount, tick, unmount } from 'svelte';
import PicturePicker from '../../../src/lib/design/ui/PicturePicker.svelte';
import { DesignStore } from '../../../src/lib/design/store.svelte';
import { def } from './fixtures';

const spec = def('chapter-opener', { kind: { type: 'choice', default: 'b', choices: ['a', 'b', 'c'] } });
let target: HTMLElement;
let picked: string[];
let picker: ReturnType<typeof mount>;

function key(element: Element, name: string): void {
  element.dispatchEvent(new KeyboardEvent('keydown', { key: name, bubbles: true }));
  flushSync();
}

beforeEach(() => {
  DesignStore.clearForTests();
  DesignStore.presets = {
    trims: [],
    retailers: [],
    page_types: [],
    pictures: ['a', 'b', 'c'].map((value) => ({ param: 'chapter-opener', value, picture: 'data:image/png;base64,' })),
  };
  target = document.createElement('div');
  document.body.append(target);
  picked = [];
  picker = mount(PicturePicker, { target, props: { spec, value: 'b', onpick: (c: string) => picked.push(c) } });
  flushSync();
});

afterEach(() => {
  unmount(picker);
  target.remove();
  DesignStore.clearForTests();
});

describe('PicturePicker', () => {
  it('Down opens on the chosen choice; Home, End and Enter pick the last', async () => {
    const button = target.querySelector('button')!;
    key(button, 'ArrowDown');
    await tick();
    const list = target.querySelector('[role="listbox"]')!;
    expect(list.getAttribute('aria-activedescendant')).toMatch(/-opt-1$/);
    key(list, 'Home');
    expect(list.getAttribute('aria-activedescendant')).toMatch(/-opt-0$/);
    key(list, 'End');
    key(list, 'Enter');
    expect(picked).toEqual(['c']);
    expect(target.querySelector('[role="listbox"]')).toBeNull();
  });

  it('Escape closes without picking; picking the chosen one sends nothing', async () => {
    const button = target.querySelector('button')!;
    key(button, 'Enter');
    await tick();
    key(target.querySelector('[role="listbox"]')!, 'Escape');
    expect(target.querySelector('[role="listbox"]')).toBeNull();
    expect(document.activeElement).toBe(button);
    key(button, ' ');
    await tick();
    key(target.querySelector('[role="listbox"]')!, 'Enter');
    expect(picked).toEqual([]);
  });
});
