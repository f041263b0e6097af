import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ExportJobs, EXPORT_LIMIT } from '../../src/lib/export/jobs.svelte';
import { CheckTimer, PreflightRuns, RUN_LIMIT, verdict_of } from '../../src/lib/export/preflight.svelte';
import {
  file_name_of,
  folder_of,
  progress_fraction,
  progress_percent,
  progress_text,
  reveal_key,
  size_text,
  trim_text,
  type ExportFormat,
} from '../../src/lib/export/texts';
import { set_host } from '../../src/lib/host';
import { LocaleState, type Language } from '../../src/lib/i18n.svelte';
import { JOB_LIMIT, JobTracker, type JobEntry } from '../../src/lib/stores/jobs.svelte';
import { ProjectStore } from '../../src/lib/stores/project.svelte';
import type { FindingLike } from '../../src/lib/types';
import { deferred, FakeHost } from './fake_host';

function entry(change: Partial<JobEntry>): JobEntry {
  return { job: 1, task: 'export-pdf', started: true, step: null, exported: null, findings: null, page_count: null, end: null, error: null, ...change };
}

afterEach(() => {
  LocaleState.choice = 'system';
});

describe('progress', () => {
  it.each([
    ['pdf', undefined, 0, 'Starting…'],
    ['pdf', entry({ started: false }), 0, 'Waiting to start…'],
    ['pdf', entry({}), 0, 'Starting…'],
    ['pdf', entry({ step: 'typesetting' }), 25, 'Setting the pages…'],
    ['pdf', entry({ step: 'pdf' }), 50, 'Writing the PDF…'],
    ['pdf', entry({ step: 'saving' }), 75, 'Saving…'],
    ['pdf', entry({ step: 'epub' }), 0, 'Writing the e-book…'],
    ['epub', entry({ step: 'epub' }), 33, 'Writing the e-book…'],
    ['kindle', entry({ step: 'saving' }), 67, 'Saving…'],
    ['epub', entry({ step: 'no-such-step' }), 0, 'Starting…'],
    ['epub', entry({ step: 'epub', end: 'failed' }), 100, 'Writing the e-book…'],
    ['pdf', entry({ started: false, end: 'skipped' }), 100, 'Waiting to start…'],
  ] as [ExportFormat, JobEntry | undefined, number, string][])('%s %j: %d %% and %s', (format, e, percent, text) => {
    LocaleState.choice = 'en';
    expect(progress_percent(progress_fraction(format, e))).toBe(percent);
    expect(progress_text(e)).toBe(text);
  });
});

describe('what a queued export waits for', () => {
  const queued = entry({ job: 5, started: false });
  it.each([
    ['the preview that runs', [entry({ job: 3, task: 'preview' })], 'Waiting for the preview’s pages to be set…', 'Wartet, bis die Seiten der Vorschau gesetzt sind …'],
    ['the check that runs', [entry({ job: 4, task: 'preflight' })], 'Waiting for the pre-flight check to finish…', 'Wartet, bis die Prüfung fertig ist …'],
    ['the export that runs', [entry({ job: 4, task: 'export-epub' })], 'Waiting for the export before it…', 'Wartet auf den vorigen Export …'],
    [
      'an export queued before it, behind a preview',
      [entry({ job: 2, task: 'preview' }), entry({ job: 4, task: 'export-pdf', started: false })],
      'Waiting for the export before it…',
      'Wartet auf den vorigen Export …',
    ],
    [
      'nothing that runs: jobs ended, and an export queued after it',
      [entry({ job: 3, task: 'preview', end: 'done' }), entry({ job: 4, task: 'preflight', end: 'skipped' }), entry({ job: 6, task: 'export-pdf', started: false })],
      'Waiting to start…',
      'Wartet auf den Start …',
    ],
  ] as [string, JobEntry[], string, string][])('%s', (_case, jobs, english, german) => {
    LocaleState.choice = 'en';
    expect(progress_text(queued, [...jobs, queued])).toBe(english);
    LocaleState.choice = 'de';
    expect(progress_text(queued, [...jobs, queued])).toBe(german);
  });
});

