import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { set_host } from '../../src/lib/host';
import { DiagnosticsState } from '../../src/lib/settings/diagnostics.svelte';
import { download_fraction, UpdateStore } from '../../src/lib/settings/update.svelte';
import { ViewState } from '../../src/lib/stores/view.svelte';
import { deferred, FakeHost, settle } from './fake_host';

const OFFER = { type: 'available', version: '0.3.0', notes: 'New.', released: '2027-01-05T00:00:00Z' };
let host: FakeHost;

beforeEach(() => {
  UpdateStore.reset();
  ViewState.sheet = null;
  host = new FakeHost().answer('log_failure', null).answer('app_check_update', OFFER).answer('app_download_update', null).answer('app_install_update', null);
  set_host(host);
});

afterEach(() => set_host(undefined));

const checks = () => host.calls.filter((c) => c.command === 'app_check_update').map((c) => c.args);

describe('the start check', () => {
  it('runs once per page life, and fails silently', async () => {
    host.fail('app_check_update', 'update-check-failed');
    await Promise.all([UpdateStore.startCheck(), UpdateStore.startCheck()]);
    expect(checks()).toEqual([{ automatic: true }]);
    expect([UpdateStore.error, UpdateStore.phase]).toEqual([null, 'idle']);
    await UpdateStore.startCheck();
    expect(checks()).toHaveLength(1);
  });

  it('does nothing outside the desktop shell', async () => {
    set_host(null);
    await UpdateStore.startCheck();
    expect(host.calls).toEqual([]);
  });
});

describe('checking by hand', () => {
  it('keeps the old result and shows the error of a failure', async () => {
    await UpdateStore.checkNow();
    expect(UpdateStore.offer?.version).toBe('0.3.0');
    host.fail('app_check_update', 'update-check-failed');
    await UpdateStore.checkNow();
    expect(UpdateStore.error?.code).toBe('update-check-failed');
    expect(UpdateStore.result).toEqual(OFFER);
  });

  it('an offer put off comes back with the next check that finds it', async () => {
    await UpdateStore.checkNow();
    expect(ViewState.sheet).toBe('update');
    UpdateStore.later();
    expect(ViewState.sheet).toBeNull();
    expect([UpdateStore.pending, UpdateStore.dismissed, UpdateStore.offer?.version]).toEqual([false, '0.3.0', '0.3.0']);
    await UpdateStore.checkNow();
    expect([UpdateStore.pending, ViewState.sheet]).toEqual([true, 'update']);
  });

  it('only while idle', async () => {
    const answer = deferred<unknown>();
    host.on('app_check_update', () => answer.promise);
    const first = UpdateStore.checkNow();
    expect(UpdateStore.phase).toBe('checking');
    await UpdateStore.checkNow();
    answer.resolve({ type: 'up-to-date' });
    await first;
    expect(checks()).toHaveLength(1);
    expect([UpdateStore.offer, UpdateStore.pending, ViewState.sheet]).toEqual([null, false, null]);
  });
});

describe('installing', () => {
  beforeEach(async () => {
    await UpdateStore.checkNow();
  });

  it.each([
    [{ received: 50, total: 200 }, 0.25],
    [{ received: 300, total: 200 }, 1],
    [{ received: 50, total: null }, null],
    [{ received: 50, total: 0 }, null],
    [null, null],
  ])('an update event %j is %s', (payload, fraction) => {
    expect(download_fraction(payload)).toBe(fraction);
  });

  it('downloads with progress, closes the book and installs', async () => {
    const download = deferred<unknown>();
    host.on('app_download_update', () => download.promise);
    const closed = vi.fn(async () => true);
    const installing = UpdateStore.install(closed);
    await settle();
    expect(UpdateStore.phase).toBe('downloading');
    host.emit('update', { received: 10, total: 40 });
    expect(UpdateStore.fraction).toBe(0.25);
    host.emit('update', { received: 20, total: null });
    expect(UpdateStore.fraction).toBeNull();
    download.resolve(null);
    await installing;
    expect(closed).toHaveBeenCalledOnce();
    expect(host.names().slice(-2)).toEqual(['app_download_update', 'app_install_update']);
    expect(host.listeners.get('update')).toEqual([]);
  });

  it('a cancelled close keeps the download; installing again does not download again', async () => {
    await UpdateStore.install(async () => false);
    expect(UpdateStore.phase).toBe('ready');
    await UpdateStore.install(async () => true);
    expect(host.names().filter((n) => n === 'app_download_update')).toHaveLength(1);
    expect(host.names()).toContain('app_install_update');
  });

  it.each([
    ['app_download_update', 'update-download-failed'],
    ['app_install_update', 'update-signature'],
  ])('a failure of %s shows %s and goes back to idle', async (command, code) => {
    host.fail(command, code);
    await UpdateStore.install(async () => true);
    expect([UpdateStore.phase, UpdateStore.error?.code]).toEqual(['idle', code]);
  });
});

describe('diagnostics', () => {
  beforeEach(() => {
    DiagnosticsState.reset();
    host.on('diagnostics_get', (args) => ({ text: args.source ? 'with source' : 'plain', has_render_log: true }));
  });

  it('loads when shown, again with the source, and resets when the sheet closes', async () => {
    await DiagnosticsState.toggle();
    expect(DiagnosticsState.answer?.text).toBe('plain');
    await DiagnosticsState.setIncludeSource(true);
    expect(DiagnosticsState.answer?.text).toBe('with source');
    DiagnosticsState.reset();
    expect([DiagnosticsState.shown, DiagnosticsState.includeSource, DiagnosticsState.answer, DiagnosticsState.copy]).toEqual([false, false, null, null]);
  });

  it('copies, or selects the text when the clipboard refuses', async () => {
    await DiagnosticsState.toggle();
    const select = vi.fn();
    await DiagnosticsState.copyText(async () => {}, select);
    expect(DiagnosticsState.copy).toBe('yes');
    await DiagnosticsState.copyText(async () => Promise.reject(new Error('denied')), select);
    expect([DiagnosticsState.copy, select.mock.calls.length]).toEqual(['failed', 1]);
  });

  it('a failed load keeps the previous text', async () => {
    await DiagnosticsState.toggle();
    host.fail('diagnostics_get', 'internal');
    await DiagnosticsState.load();
    expect([DiagnosticsState.answer?.text, DiagnosticsState.error?.code]).toEqual(['plain', 'internal']);
  });
});
