// The preview against the native side's own preview jobs: pages are drawn, and an edit keeps
// the page on screen until its new picture replaces it.
import assert from 'node:assert/strict';
import { requests, until, with_design } from './design_helpers.mjs';

// Typesetting the sample in the test build on a loaded machine takes its time.
const TYPESETTING_MS = 180_000;

async function drawn(page) {
  return page.locator('.leaves canvas').evaluateAll((all) => all.filter((c) => c.width > 1).length);
}

export const tests = [
  [
    'the served pages are drawn, and stay drawn across an edit',
    (browser) =>
      with_design(
        browser,
        async ({ page, trace }) => {
          await until(async () => (await page.locator('.of').textContent()) !== 'of 0', 'a preview summary', TYPESETTING_MS);
          await until(async () => (await drawn(page)) > 0, 'a drawn page', TYPESETTING_MS);
          assert.ok(requests(trace, 'preview_page').length > 0);
          const before = requests(trace, 'preview_render').length;
          await page.getByText('Literary', { exact: true }).click();
          await until(() => requests(trace, 'preview_render').length > before, 'a render of the new theme', TYPESETTING_MS);
          // The page on screen is not blanked while the new one is set.
          assert.ok((await drawn(page)) > 0);
          assert.ok(requests(trace, 'preview_render').every((r) => r.args.scale <= 10));
        },
        { serve: [] },
      ),
  ],
];