describe('sizes and trims', () => {
  it.each([
    [400, 'en', '1 KB'],
    [0, 'en', '1 KB'],
    [1499, 'en', '1 KB'],
    [1500, 'en', '2 KB'],
    [999_999, 'en', '1,000 KB'],
    [999_999, 'de', '1.000 KB'],
    [1_000_000, 'en', '1 MB'],
    [1_049_999, 'en', '1 MB'],
    [1_050_000, 'en', '1.1 MB'],
    [12_345_678, 'de', '12,3 MB'],
  ] as [number, Language, string][])('%d bytes read %s in %s', (bytes, language, text) => {
    LocaleState.choice = language;
    expect(size_text(bytes)).toBe(text);
  });

  it.each([
    [152.4, 228.6, 'en', '6 × 9 in'],
    [152.4, 228.6, 'de', '6 × 9 Zoll'],
    [139.7, 215.9, 'en', '5.5 × 8.5 in'],
    [133.35, 203.2, 'en', '5.25 × 8 in'],
    [152.45, 228.6, 'en', '6 × 9 in'],
    [152.6, 228.6, 'en', '152.6 × 228.6 mm'],
    [153, 228.6, 'en', '153 × 228.6 mm'],
    [148, 210, 'en', '148 × 210 mm'],
    [148.04, 210, 'de', '148 × 210 mm'],
    [125.55, 190.5, 'de', '125,6 × 190,5 mm'],
  ] as [number, number, Language, string][])('%d × %d mm reads %s in %s', (w, h, language, text) => {
    LocaleState.choice = language;
    expect(trim_text(w, h)).toBe(text);
  });

  it('file names and the platform word for showing a file', () => {
    expect(file_name_of('/out/Book.pdf')).toBe('Book.pdf');
    expect(file_name_of('C:\\out\\Book (Kindle).epub')).toBe('Book (Kindle).epub');
    expect(reveal_key('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)')).toBe('export.reveal.mac');
    expect(reveal_key('Mozilla/5.0 (Windows NT 10.0; Win64; x64)')).toBe('export.reveal.windows');
    expect(reveal_key('Mozilla/5.0 (X11; Linux x86_64)')).toBe('export.reveal.linux');
  });

  it.each([
    ['/out/Book.pdf', '/out'],
    ['/Book.pdf', '/'],
    ['C:\\out\\Book.epub', 'C:\\out'],
  ])('the folder of %s is %s', (path, folder) => {
    expect(folder_of(path)).toBe(folder);
  });
});

let host: FakeHost;
let next_job = 10;

beforeEach(async () => {
  JobTracker.clear();
  ExportJobs.clear();
  PreflightRuns.clear();
  next_job = 10;
  host = new FakeHost()
    .answer('project_status', null)
    .answer('log_failure', null)
    .on('export_pdf', () => next_job++)
    .on('export_epub', () => next_job++)
    .on('preflight', () => next_job++);
  set_host(host);
  await ProjectStore.load();
});

afterEach(() => set_host(undefined));

function preview_jobs(from: number, count: number): void {
  for (let job = from; job < from + count; job++) {
    JobTracker.on_event({ kind: 'queued', job, task: 'preview' });
    flushSync();
    JobTracker.on_event({ kind: 'done', job });
    flushSync();
  }
}

