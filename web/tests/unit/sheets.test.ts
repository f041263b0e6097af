import { flushSync, mount, unmount, type Component } from 'svelte';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { set_host } from '../../src/lib/host';
import { LocaleState } from '../../src/lib/i18n.svelte';
import { open_report } from '../../src/lib/frame/requests.svelte';
import ReportSheet from '../../src/lib/report/ReportSheet.svelte';
import { ReportForm } from '../../src/lib/report/report.svelte';
import SettingsSheet from '../../src/lib/settings/SettingsSheet.svelte';
import UpdateSheet from '../../src/lib/settings/UpdateSheet.svelte';
import { DiagnosticsState } from '../../src/lib/settings/diagnostics.svelte';
import { UpdateStore } from '../../src/lib/settings/update.svelte';
import { ViewState } from '../../src/lib/stores/view.svelte';
import { PrefsStore } from '../../src/lib/welcome/prefs.svelte';
import { deferred, FakeHost, settle } from './fake_host';

beforeAll(() => {
  // The test page has no modal dialogs of its own.
  HTMLDialogElement.prototype.showModal ??= function (this: HTMLDialogElement) {
    this.open = true;
  };
  HTMLDialogElement.prototype.close ??= function (this: HTMLDialogElement) {
    this.open = false;
    this.dispatchEvent(new Event('close'));
  };
});

let host: FakeHost;
let target: HTMLElement;
let shown: ReturnType<typeof mount> | null = null;

beforeEach(() => {
  LocaleState.choice = 'en';
  ViewState.sheet = null;
  ReportForm.clear();
  UpdateStore.reset();
  DiagnosticsState.reset();
  PrefsStore.reset();
  host = new FakeHost().answer('log_failure', null);
  set_host(host);
  target = document.createElement('div');
  document.body.append(target);
});

afterEach(() => {
  if (shown) unmount(shown);
  shown = null;
  target.remove();
  set_host(undefined);
  vi.unstubAllGlobals();
  LocaleState.choice = 'system';
});

function show(component: Component, sheet: typeof ViewState.sheet): void {
  shown = mount(component, { target });
  ViewState.sheet = sheet;
  flushSync();
}

