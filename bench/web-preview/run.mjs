// Benchmark of the preview, run by hand after `npm run build` in web/ with MLF_DEV set to the
// developer tool: a generated manuscript of about 300 pages is imported on `mlf-dev serve` and
// shown in the design stage; then, 20 times, the text size is changed and timed from the
// settings_set answer until the canvas of the current spread shows the new page. Beside it, in
// the same run, the bare preview_render and preview_page of the same page through the page's own
// host, until its pixels have arrived. Prints JSON with the medians in milliseconds.
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, watched_page } from '../../web/tests/browser/browser.mjs';
import { start_serve } from '../../web/tests/browser/serve.mjs';

const ROUNDS = Number(process.env.ROUNDS ?? 20);
const CHAPTERS = 30;
const WORDS = 112_000;
const VOCABULARY = 'the lamp burned low while the ferryman counted coins and the river kept its own slow time under fog'.split(' ');

function manuscript() {
  let seed = 7;
  const word = () => VOCABULARY[(seed = (seed * 1103515245 + 12345) % 2147483648) % VOCABULARY.length];
  const out = ['---', 'title: Three Hundred Pages', 'author: A. Writer', 'lang: en', '---', ''];
  const per = Math.floor(WORDS / CHAPTERS);
  for (let c = 1; c <= CHAPTERS; c++) {
    out.push(`# Chapter ${c}`, '');
    for (let written = 0; written < per; written += 80) out.push(Array.from({ length: 80 }, word).join(' ') + '.', '');
  }
  return out.join('\n');
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const dir = mkdtempSync(join(tmpdir(), 'mlf-bench-preview-'));
const path = join(dir, 'long.md');
writeFileSync(path, manuscript());

const host = await start_serve(['--state', join(dir, 'state')]);
const browser = await launch();
try {
  const imported = await host.post('test/call', { command: 'import_manuscript', args: { path } });
  if (!imported.ok) throw new Error(`import: ${JSON.stringify(imported.error)}`);
  const { page } = await watched_page(browser, { viewport: { width: 1400, height: 900 } });
  await page.goto(host.url);
  await page.click('#stage-tab-design');
  // The page's own host, watched: when each settings_set is answered.
  await page.evaluate(() => {
    const h = window.__MARROWLEAF_HOST__;
    const invoke = h.invoke.bind(h);
    window.__answers = [];
    h.invoke = async (command, args) => {
      const answer = await invoke(command, args);
      if (command === 'settings_set') window.__answers.push(performance.now());
      return answer;
    };
  });
  const drawn = () => page.locator('.leaves canvas').evaluateAll((all) => all.some((c) => c.width > 1));
  for (let i = 0; !(await drawn()); i++) {
    if (i > 1200) throw new Error('no page was drawn: the served tool must run preview jobs and send their events');
    await page.waitForTimeout(100);
  }
  const count = await page.locator('.of').textContent();
  const slider = page.locator('[data-param="body-size"] input[type="range"]');
  await page.getByRole('button', { name: '3. Type and spacing' }).click();

  const interface_ms = [];
  for (let round = 0; round < ROUNDS; round++) {
    // A fingerprint of every shown canvas, taken on each frame until it changes.
    const waiting = page.evaluate(
      (answers) =>
        new Promise((resolve) => {
          const print = () =>
            [...document.querySelectorAll('.leaves canvas')]
              .map((c) => {
                if (c.width <= 1) return '';
                const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                let sum = 0;
                for (let i = 0; i < data.length; i += 97) sum = (sum * 31 + data[i]) | 0;
                return `${c.width}x${c.height}:${sum}`;
              })
              .join('|');
          const before = print();
          const check = () => {
            const answered = window.__answers[answers];
            if (answered !== undefined && print() !== before) resolve(performance.now() - answered);
            else requestAnimationFrame(check);
          };
          check();
        }),
      await page.evaluate(() => window.__answers.length),
    );
    await slider.focus();
    await page.keyboard.press(round % 2 === 0 ? 'ArrowRight' : 'ArrowLeft');
    interface_ms.push(await waiting);
  }

  // The same work without the interface: a render of the current page, its page event and bytes.
  const native_ms = [];
  for (let round = 0; round < ROUNDS; round++) {
    native_ms.push(
      await page.evaluate(
        (scale) =>
          new Promise((resolve, reject) => {
            const h = window.__MARROWLEAF_HOST__;
            const start = performance.now();
            let job = null;
            const early = [];
            const seen = async (event) => {
              if (event.kind !== 'page') return;
              stop();
              await h.invoke('preview_page', { doc: event.doc, index: event.index, scale: event.scale });
              resolve(performance.now() - start);
            };
            let stop = () => {};
            h.listen('job', (event) => {
              if (job === null) early.push(event);
              else if (event.job === job) seen(event);
            }).then((unlisten) => (stop = unlisten));
            h.invoke('preview_render', { pages: [0], scale: scale + Math.random() / 100 }).then((number) => {
              job = number;
              for (const event of early) if (event.job === job) seen(event);
            }, reject);
          }),
        1,
      ),
    );
  }
  const interfaceMedian = median(interface_ms);
  const nativeMedian = median(native_ms);
  console.log(
    JSON.stringify(
      {
        bench: 'web-preview',
        pages: count,
        rounds: ROUNDS,
        interface_median_ms: Number(interfaceMedian.toFixed(1)),
        native_median_ms: Number(nativeMedian.toFixed(1)),
        extra_ratio: Number(((interfaceMedian - nativeMedian) / nativeMedian).toFixed(3)),
        target: { median_ms: 1500, extra_ratio: 0.25 },
      },
      null,
      2,
    ),
  );
} finally {
  await browser.close();
  await host.close();
}
