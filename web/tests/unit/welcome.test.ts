import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ActivityState } from '../../src/lib/actions/activity.svelte';
import { default_folder } from '../../src/lib/actions/dialogs';
import { TourState } from '../../src/lib/frame/tour.svelte';
import { set_host } from '../../src/lib/host';
import { LocaleState } from '../../src/lib/i18n.svelte';
import { ProjectStore } from '../../src/lib/stores/project.svelte';
import { ViewState } from '../../src/lib/stores/view.svelte';
import type { Prefs, RecoveryItem } from '../../src/lib/types';
import { DEFAULT_PREFS, PrefsStore } from '../../src/lib/welcome/prefs.svelte';
import { offer_leftover_recovery } from '../../src/lib/welcome/recovery';
import { arm_update_check, register_update_check, reset_update_check } from '../../src/lib/welcome/update_check';
import { WelcomeState } from '../../src/lib/welcome/welcome.svelte';
import { deferred } from './fake_host';
import { fresh_host, status, until, type FrameHost } from './frame_host';

let host: FrameHost;

beforeEach(async () => {
  host = await fresh_host();
});

afterEach(() => {
  ActivityState.reset();
  TourState.running = false;
  reset_update_check();
  vi.useRealTimers();
  set_host(undefined);
});

function copy(id: string, title = `Book ${id}`): RecoveryItem {
  return { id, title, authors: ['Ann Author'], words: 1200, autosaved_at: '2026-03-01T08:00:00Z' };
}

describe('leftover copies', () => {
  it('deleting the first of three asks about the second, with one more waiting', async () => {
    host.answer('recovery_list', [copy('a'), copy('b'), copy('c')]).answer('recovery_discard', null);
    const offered = offer_leftover_recovery();
    await until(() => ActivityState.leftover !== null, 'the question');
    expect(ActivityState.leftover).toMatchObject({ book: { id: 'a' }, more: 2, error: null });
    ActivityState.leftover!.answer('delete');
    await until(() => ActivityState.leftover?.book.id === 'b', 'the second copy');
    expect(ActivityState.leftover?.more).toBe(1);
    ActivityState.leftover!.answer('later');
    await offered;
    expect(ActivityState.leftover).toBeNull();
    expect(host.calls.filter((c) => c.command === 'recovery_discard').map((c) => c.args)).toEqual([{ id: 'a' }]);
  });

  it('a failed recovery stays on screen with its error; Not now then ends and keeps every copy', async () => {
    host.answer('recovery_list', [copy('a'), copy('b'), copy('c')]).fail('recovery_open', 'project-damaged');
    const offered = offer_leftover_recovery();
    await until(() => ActivityState.leftover !== null, 'the question');
    ActivityState.leftover!.answer('recover');
    await until(() => ActivityState.leftover?.error !== null && ActivityState.leftover?.error !== undefined, 'the error');
    expect(ActivityState.leftover).toMatchObject({ book: { id: 'a' }, more: 2 });
    expect(ActivityState.leftover?.error?.code).toBe('project-damaged');
    ActivityState.leftover!.answer('later');
    await offered;
    expect(host.names()).not.toContain('recovery_discard');
  });

  it('a recovered copy opens in the manuscript stage and ends the questions', async () => {
    host.answer('recovery_list', [copy('a'), copy('b')]).book().answer('recovery_open', status({ path: null }));
    ActivityState.imported = { file: 'x.md', format: 'markdown', ids: [] };
    ViewState.stage = 'export';
    const offered = offer_leftover_recovery();
    await until(() => ActivityState.leftover !== null, 'the question');
    ActivityState.leftover!.answer('recover');
    await offered;
    expect(ProjectStore.status).not.toBeNull();
    expect(ActivityState.imported).toBeNull();
    expect(ViewState.stage).toBe('manuscript');
    expect(ActivityState.leftover).toBeNull();
  });

  it('a list that cannot be read is not offered', async () => {
    host.fail('recovery_list', 'read-failed');
    await offer_leftover_recovery();
    expect(ActivityState.leftover).toBeNull();
    expect(ActivityState.failure).toBeNull();
  });
});

