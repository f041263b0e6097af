import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ActivityState } from '../../src/lib/actions/activity.svelte';
import {
  answer_quit_request,
  close_book_for_exit,
  confirm_unsaved_changes,
  drain_open_queue,
  import_manuscript_path,
  open_project_path,
  quit_app,
  save_book,
  save_book_as,
} from '../../src/lib/actions/flows';
import { on_drag_drop } from '../../src/lib/actions/window_events';
import { set_host } from '../../src/lib/host';
import { register_flush } from '../../src/lib/stores/flush';
import { ProjectStore } from '../../src/lib/stores/project.svelte';
import { ViewState } from '../../src/lib/stores/view.svelte';
import { deferred, settle } from './fake_host';
import { fresh_host, open_book, status, until, type FrameHost } from './frame_host';

let host: FrameHost;
const ends: (() => void)[] = [];

beforeEach(async () => {
  host = await fresh_host();
});

afterEach(() => {
  for (const end of ends.splice(0)) end();
  ActivityState.reset();
  set_host(undefined);
});

function import_answers(path = '/m/novel.docx'): void {
  host.book('Novel').on('import_manuscript', () => ({ status: status({ path: null, file_name: null, dirty: true }), warnings: [] }));
  void path;
}

describe('import and open', () => {
  it('imports a manuscript, remembers it and shows the manuscript stage', async () => {
    import_answers();
    ViewState.stage = 'export';
    expect(await import_manuscript_path('/m/Novel.DOCX')).toBe(true);
    expect(ActivityState.imported).toEqual({ file: 'Novel.DOCX', format: 'docx', ids: [11] });
    expect(ViewState.stage).toBe('manuscript');
    expect(ActivityState.working).toBeNull();
  });

  it('a refused import shows the banner with the file and keeps the stage', async () => {
    host.fail('import_manuscript', 'not-utf8');
    ViewState.stage = 'design';
    expect(await import_manuscript_path('/m/notes.md')).toBe(false);
    expect(ActivityState.failure?.task).toBe('import');
    expect(ActivityState.failure?.file).toBe('notes.md');
    expect(ActivityState.failure?.error.code).toBe('not-utf8');
    expect(ViewState.stage).toBe('design');
  });

  it('opening a project with a newer copy asks about it, with no times when none are known', async () => {
    host.book().answer('project_open', { status: status(), autosave_found: true, saved_at: null, autosaved_at: null });
    ActivityState.imported = { file: 'x.md', format: 'markdown', ids: [] };
    expect(await open_project_path('/books/a.marrowleaf')).toBe(true);
    expect(ActivityState.imported).toBeNull();
    expect(ActivityState.recovering).toMatchObject({ title: 'First', savedAt: null, autosavedAt: null, error: null });
    expect(ActivityState.idle).toBe(false);
    host.fail('autosave_recover', 'read-failed');
    ActivityState.recovering!.answer('recover');
    await until(() => ActivityState.recovering?.error?.code === 'read-failed', 'the error in the question');
    host.answer('autosave_discard', status({ revision: 2 }));
    ActivityState.recovering!.answer('saved');
    await until(() => ActivityState.recovering === null, 'the question to close');
    expect(ProjectStore.status?.revision).toBe(2);
  });
});

describe('the unsaved-changes question', () => {
  it('goes on at once when the book is not dirty', async () => {
    await open_book(host);
    expect(await confirm_unsaved_changes()).toBe(true);
    expect(ActivityState.asking).toBeNull();
  });

  it.each([
    ['cancel', false, []],
    ['discard', true, []],
    ['save', true, ['project_save']],
  ] as const)('answered %s goes on: %s', async (answer, goesOn, commands) => {
    await open_book(host, { dirty: true }, 'Tom & Jerry');
    host.answer('project_save', status({ dirty: false }));
    const asked = confirm_unsaved_changes(true);
    await until(() => ActivityState.asking !== null, 'the question');
    expect(ActivityState.asking).toMatchObject({ title: 'Tom & Jerry', closing: true });
    expect(ActivityState.idle).toBe(false);
    ActivityState.asking!.answer(answer);
    expect(await asked).toBe(goesOn);
    expect(ActivityState.asking).toBeNull();
    expect(host.names().filter((n) => n !== 'log_failure')).toEqual(commands);
  });

  it('Save on a book never saved opens the save dialog; cancelling it cancels the action', async () => {
    await open_book(host, { dirty: true, path: null, file_name: null }, '');
    host.answers = [null];
    const asked = import_manuscript_path('/m/x.md');
    await until(() => ActivityState.asking !== null, 'the question');
    expect(ActivityState.asking?.title).toBe('Untitled book');
    ActivityState.asking!.answer('save');
    expect(await asked).toBe(false);
    expect(host.dialogs).toEqual([
      { kind: 'save', filters: [{ name: 'Marrowleaf projects', extensions: ['marrowleaf'] }], default_path: 'Untitled book.marrowleaf' },
    ]);
    expect(host.names()).not.toContain('import_manuscript');
  });

  it('a failed flush stops the action and shows the save banner', async () => {
    await open_book(host, { dirty: true });
    ends.push(register_flush(() => Promise.reject({ code: 'write-failed', message: 'no' })));
    expect(await import_manuscript_path('/m/x.md')).toBe(false);
    expect(ActivityState.asking).toBeNull();
    expect(ActivityState.failure).toMatchObject({ task: 'save', file: null });
    expect(ActivityState.failure?.error.code).toBe('write-failed');
    expect(await save_book()).toBe(false);
    expect(host.names()).toEqual([]);
  });
});

