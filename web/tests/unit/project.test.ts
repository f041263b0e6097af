import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { set_host } from '../../src/lib/host';
import { on_book_reset, ProjectStore } from '../../src/lib/stores/project.svelte';
import type { Changes, ProjectStatus, Settings } from '../../src/lib/types';
import { deferred, FakeHost } from './fake_host';

function status(revision: number, extra: Partial<ProjectStatus> = {}): ProjectStatus {
  return { path: '/books/a.marrowleaf', file_name: 'a.marrowleaf', revision, dirty: false, can_undo: false, can_redo: false, ...extra };
}

function settings(theme: string, bleed = false): Settings {
  return { style: { theme, trim: { width_mm: 127, height_mm: 203.2 }, params: {} }, target: { retailer: null, bleed }, warnings: [] };
}

const NONE: Changes = { metadata: false, style: false, target: false, outline: false, sections: [] };

function outline(revision: number, titles: string[]) {
  return {
    revision,
    sections: titles.map((title, id) => ({
      id, kind: 'chapter', title, numbering: { type: 'auto' }, number: id + 1, has_epigraph: false,
      has_design: false, design_names: [], kind_key: 'chapters', blocks: 1, words: 10,
    })),
  };
}

let host: FakeHost;

/** A host holding a book at revision 5, loaded into the store. */
async function loaded(): Promise<void> {
  host
    .answer('project_status', status(5))
    .answer('metadata_get', { revision: 5, metadata: { title: 'First' } })
    .answer('outline_get', outline(5, ['One']))
    .answer('settings_get', settings('classic'))
    .answer('log_failure', null);
  await ProjectStore.load();
  host.calls = [];
}

beforeEach(async () => {
  host = new FakeHost().answer('project_status', null).answer('log_failure', null);
  set_host(host);
  await ProjectStore.load();
  host.calls = [];
});

afterEach(() => set_host(undefined));

