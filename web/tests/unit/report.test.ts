import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { report_body, send_report, strip_paths, type ReportData } from '../../src/lib/report/body';
import { REPORT_ENDPOINT, ReportForm, ReportSheetState, report_endpoint, send } from '../../src/lib/report/report.svelte';
import { set_host } from '../../src/lib/host';
import { LocaleState } from '../../src/lib/i18n.svelte';
import { FakeHost } from './fake_host';

const DATA: ReportData = {
  version: '0.2.0',
  os: 'linux',
  arch: 'x86_64',
  diagnostics: 'Version: 0.2.0\nData folder: /home/ann/.local/share/marrowleaf\nBook open: yes',
  log: ['12:00:01 INFO started', "12:00:02 ERROR panic at /home/ann/src/engine/lib.rs:12:5", 'opened file:///tmp/x%20y.marrowleaf now'],
  attachment: null,
};

describe('paths out of the report', () => {
  it.each([
    ['panic at /home/ann/src/lib.rs:12:5', 'panic at [path]'],
    ['saved to ~/Books/Novel.marrowleaf, then', 'saved to [path], then'],
    ['home is ~ here', 'home is [path] here'],
    ['from file:///home/ann/a%20b.docx.', 'from [path]'],
    ['path="/var/tmp/x y"', 'path="[path] y"'],
    ['(/usr/lib/x.so)', '([path])'],
    ['at C:\\Users\\Ann\\Book.docx and D:/x', 'at [path] and [path]'],
    ['share \\\\server\\books\\a.docx', 'share [path]'],
    ['either/or, 1/2, https://example.com/a, a / b', 'either/or, 1/2, https://example.com/a, a / b'],
    ['job 4 failed: not-found, write, render log no', 'job 4 failed: not-found, write, render log no'],
  ])('%s', (line, stripped) => {
    expect(strip_paths(line)).toBe(stripped);
  });
});