describe('saving', () => {
  it('saves in place, or under the chosen name in the default folder', async () => {
    await open_book(host, { dirty: true }, 'Night: Train');
    host.answer('project_save', status()).on('project_save_as', (args) => status({ path: String(args.path) }));
    expect(await save_book()).toBe(true);
    host.answers = ['/b/new.marrowleaf'];
    const { set_default_folder } = await import('../../src/lib/actions/dialogs');
    set_default_folder('/b');
    expect(await save_book_as()).toBe(true);
    expect(host.dialogs[0]?.default_path).toBe('/b/Night- Train.marrowleaf');
    expect(host.calls.find((c) => c.command === 'project_save_as')?.args).toEqual({ path: '/b/new.marrowleaf' });
  });

  it('a failing save and a failing dialog show the banner', async () => {
    await open_book(host, { dirty: true });
    host.fail('project_save', 'write-failed');
    expect(await save_book()).toBe(false);
    expect(ActivityState.failure).toMatchObject({ task: 'save', file: null });
    host.answers = [new Error('no dialog')];
    expect(await save_book_as()).toBe(false);
    expect(ActivityState.failure).toMatchObject({ task: 'open', file: null });
  });

  it('with no book open there is nothing to save', async () => {
    expect(await save_book()).toBe(false);
    expect(host.dialogs).toEqual([]);
  });
});

describe('quitting', () => {
  it('closes the book and quits; a failed quit shows the banner', async () => {
    await open_book(host);
    host.answer('project_close', null).fail('app_quit', 'internal');
    await quit_app();
    expect(host.names().slice(0, 2)).toEqual(['project_close', 'app_quit']);
    expect(ProjectStore.status).toBeNull();
    expect(ActivityState.failure).toMatchObject({ task: 'quit', file: null });
  });

  it('an open unsaved-changes question keeps the window', async () => {
    await open_book(host, { dirty: true });
    void confirm_unsaved_changes();
    await until(() => ActivityState.asking !== null, 'the question');
    expect(await close_book_for_exit()).toBe(false);
  });

  it('a standing recovery question is left unanswered and the window closes', async () => {
    host.book().answer('project_open', { status: status(), autosave_found: true, saved_at: null, autosaved_at: '2026-01-01T10:00:00Z' });
    host.answer('project_close', null).answer('app_quit', null);
    await open_project_path('/books/a.marrowleaf');
    expect(ActivityState.recovering).not.toBeNull();
    await quit_app();
    expect(ActivityState.recovering).toBeNull();
    expect(host.names()).not.toContain('autosave_discard');
    expect(host.names().slice(-2)).toEqual(['project_close', 'app_quit']);
  });

  it.each([
    ['no book, a question open', null, true],
    ['a dirty book, a question open', { dirty: true }, false],
    ['a clean book, a question open', { dirty: false }, true],
  ] as const)('the native quit request with %s answers %s', async (_name, book, proceed) => {
    if (book) await open_book(host, book);
    host.answer('app_quit_answer', null);
    ActivityState.leftover = { book: { id: 'r1', title: '', authors: [], words: 1, autosaved_at: null }, more: 0, error: null, answer: () => {} };
    await answer_quit_request();
    expect(host.calls.at(-1)).toEqual({ command: 'app_quit_answer', args: { proceed } });
    expect(ActivityState.leftover).not.toBeNull();
  });

  it('the native quit request is answered even when closing fails', async () => {
    await open_book(host);
    host.fail('project_close', 'internal').answer('app_quit_answer', null);
    await answer_quit_request();
    expect(host.calls.at(-1)).toEqual({ command: 'app_quit_answer', args: { proceed: true } });
  });
});

