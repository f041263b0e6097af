// The preview's page-wide state: follows the preview jobs through their "job" events, keeps the
// newest document summary and the fetched page pictures. Everything it keeps belongs to the book
// open now: each job is tied to the book it was asked for, and a job that may have been set from
// the book before is never shown.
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
  /** The book it was set from (`PreviewStoreClass.book` when it was fetched). */
  book: number;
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

/** How many answered preview requests are remembered at most. */
const REMEMBERED_JOBS = 64;

export class PreviewStoreClass {
  summary = $state.raw<PreviewSummary | null>(null);
  pages = $state.raw<ReadonlyMap<number, PreviewPage>>(new Map());
  rendering = $state(false);
  provisional = $state(false);
  error = $state<string | null>(null);
  /** The book open now, counted up by each reset. */
  book = $state(0);

  #followed = new Set<number>();
  #newest: number | null = null;
  #missing: MissingPage | null = null;
  #summaryProvisional = false;
  // Per job: the book it belongs to, from its request's answer, else from when it was queued.
  #answered = new Map<number, number>();
  #queuedIn = new Map<number, number>();
  // Requests under way, by the book they were made for. A job queued while one made for an
  // earlier book is unanswered may be that request's, set from the earlier book: its summary and
  // pages wait here until the answers tell.
  #asking = new Map<number, number>();
  #waiting = new Map<number, JobEvent[]>();

  /** Who hears of pages the cache dropped (the scheduler asks for them again). */
  onMissing(missing: MissingPage | null): void {
    this.#missing = missing;
  }

  async request(pages: number[], scale: number): Promise<number | null> {
    const book = this.book;
    this.#asking.set(book, (this.#asking.get(book) ?? 0) + 1);
    try {
      const job = await commands.preview_render(pages, scale);
      // Its events may come before or after this answer; a job whose end never came is let go
      // of once many newer ones have been asked for.
      this.#answered.set(job, book);
      if (this.#answered.size > REMEMBERED_JOBS) this.#answered.delete(this.#answered.keys().next().value!);
      return job;
    } catch (thrown) {
      if (book === this.book) this.error = ApiError.from(thrown).code;
      return null;
    } finally {
      const left = (this.#asking.get(book) ?? 1) - 1;
      if (left > 0) this.#asking.set(book, left);
      else this.#asking.delete(book);
      this.#release();
    }
  }

  reset(): void {
    this.book += 1;
    this.summary = null;
    this.#summaryProvisional = false;
    this.pages = new Map();
    this.provisional = false;
    this.error = null;
  }

  /** The book a job belongs to; null while that cannot be told yet. */
  #bookOf(job: number): number | null {
    const answered = this.#answered.get(job);
    if (answered !== undefined) return answered;
    const queued = this.#queuedIn.get(job) ?? this.book;
    for (const asked of this.#asking.keys()) if (asked < queued) return null;
    return queued;
  }

  /** Shows what waited for answers that have come meanwhile, or drops it. */
  #release(): void {
    for (const [job, events] of [...this.#waiting]) {
      const book = this.#bookOf(job);
      if (book === null) continue;
      this.#waiting.delete(job);
      if (book === this.book) for (const event of events) this.#take(event);
      if (!this.#followed.has(job)) this.#forget(job);
    }
  }

  #forget(job: number): void {
    this.#answered.delete(job);
    this.#queuedIn.delete(job);
  }

  handle(event: JobEvent): void {
    if (event.kind === 'queued') {
      if (event.task !== 'preview') return;
      this.#followed.add(event.job);
      this.#queuedIn.set(event.job, this.book);
      this.#newest = event.job;
      this.rendering = true;
      return;
    }
    if (!this.#followed.has(event.job)) return;
    switch (event.kind) {
      case 'rendered':
      case 'page': {
        const book = this.#bookOf(event.job);
        if (book === null) this.#waiting.set(event.job, [...(this.#waiting.get(event.job) ?? []), event]);
        else if (book === this.book) this.#take(event);
        return;
      }
      case 'done':
      case 'skipped':
      case 'failed': {
        this.#followed.delete(event.job);
        const book = this.#bookOf(event.job);
        if (!this.#waiting.has(event.job)) this.#forget(event.job);
        if (event.job !== this.#newest) return;
        this.rendering = false;
        this.provisional = false;
        // A job of the book before has nothing to say about this one.
        if (event.kind === 'failed' && book !== null && book === this.book) this.error = event.error?.code ?? 'internal';
        return;
      }
    }
  }

  /** A summary or a page of a job of the book open now. */
  #take(event: JobEvent): void {
    switch (event.kind) {
      case 'rendered': {
        const summary = as_summary(event);
        // Pages of a provisional document stay until the final one's replace them one by one.
        if (this.summary !== null && summary.doc !== this.summary.doc && !this.#summaryProvisional) this.pages = new Map();
        this.provisional = event.provisional === true;
        this.#summaryProvisional = this.provisional;
        this.summary = summary;
        this.error = null;
        // A summary that had to wait for its job's answer may come after the job's end.
        if (!this.#followed.has(event.job)) this.provisional = false;
        return;
      }
      case 'page':
        void this.#fetch(event.doc, event.index, event.scale);
        return;
    }
  }

  async #fetch(doc: string, index: number, scale: number): Promise<void> {
    const book = this.book;
    let page: PreviewPage;
    try {
      page = { book, ...(await commands.preview_page(doc, index, scale)) };
    } catch (thrown) {
      if (ApiError.from(thrown).code === 'page-not-cached' && this.book === book && this.summary?.doc === doc) this.#missing?.(doc, index);
      return;
    }
    if (this.book !== book || this.summary?.doc !== page.doc) return;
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
    this.#answered.clear();
    this.#queuedIn.clear();
    this.#asking.clear();
    this.#waiting.clear();
  }
}
