import { afterEach, describe, expect, it } from 'vitest';
import { ApiError } from '../../src/lib/api';
import { flush_pending, register_flush } from '../../src/lib/stores/flush';
import { deferred } from './fake_host';

const removals: (() => void)[] = [];
afterEach(() => removals.splice(0).forEach((remove) => remove()));

function register(flush: () => Promise<unknown>): void {
  removals.push(register_flush(flush));
}

describe('flush registry', () => {
  it('with nothing registered it succeeds at once', async () => {
    expect(await flush_pending()).toBeNull();
  });

  it('starts every flush at once and waits for all of them', async () => {
    const a = deferred();
    const b = deferred();
    const started: string[] = [];
    register(() => (started.push('a'), a.promise));
    register(() => (started.push('b'), b.promise));
    let done = false;
    const flushing = flush_pending().then((r) => ((done = true), r));
    expect(started).toEqual(['a', 'b']);
    a.resolve(1);
    await Promise.resolve();
    expect(done).toBe(false);
    b.resolve(2);
    expect(await flushing).toBeNull();
  });

  it.each([
    ['a rejected flush', () => Promise.reject({ code: 'write-failed', message: 'disk' }), 'write-failed'],
    ['a flush that throws at once', () => { throw 'typed text lost'; }, 'internal'],
  ])('%s makes the flush fail, after the others settled', async (_name, failing, code) => {
    const slow = deferred();
    register(() => slow.promise);
    register(failing as () => Promise<unknown>);
    const flushing = flush_pending();
    slow.resolve(null);
    const error = await flushing;
    expect(error).toBeInstanceOf(ApiError);
    expect(error?.code).toBe(code);
  });

  it('gives the first failure in order of registration', async () => {
    register(() => Promise.resolve());
    register(() => Promise.reject({ code: 'invalid-op', message: 'first', op: 0 }));
    register(() => Promise.reject({ code: 'no-project', message: 'second' }));
    expect((await flush_pending())?.message).toBe('first');
  });

  it('a removed flush is not called again', async () => {
    let calls = 0;
    const remove = register_flush(async () => void calls++);
    await flush_pending();
    remove();
    await flush_pending();
    expect(calls).toBe(1);
  });
});
