// Waiting for the state a check asserts, never for a fixed time: a condition polled until it
// holds, an assertion retried until it passes, and the page at rest (no command in flight, no
// short timer pending) before a check that something did not happen.
import assert from 'node:assert/strict';

/** Long enough for a loaded 2-core machine; a state that holds ends the wait at once. */
export const PATIENCE_MS = 30_000;
const POLL_MS = 50;

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** The value of `check` once it is truthy. */
export async function until(check, what, timeout = PATIENCE_MS) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`waited ${timeout} ms in vain for ${what}`);
    await pause(POLL_MS);
  }
}

/** Runs `assertions` until they pass; past the time, their last failure is the test's. */
export async function eventually(assertions, timeout = PATIENCE_MS) {
  const deadline = Date.now() + timeout;
  for (;;) {
    try {
      return await assertions();
    } catch (error) {
      if (!(error instanceof assert.AssertionError) || Date.now() > deadline) throw error;
    }
    await pause(POLL_MS);
  }
}

/** Waits until `read` answers a value deeply equal to `expected`. */
export function settles(read, expected, message) {
  return eventually(async () => assert.deepEqual(await read(), expected, message));
}

// Timers up to this long are the page's own debounces and short delays; longer ones (the
// update check after the start, a send's time-out) do not keep it busy.
const SHORT_TIMER_MS = 2000;

/** Installed before the page's own scripts: counts the fetches in flight (with the reading of
 *  their bodies) and the short timers pending, so that `at_rest` can tell when the page has
 *  nothing left to do. */
function track_activity(short_ms) {
  let busy = 0;
  const timers = new Set();
  const { setTimeout: set, clearTimeout: clear, fetch: get } = window;
  const track = (promise) => {
    busy += 1;
    const done = () => (busy -= 1);
    promise.then(done, done);
    return promise;
  };
  window.setTimeout = function (handler, delay, ...rest) {
    if (typeof handler !== 'function' || Number(delay ?? 0) > short_ms) return set.call(window, handler, delay, ...rest);
    const id = set.call(
      window,
      () => {
        timers.delete(id);
        handler(...rest);
      },
      delay,
    );
    timers.add(id);
    return id;
  };
  window.clearTimeout = function (id) {
    timers.delete(id);
    return clear.call(window, id);
  };
  window.fetch = function (...args) {
    return track(get.apply(window, args));
  };
  for (const name of ['json', 'text', 'arrayBuffer', 'blob']) {
    const read = Response.prototype[name];
    Response.prototype[name] = function () {
      return track(read.call(this));
    };
  }
  Object.defineProperty(window, '__mlf_at_rest__', { value: () => busy === 0 && timers.size === 0 });
}

/** Makes every page of the context report its activity. */
export function watch_activity(context) {
  return context.addInitScript(track_activity, SHORT_TIMER_MS);
}

/** Waits until the page has no command in flight and no short timer pending across two frames
 *  (what the answers set off has been drawn), and nothing is animating. */
export function at_rest(page, what = 'the page to come to rest') {
  return until(
    () =>
      page.evaluate(
        () =>
          new Promise((resolve) => {
            const rest = () => window.__mlf_at_rest__?.() ?? true;
            const moving = () => document.getAnimations().some((a) => a.playState === 'running' && a.effect?.getTiming().iterations !== Infinity);
            if (!rest()) return resolve(false);
            requestAnimationFrame(() => requestAnimationFrame(() => resolve(rest() && !moving())));
          }),
      ),
    what,
  );
}

/** Waits until the page has handled every event the host sent so far: events come in order on
 *  one stream, so once the About sheet that a menu choice sent after them opens, they are all
 *  in. The sheet is closed again; no other sheet may be open. */
export async function events_handled(page, host) {
  await host.post('test/menu', { id: 'about' });
  const sheet = page.locator('dialog.sheet[open]');
  await sheet.waitFor();
  await page.keyboard.press('Escape');
  await sheet.waitFor({ state: 'detached' });
  await at_rest(page);
}
