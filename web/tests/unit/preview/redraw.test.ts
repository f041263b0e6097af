// A canvas whose stage was hidden draws its picture again when it is laid out once more: the
// web engine of the desktop window shows a large canvas's bitmap again only after a drawing.
import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import PageCanvas from '../../../src/lib/preview/PageCanvas.svelte';
import type { PreviewPage } from '../../../src/lib/preview/store.svelte';
import { on_shown_again } from '../../../src/lib/ui/shown_again';

/** A ResizeObserver whose sizes the test reports. */
class FakeObserver {
  static all: FakeObserver[] = [];
  targets: Element[] = [];
  constructor(readonly callback: ResizeObserverCallback) {
    FakeObserver.all.push(this);
  }
  observe(target: Element): void {
    this.targets.push(target);
  }
  unobserve(): void {}
  disconnect(): void {
    this.targets = [];
  }
  static size(target: Element, width: number, height: number): void {
    for (const o of FakeObserver.all) {
      if (o.targets.includes(target)) o.callback([{ target, contentRect: { width, height } } as unknown as ResizeObserverEntry], o as unknown as ResizeObserver);
    }
  }
}

beforeEach(() => {
  FakeObserver.all = [];
  vi.stubGlobal('ResizeObserver', FakeObserver);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('on_shown_again', () => {
  it.each([
    ['laid out once', [[300, 400]], 0],
    ['resized while shown', [[300, 400], [320, 420]], 0],
    ['hidden, then shown', [[300, 400], [0, 0], [300, 400]], 1],
    ['hidden twice, each shown again', [[300, 400], [0, 0], [300, 400], [0, 0], [310, 400]], 2],
    ['hidden and not shown yet', [[300, 400], [0, 0], [0, 0]], 0],
    ['first laid out hidden', [[0, 0], [300, 400]], 1],
  ] as [string, [number, number][], number][])('%s: %i redraws', (_name, sizes, redraws) => {
    const element = document.createElement('canvas');
    const redraw = vi.fn();
    on_shown_again(element, redraw);
    for (const [width, height] of sizes) FakeObserver.size(element, width, height);
    expect(redraw).toHaveBeenCalledTimes(redraws);
  });

  it('stops when told', () => {
    const element = document.createElement('canvas');
    const redraw = vi.fn();
    const stop = on_shown_again(element, redraw);
    FakeObserver.size(element, 0, 0);
    stop();
    FakeObserver.size(element, 300, 400);
    expect(redraw).not.toHaveBeenCalled();
  });
});

describe('a preview page', () => {
  it('is drawn again with the same picture when its stage comes back', () => {
    const put = vi.fn();
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(() => ({ putImageData: put }) as unknown as RenderingContext);
    vi.stubGlobal('ImageData', class {
      constructor(readonly data: Uint8ClampedArray, readonly width: number, readonly height: number) {}
    });
    const page: PreviewPage = { book: 0, doc: 'd', index: 0, scale: 1, image: { width: 2, height: 1, data: new Uint8ClampedArray(8) } };
    const target = document.createElement('div');
    document.body.append(target);
    const shown = mount(PageCanvas, { target, props: { index: 0, book: 0, page, label: 'Page 1', width: 200, height: 300, ondrawn: () => {} } });
    flushSync();
    const canvas = target.querySelector('canvas')!;
    expect(put).toHaveBeenCalledTimes(1);
    FakeObserver.size(canvas, 200, 300);
    FakeObserver.size(canvas, 0, 0);
    expect(put).toHaveBeenCalledTimes(1);
    FakeObserver.size(canvas, 200, 300);
    expect(put).toHaveBeenCalledTimes(2);
    expect(put.mock.calls[1]![0].data).toBe(page.image.data);
    expect([canvas.width, canvas.height]).toEqual([2, 1]);
    unmount(shown);
    target.remove();
  });
});
