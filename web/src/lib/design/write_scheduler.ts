// Writes waiting for their delay, one per key: a later write of a key replaces the waiting one.
export type Write = () => void;

export class WriteScheduler {
  #waiting = new Map<string, { timer: ReturnType<typeof setTimeout>; write: Write }>();

  schedule(key: string, write: Write, delay: number): void {
    this.cancel(key);
    if (delay <= 0) {
      write();
      return;
    }
    const timer = setTimeout(() => {
      this.#waiting.delete(key);
      write();
    }, delay);
    this.#waiting.set(key, { timer, write });
  }

  cancel(key: string): void {
    const waiting = this.#waiting.get(key);
    if (!waiting) return;
    clearTimeout(waiting.timer);
    this.#waiting.delete(key);
  }

  cancelAll(): void {
    for (const { timer } of this.#waiting.values()) clearTimeout(timer);
    this.#waiting.clear();
  }

  /** Runs every waiting write at once. */
  flush(): void {
    const writes = [...this.#waiting.values()];
    this.cancelAll();
    for (const { write } of writes) write();
  }

  get size(): number {
    return this.#waiting.size;
  }
}