describe('ExportJobs', () => {
  it('starts each format with its command and keeps the newest 20', async () => {
    await ExportJobs.start('pdf', '/o/a.pdf');
    await ExportJobs.start('epub', '/o/a.epub');
    await ExportJobs.start('kindle', '/o/a (Kindle).epub');
    expect(host.calls.filter((c) => c.command.startsWith('export')).map((c) => [c.command, c.args])).toEqual([
      ['export_pdf', { path: '/o/a.pdf' }],
      ['export_epub', { path: '/o/a.epub', kindle: false }],
      ['export_epub', { path: '/o/a (Kindle).epub', kindle: true }],
    ]);
    expect(ExportJobs.list.map((i) => [i.key, i.format, i.job])).toEqual([
      [2, 'kindle', 12],
      [1, 'epub', 11],
      [0, 'pdf', 10],
    ]);
    for (let i = 0; i < EXPORT_LIMIT; i++) await ExportJobs.start('pdf', `/o/${i}.pdf`);
    expect(ExportJobs.list).toHaveLength(EXPORT_LIMIT);
    expect(ExportJobs.list[EXPORT_LIMIT - 1]!.key).toBe(3);
  });

  it('shows the row at once while the command runs, and its error when it fails', async () => {
    const answer = deferred<number>();
    host.on('export_pdf', () => answer.promise);
    const started = ExportJobs.start('pdf', '/o/a.pdf');
    expect(ExportJobs.list[0]).toMatchObject({ job: null, error: null });
    answer.reject({ code: 'write-failed', message: 'no' });
    await started;
    expect(ExportJobs.list[0]!.error?.code).toBe('write-failed');
  });

  it('keeps an ended export after 120 later preview jobs', async () => {
    await ExportJobs.start('pdf', '/o/a.pdf');
    const job = ExportJobs.list[0]!.job!;
    JobTracker.on_event({ kind: 'started', job, task: 'export-pdf' });
    flushSync();
    JobTracker.on_event({ kind: 'exported', job, path: '/o/a.pdf', bytes: 52_000 });
    flushSync();
    JobTracker.on_event({ kind: 'done', job });
    flushSync();
    preview_jobs(1000, JOB_LIMIT + 20);
    expect(JobTracker.get(job)).toBeUndefined();
    expect(ExportJobs.entry(ExportJobs.list[0]!)).toMatchObject({ end: 'done', exported: { path: '/o/a.pdf', bytes: 52_000 } });
  });

  it('keeps a failure beyond the tracker too', async () => {
    await ExportJobs.start('epub', '/gone/a.epub');
    const job = ExportJobs.list[0]!.job!;
    const error = { kind: 'write' as const, code: 'not-found', message: 'gone', has_log: false };
    JobTracker.on_event({ kind: 'failed', job, error });
    flushSync();
    preview_jobs(1000, JOB_LIMIT);
    expect(ExportJobs.entry(ExportJobs.list[0]!)).toMatchObject({ end: 'failed', error });
  });
});

const ERROR: FindingLike = { severity: 'error', code: 'ODD_PAGE_COUNT', message: 'odd' };
const WARNING: FindingLike = { severity: 'warning', code: 'EPUB_ODD_SPACES', message: 'spaces', count: 2 };
const INFO: FindingLike = { severity: 'info', code: 'CONTENTS_LONG', message: 'long', pages: 3 };

function preflight_done(job: number, print: FindingLike[], epub: FindingLike[] = [], page_count = 120): void {
  JobTracker.on_event({ kind: 'started', job, task: 'preflight' });
  flushSync();
  JobTracker.on_event({ kind: 'preflight', job, page_count, print, epub });
  flushSync();
  JobTracker.on_event({ kind: 'done', job });
  flushSync();
}

