import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { set_host } from '../../../src/lib/host';
import { PreviewSchedulerClass } from '../../../src/lib/preview/scheduler';
import { PreviewStoreClass } from '../../../src/lib/preview/store.svelte';
import type { JobEvent } from '../../../src/lib/types';
import { deferred, FakeHost, settle, type Deferred } from '../fake_host';

function page_bytes(width = 2, height = 1): ArrayBuffer {
  const bytes = new Uint8Array(8 + width * height * 4);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, width, true);
  view.setUint32(4, height, true);
  return bytes.buffer;
}

const queued = (job: number, task = 'preview'): JobEvent => ({ kind: 'queued', job, task });
const rendered = (job: number, doc: string, provisional = false): JobEvent => ({
  kind: 'rendered', job, doc, page_count: 3, labels: ['', '1', '2'], outline: [], warnings: [], images: [], provisional,
});
const page = (job: number, doc: string, index: number): JobEvent => ({ kind: 'page', job, doc, index, scale: 1, width: 2, height: 1 });
const done = (job: number): JobEvent => ({ kind: 'done', job });
const failed = (job: number, code = 'render-failed'): JobEvent => ({
  kind: 'failed', job, error: { kind: 'render', code, message: 'no', has_log: false },
});

let host: FakeHost;
let store: PreviewStoreClass;
let pageAnswers: Map<string, Deferred<unknown>>;

beforeEach(() => {
  pageAnswers = new Map();
  host = new FakeHost().answer('log_failure', null).on('preview_page', (args) => {
    const d = deferred<unknown>();
    pageAnswers.set(`${args.doc}:${args.index}`, d);
    return d.promise;
  });
  set_host(host);
  store = new PreviewStoreClass();
});

afterEach(() => set_host(undefined));

describe('PreviewStore.handle', () => {
  it('only a queued preview job is followed', () => {
    store.handle(queued(1, 'preflight'));
    store.handle(rendered(1, 'a'));
    expect([store.rendering, store.summary]).toEqual([false, null]);
    store.handle(queued(2));
    store.handle(rendered(2, 'a'));
    expect(store.rendering).toBe(true);
    expect(store.summary?.doc).toBe('a');
  });

  it('provisional then final: pages stay on screen, the refining state clears at the end', async () => {
    store.handle(queued(1));
    store.handle(rendered(1, 'a', true));
    store.handle(page(1, 'a', 0));
    pageAnswers.get('a:0')!.resolve(page_bytes());
    await settle();
    expect([...store.pages.keys()]).toEqual([0]);
    expect(store.provisional).toBe(true);
    store.handle(rendered(1, 'b', false));
    expect([...store.pages.keys()]).toEqual([0]);
    expect(store.provisional).toBe(false);
    store.handle(done(1));
    expect(store.rendering).toBe(false);
    store.handle(queued(2));
    store.handle(rendered(2, 'c'));
    // The old summary was final: its pages go.
    expect(store.pages.size).toBe(0);
  });

  it('a page for a document that was replaced meanwhile is thrown away', async () => {
    store.handle(queued(1));
    store.handle(rendered(1, 'a'));
    store.handle(page(1, 'a', 1));
    store.handle(rendered(1, 'b'));
    pageAnswers.get('a:1')!.resolve(page_bytes());
    await settle();
    expect(store.pages.size).toBe(0);
  });

  it('only the newest job ends rendering, a superseded one does not', () => {
    store.handle(queued(1));
    store.handle(queued(2));
    store.handle({ kind: 'skipped', job: 1, reason: 'superseded' });
    expect(store.rendering).toBe(true);
    store.handle(failed(2));
    expect([store.rendering, store.provisional, store.error]).toEqual([false, false, 'render-failed']);
    store.handle(queued(3));
    store.handle(rendered(3, 'x'));
    expect(store.error).toBeNull();
  });

  it('an old job failing sets no error', () => {
    store.handle(queued(1));
    store.handle(queued(2));
    store.handle(failed(1));
    expect([store.rendering, store.error]).toEqual([true, null]);
  });

  it('a dropped page of the current document is reported, one of an old document is not', async () => {
    const missing: number[] = [];
    store.onMissing((_doc, index) => missing.push(index));
    store.handle(queued(1));
    store.handle(rendered(1, 'a'));
    store.handle(page(1, 'a', 2));
    pageAnswers.get('a:2')!.reject({ code: 'page-not-cached', message: 'gone' });
    await settle();
    expect(missing).toEqual([2]);
    store.handle(page(1, 'a', 1));
    store.handle(rendered(1, 'b'));
    pageAnswers.get('a:1')!.reject({ code: 'page-not-cached', message: 'gone' });
    await settle();
    expect(missing).toEqual([2]);
  });
});

