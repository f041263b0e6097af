import { afterEach, describe, expect, it } from 'vitest';
import { LocaleState } from '../../../src/lib/i18n.svelte';
import {
  chapter_list,
  chapter_selected,
  fit_zoom,
  first_chapter_page,
  page_name,
  page_size_for,
  place_page,
  render_scale,
  shown_pages,
  take_place,
  wanted_pages,
  zoom_in,
  zoom_out,
} from '../../../src/lib/preview/viewer';
import type { PreviewSummary } from '../../../src/lib/preview/store.svelte';
import { entry } from '../design/fixtures';

afterEach(() => {
  LocaleState.choice = 'system';
});

function summary(page_count: number, outline: [number, number][], labels: string[] = []): PreviewSummary {
  return { doc: 'd', page_count, labels, outline: outline.map(([section, page]) => ({ section, page })), warnings: [], images: [] };
}

describe('pages shown', () => {
  it.each([
    [0, true, 0, [null, 0]],
    [0, true, 10, [null, 0]],
    [1, true, 10, [1, 2]],
    [2, true, 10, [1, 2]],
    [1, true, 2, [1, null]],
    [9, true, 10, [9, null]],
    [4, false, 10, [4]],
  ])('current %i, spread %s, %i pages', (current, spread, count, places) => {
    expect(shown_pages(current, spread, count)).toEqual(places);
  });

  it('asks for the thumbnail page too, once', () => {
    expect(wanted_pages([null, 0], 0)).toEqual([0]);
    expect(wanted_pages([3, 4], 2)).toEqual([3, 4, 2]);
  });
});

describe('zoom', () => {
  it('a 1000 × 800 desk with 6 × 9 in spreads fits at 1.1', () => {
    const page = page_size_for(null, { width_mm: 152.4, height_mm: 228.6 });
    expect(fit_zoom(1000, 800, page, true)).toBe(1.1);
    expect(zoom_in(1.1)).toBe(1.25);
    expect(zoom_out(1.1)).toBe(1);
  });

  it('fit is at least 0.1; steps stop at the ends', () => {
    expect(fit_zoom(10, 10, { width: 432, height: 648 }, true)).toBe(0.1);
    expect(zoom_in(2)).toBe(2);
    expect(zoom_out(0.5)).toBe(0.5);
    expect(zoom_in(1.2995)).toBe(1.5);
    expect(zoom_in(1.2495)).toBe(1.5);
    expect(zoom_in(1.2485)).toBe(1.25);
  });

  it.each([
    [2, 6, 10],
    [1, 2, 2],
    [1.1, 1.25, 1.38],
    [1, 0, 1],
    [1, Number.NaN, 1],
    [1, undefined, 1],
    [0.05, 1, 0.1],
  ])('render scale of zoom %f at ratio %f is %f', (zoom, ratio, scale) => {
    expect(render_scale(zoom, ratio)).toBe(scale);
  });
});

describe('place', () => {
  const outline = [entry(10), entry(11), entry(12)];

  it('halfway through a chapter stays halfway when its pages move', () => {
    const before = summary(20, [[0, 1], [1, 5], [2, 9]]);
    const place = take_place(before, outline, 6)!;
    expect(place).toEqual({ section: 11, along: 1.5 / 4 });
    const after = summary(30, [[0, 1], [1, 5], [2, 17]]);
    expect(place_page(place, after, outline)).toBe(9);
  });

  it('a page before the first entry is kept as a page; a vanished section moves nothing', () => {
    const s = summary(20, [[0, 2]]);
    expect(take_place(s, outline, 1)).toEqual({ page: 1 });
    expect(take_place(null, outline, 1)).toBeNull();
    expect(place_page({ page: 30 }, s, outline)).toBe(19);
    expect(place_page({ section: 99, along: 0.5 }, s, outline)).toBeNull();
  });
});

describe('names', () => {
  it('chapter list entries and the selected one', () => {
    LocaleState.choice = 'en';
    const outline = [entry(1, { kind: 'title-page', title: null, number: null }), entry(2, { title: 'Dawn', number: 1 }), entry(3, { title: '', number: 2 })];
    const s = summary(9, [[0, 0], [1, 2], [2, 5]], ['', '', '1', '2', '3', '4', '5', '6', '7']);
    const items = chapter_list(s, outline);
    expect(items.map((i) => i.label)).toEqual(['Title page', 'Chapter 1: Dawn (p. 1)', 'Chapter 2 (p. 4)']);
    expect(chapter_selected(items, 3)).toBe(1);
    expect(first_chapter_page(s, outline)).toBe(2);
    expect(first_chapter_page(null, outline)).toBe(0);
  });

  it('page names in both languages', () => {
    const s = summary(3, [], ['', 'ii', '1']);
    LocaleState.choice = 'en';
    expect(page_name(s, 2)).toBe('Page 1 (3 of 3)');
    expect(page_name(s, 0)).toBe('Unnumbered page (1 of 3)');
    LocaleState.choice = 'de';
    expect(page_name(s, 1)).toBe('Seite ii (2 von 3)');
    expect(page_name(s, 0)).toBe('Seite ohne Seitenzahl (1 von 3)');
  });
});