describe('preferences', () => {
  it('applies what was read: language, default folder', async () => {
    host.answer('prefs_get', { ...DEFAULT_PREFS, ui_language: 'de', default_folder: '/books' });
    await PrefsStore.load();
    expect(PrefsStore.loaded).toBe(true);
    expect(LocaleState.choice).toBe('de');
    expect(default_folder()).toBe('/books');
  });

  it('a failed read leaves the defaults and no welcome', async () => {
    host.fail('prefs_get', 'read-failed');
    await PrefsStore.load();
    expect(PrefsStore.loaded).toBe(false);
    expect(PrefsStore.error?.code).toBe('read-failed');
    expect(WelcomeState.showing).toBe(false);
    WelcomeState.finish();
    expect(host.names()).not.toContain('prefs_set');
  });

  it('writes one after another; a failing middle write takes back only its own change', async () => {
    host.answer('prefs_get', { ...DEFAULT_PREFS });
    await PrefsStore.load();
    const gates = [deferred(), deferred(), deferred()];
    const sent: Prefs[] = [];
    let n = 0;
    host.on('prefs_set', async (args) => {
      const i = n++;
      sent.push(args.prefs as Prefs);
      await gates[i]!.promise;
      if (i === 1) throw { code: 'write-failed', message: 'disk full' };
      return args.prefs;
    });
    const a = PrefsStore.setLanguage('de');
    const b = PrefsStore.set({ update_check: true });
    const c = PrefsStore.set({ default_folder: '/books' });
    expect(PrefsStore.value).toMatchObject({ ui_language: 'de', update_check: true, default_folder: '/books' });
    expect(LocaleState.choice).toBe('de');
    await until(() => sent.length === 1, 'the first write');
    gates[1]!.resolve(undefined);
    gates[2]!.resolve(undefined);
    expect(sent).toHaveLength(1);
    gates[0]!.resolve(undefined);
    expect([await a, await b, await c]).toEqual([true, false, true]);
    expect(sent.map((p) => [p.ui_language, p.update_check, p.default_folder])).toEqual([
      ['de', false, null],
      ['de', true, null],
      ['de', false, '/books'],
    ]);
    expect(PrefsStore.value).toEqual({ ...DEFAULT_PREFS, ui_language: 'de', default_folder: '/books' });
    expect(PrefsStore.error?.code).toBe('write-failed');
    expect(default_folder()).toBe('/books');
  });

  it('a failed language write switches the language back', async () => {
    host.answer('prefs_get', { ...DEFAULT_PREFS }).fail('prefs_set', 'write-failed');
    await PrefsStore.load();
    expect(await PrefsStore.setLanguage('de')).toBe(false);
    expect(LocaleState.choice).toBe('system');
    expect(PrefsStore.value.ui_language).toBeNull();
  });
});

describe('the welcome', () => {
  it('shows on a first run until Skip, which writes welcome_seen and starts no tour', async () => {
    host.answer('prefs_get', { ...DEFAULT_PREFS }).on('prefs_set', (args) => args.prefs);
    expect(WelcomeState.showing).toBe(false);
    await PrefsStore.load();
    expect(WelcomeState.showing).toBe(true);
    expect(WelcomeState.firstRun).toBe(true);
    WelcomeState.finish();
    expect(WelcomeState.showing).toBe(false);
    await until(() => host.names().includes('prefs_set'), 'the write');
    expect(host.calls.find((c) => c.command === 'prefs_set')?.args).toEqual({ prefs: { ...DEFAULT_PREFS, welcome_seen: true } });
    expect(TourState.running).toBe(false);
    WelcomeState.ask();
    expect(WelcomeState.showing).toBe(true);
  });

  it('the first-run tour starts only while tour_seen is false, and leaving records it', async () => {
    host.answer('prefs_get', { ...DEFAULT_PREFS, welcome_seen: true }).on('prefs_set', (args) => args.prefs);
    await PrefsStore.load();
    ViewState.stage = 'export';
    ViewState.sheet = 'about';
    TourState.startFirstRun();
    expect(TourState.running).toBe(true);
    expect([ViewState.stage, ViewState.sheet, TourState.step]).toEqual(['manuscript', null, 0]);
    TourState.next();
    TourState.next();
    expect(TourState.last).toBe(true);
    TourState.next();
    expect(TourState.running).toBe(false);
    await until(() => PrefsStore.value.tour_seen, 'tour_seen');
    TourState.startFirstRun();
    expect(TourState.running).toBe(false);
  });
});

describe('the automatic update check', () => {
  it('runs once, 4,000 ms after the preferences were read with update_check on', async () => {
    vi.useFakeTimers();
    const runs: number[] = [];
    register_update_check(() => runs.push(Date.now()));
    host.answer('prefs_get', { ...DEFAULT_PREFS, update_check: true });
    await PrefsStore.load();
    vi.advanceTimersByTime(3999);
    expect(runs).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(runs).toHaveLength(1);
    arm_update_check(() => true);
    vi.advanceTimersByTime(10000);
    expect(runs).toHaveLength(1);
  });

  it('is not armed with update_check off, and runs when it is registered late', async () => {
    vi.useFakeTimers();
    host.answer('prefs_get', { ...DEFAULT_PREFS }).on('prefs_set', (args) => args.prefs);
    await PrefsStore.load();
    vi.advanceTimersByTime(5000);
    let runs = 0;
    void PrefsStore.set({ update_check: true });
    vi.advanceTimersByTime(4000);
    register_update_check(() => (runs += 1));
    expect(runs).toBe(1);
  });
});
