import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { set_host } from '../../../src/lib/host';
import { DesignStore } from '../../../src/lib/design/store.svelte';
import { ProjectStore } from '../../../src/lib/stores/project.svelte';
import type { SettingsChange } from '../../../src/lib/types';
import { deferred, FakeHost, type Deferred } from '../fake_host';
import { def, settings, theme } from './fixtures';

const size = def('body-size', { kind: { type: 'length', unit: 'pt', default: 11, min: 8, max: 14 } });
const status = { path: null, file_name: null, revision: 1, dirty: true, can_undo: true, can_redo: false };

let host: FakeHost;
let answers: Deferred<unknown>[];

function sent(): SettingsChange[] {
  return host.calls.filter((c) => c.command === 'settings_set').map((c) => c.args.change as SettingsChange);
}

/** Lets promise callbacks run without moving the fake clock. */
async function flush(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

beforeEach(() => {
  vi.useFakeTimers();
  answers = [];
  host = new FakeHost().answer('log_failure', null).on('settings_set', () => {
    const d = deferred<unknown>();
    answers.push(d);
    return d.promise;
  });
  set_host(host);
  DesignStore.clearForTests();
  DesignStore.themes = [theme([size])];
  ProjectStore.settings = settings();
});

afterEach(() => {
  vi.useRealTimers();
  set_host(undefined);
  ProjectStore.settings = null;
});

function answer_all(): void {
  for (const d of answers.splice(0)) d.resolve({ status, settings: settings() });
}

describe('send queue', () => {
  it('five slider moves within 250 ms send one settings_set with the last value', async () => {
    for (const value of [9, 10, 11, 12, 13]) {
      DesignStore.setParam(size, value, 250);
      vi.advanceTimersByTime(40);
    }
    expect(sent()).toEqual([]);
    expect(DesignStore.value(size)).toBe(13);
    vi.advanceTimersByTime(250);
    await flush();
    expect(sent()).toEqual([{ params: { 'body-size': 13 } }]);
    answer_all();
    await flush();
    expect(DesignStore.pending).toEqual({});
  });

  it('a delayed change followed by one without delay goes out merged', async () => {
    DesignStore.setParam(size, 12, 250);
    DesignStore.change({ theme: 'modern' });
    await flush();
    expect(sent()).toEqual([{ theme: 'modern', params: { 'body-size': 12 } }]);
    vi.advanceTimersByTime(500);
    await flush();
    expect(sent()).toHaveLength(1);
  });

  it('changes made during a send go out as one second send; pending stays until it is answered', async () => {
    DesignStore.setParam(size, 9);
    await flush();
    DesignStore.change({ trim: { width_mm: 148, height_mm: 210 } });
    DesignStore.setParam(size, 10);
    expect(sent()).toHaveLength(1);
    answer_all();
    await flush();
    expect(sent()[1]).toEqual({ trim: { width_mm: 148, height_mm: 210 }, params: { 'body-size': 10 } });
    expect(DesignStore.pending.params).toEqual({ 'body-size': 10 });
    answer_all();
    await flush();
    expect(DesignStore.pending).toEqual({});
  });

  it('a failing send still sends the changes queued after it, and its code stays', async () => {
    DesignStore.setParam(size, 9);
    await flush();
    DesignStore.setParam(size, 10);
    answers.shift()!.reject({ code: 'invalid-settings', message: 'no' });
    await flush();
    expect(sent()).toHaveLength(2);
    answer_all();
    await flush();
    expect(DesignStore.error).toBe('invalid-settings');
    expect(DesignStore.pending).toEqual({});
  });

  it('reset of nothing sends nothing; of two sends one change of nulls', async () => {
    const other = def('margins');
    DesignStore.reset([]);
    await flush();
    expect(sent()).toEqual([]);
    DesignStore.reset([size, other]);
    await flush();
    expect(sent()).toEqual([{ params: { 'body-size': null, margins: null } }]);
  });

  it('settled sends a waiting change at once and waits for sends started meanwhile', async () => {
    DesignStore.setParam(size, 12, 250);
    let done = false;
    const waiting = DesignStore.settled().then(() => (done = true));
    await flush();
    expect(sent()).toHaveLength(1);
    DesignStore.setParam(size, 13);
    answer_all();
    await flush();
    expect(done).toBe(false);
    expect(sent()).toHaveLength(2);
    answer_all();
    await waiting;
    expect(done).toBe(true);
  });

  it('value and isSet read pending first, a pending null gives the default', () => {
    ProjectStore.settings = settings({ 'body-size': 12 });
    expect([DesignStore.value(size), DesignStore.isSet(size), DesignStore.changed(size)]).toEqual([12, true, true]);
    DesignStore.pending = { params: { 'body-size': null } };
    expect([DesignStore.value(size), DesignStore.isSet(size), DesignStore.changed(size)]).toEqual([11, false, false]);
    DesignStore.pending = {};
    ProjectStore.settings = settings({ 'body-size': null });
    expect([DesignStore.value(size), DesignStore.isSet(size), DesignStore.changed(size)]).toEqual([11, true, false]);
  });
});

describe('loading the themes', () => {
  it('a failed load is tried again by retry, one attempt at a time', async () => {
    vi.useRealTimers();
    DesignStore.clearForTests();
    host.fail('theme_list', 'internal').answer('design_presets', { trims: [], retailers: [], pictures: [], page_types: [] });
    await DesignStore.load();
    expect(DesignStore.error).toBe('internal');
    const t = [theme([size])];
    host.answer('theme_list', t);
    const first = DesignStore.retry();
    expect(DesignStore.retry()).toBeNull();
    await first;
    expect(DesignStore.themes).toEqual(t);
    expect(DesignStore.error).toBeNull();
    expect(DesignStore.retry()).toBeNull();
    expect(host.names().filter((n) => n === 'theme_list')).toHaveLength(2);
  });
});

describe('pick_choice', () => {
  const scene = def('scene-break', { kind: { type: 'choice', default: 'stars', choices: ['stars', 'image'] } });
  const image = def('scene-break-image', { kind: { type: 'image' }, show_when: { 'scene-break': ['image'] } });

  it('asks for the one image parameter the choice shows, and not once it holds a picture', async () => {
    DesignStore.themes = [theme([scene, image])];
    DesignStore.pickChoice(scene, 'image');
    expect(DesignStore.pictureRequest).toBe('scene-break-image');
    answer_all();
    await flush();
    ProjectStore.settings = settings({ 'scene-break': 'image', 'scene-break-image': 'asset-1' });
    DesignStore.pickChoice(scene, 'image');
    expect(DesignStore.pictureRequest).toBeNull();
  });
});