const button = (label: string) => [...target.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement;
const text = () => target.textContent?.replace(/\s+/g, ' ') ?? '';

function type(element: HTMLInputElement | HTMLTextAreaElement, value: string): void {
  element.value = value;
  element.dispatchEvent(new Event('input', { bubbles: true }));
  flushSync();
}

describe('the report sheet', () => {
  const DATA = { version: '0.2.0', os: 'linux', arch: 'x86_64', diagnostics: 'd', log: ['/home/a/x'], attachment: null };

  it('sends once a description and a choice are given, and thanks after a 201', async () => {
    host.answer('report_prepare', DATA);
    const fetcher = vi.fn(async () => new Response(null, { status: 201 }));
    vi.stubGlobal('fetch', fetcher);
    show(ReportSheet, 'report');
    const send = button('Send report');
    type(target.querySelector('textarea')!, '   ');
    (target.querySelector('input[type="radio"]') as HTMLInputElement).click();
    flushSync();
    expect(send.disabled).toBe(true);
    type(target.querySelector('textarea')!, ' It broke. ');
    expect(send.disabled).toBe(false);
    send.click();
    await settle();
    await settle();
    flushSync();
    expect(fetcher).toHaveBeenCalledOnce();
    expect(JSON.parse((fetcher.mock.calls[0] as unknown as [string, RequestInit])[1].body as string)).toMatchObject({ description: 'It broke.', reply_to: null, log: ['[path]'] });
    expect(text()).toContain('Thank you. Your report has reached us.');
  });

  it.each(['en', 'de'] as const)('in a build without a report address says so and offers no form (%s)', (lang) => {
    LocaleState.choice = lang;
    set_host(Object.assign(host, { report_endpoint: null }));
    show(ReportSheet, 'report');
    expect(target.querySelector('[role="status"]')?.textContent).toContain(
      lang === 'en' ? 'This build of Marrowleaf sends no problem reports' : 'Diese Ausgabe von Marrowleaf sendet keine Problemberichte',
    );
    expect([target.querySelector('form'), target.querySelector('textarea')]).toEqual([null, null]);
  });

  it('opens with no choice made, and again after a report was sent', async () => {
    host.answer('report_prepare', DATA);
    vi.stubGlobal('fetch', vi.fn(async () => new Response(null, { status: 201 })));
    show(ReportSheet, 'report');
    const radio = () => target.querySelector('input[type="radio"]') as HTMLInputElement;
    type(target.querySelector('textarea')!, 'It broke.');
    expect([radio().checked, button('Send report').disabled]).toEqual([false, true]);
    radio().click();
    flushSync();
    button('Send report').click();
    await settle();
    await settle();
    flushSync();
    expect(text()).toContain('Thank you. Your report has reached us.');
    ViewState.sheet = null;
    flushSync();
    ViewState.sheet = 'report';
    flushSync();
    expect([radio().checked, button('Send report').disabled]).toEqual([false, true]);
  });

  it('a failed preparation shows the native reason under the text, as text', async () => {
    host.fail('report_prepare', 'read-failed', 'could not read the log: <i>Input/output error</i>');
    ReportForm.description = 'x';
    ReportForm.attach = 'nothing';
    show(ReportSheet, 'report');
    button('Send report').click();
    await settle();
    await settle();
    flushSync();
    const note = target.querySelector('.error-note')!;
    expect(note.firstChild?.textContent).toBe('The file could not be read.');
    expect(note.querySelector('.cause')?.textContent).toBe('could not read the log: <i>Input/output error</i>');
    expect(note.querySelector('i')).toBeNull();
  });

  it('takes where it was opened from', () => {
    open_report('export', 'not-found');
    shown = mount(ReportSheet, { target });
    flushSync();
    expect([ReportForm.from, ReportForm.code]).toEqual(['export', 'not-found']);
  });

  const COPY = { type: 'ready', files: [{ name: 'manuscript.md', data: 'QUJD' }] };
  it.each([
    [413, 'nothing', 'en', null, 'The report is too large to send. Shorten the description and send it again.'],
    [413, 'nothing', 'de', null, 'Der Bericht ist zu groß zum Senden. Kürze bitte die Beschreibung und sende ihn noch einmal.'],
    [413, 'scrambled', 'en', COPY, 'The scrambled copy is too large to send. Choose “Nothing” and send the report without it.'],
    [413, 'scrambled', 'de', COPY, 'Die verfremdete Kopie ist zu groß zum Senden. Mit „Nichts“ geht der Bericht ohne sie.'],
    [500, 'nothing', 'en', null, "The report couldn't be sent."],
  ] as const)('an answer %d to a report with %s along keeps the form with its alert (%s)', async (status, attach, lang, attachment, alert) => {
    LocaleState.choice = lang;
    host.answer('report_prepare', { ...DATA, attachment });
    vi.stubGlobal('fetch', vi.fn(async () => new Response(null, { status })));
    ReportForm.description = 'x';
    ReportForm.attach = attach;
    show(ReportSheet, 'report');
    (target.querySelector('button[type="submit"]') as HTMLButtonElement).click();
    await settle();
    await settle();
    flushSync();
    expect(target.querySelector('[role="alert"]')?.textContent).toContain(alert);
    expect((target.querySelector('textarea') as HTMLTextAreaElement).value).toBe('x');
  });
});

describe('the settings sheet', () => {
  beforeEach(() => {
    host.answer('prefs_get', { ui_language: null, update_check: true, default_folder: '/home/a/Books', welcome_seen: true, tour_seen: true });
    host.on('prefs_set', (args) => args.prefs);
  });

  it('chooses the language and writes it', async () => {
    await PrefsStore.load();
    show(SettingsSheet, 'settings');
    const select = target.querySelector('select') as HTMLSelectElement;
    expect([...select.options].map((o) => [o.value, o.textContent?.trim(), o.lang])).toEqual([
      ['system', 'System language (English)', ''],
      ['en', 'English', 'en'],
      ['de', 'Deutsch', 'de'],
    ]);
    select.value = 'de';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    await settle();
    flushSync();
    expect(LocaleState.choice).toBe('de');
    expect(host.calls.find((c) => c.command === 'prefs_set')?.args).toMatchObject({ prefs: { ui_language: 'de' } });
    expect(text()).toContain('Einstellungen');
  });

  it('offers the sources only when a failed run kept them, and forgets the panel when closed', async () => {
    await PrefsStore.load();
    host.on('diagnostics_get', (args) => ({ text: args.source ? 'with <b>source</b>' : 'plain', has_render_log: true }));
    show(SettingsSheet, 'settings');
    button('Show details').click();
    await settle();
    flushSync();
    const box = target.querySelector('input[aria-describedby="diagnostics-source-hint"]') as HTMLInputElement;
    box.click();
    await settle();
    flushSync();
    expect((target.querySelector('textarea') as HTMLTextAreaElement).value).toBe('with <b>source</b>');
    ViewState.sheet = null;
    flushSync();
    expect([DiagnosticsState.shown, DiagnosticsState.includeSource, DiagnosticsState.answer]).toEqual([false, false, null]);
  });
});

describe('the update sheet', () => {
  const OFFER = { type: 'available', version: '0.3.0', notes: 'Fixes.\n<script>x</script>', released: '2027-01-05T23:30:00Z' };

  it('a download without a total shows an unknown bar; a cancelled close keeps the download', async () => {
    host.answer('app_check_update', OFFER).answer('app_install_update', null);
    const download = deferred<unknown>();
    host.on('app_download_update', () => download.promise);
    host.answer('project_status', null);
    shown = mount(UpdateSheet, { target });
    await UpdateStore.checkNow();
    flushSync();
    expect(ViewState.sheet).toBe('update');
    expect(text()).toContain('Released January 5, 2027');
    expect(target.querySelector('.notes-text')?.textContent).toBe('Fixes.\n<script>x</script>');
    const installing = UpdateStore.install(async () => false);
    await settle();
    host.emit('update', { received: 100, total: null });
    flushSync();
    expect(target.querySelector('progress.unknown:not([value])')).not.toBeNull();
    expect(target.querySelector('[role="status"]')?.textContent).toBe('Downloading…');
    expect(button('Install and restart').disabled).toBe(true);
    download.resolve(null);
    await installing;
    flushSync();
    expect(text()).toContain('The update is downloaded.');
    expect([button('Install and restart').disabled, button('Later').disabled]).toEqual([false, false]);
  });
});
