import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { ActivityState, type Failure } from '../../src/lib/actions/activity.svelte';
import GlobalOverlay from '../../src/lib/actions/GlobalOverlay.svelte';
import { ApiError } from '../../src/lib/api';
import { ReportRequest } from '../../src/lib/frame/requests.svelte';
import { set_host } from '../../src/lib/host';
import { LocaleState } from '../../src/lib/i18n.svelte';
import { ViewState } from '../../src/lib/stores/view.svelte';
import { FakeHost } from './fake_host';
import { PageSlot } from './frame_host';

const slot = new PageSlot();
let target: HTMLElement;

beforeEach(() => {
  set_host(null);
  ActivityState.reset();
  slot.open();
  target = slot.target;
  slot.show(GlobalOverlay);
});

afterEach(() => {
  slot.close();
  ActivityState.reset();
  LocaleState.choice = 'system';
  ViewState.sheet = null;
  vi.useRealTimers();
  set_host(undefined);
});

describe('the working card', () => {
  it('shows only once the work has taken 150 ms', () => {
    vi.useFakeTimers();
    ActivityState.working = { name: 'quick.md', task: 'import' };
    flushSync();
    vi.advanceTimersByTime(149);
    flushSync();
    expect(target.querySelector('.working-card')).toBeNull();
    ActivityState.working = null;
    flushSync();
    vi.advanceTimersByTime(500);
    flushSync();
    expect(target.querySelector('.working-card')).toBeNull();
    ActivityState.working = { name: 'slow.md', task: 'import' };
    flushSync();
    vi.advanceTimersByTime(150);
    flushSync();
    expect(target.querySelector('.working-card')?.textContent).toContain('Importing “slow.md”…');
    ActivityState.working = { name: '', task: 'sample' };
    flushSync();
    vi.advanceTimersByTime(150);
    flushSync();
    expect(target.querySelector('.working-card p')?.textContent).toBe('Opening the sample book…');
  });
});

describe('the failure banner', () => {
  const error = (code: string) => new ApiError(code, 'native text');
  it.each([
    [{ task: 'save', file: null, error: error('write-failed') }, 'The book could not be saved.'],
    [{ task: 'open', file: null, error: error('internal') }, null],
    [{ task: 'quit', file: null, error: error('internal') }, null],
    [{ task: 'import', file: 'a.pdf', error: error('unsupported-file') }, '“a.pdf” could not be imported.'],
    [{ task: 'picture', file: 'c.JPEG', error: error('no-project') }, '“c.JPEG” could not be inserted.'],
    [{ task: 'open', file: 'b.marrowleaf', error: error('project-damaged') }, '“b.marrowleaf” could not be opened.'],
    [{ task: 'sample', file: null, error: error('internal') }, null],
  ] as [Failure, string | null][])('%o shows the title %j', (failure, title) => {
    ActivityState.failure = failure;
    flushSync();
    const banner = target.querySelector('.banner');
    expect(banner?.getAttribute('role')).toBe('alert');
    expect(banner?.querySelector('.banner-title')?.textContent ?? null).toBe(title);
    expect(banner?.querySelector('.banner-message')?.textContent).not.toContain('native text');
    const link = banner?.querySelector('.link');
    expect(link !== null && link !== undefined).toBe(failure.task === 'import');
  });

  it('offers the report for an import failure with its code, and Dismiss clears it', () => {
    ActivityState.failure = { task: 'import', file: 'x.docx', error: error('not-docx') };
    flushSync();
    (target.querySelector('.link') as HTMLButtonElement).click();
    expect(ViewState.sheet).toBe('report');
    expect([ReportRequest.origin, ReportRequest.code]).toEqual(['import', 'not-docx']);
    (target.querySelector('.banner .button') as HTMLButtonElement).click();
    flushSync();
    expect(ActivityState.failure).toBeNull();
    expect(target.querySelector('.banner')).toBeNull();
  });

  const TEXT_BOXES =
    "could not import the manuscript: the document's text is all in text boxes, which are not imported; move it into the body of the document";
  it.each([
    ['en', 'manuscript-empty', TEXT_BOXES, 'The manuscript has no text.', TEXT_BOXES],
    ['de', 'manuscript-empty', TEXT_BOXES, 'Das Manuskript enthält keinen Text.', TEXT_BOXES],
    ['en', 'manuscript-empty', 'could not import the manuscript: the file is empty', 'The manuscript has no text.', null],
    ['de', 'not-found', 'could not read the manuscript: No such file or directory', 'Die Datei wurde nicht gefunden. Vielleicht wurde sie verschoben oder gelöscht.', null],
    ['en', 'not-docx', 'could not import the manuscript: this is not a Word document (.docx): it has <b>no</b> main document part', null, 'could not import the manuscript: this is not a Word document (.docx): it has <b>no</b> main document part'],
  ] as const)('(%s) %s: the native cause shows under the text where it says more, as text', (lang, code, message, text, cause) => {
    LocaleState.choice = lang;
    ActivityState.failure = { task: 'import', file: 'm.docx', error: new ApiError(code, message) };
    flushSync();
    if (text !== null) expect(target.querySelector('.banner-message')?.textContent).toBe(text);
    expect(target.querySelector('.banner-message + .banner-cause')?.textContent ?? null).toBe(cause);
    expect(target.querySelector('.banner b')).toBeNull();
  });

  it('in a build without a report address says no reports are sent instead of offering one', () => {
    set_host(Object.assign(new FakeHost(), { report_endpoint: null }));
    ActivityState.failure = { task: 'import', file: 'x.docx', error: error('not-docx') };
    flushSync();
    expect(target.querySelector('.link')).toBeNull();
    expect(target.querySelector('.banner')?.textContent).toContain('This build of Marrowleaf sends no problem reports.');
  });

  it('shows a file name with markup in it as text', () => {
    ActivityState.failure = { task: 'open', file: '<img src=x onerror=alert(1)>.marrowleaf', error: error('not-found') };
    flushSync();
    expect(target.querySelector('img')).toBeNull();
    expect(target.querySelector('.banner-title')?.textContent).toContain('<img src=x');
  });
});

describe('the drop card', () => {
  it.each([
    ['project', 'Drop to open the project'],
    ['manuscript', 'Drop to import the manuscript'],
    ['picture', 'Drop to insert the picture'],
  ] as const)('for a %s says %j with the file name', (kind, line) => {
    ActivityState.dragged = { name: 'file.x', kind };
    flushSync();
    expect(target.querySelector('.drop-title')?.textContent).toBe(line);
    expect(target.querySelector('.drop-file')?.textContent).toBe('file.x');
    expect(target.querySelector('.overlay.drop')?.getAttribute('aria-hidden')).toBe('true');
  });

  it('for an unsupported file says what is taken, without the name', () => {
    ActivityState.dragged = { name: 'file.pdf', kind: 'unsupported' };
    flushSync();
    expect(target.querySelector('.drop-card.unsupported')).not.toBeNull();
    expect(target.querySelector('.drop-file')).toBeNull();
  });
});