describe('PreviewStore and a change of book', () => {
  // A script: "ask X" calls request (its answer waits), "X=7" answers it with job 7, "reset"
  // changes the book, "fetched a:0" answers the fetch of document a, page 0, if one was made; the rest
  // are events.
  type Step = string | JobEvent;
  const cases: [string, Step[], string | null, number[]][] = [
    ['a job asked for before, set after the change', ['ask A', 'A=1', queued(1), 'reset', rendered(1, 'old'), page(1, 'old', 0), 'fetched old:0'], null, []],
    ['a request under way at the change, its job queued after it', ['ask A', 'reset', queued(1), rendered(1, 'old'), page(1, 'old', 0), 'A=1', 'fetched old:0'], null, []],
    ['the old job ends before its answer comes', ['ask A', 'reset', queued(1), rendered(1, 'old'), done(1), 'A=1'], null, []],
    [
      "the new book's job waits for the old request's answer, then shows",
      ['ask A', 'reset', 'ask B', queued(2), rendered(2, 'new'), page(2, 'new', 0), 'A=1', 'fetched new:0', 'B=2'],
      'new',
      [0],
    ],
    ['a page fetched before the change arrives after it', [queued(1), rendered(1, 'same'), page(1, 'same', 0), 'reset', queued(2), rendered(2, 'same'), 'fetched same:0'], 'same', []],
    ['a job of the new book asked and answered after the change', ['reset', 'ask A', 'A=1', queued(1), rendered(1, 'new'), page(1, 'new', 0), 'fetched new:0'], 'new', [0]],
  ];

  it.each(cases)('%s', async (_name, steps, doc, pages) => {
    const answers = new Map<string, Deferred<unknown>>();
    const asked: string[] = [];
    host.on('preview_render', () => {
      const d = deferred<unknown>();
      answers.set(asked.shift()!, d);
      return d.promise;
    });
    for (const step of steps) {
      if (typeof step !== 'string') store.handle(step);
      else if (step === 'reset') store.reset();
      else if (step.startsWith('ask ')) {
        asked.push(step.slice(4));
        void store.request([0], 1);
      } else if (step.startsWith('fetched ')) pageAnswers.get(step.slice(8))?.resolve(page_bytes()); // when it was fetched at all
      else {
        const [name, job] = step.split('=');
        answers.get(name!)!.resolve(Number(job));
      }
      await settle();
    }
    expect(store.summary?.doc ?? null).toBe(doc);
    expect([...store.pages.keys()]).toEqual(pages);
    expect([...store.pages.values()].every((p) => p.book === store.book)).toBe(true);
  });

  it("the end of the old book's job says nothing of the new one", () => {
    store.handle(queued(1));
    store.reset();
    store.handle(failed(1));
    expect([store.rendering, store.error]).toEqual([false, null]);
  });
});

describe('PreviewScheduler', () => {
  interface Script {
    requests: [number[], number][];
    answers: Deferred<number | null>[];
  }
  function scripted(): { scheduler: PreviewSchedulerClass; script: Script } {
    const script: Script = { requests: [], answers: [] };
    const scheduler = new PreviewSchedulerClass({
      request: (pages, scale) => {
        script.requests.push([pages, scale]);
        const d = deferred<number | null>();
        script.answers.push(d);
        return d.promise;
      },
    });
    return { scheduler, script };
  }

  it('an end before the answer does not leave the scheduler waiting for it', async () => {
    const { scheduler, script } = scripted();
    scheduler.want(1, [0, 1], 1);
    scheduler.handle(done(7));
    scheduler.want(2, [0, 1], 1);
    script.answers[0]!.resolve(7);
    await settle();
    expect(script.requests).toEqual([[[0, 1], 1], [[0, 1], 1]]);
  });

  it('a wish made while a job runs waits; only the newest goes out', async () => {
    const { scheduler, script } = scripted();
    scheduler.want(1, [0], 1);
    script.answers[0]!.resolve(5);
    await settle();
    scheduler.want(2, [0], 1);
    scheduler.want(3, [0], 1);
    await settle();
    expect(script.requests).toHaveLength(1);
    scheduler.handle({ kind: 'skipped', job: 5, reason: 'superseded' });
    await settle();
    expect(script.requests).toEqual([[[0], 1], [[0], 1]]);
    expect(script.answers).toHaveLength(2);
  });

  it('the page order is part of the key; the same wish is not sent twice', async () => {
    const { scheduler, script } = scripted();
    scheduler.want(1, [1, 2], 1);
    script.answers[0]!.resolve(null);
    await settle();
    scheduler.want(1, [1, 2], 1);
    await settle();
    expect(script.requests).toHaveLength(1);
    scheduler.want(1, [2, 1], 1);
    await settle();
    expect(script.requests).toHaveLength(2);
  });

  it('a failed request is not repeated for the same key', async () => {
    const { scheduler, script } = scripted();
    scheduler.want(1, [0], 2);
    script.answers[0]!.resolve(null);
    await settle();
    scheduler.want(1, [0], 2);
    scheduler.want(1, [0], 2);
    await settle();
    expect(script.requests).toHaveLength(1);
  });

  it('returning to the last sent wish while another waits drops the waiting one', async () => {
    const { scheduler, script } = scripted();
    scheduler.want(1, [0], 1);
    script.answers[0]!.resolve(4);
    await settle();
    scheduler.want(1, [1], 1);
    scheduler.want(1, [0], 1);
    scheduler.handle(done(4));
    await settle();
    expect(script.requests).toHaveLength(1);
  });

  it('a page the cache dropped makes the wish go out again, at most twice', async () => {
    const { scheduler, script } = scripted();
    scheduler.want(1, [0, 1], 1);
    script.answers[0]!.resolve(1);
    await settle();
    scheduler.handle(done(1));
    for (let i = 0; i < 4; i++) {
      scheduler.missing(1);
      await settle();
      script.answers[script.answers.length - 1]!.resolve(null);
      await settle();
    }
    expect(script.requests).toHaveLength(3);
    // A page that is no longer shown is not asked for again.
    scheduler.want(1, [2, 3], 1);
    await settle();
    script.answers[script.answers.length - 1]!.resolve(null);
    await settle();
    scheduler.missing(1);
    await settle();
    expect(script.requests).toHaveLength(4);
  });
});