describe('the report body', () => {
  it('has its keys in order, trimmed fields, no paths and an empty attachment', () => {
    const body = report_body(DATA, { locale: 'de', from: 'export', code: 'not-found', description: '  It broke.\n ', replyTo: '   ' });
    expect(body).not.toMatch(/\n {2}|": /);
    const parsed = JSON.parse(body);
    expect(Object.keys(parsed)).toEqual(['version', 'os', 'arch', 'locale', 'from', 'code', 'description', 'reply_to', 'diagnostics', 'log', 'attachment']);
    expect(parsed).toMatchObject({ locale: 'de', from: 'export', code: 'not-found', description: 'It broke.', reply_to: null, attachment: [] });
    expect(parsed.diagnostics).toBe('Version: 0.2.0\nData folder: [path]\nBook open: yes');
    expect(parsed.log).toEqual(['12:00:01 INFO started', '12:00:02 ERROR panic at [path]', 'opened [path] now']);
  });

  it('sends the files of a ready copy, and a reply address trimmed', () => {
    const files = [{ name: 'm.docx', data: 'QUJD' }];
    const body = report_body({ ...DATA, attachment: { type: 'ready', files } }, { locale: 'en', from: 'menu', code: null, description: 'x', replyTo: ' a@b.c ' });
    expect(JSON.parse(body)).toMatchObject({ code: null, reply_to: 'a@b.c', attachment: files });
  });
});

function answer(status: number) {
  return vi.fn(async () => new Response(null, { status }));
}

describe('sending', () => {
  it.each([
    [201, 'sent'],
    [200, 'sent'],
    [413, 'too-large'],
    [500, 'failed'],
    [302, 'failed'],
  ])('an answer %d is %s', async (status, outcome) => {
    expect(await send_report('http://127.0.0.1:1/v1/reports', '{}', answer(status))).toBe(outcome);
  });

  it('one content type header, POST, and the body as text', async () => {
    const fetcher = answer(201);
    await send_report('http://x/v1/reports', '{"a":1}', fetcher);
    const [, init] = fetcher.mock.calls[0] as unknown as [string, RequestInit];
    expect(init).toMatchObject({ method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"a":1}' });
  });

  it('no connection, or no answer within a minute, is a failure', async () => {
    expect(await send_report('http://x', '{}', vi.fn(async () => Promise.reject(new TypeError('refused'))))).toBe('failed');
    vi.useFakeTimers();
    try {
      const hanging = vi.fn(
        (_url: string, init: RequestInit) => new Promise<Response>((_resolve, reject) => init.signal!.addEventListener('abort', () => reject(new Error('aborted')))),
      );
      const outcome = send_report('http://x', '{}', hanging as unknown as typeof fetch);
      await vi.advanceTimersByTimeAsync(59_999);
      expect(hanging).toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      expect(await outcome).toBe('failed');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the form', () => {
  let host: FakeHost;
  beforeEach(() => {
    host = new FakeHost().answer('report_prepare', DATA).answer('log_failure', null);
    set_host(host);
    ReportForm.clear();
    LocaleState.choice = 'en';
  });
  afterEach(() => {
    set_host(undefined);
    LocaleState.choice = 'system';
  });

  it('needs a description and a choice of what goes along, even the one choice offered', async () => {
    ReportForm.description = '   ';
    ReportForm.attach = 'nothing';
    expect(ReportSheetState.canSend).toBe(false);
    const fetcher = answer(201);
    await send(fetcher);
    expect(fetcher).not.toHaveBeenCalled();
    ReportForm.description = 'x';
    ReportForm.attach = null;
    expect(ReportSheetState.canSend).toBe(false);
    await send(fetcher);
    expect(fetcher).not.toHaveBeenCalled();
    ReportForm.attach = 'nothing';
    expect(ReportSheetState.canSend).toBe(true);
    await send(fetcher);
    expect(fetcher).toHaveBeenCalledOnce();
    expect(host.calls.find((c) => c.command === 'report_prepare')?.args).toEqual({ scrambled: false });
  });

  it.each([null, ''])('a host whose build has no report address (%j) sends nothing', async (address) => {
    set_host(Object.assign(host, { report_endpoint: address }));
    expect(report_endpoint()).toBeNull();
    ReportForm.description = 'It broke.';
    const fetcher = answer(201);
    await send(fetcher);
    expect(fetcher).not.toHaveBeenCalled();
    expect(host.calls.filter((c) => c.command === 'report_prepare')).toEqual([]);
  });

  it('a host naming an address sends there; one naming none the product address', () => {
    set_host(Object.assign(host, { report_endpoint: 'http://127.0.0.1:9/v1/reports' }));
    expect(report_endpoint()).toBe('http://127.0.0.1:9/v1/reports');
    set_host(new FakeHost());
    expect(report_endpoint()).toBe(REPORT_ENDPOINT);
  });

  it('sent clears the form; failed and too large keep it', async () => {
    ReportForm.description = 'It broke.';
    ReportForm.attach = 'nothing';
    await send(answer(500));
    expect(ReportSheetState.outcome).toBe('failed');
    await send(answer(413));
    expect(ReportSheetState.outcome).toBe('too-large');
    expect(ReportForm.description).toBe('It broke.');
    await send(answer(201));
    expect(ReportSheetState.outcome).toBe('sent');
    expect([ReportForm.description, ReportForm.replyTo, ReportForm.attach]).toEqual(['', '', null]);
    expect(host.calls.filter((c) => c.command === 'report_prepare').map((c) => c.args)).toEqual([{ scrambled: false }, { scrambled: false }, { scrambled: false }]);
  });

  it('a failed preparation is the sheet’s error and nothing is sent', async () => {
    host.fail('report_prepare', 'read-failed');
    ReportForm.description = 'x';
    ReportForm.attach = 'nothing';
    const fetcher = answer(201);
    await send(fetcher);
    expect(fetcher).not.toHaveBeenCalled();
    expect(ReportSheetState.error?.code).toBe('read-failed');
    expect(ReportSheetState.sending).toBe(false);
  });

  it('a copy that is not ready stops the sending and clears the choice', async () => {
    host.answer('report_prepare', { ...DATA, attachment: { type: 'not-shown' } });
    ReportForm.description = 'x';
    ReportForm.attach = 'scrambled';
    const fetcher = answer(201);
    await send(fetcher);
    expect(fetcher).not.toHaveBeenCalled();
    expect(ReportSheetState.noCopy).toBe('not-shown');
    expect(ReportForm.attach).toBeNull();
  });
});