describe('loading', () => {
  it('a null status loads no book', async () => {
    const before = ProjectStore.book;
    expect(await ProjectStore.load()).toBe(true);
    expect(ProjectStore.status).toBeNull();
    expect(ProjectStore.metadata).toBeNull();
    expect(ProjectStore.settings).toBeNull();
    expect(ProjectStore.outline).toEqual([]);
    expect(ProjectStore.title).toBeNull();
    expect(ProjectStore.book).toBe(before + 1);
    expect(host.names()).toEqual(['project_status']);
  });

  it('a book is read whole and shown in one step', async () => {
    await loaded();
    expect(ProjectStore.status?.revision).toBe(5);
    expect(ProjectStore.metadata).toEqual({ title: 'First' });
    expect(ProjectStore.outline.map((s) => s.title)).toEqual(['One']);
    expect(ProjectStore.settings?.style.theme).toBe('classic');
    expect(ProjectStore.title).toBe('First');
    expect([ProjectStore.busy, ProjectStore.error]).toEqual([false, null]);
  });

  it('the title falls back to the file name', async () => {
    await loaded();
    host
      .answer('project_open', { status: status(1, { file_name: 'b.marrowleaf' }), autosave_found: false, saved_at: null, autosaved_at: null })
      .answer('metadata_get', { revision: 1, metadata: { title: '' } });
    await ProjectStore.open('/books/b.marrowleaf');
    expect(ProjectStore.title).toBe('b.marrowleaf');
  });

  it('a load whose re-reads fail shows none of the old book beside the new one', async () => {
    await loaded();
    const before = ProjectStore.book;
    host
      .answer('import_manuscript', { status: status(1, { path: null, file_name: null, dirty: true }), warnings: [] })
      .fail('outline_get', 'internal');
    expect(await ProjectStore.importManuscript('/m/new.docx')).toBeUndefined();
    expect(ProjectStore.error?.code).toBe('internal');
    expect(ProjectStore.status?.revision).toBe(1);
    expect(ProjectStore.metadata).toBeNull();
    expect(ProjectStore.outline).toEqual([]);
    expect(ProjectStore.settings).toBeNull();
    expect(ProjectStore.book).toBe(before + 1);
    expect(ProjectStore.busy).toBe(false);
  });

  it('a failed open keeps the book as it was', async () => {
    await loaded();
    const before = ProjectStore.book;
    host.fail('project_open', 'not-a-project');
    expect(await ProjectStore.open('/x.txt')).toBeUndefined();
    expect(ProjectStore.error?.code).toBe('not-a-project');
    expect(ProjectStore.status?.revision).toBe(5);
    expect(ProjectStore.metadata).toEqual({ title: 'First' });
    expect(ProjectStore.book).toBe(before);
  });

  it('an import keeps its warnings; any other load empties them', async () => {
    const warning = { kind: 'no-title', location: 0, message: 'The manuscript has no title.' };
    host
      .answer('sample_open', { status: status(1), warnings: [warning] })
      .answer('metadata_get', { revision: 1, metadata: {} })
      .answer('outline_get', outline(1, []))
      .answer('settings_get', settings('classic'))
      .answer('autosave_recover', status(2, { dirty: true }));
    await ProjectStore.sampleOpen('de');
    expect(ProjectStore.warnings).toEqual([warning]);
    expect(host.calls[0]?.args).toEqual({ language: 'de' });
    await ProjectStore.recover();
    expect(ProjectStore.warnings).toEqual([]);
  });

  it('every load resets what belongs to the old book first', async () => {
    const seen: number[] = [];
    const stop = on_book_reset(() => seen.push(ProjectStore.book));
    try {
      await loaded();
      host.answer('project_close', null);
      await ProjectStore.close();
    } finally {
      stop();
    }
    expect(seen.length).toBe(2);
    expect(seen[1]).toBe(seen[0]! + 1);
  });

  it('the store is busy while an operation runs and the error clears when the next starts', async () => {
    host.fail('project_save', 'no-path');
    await ProjectStore.save();
    expect(ProjectStore.error?.code).toBe('no-path');
    const answer = deferred();
    host.on('project_save', () => answer.promise);
    const saving = ProjectStore.save();
    expect([ProjectStore.busy, ProjectStore.error]).toEqual([true, null]);
    answer.resolve(status(9, { dirty: false }));
    expect(await saving).toEqual(status(9));
    expect(ProjectStore.busy).toBe(false);
    expect(ProjectStore.status?.revision).toBe(9);
  });
});

