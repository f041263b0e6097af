import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { flushSync, type Component } from 'svelte';
import { ActivityState } from '../../src/lib/actions/activity.svelte';
import RecentList from '../../src/lib/actions/RecentList.svelte';
import { RecentBooks } from '../../src/lib/actions/recent.svelte';
import StageTabs from '../../src/lib/frame/StageTabs.svelte';
import TopBar from '../../src/lib/frame/TopBar.svelte';
import { set_host } from '../../src/lib/host';
import { LocaleState } from '../../src/lib/i18n.svelte';
import { ProjectStore } from '../../src/lib/stores/project.svelte';
import type { RecentItem } from '../../src/lib/types';
import { PageSlot } from './frame_host';

const slot = new PageSlot();
const show = (component: Component) => slot.show(component);
let target: HTMLElement;

beforeEach(() => {
  set_host(null);
  slot.open();
  target = slot.target;
});

afterEach(() => {
  slot.close();
  RecentBooks.reset();
  ActivityState.reset();
  ProjectStore.status = null;
  LocaleState.choice = 'system';
  set_host(undefined);
});

function recent(title: string, path: string, unsaved = false): RecentItem {
  return { path, file_name: path.split('/').pop()!, title, opened_at: '2026-05-04T09:30:00Z', unsaved };
}

describe('the recent list', () => {
  it('shows nothing without entries', () => {
    show(RecentList);
    expect(target.textContent?.trim()).toBe('');
  });

  it('shows the first four with their details, the unsaved tag and the path as tooltip', () => {
    RecentBooks.items = [
      recent('Same', '/a/one/same.marrowleaf', true),
      recent('Same', '/a/two/same.marrowleaf'),
      recent('<b>Bold</b>', '/a/b.marrowleaf'),
      recent('Four', '/a/four.marrowleaf'),
      recent('Five', '/a/five.marrowleaf'),
    ];
    show(RecentList);
    const buttons = [...target.querySelectorAll<HTMLButtonElement>('button.entry')];
    expect(buttons.map((b) => b.querySelector('.name')?.textContent)).toEqual(['Same — one', 'Same — two', '<b>Bold</b>', 'Four']);
    expect(target.querySelector('b')).toBeNull();
    expect(buttons[0]!.title).toBe('/a/one/same.marrowleaf');
    expect(buttons[0]!.querySelector('.tag')?.textContent).toBe('Unsaved changes');
    expect(buttons[1]!.querySelector('.tag')).toBeNull();
    expect(buttons[0]!.querySelector('.detail')?.textContent?.trim()).toMatch(/^same\.marrowleaf · /);
    ActivityState.working = { name: '', task: 'sample' };
    flushSync();
    expect(buttons.every((b) => b.disabled)).toBe(true);
  });

  it('carries no tooltip while a question stands, so none stays over it', () => {
    RecentBooks.items = [recent('One', '/a/one.marrowleaf')];
    show(RecentList);
    const button = target.querySelector<HTMLButtonElement>('button.entry')!;
    expect(button.title).toBe('/a/one.marrowleaf');
    ActivityState.recovering = { title: 'One', savedAt: null, autosavedAt: null, error: null, answer: () => {} };
    flushSync();
    expect(button.hasAttribute('title')).toBe(false);
    ActivityState.recovering = null;
    flushSync();
    expect(button.title).toBe('/a/one.marrowleaf');
  });
});

describe('the top bar and its tabs', () => {
  it('names the book, marks it unsaved, and labels the tabs with their shortcuts', () => {
    show(TopBar);
    expect(target.querySelector('.title')?.textContent).toBe('No book open');
    ProjectStore.status = { path: null, file_name: null, revision: 1, dirty: true, can_undo: false, can_redo: false };
    flushSync();
    expect(target.querySelector('.title')?.textContent).toBe('Untitled book');
    expect(target.querySelector('.unsaved')?.textContent).toBe('Unsaved changes');
    const tabs = [...target.querySelectorAll<HTMLElement>('[role="tab"]')];
    expect(tabs.map((t) => [t.id, t.getAttribute('aria-controls'), t.getAttribute('aria-keyshortcuts'), t.title])).toEqual([
      ['stage-tab-manuscript', 'stage-panel-manuscript', 'Control+1', 'Ctrl+1'],
      ['stage-tab-design', 'stage-panel-design', 'Control+2', 'Ctrl+2'],
      ['stage-tab-export', 'stage-panel-export', 'Control+3', 'Ctrl+3'],
    ]);
    expect(tabs[0]!.querySelector('.number')?.getAttribute('aria-hidden')).toBe('true');
    const settings = target.querySelector<HTMLElement>('[aria-label="Settings"]');
    expect([settings?.title, settings?.getAttribute('aria-keyshortcuts')]).toEqual(['Settings (Ctrl+,)', 'Control+,']);
    LocaleState.choice = 'de';
    flushSync();
    expect(tabs[1]!.title).toBe('Strg+2');
  });

  it('has one tab list labelled by its message', () => {
    show(StageTabs);
    expect(target.querySelectorAll('[role="tablist"]')).toHaveLength(1);
    expect(target.querySelector('[role="tablist"]')?.getAttribute('aria-label')).toBe('Stages');
  });
});
