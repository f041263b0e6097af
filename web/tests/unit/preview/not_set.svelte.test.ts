// A leaf whose page has not come yet says so, in its look and its name, in both languages; once
// drawn it stays the page until another page, or another book, takes the leaf.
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

const picture = (index: number, book = 0): PreviewPage => ({ book, doc: 'd', index, scale: 1, image: { width: 2, height: 1, data: new Uint8ClampedArray(8) } });

describe('a leaf without its page', () => {
  it.each([
    ['en', 'Not set yet'],
    ['de', 'Noch nicht gesetzt'],
  ] as [Language, string][])('%s: is drawn as not set until its page comes', (language, text) => {
    LocaleState.choice = language;
    const target = document.createElement('div');
    document.body.append(target);
    const props = $state({ index: 4, book: 0, page: null as PreviewPage | null, label: 'Page 5 (5 of 9)', width: 200, height: 300, ondrawn: () => {} });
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

  it("never shows the page of the book before, nor a picture of another book", () => {
    const target = document.createElement('div');
    document.body.append(target);
    const props = $state({ index: 0, book: 1, page: picture(0, 1) as PreviewPage | null, label: 'Page 1', width: 200, height: 300, ondrawn: () => {} });
    const leaf = mount(PageCanvas, { target, props });
    flushSync();
    const element = () => target.querySelector<HTMLElement>('[role="img"]')!;
    const canvas = () => target.querySelector('canvas')!;
    expect([element().dataset.set, canvas().width]).toEqual(['true', 2]);
    // Another book on the same leaf, at the same index, before any picture of it has come.
    props.page = null;
    props.book = 2;
    flushSync();
    expect([element().dataset.set, canvas().width, canvas().height]).toEqual(['false', 1, 1]);
    // A picture that is still the old book's is not drawn either.
    props.page = picture(0, 1);
    flushSync();
    expect([element().dataset.set, canvas().width]).toEqual(['false', 1]);
    props.page = picture(0, 2);
    flushSync();
    expect([element().dataset.set, canvas().width]).toEqual(['true', 2]);
    unmount(leaf);
    target.remove();
  });
});
