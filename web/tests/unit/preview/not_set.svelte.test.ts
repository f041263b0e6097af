// A leaf whose page has not come yet says so, in its look and its name, in both languages; once
// drawn it stays the page until another page takes the leaf.
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LocaleState, type Language } from '../../../src/lib/i18n.svelte';
import PageCanvas from '../../../src/lib/preview/PageCanvas.svelte';
import type { PreviewPage } from '../../../src/lib/preview/store.svelte';

beforeEach(() => {
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => ({ putImageData: () => {} }) as unknown as RenderingContext);
  vi.stubGlobal('ImageData', class {
    constructor(readonly data: Uint8ClampedArray, readonly width: number, readonly height: number) {}
  });
  vi.stubGlobal('ResizeObserver', class {
    observe(): void {}
    unobserve(): void {}
    disconnect(): void {}
  });
});

afterEach(() => {
  LocaleState.choice = 'system';
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const picture = (index: number): PreviewPage => ({ doc: 'd', index, scale: 1, image: { width: 2, height: 1, data: new Uint8ClampedArray(8) } });

describe('a leaf without its page', () => {
  it.each([
    ['en', 'Not set yet'],
    ['de', 'Noch nicht gesetzt'],
  ] as [Language, string][])('%s: is drawn as not set until its page comes', (language, text) => {
    LocaleState.choice = language;
    const target = document.createElement('div');
    document.body.append(target);
    const props = $state({ index: 4, page: null as PreviewPage | null, label: 'Page 5 (5 of 9)', width: 200, height: 300, ondrawn: () => {} });
    const leaf = mount(PageCanvas, { target, props });
    flushSync();
    const element = () => target.querySelector<HTMLElement>('[role="img"]')!;
    expect(element().classList.contains('unset')).toBe(true);
    expect(element().textContent?.trim()).toBe(text);
    // Named by its page as ever; described as not set.
    expect(element().getAttribute('aria-label')).toBe('Page 5 (5 of 9)');
    expect(document.getElementById(element().getAttribute('aria-describedby')!)?.textContent).toBe(text);

    props.page = picture(4);
    flushSync();
    expect(element().classList.contains('unset')).toBe(false);
    expect(element().textContent?.trim()).toBe('');
    expect(element().hasAttribute('aria-describedby')).toBe(false);

    // A re-render of the same page keeps the drawing; another page on the leaf is not set yet.
    props.page = null;
    flushSync();
    expect(element().classList.contains('unset')).toBe(false);
    props.index = 6;
    flushSync();
    expect(element().classList.contains('unset')).toBe(true);
    unmount(leaf);
    target.remove();
  });
});
