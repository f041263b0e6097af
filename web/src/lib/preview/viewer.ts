// The viewer's arithmetic: which pages are shown, the zoom, the render scale, the reader's
// place across re-renders, the chapter list and the page names.
import { translate } from '../i18n.svelte';
import type { OutlineEntry, TrimSize } from '../types';
import { section_kind_label } from '../design/texts';
import type { PreviewSummary } from './store.svelte';

export const ZOOM_STEPS = [0.5, 0.75, 1, 1.25, 1.5, 2] as const;
export const DESK_MARGIN = 24;
export const FOLIO_ROOM = 24;
/** Above this scale the native side refuses to render. */
export const MAX_SCALE = 10;
export const MIN_SCALE = 0.1;

/** The places of the desk, left to right; null is a blank place. */
export function shown_pages(current: number, spread: boolean, count: number): (number | null)[] {
  if (!spread) return [current];
  const left = current % 2 === 1 ? current : current - 1;
  const right = left + 1;
  return [left >= 0 ? left : null, count === 0 || right < count ? right : null];
}

export function first_shown(places: readonly (number | null)[]): number {
  const pages = places.filter((p): p is number => p !== null);
  return pages.length > 0 ? Math.min(...pages) : 0;
}

export function last_shown(places: readonly (number | null)[]): number {
  const pages = places.filter((p): p is number => p !== null);
  return pages.length > 0 ? Math.max(...pages) : 0;
}

export interface PageSize {
  width: number;
  height: number;
}

export function page_size_for(measured: PageSize | null, trim: TrimSize | null): PageSize {
  if (measured) return measured;
  if (trim) return { width: (trim.width_mm * 72) / 25.4, height: (trim.height_mm * 72) / 25.4 };
  return { width: 432, height: 648 };
}

/** The measured size after a drawing replaces the stored one only when it differs by more than a point. */
export function measured_size(stored: PageSize | null, pixels: PageSize, scale: number): PageSize | null {
  if (!(scale > 0)) return stored;
  const next = { width: pixels.width / scale, height: pixels.height / scale };
  if (stored && Math.abs(stored.width - next.width) <= 1 && Math.abs(stored.height - next.height) <= 1) return stored;
  return next;
}

export function fit_zoom(desk_width: number, desk_height: number, page: PageSize, spread: boolean): number {
  const n = spread ? 2 : 1;
  const width_fit = (desk_width - 2 * DESK_MARGIN) / (n * page.width);
  const height_fit = (desk_height - 2 * DESK_MARGIN - FOLIO_ROOM) / page.height;
  // The small addend keeps 1.1 from reading as 1.0999999 before it is rounded down.
  const fit = Math.floor(Math.min(width_fit, height_fit) / 0.05 + 1e-9) * 0.05;
  return Math.max(Number(fit.toFixed(2)), 0.1);
}

export function zoom_in(zoom: number): number {
  return ZOOM_STEPS.find((step) => step > zoom + 0.001) ?? zoom;
}

export function zoom_out(zoom: number): number {
  return [...ZOOM_STEPS].reverse().find((step) => step < zoom - 0.001) ?? zoom;
}

export function can_zoom_in(zoom: number): boolean {
  return zoom < 2 - 0.001;
}

export function can_zoom_out(zoom: number): boolean {
  return zoom > 0.5 + 0.001;
}

/** A missing, zero or non-finite device pixel ratio counts as 1. */
export function pixel_ratio(ratio: number | null | undefined): number {
  return typeof ratio === 'number' && Number.isFinite(ratio) && ratio > 0 ? ratio : 1;
}

/** Zoom times pixel ratio, to two decimals, kept where the native side renders. */
export function render_scale(zoom: number, ratio: number | null | undefined): number {
  const scale = Math.round(zoom * pixel_ratio(ratio) * 100) / 100;
  return Math.min(Math.max(scale, MIN_SCALE), MAX_SCALE);
}

export function clamp_page(page: number, count: number): number {
  return Math.min(Math.max(Math.trunc(page) || 0, 0), Math.max(count - 1, 0));
}

export type ViewPlace = { section: number; along: number } | { page: number };

function span_at(summary: PreviewSummary, at: number): { start: number; span: number } {
  const start = summary.outline[at]!.page;
  const end = at + 1 < summary.outline.length ? summary.outline[at + 1]!.page : summary.page_count;
  return { start, span: Math.max(end - start, 1) };
}

export function take_place(summary: PreviewSummary | null, outline: readonly OutlineEntry[], page: number): ViewPlace | null {
  if (!summary) return null;
  let at = -1;
  summary.outline.forEach((entry, i) => {
    if (entry.page <= page) at = i;
  });
  const section = at >= 0 ? outline[summary.outline[at]!.section] : undefined;
  if (at < 0 || !section) return { page };
  const { start, span } = span_at(summary, at);
  return { section: section.id, along: (page - start + 0.5) / span };
}

/** The page of a place in a new summary, or null when the place cannot be found there. */
export function place_page(place: ViewPlace, summary: PreviewSummary, outline: readonly OutlineEntry[]): number | null {
  if ('page' in place) return clamp_page(place.page, summary.page_count);
  const index = outline.findIndex((entry) => entry.id === place.section);
  if (index < 0) return null;
  const at = summary.outline.findIndex((entry) => entry.section === index);
  if (at < 0) return null;
  const { start, span } = span_at(summary, at);
  return clamp_page(start + Math.floor(place.along * span), summary.page_count);
}

function section_name(entry: OutlineEntry): string {
  const kind = section_kind_label(entry.kind);
  if (entry.number === null || entry.number === undefined) return entry.title ? entry.title : kind;
  return entry.title ? `${kind} ${entry.number}: ${entry.title}` : `${kind} ${entry.number}`;
}

export interface ChapterItem {
  page: number;
  label: string;
}

export function chapter_list(summary: PreviewSummary | null, outline: readonly OutlineEntry[]): ChapterItem[] {
  if (!summary) return [];
  return summary.outline.map((place) => {
    const entry = outline[place.section];
    const name = entry ? section_name(entry) : '';
    const printed = summary.labels[place.page] ?? '';
    return { page: place.page, label: printed ? translate('design.preview.chapterOption', { name, label: printed }) : name };
  });
}

/** The last chapter entry whose page is at most the last shown page, or -1. */
export function chapter_selected(items: readonly ChapterItem[], last: number): number {
  let selected = -1;
  items.forEach((item, i) => {
    if (item.page <= last) selected = i;
  });
  return selected;
}

export function page_name(summary: PreviewSummary | null, index: number): string {
  const count = summary?.page_count ?? 0;
  const label = summary?.labels[index] ?? '';
  return label
    ? translate('design.preview.page', { label, index: index + 1, count })
    : translate('design.preview.pageUnnumbered', { index: index + 1, count });
}

/** The page on which the first chapter begins, 0 without one. */
export function first_chapter_page(summary: PreviewSummary | null, outline: readonly OutlineEntry[]): number {
  const place = summary?.outline.find((p) => outline[p.section]?.kind === 'chapter');
  return place ? place.page : 0;
}

/** The pages the viewer asks for: those shown, then the thumbnail page when not among them. */
export function wanted_pages(places: readonly (number | null)[], thumbnail: number): number[] {
  const pages = places.filter((p): p is number => p !== null);
  return pages.includes(thumbnail) ? pages : [...pages, thumbnail];
}