describe('changes', () => {
  it('a late answer of a lower revision keeps the status, but its re-reads still happen', async () => {
    await loaded();
    host.answer('undo', { status: status(4), changes: { ...NONE, metadata: true } })
      .answer('metadata_get', { revision: 6, metadata: { title: 'Newer' } });
    await ProjectStore.undo();
    expect(ProjectStore.status?.revision).toBe(5);
    expect(host.names()).toEqual(['undo', 'metadata_get']);
    expect(ProjectStore.metadata).toEqual({ title: 'Newer' });
  });

  it('a re-read of a lower revision than the one shown is kept out', async () => {
    await loaded();
    host.answer('book_apply', { status: status(7), changes: { ...NONE, metadata: true, outline: true } })
      .answer('metadata_get', { revision: 3, metadata: { title: 'Old' } })
      .answer('outline_get', outline(4, ['Old']));
    await ProjectStore.apply([{ type: 'remove-block', at: { section: 0, block: 0 } }]);
    expect(ProjectStore.status?.revision).toBe(7);
    expect(ProjectStore.metadata).toEqual({ title: 'First' });
    expect(ProjectStore.outline.map((s) => s.title)).toEqual(['One']);
  });

  it.each([
    ['changed sections alone re-read the outline', { sections: [3] }, ['outline_get']],
    ['the outline flag re-reads the outline', { outline: true }, ['outline_get']],
    ['style re-reads the settings', { style: true }, ['settings_get']],
    ['the print target re-reads the settings', { target: true }, ['settings_get']],
    ['metadata re-reads the metadata', { metadata: true }, ['metadata_get']],
    ['nothing changed reads nothing', {}, []],
  ])('%s', async (_name, changes, reads) => {
    await loaded();
    host.answer('redo', { status: status(6), changes: { ...NONE, ...changes } })
      .answer('outline_get', outline(6, ['One', 'Two']));
    await ProjectStore.redo();
    expect(host.names().slice(1).sort()).toEqual(reads);
  });

  it.each([
    ['apply', true],
    ['undo', false],
    ['redo', false],
  ] as const)('a changed print target answered to %s sets the bleed notice to %s', async (operation, notice) => {
    await loaded();
    const answer = { status: status(6), changes: { ...NONE, target: true } };
    host.answer('book_apply', answer).answer('undo', answer).answer('redo', answer).answer('settings_get', settings('classic', true));
    if (operation === 'apply') await ProjectStore.apply([]);
    else await ProjectStore[operation]();
    expect(ProjectStore.bleedNotice).toBe(notice);
    expect(ProjectStore.settings?.target.bleed).toBe(true);
  });

  it('inserting a picture that turns bleed on raises the notice; dismissing it lowers it', async () => {
    await loaded();
    const image = { asset: 'p', media_type: 'image/png', width_px: 10, height_px: 10, dpi: null, bytes: 99 };
    host.answer('image_insert', { status: status(6), changes: { ...NONE, target: true, sections: [0] }, image })
      .answer('outline_get', outline(6, ['One']));
    const answer = await ProjectStore.insertImage({ section: 0, block: 0 }, '/p.png');
    expect(answer?.image).toEqual(image);
    expect(ProjectStore.bleedNotice).toBe(true);
    ProjectStore.dismissBleedNotice();
    expect(ProjectStore.bleedNotice).toBe(false);
  });

  it('another caller’s answer is handled without the guard; its failures reach the caller', async () => {
    await loaded();
    host.fail('metadata_get', 'no-project');
    await expect(ProjectStore.changed({ status: status(6), changes: { ...NONE, metadata: true } })).rejects.toMatchObject({
      code: 'no-project',
    });
    expect(ProjectStore.error).toBeNull();
    expect(ProjectStore.status?.revision).toBe(6);
  });

  it('an overtaken settings read is dropped', async () => {
    await loaded();
    const first = deferred<Settings>();
    const second = deferred<Settings>();
    const reads = [first, second];
    host.answer('undo', { status: status(6), changes: { ...NONE, style: true } })
      .answer('redo', { status: status(7), changes: { ...NONE, style: true } })
      .on('settings_get', () => reads.shift()!.promise);
    const a = ProjectStore.changed({ status: status(6), changes: { ...NONE, style: true } });
    const b = ProjectStore.changed({ status: status(7), changes: { ...NONE, style: true } });
    second.resolve(settings('modern'));
    await b;
    first.resolve(settings('classic'));
    await a;
    expect(ProjectStore.settings?.style.theme).toBe('modern');
  });

  it('a settings change takes the answer’s status and settings, and later reads of older requests lose', async () => {
    await loaded();
    const stale = deferred<Settings>();
    host.on('settings_get', () => stale.promise)
      .answer('settings_set', { status: status(8), settings: settings('literary') });
    const reread = ProjectStore.changed({ status: status(6), changes: { ...NONE, style: true } });
    const answer = await ProjectStore.setSettings({ theme: 'literary' });
    expect(answer?.settings.style.theme).toBe('literary');
    stale.resolve(settings('classic'));
    await reread;
    expect(ProjectStore.status?.revision).toBe(8);
    expect(ProjectStore.settings?.style.theme).toBe('literary');
    expect(host.calls.find((c) => c.command === 'settings_set')?.args).toEqual({ change: { theme: 'literary' } });
  });
});
