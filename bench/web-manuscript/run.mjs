// Benchmark of the manuscript stage, run by hand after `npm run build` in web/ with MLF_DEV set
// to the developer tool: a generated manuscript of 150,000 words in 120 chapters is imported on
// `mlf-dev serve`; then, 20 times each, an outline click until the section is shown and an
// Alt+ArrowDown until its announcement, beside the bare `section_get` and `book_apply` made through
// the page's own host in the same run. Prints medians in milliseconds; asserts nothing.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, watched_page } from '../../web/tests/browser/browser.mjs';
import { start_serve } from '../../web/tests/browser/serve.mjs';

const SECTIONS = 120;
const WORDS = 150_000;
const ROUNDS = Number(process.env.ROUNDS ?? 20);
const VOCABULARY = 'the rain fell on old roofs while she walked home slowly thinking of letters never sent and rivers under bridges'.split(' ');

function manuscript() {
  let seed = 1;
  const word = () => VOCABULARY[(seed = (seed * 1103515245 + 12345) % 2147483648) % VOCABULARY.length];
  const per = Math.floor(WORDS / SECTIONS);
  const out = [];
  for (let s = 1; s <= SECTIONS; s++) {
    out.push(`# Chapter title ${s}`, '');
    for (let written = 0; written < per; ) {
      const n = Math.min(90, per - written);
      out.push(Array.from({ length: n }, word).join(' ') + '.', '');
      written += n;
    }
  }
  return out.join('\n');
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const dir = mkdtempSync(join(tmpdir(), 'mlf-bench-'));
const path = join(dir, 'long.md');
writeFileSync(path, manuscript());

const host = await start_serve();
const browser = await launch();
try {
  const { context, page } = await watched_page(browser, { viewport: { width: 1400, height: 900 } });
  await page.goto(host.url);
  await host.post('test/dialog', { path });
  await page.getByRole('button', { name: 'Import manuscript…' }).first().click();
  await page.waitForFunction((n) => document.querySelectorAll('[role=treeitem]').length === n, SECTIONS, { timeout: 120000 });
  const leave = page.locator('.tour').getByRole('button').first();
  if (await leave.isVisible()) await leave.click();

  // Timed inside the page, from the focus that selects an item to the frame that shows the
  // section's title and text, so that the driver's own round trips are not counted.
  const shown = [];
  for (let i = 0; i < ROUNDS; i++) {
    const index = 10 + i * 5;
    shown.push(
      await page.evaluate(
        ([index, title]) =>
          new Promise((resolve) => {
            const start = performance.now();
            document.querySelectorAll('[role=treeitem]')[index].focus();
            const check = () => {
              const ready =
                document.querySelector('input[aria-label=Title]')?.value === title && document.querySelector('.section-text [role=textbox]');
              if (ready) resolve(performance.now() - start);
              else requestAnimationFrame(check);
            };
            check();
          }),
        [index, `Chapter title ${index + 1}`],
      ),
    );
  }

  const moved = [];
  for (let i = 0; i < ROUNDS; i++) {
    const from = 40 + i;
    moved.push(
      await page.evaluate(
        ([from]) =>
          new Promise((resolve) => {
            const item = document.querySelectorAll('[role=treeitem]')[from];
            item.focus();
            const start = performance.now();
            item.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowDown', altKey: true, bubbles: true, cancelable: true }));
            const check = () => {
              if (document.querySelector('[aria-live=polite]')?.textContent?.includes(`section ${from + 2} of`)) resolve(performance.now() - start);
              else requestAnimationFrame(check);
            };
            check();
          }),
        [from],
      ),
    );
  }

  // The bare commands through the page's own host, in the same run.
  const bare = (command, args) =>
    page.evaluate(
      async ([command, args]) => {
        const start = performance.now();
        await window.__MARROWLEAF_HOST__.invoke(command, args);
        return performance.now() - start;
      },
      [command, args],
    );
  const bare_get = [];
  const bare_apply = [];
  for (let i = 0; i < ROUNDS; i++) {
    bare_get.push(await bare('section_get', { index: 10 + i }));
    bare_apply.push(await bare('book_apply', { ops: [{ type: 'move-section', from: 80, to: 81 }] }));
  }

  console.log(`outline click → section shown: median ${median(shown).toFixed(1)} ms (bare section_get ${median(bare_get).toFixed(1)} ms)`);
  console.log(`Alt+ArrowDown → announcement: median ${median(moved).toFixed(1)} ms (bare book_apply ${median(bare_apply).toFixed(1)} ms)`);
  await context.close();
} finally {
  await browser.close();
  await host.close();
}
