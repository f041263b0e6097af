import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { set_host } from '../../../src/lib/host';
import { ProjectStore } from '../../../src/lib/stores/project.svelte';
import { follow_target, ManuscriptStore } from '../../../src/manuscript/store.svelte';
import { move_op, remove_scene_break_op } from '../../../src/manuscript/ops';
import type { OutlineEntry, ProjectStatus } from '../../../src/lib/types';
import { deferred, FakeHost, settle } from '../fake_host';

function status(revision: number): ProjectStatus {
  return { path: null, file_name: null, revision, dirty: true, can_undo: true, can_redo: false };
}

function entry(id: number, title = `S${id}`): OutlineEntry {
  return {
    id, kind: 'chapter', title, numbering: { type: 'auto' }, number: id, has_epigraph: false, has_design: false,
    design_names: [], kind_key: 'chapters', blocks: 2, words: 10,
  };
}

const CHANGED = { metadata: false, style: false, target: false, outline: true, sections: [] };

let host: FakeHost;
let ids: number[];
let revision: number;

function section(index: number) {
  return { revision, id: ids[index], section: { kind: 'chapter', numbering: { type: 'auto' }, blocks: [{ type: 'paragraph', content: [] }, { type: 'scene-break' }] } };
}

beforeEach(async () => {
  ids = [1, 2, 3];
  revision = 1;
  host = new FakeHost()
    .answer('log_failure', null)
    .on('project_status', () => status(revision))
    .on('metadata_get', () => ({ revision, metadata: {} }))
    .on('outline_get', () => ({ revision, sections: ids.map((id) => entry(id)) }))
    .answer('settings_get', { style: { theme: 'classic', trim: { width_mm: 1, height_mm: 1 }, params: {} }, target: { retailer: null, bleed: false }, warnings: [] })
    .on('section_get', (args) => section(args.index as number))
    .on('book_apply', () => ({ status: status(++revision), changes: CHANGED }));
  set_host(host);
  await ProjectStore.load();
  ManuscriptStore.follow(ProjectStore.outline);
  host.calls = [];
});

afterEach(() => set_host(undefined));

describe('follow', () => {
  it.each([
    // kept, length, shared → target
    [2, 3, true, 1],
    [0, 3, true, 0],
    [5, 3, true, 2],
    [2, 3, false, 0],
  ])('kept %i of %i, shared %s → %i', (kept, length, shared, target) => {
    expect(follow_target(kept, length, shared)).toBe(target);
  });

  it('a new book selects its first section; a removed section selects the one before it', () => {
    expect(ManuscriptStore.selectedId).toBe(1);
    ManuscriptStore.select(3);
    ManuscriptStore.follow([entry(1), entry(3)]);
    expect(ManuscriptStore.selectedId).toBe(3);
    ManuscriptStore.follow([entry(1)]);
    expect(ManuscriptStore.selectedId).toBe(1);
    ManuscriptStore.follow([entry(7), entry(8)]);
    expect(ManuscriptStore.selectedId).toBe(7);
    ManuscriptStore.follow([]);
    expect(ManuscriptStore.selectedId).toBeNull();
  });
});

describe('queue', () => {
  it('runs steps in order, one at a time, and a failure does not break the chain', async () => {
    const first = deferred();
    let n = 0;
    host.on('book_apply', () => {
      n += 1;
      if (n === 1) return first.promise.then(() => ({ status: status(++revision), changes: CHANGED }));
      if (n === 2) return Promise.reject({ code: 'invalid-op', message: 'no', op: 0 });
      return { status: status(++revision), changes: CHANGED };
    });
    const a = ManuscriptStore.apply([{ type: 'merge-sections', section: 0 }]);
    const b = ManuscriptStore.apply([{ type: 'merge-sections', section: 1 }]);
    const c = ManuscriptStore.apply([{ type: 'merge-sections', section: 2 }]);
    await settle();
    expect(host.names().filter((x) => x === 'book_apply')).toHaveLength(1);
    first.resolve(null);
    expect(await a).toBeDefined();
    expect(await b).toBeUndefined();
    expect(ManuscriptStore.error?.code).toBe('invalid-op');
    expect(await c).toBeDefined();
    expect(ManuscriptStore.error).toBeNull();
    const sent = host.calls.filter((x) => x.command === 'book_apply').map((x) => (x.args.ops as { section: number }[])[0]!.section);
    expect(sent).toEqual([0, 1, 2]);
  });

  it('edit builds its ops when the step runs; a section gone by then sends nothing', async () => {
    const gate = deferred();
    host.on('book_apply', async (args) => {
      await gate.promise;
      // The first step merged section 2 into 1: it leaves the outline.
      if ((args.ops as { type: string }[])[0]!.type === 'merge-sections') ids = [1, 3];
      return { status: status(++revision), changes: CHANGED };
    });
    const merge = ManuscriptStore.apply([{ type: 'merge-sections', section: 0 }]);
    const moveThird = ManuscriptStore.edit(() => move_op(ProjectStore.outline, 3, -1));
    const titleOfGone = ManuscriptStore.applyAt(2, (position) => [{ type: 'set-section-title', section: position, title: 'x' }]);
    gate.resolve(null);
    await merge;
    await moveThird;
    expect(await titleOfGone).toBeUndefined();
    const ops = host.calls.filter((x) => x.command === 'book_apply').map((x) => x.args.ops);
    expect(ops).toEqual([[{ type: 'merge-sections', section: 0 }], [{ type: 'move-section', from: 1, to: 0 }]]);
  });

  it('a move out of range at run time sends nothing', () => {
    expect(move_op([entry(1), entry(2)], 2, 1)).toBeNull();
    expect(move_op([entry(1), entry(2)], 1, 1)).toEqual([{ type: 'move-section', from: 0, to: 1 }]);
    expect(move_op([entry(1), entry(2)], 9, 1)).toBeNull();
  });

  it('a scene break is removed only while the block is still one', async () => {
    expect(await remove_scene_break_op(ProjectStore.outline, 2, 1)).toEqual([{ type: 'remove-block', at: { section: 1, block: 1 } }]);
    expect(await remove_scene_break_op(ProjectStore.outline, 2, 0)).toBeNull();
    expect(await remove_scene_break_op(ProjectStore.outline, 9, 1)).toBeNull();
  });

  it('settle flushes the typing holders and waits for the queue', async () => {
    const stop = ManuscriptStore.holdsTyping(() => {
      void ManuscriptStore.edit(() => [{ type: 'set-section-title', section: 0, title: 'typed' }]);
    });
    await ManuscriptStore.settle();
    stop();
    expect(host.names()).toContain('book_apply');
    expect(host.names().at(-1)).toBe('section_get');
  });
});

describe('load', () => {
  it('drops an answer overtaken by a newer load, and one for another id', async () => {
    const slow = deferred();
    host.on('section_get', (args) => (args.index === 0 ? slow.promise : section(args.index as number)));
    const first = ManuscriptStore.load(0, 1);
    ManuscriptStore.select(2);
    await ManuscriptStore.load(1, 2);
    slow.resolve(section(0));
    await first;
    expect(ManuscriptStore.section?.id).toBe(2);
    await ManuscriptStore.load(2, 99);
    expect(ManuscriptStore.section?.id).toBe(2);
  });

  it('clears a block beyond the reloaded section', async () => {
    ManuscriptStore.select(2);
    ManuscriptStore.block = 5;
    await ManuscriptStore.load(1, 2);
    expect(ManuscriptStore.block).toBeNull();
  });
});
