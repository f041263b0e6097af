import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PanelWriter, panel_params, panel_context, value_source, type PanelScope, type ScopeValues } from '../../../src/lib/design/panel';
import { WriteScheduler } from '../../../src/lib/design/write_scheduler';
import type { BookState } from '../../../src/lib/design/model';
import type { Json, Op, OutlineEntry } from '../../../src/lib/types';
import { deferred, type Deferred } from '../fake_host';
import { def, entry, settings, theme } from './fixtures';

describe('WriteScheduler', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('a later write of a key replaces the waiting one; flush runs the rest at once', () => {
    const ran: string[] = [];
    const s = new WriteScheduler();
    s.schedule('a', () => ran.push('a1'), 250);
    s.schedule('a', () => ran.push('a2'), 250);
    s.schedule('b', () => ran.push('b'), 250);
    s.schedule('c', () => ran.push('c'), 0);
    expect([ran, s.size]).toEqual([['c'], 2]);
    s.cancel('b');
    s.flush();
    expect([ran, s.size]).toEqual([['c', 'a2'], 0]);
    vi.advanceTimersByTime(500);
    expect(ran).toEqual(['c', 'a2']);
  });
});

describe('PanelWriter', () => {
  let sent: Op[][];
  let answers: Deferred<unknown>[];
  let local: Record<string, Json>;
  let scope: PanelScope;
  let outline: OutlineEntry[];
  let writer: PanelWriter;

  beforeEach(() => {
    vi.useFakeTimers();
    sent = [];
    answers = [];
    local = {};
    scope = 'section';
    outline = [entry(10), entry(11)];
    writer = new PanelWriter({
      apply: (ops) => {
        sent.push(ops);
        const d = deferred();
        answers.push(d);
        return d.promise;
      },
      outline: () => outline,
      scope: () => scope,
      group: () => 'chapters',
      sectionId: () => 11,
      local: () => local,
      setLocal: (next) => (local = next),
    });
  });
  afterEach(() => vi.useRealTimers());

  it('a slider burst gives one operation, at the section index found when it runs', () => {
    for (const v of [1, 2, 3]) writer.write('opener-drop', v, 250);
    outline = [entry(9), entry(10), entry(11)];
    vi.advanceTimersByTime(250);
    expect(sent).toEqual([[{ type: 'set-section-design', section: 2, name: 'opener-drop', value: 3 }]]);
  });

  it('switching scope runs the waiting write to the section first', () => {
    writer.write('opener-drop', 4, 250);
    writer.flush(true);
    scope = 'kind';
    expect(sent).toEqual([[{ type: 'set-section-design', section: 1, name: 'opener-drop', value: 4 }]]);
    expect(local).toEqual({});
    writer.write('opener-drop', 5, 0);
    expect(sent[1]).toEqual([{ type: 'set-kind-design', kind: 'chapters', name: 'opener-drop', value: 5 }]);
  });

  it('a section gone before the write runs is skipped', () => {
    writer.write('initial', 'raised', 250);
    outline = [entry(10)];
    vi.advanceTimersByTime(300);
    expect(sent).toEqual([]);
  });

  it('the answered edit is dropped unless it changed meanwhile; a failure drops it too', async () => {
    writer.write('a', 1);
    writer.write('b', 1);
    writer.write('b', 2);
    answers[0]!.resolve(null);
    answers[1]!.reject(new Error('no'));
    await vi.runAllTimersAsync();
    expect(local).toEqual({ b: 2 });
    answers[2]!.resolve(null);
    await vi.runAllTimersAsync();
    expect(local).toEqual({});
  });

  it('reset cancels the waiting write and sends null at once', () => {
    writer.write('a', 1, 250);
    writer.reset('a');
    vi.advanceTimersByTime(300);
    expect(sent).toEqual([[{ type: 'set-section-design', section: 1, name: 'a', value: null }]]);
  });
});

describe('value sources and listing', () => {
  const drop = def('opener-drop', { scopes: ['book', 'kind'] });
  const plain = def('plain-page', { kind: { type: 'choice', default: 'off', choices: ['off', 'centre'] } });
  const images = def('opener-images', { kind: { type: 'pictures' } });
  const t = theme([drop, plain, images]);
  const style = settings({ 'opener-drop': 3 }, { chapters: { 'opener-drop': 5 } }).style;

  it.each([
    ['section', { 'opener-drop': 7 }, 7, 'own'],
    ['section', {}, 5, 'kind'],
    ['kind', {}, 5, 'own'],
  ] as const)('%s scope with own values %j', (scope, own, value, source) => {
    const at: ScopeValues = { scope, group: 'chapters', style, own };
    expect(value_source(drop, at)).toEqual({ value, source });
  });

  it('the book and the default', () => {
    expect(value_source(drop, { scope: 'kind', group: 'parts', style, own: {} })).toEqual({ value: 3, source: 'book' });
    expect(value_source(drop, { scope: 'kind', group: 'parts', style: null, own: {} })).toEqual({ value: 1, source: 'book' });
  });

  it('plain-page only at section scope; lists and scopes filter', () => {
    const book: BookState = { theme: t, value: () => null, style, outline: [], lang: 'en' };
    const list = (scope: PanelScope) =>
      panel_params(t, scope, panel_context(t, { scope, group: 'chapters', style, own: {} }, {}, book)).map((d) => d.name);
    expect(list('section')).toEqual(['plain-page']);
    expect(list('kind')).toEqual(['opener-drop']);
  });
});
