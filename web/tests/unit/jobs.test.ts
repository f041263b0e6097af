import { beforeEach, describe, expect, it } from 'vitest';
import { JOB_LIMIT, JobTracker } from '../../src/lib/stores/jobs.svelte';
import type { JobEvent } from '../../src/lib/types';

beforeEach(() => JobTracker.clear());

describe('JobTracker', () => {
  it('follows a job from queued to its end', () => {
    const events: JobEvent[] = [
      { kind: 'queued', job: 4, task: 'export-pdf' },
      { kind: 'started', job: 4, task: 'export-pdf' },
      { kind: 'progress', job: 4, step: 'pdf' },
      { kind: 'exported', job: 4, path: '/out/a.pdf', bytes: 1234 },
      { kind: 'done', job: 4 },
    ];
    for (const event of events) JobTracker.on_event(event);
    expect(JobTracker.get(4)).toEqual({
      job: 4, task: 'export-pdf', started: true, step: 'pdf', exported: { path: '/out/a.pdf', bytes: 1234 },
      findings: null, page_count: null, end: 'done', error: null,
    });
  });

  it.each([
    ['failed', { kind: 'failed', job: 1, error: { kind: 'write', code: 'not-found', message: 'gone', has_log: false } }, 'failed'],
    ['skipped', { kind: 'skipped', job: 1, reason: 'superseded' }, 'skipped'],
  ] as [string, JobEvent, string][])('a %s job ends so', (_name, event, end) => {
    JobTracker.on_event(event);
    expect(JobTracker.get(1)?.end).toBe(end);
    expect(JobTracker.get(1)?.error).toEqual(event.kind === 'failed' ? event.error : null);
  });

  it('keeps the findings and page count of a preflight', () => {
    const print = [{ severity: 'error' as const, code: 'ODD_PAGE_COUNT', message: 'odd' }];
    JobTracker.on_event({ kind: 'preflight', job: 2, page_count: 201, print, epub: [] });
    expect(JobTracker.get(2)).toMatchObject({ findings: { print, epub: [] }, page_count: 201, started: false });
  });

  it('leaves pages and rendered documents to the preview', () => {
    JobTracker.on_event({ kind: 'page', job: 3, doc: 'a', index: 0, scale: 1, width: 1, height: 1 });
    JobTracker.on_event({ kind: 'rendered', job: 3, doc: 'a' });
    expect(JobTracker.get(3)).toBeUndefined();
  });

  it('answers nothing for a null id or an unknown one', () => {
    expect(JobTracker.get(null)).toBeUndefined();
    expect(JobTracker.get(99)).toBeUndefined();
  });

  it('the 101st job pushes out the least recently updated; any event makes a job the most recent', () => {
    for (let job = 1; job <= JOB_LIMIT; job++) JobTracker.on_event({ kind: 'queued', job, task: 'preview' });
    JobTracker.on_event({ kind: 'progress', job: 1, step: 'pages' });
    JobTracker.on_event({ kind: 'queued', job: JOB_LIMIT + 1, task: 'preview' });
    expect(JobTracker.jobs.size).toBe(JOB_LIMIT);
    expect(JobTracker.get(1)?.step).toBe('pages');
    expect(JobTracker.get(2)).toBeUndefined();
    expect([...JobTracker.jobs.keys()].at(-1)).toBe(JOB_LIMIT + 1);
  });

  it('replaces the table whole, so that readers see a new one', () => {
    const before = JobTracker.jobs;
    JobTracker.on_event({ kind: 'queued', job: 1, task: 'preflight' });
    expect(JobTracker.jobs).not.toBe(before);
    const entry = JobTracker.get(1);
    JobTracker.on_event({ kind: 'started', job: 1, task: 'preflight' });
    expect(JobTracker.get(1)).not.toBe(entry);
    expect(entry?.started).toBe(false);
  });
});
