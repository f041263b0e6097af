import { flushSync, mount, unmount } from 'svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DesignStore, DesignViewState } from '../../src/lib/design/store.svelte';
import ExportStage from '../../src/lib/export/ExportStage.svelte';
import { ManuscriptStore } from '../../src/manuscript/store.svelte';
import { ExportJobs } from '../../src/lib/export/jobs.svelte';
import { PreflightRuns } from '../../src/lib/export/preflight.svelte';
import { set_host } from '../../src/lib/host';
import { LocaleState, translate_for } from '../../src/lib/i18n.svelte';
import { ReportRequest } from '../../src/lib/frame/requests.svelte';
import { JOB_LIMIT, JobTracker } from '../../src/lib/stores/jobs.svelte';
import { ProjectStore } from '../../src/lib/stores/project.svelte';
import { ViewState } from '../../src/lib/stores/view.svelte';
import type { FindingLike, JobEvent, ProjectStatus } from '../../src/lib/types';
import { FakeHost, settle } from './fake_host';

function status(revision: number): ProjectStatus {
  return { path: '/b/a.marrowleaf', file_name: 'a.marrowleaf', revision, dirty: false, can_undo: false, can_redo: false };
}

let host: FakeHost;
let target: HTMLElement;
let stage: ReturnType<typeof mount> | null = null;
let next_job = 50;

async function open_book(revision = 5): Promise<void> {
  host
    .answer('project_status', status(revision))
    .answer('metadata_get', { revision, metadata: { title: 'Night Garden' } })
    .answer('outline_get', {
      revision,
      sections: [{ id: 7, kind: 'chapter', title: 'Dawn', numbering: { type: 'auto' }, number: 1, has_epigraph: false, has_design: false, design_names: [], kind_key: 'chapters', blocks: 3, words: 100 }],
    })
    .answer('settings_get', { style: { theme: 'classic', trim: { width_mm: 152.4, height_mm: 228.6 }, params: {} }, target: { retailer: null, bleed: false }, warnings: [] });
  await ProjectStore.load();
}

function emit(event: JobEvent): void {
  JobTracker.on_event(event);
  flushSync();
}

const text = () => target.textContent?.replace(/\s+/g, ' ') ?? '';

beforeEach(async () => {
  LocaleState.choice = 'en';
  JobTracker.clear();
  ExportJobs.clear();
  PreflightRuns.clear();
  ViewState.stage = 'export';
  ViewState.sheet = null;
  next_job = 50;
  host = new FakeHost().answer('log_failure', null).on('preflight', () => next_job++).on('export_pdf', () => next_job++).on('export_epub', () => next_job++);
  set_host(host);
  await open_book();
  target = document.createElement('div');
  document.body.append(target);
});

afterEach(() => {
  if (stage) unmount(stage);
  stage = null;
  target.remove();
  set_host(undefined);
  LocaleState.choice = 'system';
  vi.useRealTimers();
});

async function show(fake_timers = false): Promise<void> {
  stage = mount(ExportStage, { target });
  flushSync();
  if (fake_timers) await vi.advanceTimersByTimeAsync(0);
  else await settle();
  flushSync();
}

