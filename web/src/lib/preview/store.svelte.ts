// The preview's page-wide state: follows the preview jobs through their "job" events, keeps the
// newest document summary and the fetched page pictures.
import { ApiError, type RgbaImage } from '../api';
import * as commands from '../commands';
import type { Json, JobEvent } from '../types';

export interface SummaryPlace {
  section: number;
  page: number;
}

export interface PreviewSummary {
  doc: string;
  page_count: number;
  labels: string[];
  outline: SummaryPlace[];
  warnings: Json[];
  images: Json[];
}

export interface PreviewPage {
  doc: string;
  index: number;
  scale: number;
  image: RgbaImage;
}

/** Told when a page of the current document could not be fetched because the cache dropped it. */
export type MissingPage = (doc: string, index: number) => void;

function as_summary(event: Record<string, unknown>): PreviewSummary {
  const list = <T>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
  return {
    doc: String(event.doc ?? ''),
    page_count: typeof event.page_count === 'number' ? event.page_count : 0,
    labels: list<string>(event.labels),
    outline: list<SummaryPlace>(event.outline),
    warnings: list<Json>(event.warnings),
    images: list<Json>(event.images),
  };
}

export class PreviewStoreClass {
  summary = $state.raw<PreviewSummary | null>(null);
  pages = $state.raw<ReadonlyMap<number, PreviewPage>>(new Map());
  rendering = $state(false);
  provisional = $state(false);
  error = $state<string | null>(null);

  #followed = new Set<number>();
  #newest: number | null = null;
  #missing: MissingPage | null = null;
  #summaryProvisional = false;

  /** Who hears of pages the cache dropped (the scheduler asks for them again). */
  onMissing(missing: MissingPage | null): void {
    this.#missing = missing;
  }

  async request(pages: number[], scale: number): Promise<number | null> {
    try {
      return await commands.preview_render(pages, scale);
    } catch (thrown) {
      this.error = ApiError.from(thrown).code;
      return null;
    }
  }

  reset(): void {
    this.summary = null;
    this.#summaryProvisional = false;
    this.pages = new Map();
    this.provisional = false;
    this.error = null;
  }

  handle(event: JobEvent): void {
    if (event.kind === 'queued') {
      if (event.task !== 'preview') return;
      this.#followed.add(event.job);
      this.#newest = event.job;
      this.rendering = true;
      return;
    }
    if (!this.#followed.has(event.job)) return;
    switch (event.kind) {
      case 'rendered': {
        const summary = as_summary(event);
        // Pages of a provisional document stay until the final one's replace them one by one.
        if (this.summary !== null && summary.doc !== this.summary.doc && !this.#summaryProvisional) this.pages = new Map();
        this.provisional = event.provisional === true;
        this.#summaryProvisional = this.provisional;
        this.summary = summary;
        this.error = null;
        return;
      }
      case 'page':
        void this.#fetch(event.doc, event.index, event.scale);
        return;
      case 'done':
      case 'skipped':
      case 'failed':
        this.#followed.delete(event.job);
        if (event.job !== this.#newest) return;
        this.rendering = false;
        this.provisional = false;
        if (event.kind === 'failed') this.error = event.error?.code ?? 'internal';
        return;
    }
  }

  async #fetch(doc: string, index: number, scale: number): Promise<void> {
    let page: PreviewPage;
    try {
      page = await commands.preview_page(doc, index, scale);
    } catch (thrown) {
      if (ApiError.from(thrown).code === 'page-not-cached' && this.summary?.doc === doc) this.#missing?.(doc, index);
      return;
    }
    if (this.summary?.doc !== page.doc) return;
    const next = new Map(this.pages);
    next.set(page.index, page);
    this.pages = next;
  }

  /** Forgets the followed jobs too (tests). */
  clearForTests(): void {
    this.reset();
    this.rendering = false;
    this.#followed = new Set();
    this.#newest = null;
    this.#missing = null;
  }
}
