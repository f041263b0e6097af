// A scripted host for the unit tests: each command answers through a handler the test sets,
// and every call is recorded in order.
import type { DialogOptions, Host, MenuEntry, Unlisten } from '../../src/lib/host';

export type Handler = (args: Record<string, unknown>) => unknown;

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (value: T) => void;
  reject: (reason: unknown) => void;
}

export function deferred<T = unknown>(): Deferred<T> {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export class FakeHost implements Host {
  calls: { command: string; args: Record<string, unknown> }[] = [];
  handlers = new Map<string, Handler>();
  listeners = new Map<string, ((payload: unknown) => void)[]>();

  on(command: string, handler: Handler): this {
    this.handlers.set(command, handler);
    return this;
  }

  answer(command: string, value: unknown): this {
    return this.on(command, () => value);
  }

  fail(command: string, code: string, message = 'failed'): this {
    return this.on(command, () => Promise.reject({ code, message }));
  }

  names(): string[] {
    return this.calls.map((c) => c.command);
  }

  async invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ command, args });
    const handler = this.handlers.get(command);
    if (!handler) throw `command ${command} not found`;
    return handler(args);
  }

  async listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
    const list = this.listeners.get(event) ?? [];
    list.push(handler);
    this.listeners.set(event, list);
    return () => {
      this.listeners.set(event, (this.listeners.get(event) ?? []).filter((h) => h !== handler));
    };
  }

  emit(event: string, payload: unknown): void {
    for (const handler of this.listeners.get(event) ?? []) handler(payload);
  }

  async dialog(_options: DialogOptions): Promise<string | null> {
    return null;
  }

  async set_menu(_items: MenuEntry[], _on_select: (id: string) => void): Promise<void> {}

  async reveal(_path: string): Promise<void> {}

  async version(): Promise<string> {
    return '0.2.0';
  }
}

/** Lets every pending promise callback run. */
export function settle(): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, 0));
}