describe('the export stage', () => {
  it('checks at once on entering, then shows the verdict, the groups and the page count', async () => {
    await show();
    expect(host.names().filter((n) => n === 'preflight')).toHaveLength(1);
    expect(text()).toContain('Checking the book…');
    expect(text()).toContain('6 × 9 in');
    expect(text()).toContain('Counting…');
    const marker: FindingLike = { severity: 'warning', code: 'LEFTOVER_MARKER', message: 'm', marker: '<b onmouseover=alert(1)>', context: ' x ', location: { kind: 'block', section: 0, block: 1 } };
    const odd: FindingLike = { severity: 'error', code: 'ODD_PAGE_COUNT', message: 'odd', retailer: null, pages: 201 };
    const info: FindingLike = { severity: 'info', code: 'NEW_THING', message: 'Something <i>new</i>.' };
    emit({ kind: 'started', job: 50, task: 'preflight' });
    emit({ kind: 'preflight', job: 50, page_count: 1201, print: [odd, info], epub: [marker] });
    emit({ kind: 'done', job: 50 });
    expect(text()).toContain('One problem to fix before printing');
    expect(text()).toContain('Pre-flight found a problem the printer would reject.');
    expect(text()).toContain('1,201');
    expect([...target.querySelectorAll('h3')].map((h) => h.textContent?.replace(/\s+/g, ' ').trim())).toEqual(['Problems 1', 'Worth a look 1', 'Notes 1']);
    const rows = [...target.querySelectorAll('li.finding p.text')].map((p) => p.textContent);
    expect(rows).toEqual([
      'The book has 201 pages, an odd number; the printer adds a blank page at the end.',
      '“<b onmouseover=alert(1)>” is still in the text: “x”.',
      'Something <i>new</i>.',
    ]);
    expect(target.querySelector('b, i')).toBeNull();
    expect(text()).toContain('Chapter “Dawn”');
  });

  it('does not check again on re-entering without edits; an edit while shown checks 400 ms later', async () => {
    vi.useFakeTimers();
    await show(true);
    expect(host.names().filter((n) => n === 'preflight')).toHaveLength(1);
    ViewState.stage = 'design';
    flushSync();
    ViewState.stage = 'export';
    flushSync();
    await vi.advanceTimersByTimeAsync(1000);
    expect(host.names().filter((n) => n === 'preflight')).toHaveLength(1);
    ProjectStore.status = status(6);
    flushSync();
    ProjectStore.status = status(7);
    flushSync();
    await vi.advanceTimersByTimeAsync(399);
    expect(host.names().filter((n) => n === 'preflight')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(host.names().filter((n) => n === 'preflight')).toHaveLength(2);
    expect(PreflightRuns.requested).toBe(7);
  });

  it('exports a PDF with progress and its saved size, which 120 preview jobs do not take away', async () => {
    host.dialog = async () => '/o/Night Garden.pdf';
    await show();
    const button = [...target.querySelectorAll('button')].find((b) => b.textContent === 'Export PDF…')!;
    button.click();
    await settle();
    flushSync();
    const job = ExportJobs.list[0]!.job!;
    expect(host.calls.find((c) => c.command === 'export_pdf')?.args).toEqual({ path: '/o/Night Garden.pdf' });
    // The first export of a session waits for the preview that was asked for first.
    emit({ kind: 'started', job: 900, task: 'preview' });
    emit({ kind: 'queued', job, task: 'export-pdf' });
    expect(text()).toContain('Waiting for the preview’s pages to be set…');
    emit({ kind: 'done', job: 900 });
    expect(text()).toContain('Waiting to start…');
    emit({ kind: 'started', job, task: 'export-pdf' });
    emit({ kind: 'progress', job, step: 'pdf' });
    const bar = target.querySelector('li.row progress') as HTMLProgressElement;
    expect([bar.value, bar.getAttribute('aria-label'), bar.getAttribute('aria-valuetext')]).toEqual([50, 'Night Garden.pdf', 'Writing the PDF…']);
    emit({ kind: 'exported', job, path: '/o/Night Garden.pdf', bytes: 999_999 });
    emit({ kind: 'done', job });
    for (let j = 1000; j < 1000 + JOB_LIMIT + 20; j++) {
      emit({ kind: 'queued', job: j, task: 'preview' });
      emit({ kind: 'done', job: j });
    }
    expect(JobTracker.get(job)).toBeUndefined();
    expect(text()).toContain('Saved, 1,000 KB');
    expect(text()).toContain('Show in folder');
  });

  it.each([
    ['the file is gone', { code: 'not-found', message: 'the file cannot be looked at: no such file' }, 'The file could not be found. It may have been moved or deleted.'],
    ['no file manager shows the folder', { code: 'internal', message: 'the folder could not be opened: no application' }, 'The folder could not be shown: no file manager opened it. The file is saved in /o/books.'],
    ['the host fails with a text of its own', 'no host', 'The folder could not be shown: no file manager opened it. The file is saved in /o/books.'],
  ])('showing the saved file fails: %s', async (_what, failure, note) => {
    host.dialog = async () => '/o/books/Night Garden.pdf';
    let shown: unknown = failure;
    host.reveal = async () => {
      if (shown !== null) throw shown;
    };
    await show();
    [...target.querySelectorAll('button')].find((b) => b.textContent === 'Export PDF…')!.click();
    await settle();
    flushSync();
    const job = ExportJobs.list[0]!.job!;
    emit({ kind: 'exported', job, path: '/o/books/Night Garden.pdf', bytes: 400 });
    emit({ kind: 'done', job });
    const reveal = () => [...target.querySelectorAll('button')].find((b) => b.textContent === 'Show in folder')!;
    reveal().click();
    await settle();
    flushSync();
    expect([...target.querySelectorAll('li.row [role="alert"]')].map((e) => e.textContent)).toEqual([note]);
    // Shown at the next try: the note goes.
    shown = null;
    reveal().click();
    await settle();
    flushSync();
    expect(target.querySelectorAll('li.row [role="alert"]')).toHaveLength(0);
  });

  it('another book opened lists none of the exports of the one before', async () => {
    host.dialog = async () => '/o/Night Garden.pdf';
    await show();
    [...target.querySelectorAll('button')].find((b) => b.textContent === 'Export PDF…')!.click();
    await settle();
    flushSync();
    expect(target.querySelectorAll('li.row')).toHaveLength(1);
    await open_book(1);
    flushSync();
    expect(target.querySelectorAll('li.row')).toHaveLength(0);
    expect(text()).not.toContain('Night Garden.pdf');
  });

  it('a vanished folder reads so, and its report link opens the report about it', async () => {
    host.dialog = async () => '/gone/Night Garden (Kindle).epub';
    await show();
    (target.querySelector('input[type="checkbox"]') as HTMLInputElement).click();
    flushSync();
    const button = [...target.querySelectorAll('button')].find((b) => b.textContent?.trim() === 'Export EPUB for Kindle…')!;
    button.click();
    await settle();
    flushSync();
    expect(host.calls.find((c) => c.command === 'export_epub')?.args).toEqual({ path: '/gone/Night Garden (Kindle).epub', kindle: true });
    const job = ExportJobs.list[0]!.job!;
    emit({ kind: 'failed', job, error: { kind: 'write', code: 'not-found', message: 'gone', has_log: false } });
    expect(target.querySelector('[role="alert"]')?.textContent).toBe('The folder is no longer there. Export again and choose another place.');
    ViewState.sheet = 'settings';
    [...target.querySelectorAll('button')].find((b) => b.textContent === 'Report this problem')!.click();
    expect([ViewState.sheet, ReportRequest.origin, ReportRequest.code]).toEqual(['report', 'export', 'not-found']);
  });

  it('a failed write shows the system’s reason under the text', async () => {
    host.dialog = async () => '/full/Night Garden.pdf';
    await show();
    [...target.querySelectorAll('button')].find((b) => b.textContent === 'Export PDF…')!.click();
    await settle();
    flushSync();
    const job = ExportJobs.list[0]!.job!;
    emit({ kind: 'failed', job, error: { kind: 'write', code: 'write-failed', message: 'could not write the file: No space left on device', has_log: false } });
    expect(target.querySelector('li.row [role="alert"]')?.textContent).toBe('The file could not be written. Is the disk full?');
    expect(target.querySelector('li.row .cause')?.textContent).toBe('could not write the file: No space left on device');
  });

  it('each fix leads to its place, and the target summary to the page step', async () => {
    await show();
    const findings: FindingLike[] = [
      { severity: 'warning', code: 'MISSING_ALT_TEXT', message: 'm', asset: 'a.png', location: { kind: 'block', section: 0, block: 2 } },
      { severity: 'error', code: 'CONTENT_IN_MARGIN', message: 'm', retailer: 'kdp', edge: 'top', distance_mm: 2, required_mm: 6.35, pages: 3, location: { kind: 'page', index: 41, label: '40' } },
      { severity: 'error', code: 'METADATA_MISSING', message: 'm', field: 'title' },
    ];
    emit({ kind: 'preflight', job: 50, page_count: 80, print: findings.slice(1), epub: findings.slice(0, 1) });
    emit({ kind: 'done', job: 50 });
    const fix = (label: string) => [...target.querySelectorAll('button.fix')].find((b) => b.textContent?.startsWith(label)) as HTMLButtonElement;
    fix('Open Book details').click();
    expect(ViewState.sheet).toBe('book-details');
    ViewState.sheet = null;
    fix('Fix in Design').click();
    expect([ViewState.stage, DesignStore.goto]).toEqual(['design', 41]);
    ViewState.stage = 'export';
    flushSync();
    fix('Show in Manuscript').click();
    expect([ViewState.stage, ManuscriptStore.selectedId]).toEqual(['manuscript', 7]);
    ViewState.stage = 'export';
    flushSync();
    DesignViewState.open = null;
    [...target.querySelectorAll('button')].find((b) => b.textContent?.startsWith('Change in Design'))!.click();
    expect([ViewState.stage, DesignViewState.open]).toEqual(['design', 'page']);
  });

  it('speaks German', async () => {
    LocaleState.choice = 'de';
    await show();
    emit({ kind: 'preflight', job: 50, page_count: 1201, print: [], epub: [] });
    emit({ kind: 'done', job: 50 });
    expect(text()).toContain('6 × 9 Zoll');
    expect(text()).toContain('1.201');
    expect(text()).toContain(translate_for('de', 'export.preflight.clean'));
  });

  it('without a book: the note and the way to the manuscript', async () => {
    host.answer('project_status', null);
    await ProjectStore.load();
    await show();
    expect(text()).toContain('Open or import a book to export it.');
    expect(text()).toContain('Nothing to check yet');
    expect(host.names()).not.toContain('preflight');
  });
});
