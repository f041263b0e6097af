import { afterEach, describe, expect, it } from 'vitest';
import { set_host } from '../../src/lib/host';
import { initial_load, start } from '../../src/lib/start';
import { JobTracker } from '../../src/lib/stores/jobs.svelte';
import { ProjectStore } from '../../src/lib/stores/project.svelte';
import { FakeHost, settle } from './fake_host';

afterEach(() => {
  set_host(undefined);
  JobTracker.clear();
});

describe('start', () => {
  it('in a plain browser subscribes to nothing and loads nothing', async () => {
    set_host(null);
    const book = ProjectStore.book;
    await start();
    expect(ProjectStore.book).toBe(book);
  });

  it('inside a host follows "job" events and loads the book the native side holds', async () => {
    const host = new FakeHost().answer('project_status', null);
    set_host(host);
    const started = start();
    expect(initial_load()).toBe(started);
    await started;
    expect(host.names()).toEqual(['project_status']);
    expect([...host.listeners.keys()]).toEqual(['job']);
    host.emit('job', { kind: 'queued', job: 7, task: 'preflight' });
    host.emit('job', 'not an event');
    host.emit('job', { kind: 'queued', job: '8', task: 'preflight' });
    await settle();
    expect([...JobTracker.jobs.keys()]).toEqual([7]);
  });
});