describe('PreflightRuns', () => {
  it('is running until its job ends, and gives the result of its book', async () => {
    const run = PreflightRuns.run(4);
    expect(PreflightRuns.running).toBe(true);
    expect(PreflightRuns.requested).toBe(4);
    await run;
    expect(PreflightRuns.running).toBe(true);
    preflight_done(10, [ERROR]);
    expect(PreflightRuns.running).toBe(false);
    expect(PreflightRuns.result).toMatchObject({ revision: 4, state: { page_count: 120, findings: { print: [ERROR] } } });
  });

  it('keeps the older result while a newer check runs, and after it was skipped', async () => {
    await PreflightRuns.run(4);
    preflight_done(10, [ERROR]);
    await PreflightRuns.run(5);
    expect(PreflightRuns.running).toBe(true);
    expect(PreflightRuns.result?.revision).toBe(4);
    JobTracker.on_event({ kind: 'skipped', job: 11, reason: 'superseded' });
    flushSync();
    expect(PreflightRuns.running).toBe(false);
    expect(PreflightRuns.result?.revision).toBe(4);
  });

  it('never shows the result of another book', async () => {
    await PreflightRuns.run(4);
    preflight_done(10, [WARNING]);
    await ProjectStore.load();
    expect(PreflightRuns.runs).toHaveLength(1);
    expect(PreflightRuns.result).toBeNull();
    await PreflightRuns.run(1);
    preflight_done(11, []);
    expect(PreflightRuns.result?.revision).toBe(1);
  });

  it('keeps the last 8 runs and the result beyond the tracker', async () => {
    for (let r = 0; r < RUN_LIMIT + 2; r++) await PreflightRuns.run(r);
    expect(PreflightRuns.runs.map((r) => r.revision)).toEqual([2, 3, 4, 5, 6, 7, 8, 9]);
    preflight_done(19, [INFO]);
    preview_jobs(1000, JOB_LIMIT + 5);
    expect(PreflightRuns.result).toMatchObject({ revision: 9, state: { findings: { print: [INFO] } } });
  });

  it('turns a failed command or job into its error', async () => {
    host.fail('preflight', 'no-project', 'none open');
    await PreflightRuns.run(3);
    expect(PreflightRuns.error?.code).toBe('no-project');
    expect(PreflightRuns.running).toBe(false);
    host.on('preflight', () => 40);
    await PreflightRuns.run(3);
    JobTracker.on_event({ kind: 'failed', job: 40, error: { kind: 'render', code: 'render-failed', message: 'bad', has_log: true } });
    flushSync();
    expect(PreflightRuns.error).toMatchObject({ code: 'render-failed', message: 'bad' });
  });

  it.each([
    [[INFO], [], 'clean'],
    [[], [], 'clean'],
    [[INFO], [WARNING], 'warning'],
    [[WARNING], [ERROR], 'error'],
  ] as [FindingLike[], FindingLike[], string][])('verdict of %j and %j is %s', (print, epub, verdict) => {
    expect(verdict_of({ print, epub })).toBe(verdict);
  });
});

describe('when the check runs', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it('at once on entering, 400 ms after the last edit while shown, never twice for a revision', () => {
    const runs: number[] = [];
    let requested: number | null = null;
    const timer = new CheckTimer((revision) => {
      runs.push(revision);
      requested = revision;
    });
    const show = (revision: number | null, shown = true) => timer.update({ shown, revision, requested });

    show(1);
    vi.advanceTimersByTime(0);
    expect(runs).toEqual([1]);
    show(1);
    vi.advanceTimersByTime(1000);
    expect(runs).toEqual([1]);

    show(2);
    vi.advanceTimersByTime(300);
    show(3);
    vi.advanceTimersByTime(300);
    show(4);
    vi.advanceTimersByTime(399);
    expect(runs).toEqual([1]);
    vi.advanceTimersByTime(1);
    expect(runs).toEqual([1, 4]);

    // An edit elsewhere, then back on the stage: at once.
    show(5, false);
    vi.advanceTimersByTime(1000);
    expect(runs).toEqual([1, 4]);
    show(5);
    vi.advanceTimersByTime(0);
    expect(runs).toEqual([1, 4, 5]);

    // Leaving before the timer fires cancels it; re-entering without an edit starts nothing.
    show(6);
    show(6, false);
    vi.advanceTimersByTime(1000);
    show(5);
    requested = 5;
    show(5);
    vi.advanceTimersByTime(1000);
    expect(runs).toEqual([1, 4, 5]);
  });

  it('no book, no check', () => {
    const runs: number[] = [];
    const timer = new CheckTimer((revision) => runs.push(revision));
    timer.update({ shown: true, revision: null, requested: null });
    vi.advanceTimersByTime(1000);
    expect(runs).toEqual([]);
  });
});