describe('the open queue', () => {
  it('opens each path in order, one drain at a time, and takes the queue again when asked meanwhile', async () => {
    const queues = [['/q/one.marrowleaf', '/q/two.marrowleaf'], ['/q/three.marrowleaf'], []];
    host.on('app_take_opens', () => queues.shift() ?? []);
    const gate = deferred();
    host.book().on('project_open', async (args) => {
      if (args.path === '/q/one.marrowleaf') await gate.promise;
      return { status: status({ path: String(args.path) }), autosave_found: false, saved_at: null, autosaved_at: null };
    });
    ViewState.sheet = 'settings';
    const first = drain_open_queue();
    await until(() => host.names().includes('project_open'), 'the first open');
    expect(ViewState.sheet).toBeNull();
    const second = drain_open_queue();
    expect(second).toBe(first);
    gate.resolve(undefined);
    await first;
    const opened = host.calls.filter((c) => c.command === 'project_open').map((c) => c.args.path);
    expect(opened).toEqual(['/q/one.marrowleaf', '/q/two.marrowleaf', '/q/three.marrowleaf']);
    expect(host.names().filter((n) => n === 'app_take_opens')).toHaveLength(2);
  });

  it('a failing take ends the drain quietly', async () => {
    host.fail('app_take_opens', 'internal');
    await drain_open_queue();
    expect(ActivityState.failure).toBeNull();
  });
});

describe('drops', () => {
  const drop = (paths: string[]) => on_drag_drop({ type: 'drop', paths, position: { x: 10, y: 10 } });

  it('shows the card for the first path and takes only the first of three files', async () => {
    host.book('Novel').on('import_manuscript', () => ({ status: status({ path: null }), warnings: [] }));
    on_drag_drop({ type: 'enter', paths: ['/m/a.md', '/m/b.docx', '/m/c.marrowleaf'], position: { x: 0, y: 0 } });
    expect(ActivityState.dragged).toEqual({ name: 'a.md', kind: 'manuscript' });
    drop(['/m/a.md', '/m/b.docx', '/m/c.marrowleaf']);
    expect(ActivityState.dragged).toBeNull();
    await until(() => ActivityState.imported !== null, 'the import');
    expect(host.calls.filter((c) => c.command === 'import_manuscript').map((c) => c.args.path)).toEqual(['/m/a.md']);
    expect(host.names()).not.toContain('project_open');
  });

  it('takes nothing while a sheet is open or an action works', async () => {
    ViewState.sheet = 'about';
    on_drag_drop({ type: 'enter', paths: ['/m/a.md'], position: { x: 0, y: 0 } });
    expect(ActivityState.dragged).toBeNull();
    drop(['/m/a.md']);
    ViewState.sheet = null;
    ActivityState.working = { name: 'x', task: 'import' };
    drop(['/m/a.md']);
    await settle();
    expect(host.names()).toEqual([]);
  });

  it('an unsupported file and a picture with no book show the banner', async () => {
    on_drag_drop({ type: 'enter', paths: ['/m/a.pdf'], position: { x: 0, y: 0 } });
    expect(ActivityState.dragged).toEqual({ name: 'a.pdf', kind: 'unsupported' });
    drop(['/m/a.pdf']);
    await until(() => ActivityState.failure !== null, 'the banner');
    expect(ActivityState.failure).toMatchObject({ task: 'import', file: 'a.pdf' });
    expect(ActivityState.failure?.error.code).toBe('unsupported-file');
    drop(['/p/cover.JPEG']);
    await until(() => ActivityState.failure?.task === 'picture', 'the picture banner');
    expect(ActivityState.failure?.file).toBe('cover.JPEG');
    expect(ActivityState.failure?.error.code).toBe('no-project');
  });

  it('ignores events of a shape it does not know', () => {
    on_drag_drop({ type: 'enter', paths: [42] });
    on_drag_drop('enter');
    on_drag_drop({ type: 'hover', paths: ['/m/a.md'] });
    expect(ActivityState.dragged).toBeNull();
  });
});
