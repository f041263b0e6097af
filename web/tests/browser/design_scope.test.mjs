// The design stage's scopes, the chapter panel's edit operations and the preview viewer; the
// viewer is driven by job events sent through the test host.
import assert from 'node:assert/strict';
import { requests, settled_requests, until, with_design } from './design_helpers.mjs';
import { at_rest, settles } from './wait.mjs';

const ops = (trace) => requests(trace, 'book_apply').map((r) => r.args.ops);

async function outline_of(host) {
  const answer = await host.post('test/call', { command: 'outline_get', args: {} });
  return answer.answer.sections;
}

async function emit(host, payload) {
  await host.post('test/emit', { event: 'job', payload });
}

/** A preview document of `count` pages, the first two unnumbered, told as a finished job. */
async function rendered(host, count, job = 900) {
  const labels = Array.from({ length: count }, (_, i) => (i < 2 ? '' : String(i - 1)));
  await emit(host, { kind: 'queued', job, task: 'preview' });
  await emit(host, { kind: 'rendered', job, doc: '00000000000000aa', page_count: count, labels, outline: [{ section: 0, page: 0 }, { section: 4, page: 2 }], warnings: [], images: [], provisional: false });
  await emit(host, { kind: 'done', job });
}

async function leaves(page) {
  return page.locator('.leaves [role="img"]').evaluateAll((all) => all.map((e) => e.getAttribute('aria-label')));
}

export const tests = [
  [
    'all chapters: a slider burst sends one set-kind-design, and the select marks the group',
    (browser) =>
      with_design(browser, async ({ page, trace }) => {
        const scope = page.getByLabel('Design for', { exact: true });
        await scope.selectOption('kind:chapters');
        const slider = page.locator('[data-param="opener-drop"] input[type="range"]');
        await slider.focus();
        for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
        await settled_requests(page, trace, 'book_apply', 1);
        const sent = ops(trace);
        assert.equal(sent.length, 1);
        assert.equal(sent[0].length, 1);
        assert.deepEqual({ ...sent[0][0], value: undefined }, { type: 'set-kind-design', kind: 'chapters', name: 'opener-drop', value: undefined });
        await until(async () => (await scope.locator('option:checked').textContent()) === 'All chapters •', 'the marked group');
        await page.getByText('Set here').first().waitFor();
      }),
  ],
  [
    'a section: this chapter and its intro; switching scope sends the waiting write to the section first',
    (browser) =>
      with_design(browser, async ({ page, host, trace }) => {
        const outline = await outline_of(host);
        const index = outline.findIndex((s) => s.kind === 'chapter');
        await page.getByLabel('Design for', { exact: true }).selectOption(`section:${outline[index].id}`);
        const applies = page.getByLabel('Applies to', { exact: true });
        await settles(() => applies.locator('option:checked').textContent(), 'This chapter');
        await page.getByText('Settings here apply to this chapter only and take the place of the book’s design.').waitFor();
        const slider = page.locator('[data-param="paragraph-indent"] input[type="range"]');
        await slider.focus();
        await page.keyboard.press('ArrowRight');
        await applies.selectOption('kind');
        await settled_requests(page, trace, 'book_apply', 1);
        const sent = ops(trace);
        assert.equal(sent.length, 1);
        assert.equal(sent[0][0].type, 'set-section-design');
        assert.equal(sent[0][0].section, index);
        assert.equal(sent[0][0].name, 'paragraph-indent');
        await page.getByText('Settings here apply to all chapters. A chapter’s own design comes first.').waitFor();
      }),
  ],
  [
    'page names, Home, End and PageDown; spreads start on the right',
    (browser) =>
      with_design(browser, async ({ page, host }) => {
        await rendered(host, 12);
        const input = page.getByLabel('Page', { exact: true });
        await until(async () => (await page.locator('.of').textContent()) === 'of 12', 'the page count');
        await settles(() => leaves(page), ['Unnumbered page (1 of 12)']);
        await settles(() => page.locator('.leaves .place').first().locator('.blank').count(), 1);
        const desk = page.getByRole('region', { name: 'Preview' }).last();
        await desk.focus();
        await page.keyboard.press('End');
        await settles(() => input.inputValue(), '12');
        await settles(() => leaves(page), ['Page 10 (12 of 12)']);
        await page.keyboard.press('Home');
        await settles(() => input.inputValue(), '1');
        await page.keyboard.press('PageDown');
        await settles(() => input.inputValue(), '2');
        await settles(() => leaves(page), ['Unnumbered page (2 of 12)', 'Page 1 (3 of 12)']);
        await page.getByRole('button', { name: 'Single page' }).click();
        await settles(() => page.getByRole('button', { name: 'Single page' }).getAttribute('aria-pressed'), 'true');
        await desk.focus();
        await page.keyboard.press('ArrowRight');
        await settles(() => leaves(page), ['Page 1 (3 of 12)']);
      }),
  ],
  [
    'at device scale 6 and 200 % no render is asked above scale 10',
    (browser) =>
      with_design(
        browser,
        async ({ page, host, trace }) => {
          await rendered(host, 12);
          await page.getByLabel('Zoom', { exact: true }).selectOption('2');
          await until(() => requests(trace, 'preview_render').some((r) => r.args.scale === 10), 'a render at scale 10');
          await at_rest(page);
          const scales = requests(trace, 'preview_render').map((r) => r.args.scale);
          assert.ok(scales.every((s) => s > 0 && s <= 10), JSON.stringify(scales));
        },
        { context: { deviceScaleFactor: 6 } },
      ),
  ],
];
