// Benchmark of the section text, run by hand after `npm run build` in web/ with MLF_DEV set to
// the developer tool: a project whose one section holds 3,000 paragraphs is opened on
// `mlf-dev serve`; timed are the selection until the last box is shown, the input handling of
// 200 characters typed into one box, and, after the edit's commit and reload, the number of
// boxes whose content was rendered again, beside the bare `section_get` of the same run.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, watched_page } from '../../web/tests/browser/browser.mjs';
import { start_serve } from '../../web/tests/browser/serve.mjs';

const BLOCKS = Number(process.env.BLOCKS ?? 3000);
const tool = process.env.MLF_DEV;
if (!tool) throw new Error('MLF_DEV names the developer tool');

const t = (text) => ({ type: 'text', text });
const paragraph = (i) => ({ type: 'paragraph', content: [t(`Paragraph ${i} begins `), { type: 'emphasis', content: [t('with a mark')] }, t(' and goes on a while.')] });
const book = {
  format_version: 2,
  metadata: { title: 'Long', authors: ['A'], lang: 'en' },
  sections: [
    { kind: 'chapter', title: 'Short', numbering: { type: 'auto' }, blocks: [paragraph(0)] },
    { kind: 'chapter', title: 'Long', numbering: { type: 'auto' }, blocks: Array.from({ length: BLOCKS }, (_, i) => paragraph(i)) },
  ],
  style: { theme: 'classic', trim: { width_mm: 152.4, height_mm: 228.6 }, params: {} },
};
const dir = mkdtempSync(join(tmpdir(), 'mlf-bench-text-'));
writeFileSync(join(dir, 'book.json'), JSON.stringify(book));
const project = join(dir, 'long.marrowleaf');
execFileSync(tool, ['project-write', join(dir, 'book.json'), project]);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const host = await start_serve();
const browser = await launch();
try {
  const { context, page } = await watched_page(browser, { viewport: { width: 1400, height: 900 } });
  await page.goto(host.url);
  await host.post('test/dialog', { path: project });
  const skip = page.getByRole('button', { name: 'Skip', exact: true });
  if (await skip.isVisible()) await skip.click();
  await page.getByRole('button', { name: 'Open project…' }).first().click();
  await page.getByRole('tree').getByRole('treeitem').nth(1).waitFor();

  const shown = await page.evaluate(
    (count) =>
      new Promise((resolve) => {
        const start = performance.now();
        document.querySelectorAll('[role=treeitem]')[1].focus();
        const check = () => {
          if (document.querySelectorAll('.section-text [role=textbox]').length === count) resolve(performance.now() - start);
          else requestAnimationFrame(check);
        };
        check();
      }),
    BLOCKS,
  );

  const bare = await page.evaluate(async () => {
    const start = performance.now();
    await window.__MARROWLEAF_HOST__.invoke('section_get', { index: 1 });
    return performance.now() - start;
  });

  // 200 characters typed into the first box, each through the web view's own insertion, which
  // runs the box's input handling at once; the box's first node must stay (no re-rendering).
  const typing = await page.evaluate(() => {
    const box = document.querySelector('.section-text [role=textbox]');
    box.focus();
    const range = document.createRange();
    range.selectNodeContents(box);
    range.collapse(false);
    getSelection().removeAllRanges();
    getSelection().addRange(range);
    const first = box.firstChild;
    const times = [];
    for (let i = 0; i < 200; i++) {
      const start = performance.now();
      document.execCommand('insertText', false, 'x');
      times.push(performance.now() - start);
    }
    return { times, kept: box.firstChild === first };
  });

  // Leaving the box commits; the reload that follows must render no box again.
  const rerendered = await page.evaluate(
    () =>
      new Promise((resolve) => {
        let count = 0;
        const observer = new MutationObserver((records) => {
          for (const r of records) if (r.type === 'childList' && r.target.closest?.('[role=textbox]')) count += 1;
        });
        observer.observe(document.querySelector('.section-text'), { childList: true, subtree: true });
        document.querySelector('[role=toolbar] button').focus();
        // The commit, its reload and a few frames after it.
        setTimeout(() => {
          observer.disconnect();
          resolve(count);
        }, 1500);
      }),
  );

  console.log(`section of ${BLOCKS} blocks shown after selection: ${shown.toFixed(1)} ms (bare section_get ${bare.toFixed(1)} ms)`);
  console.log(`200 typed characters: median input handling ${median(typing.times).toFixed(2)} ms; box kept its nodes: ${typing.kept}`);
  console.log(`boxes rendered again after the commit's reload: ${rerendered}`);
  await context.close();
} finally {
  await browser.close();
  await host.close();
}
