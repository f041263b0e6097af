// Turns what the screens want to see into preview_render requests: at most one request and one
// preview job outstanding, and only the newest wish waiting.
import type { JobEvent } from '../types';

export interface PreviewRequester {
  request(pages: number[], scale: number): Promise<number | null>;
}

interface Wish {
  pages: number[];
  scale: number;
  key: string;
}

/** How often a dropped page makes the same wish go out again, so a cache that cannot hold the
 *  page does not loop. */
export const MISSING_RETRIES = 2;

export class PreviewSchedulerClass {
  #store: PreviewRequester;
  #running: number | null = null;
  #asking = false;
  #wanted: Wish | null = null;
  #lastKey: string | null = null;
  #lastWish: Wish | null = null;
  #endedWhileAsking = new Set<number>();
  #retries = new Map<string, number>();

  constructor(store: PreviewRequester) {
    this.#store = store;
  }

  want(revision: number, pages: number[], scale: number): void {
    const key = JSON.stringify([revision, pages, scale]);
    if (key === this.#lastKey && this.#wanted === null) return;
    this.#wanted = { pages: [...pages], scale, key };
    void this.#trySend();
  }

  handle(event: JobEvent): void {
    if (event.kind !== 'done' && event.kind !== 'failed' && event.kind !== 'skipped') return;
    if (event.job === this.#running) {
      this.#running = null;
      void this.#trySend();
    } else if (this.#asking) {
      // Its end can come before the answer that names it.
      this.#endedWhileAsking.add(event.job);
    }
  }

  /** A page of the last wish was dropped by the cache: send that wish again, at most twice. */
  missing(index: number): void {
    const wish = this.#lastWish;
    if (wish === null || this.#lastKey !== wish.key || !wish.pages.includes(index)) return;
    const tried = this.#retries.get(wish.key) ?? 0;
    if (tried >= MISSING_RETRIES) return;
    this.#retries.set(wish.key, tried + 1);
    this.#lastKey = null;
    if (this.#wanted === null) this.#wanted = wish;
    void this.#trySend();
  }

  async #trySend(): Promise<void> {
    while (!this.#asking && this.#running === null && this.#wanted !== null) {
      const wish = this.#wanted;
      this.#wanted = null;
      if (wish.key === this.#lastKey) return;
      this.#asking = true;
      let job: number | null = null;
      try {
        job = await this.#store.request(wish.pages, wish.scale);
      } finally {
        this.#asking = false;
        this.#lastKey = wish.key;
        this.#lastWish = wish;
      }
      if (job !== null && !this.#endedWhileAsking.has(job)) this.#running = job;
      this.#endedWhileAsking.clear();
    }
  }
}
