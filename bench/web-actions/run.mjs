// Benchmark of the interface's actions, run by hand after `npm run build` in web/ and a build
// of mlf-dev (or MLF_DEV=path): a 150,000-word Markdown manuscript dropped onto the window until
// the outline's last entry shows, beside one `mlf-dev call import_manuscript` of the same file
// (aim: at most 1.3 × that plus 300 ms), and the menu built again after a language switch (aim:
// at most 50 ms). Prints plain numbers; asserts nothing.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, watched_page } from '../../web/tests/browser/browser.mjs';
import { start_serve } from '../../web/tests/browser/serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const tool = process.env.MLF_DEV ?? join(here, '../../build/bin/mlf-dev');
const rounds = Number(process.env.ROUNDS ?? 3);

// A novel of 60 chapters of plain paragraphs, 150,000 words in all; the same text every run.
function novel(words) {
  const vocabulary = 'the of and a to in he was that it his her with as had for she on at by not be'.split(' ');
  const lines = ['Title: The Long Night', 'Author: A. Writer', ''];
  let seed = 7;
  let written = 0;
  const chapters = 60;
  for (let c = 1; c <= chapters; c++) {
    lines.push(`# Chapter ${c}`, '');
    const target = Math.round((words * c) / chapters);
    while (written < target) {
      const sentence = [];
      for (let w = 0; w < 12 && written < target; w++, written++) {
        seed = (seed * 1103515245 + 12345) % 2147483648;
        sentence.push(vocabulary[seed % vocabulary.length]);
      }
      lines.push(`${sentence.join(' ')}.`, '');
    }
  }
  return { text: lines.join('\n'), last: `Chapter ${chapters}` };
}

const dir = mkdtempSync(join(tmpdir(), 'mlf-web-actions-'));
const manuscript = join(dir, 'long-night.md');
const { text, last } = novel(150000);
writeFileSync(manuscript, text);

const native = [];
for (let round = 1; round <= rounds; round++) {
  const start = performance.now();
  execFileSync(tool, ['call', 'import_manuscript', JSON.stringify({ path: manuscript }), '--out', join(dir, 'answer.json')]);
  native.push(performance.now() - start);
}
console.log(`mlf-dev call import_manuscript: ${native.map((t) => t.toFixed(0)).join(', ')} ms`);

const browser = await launch();
try {
  for (let round = 1; round <= rounds; round++) {
    const host = await start_serve([]);
    const { context, page } = await watched_page(browser);
    // The preferred languages can be switched later, as the system would.
    await page.addInitScript(() => {
      let languages = ['en-GB', 'en'];
      Object.defineProperty(navigator, 'languages', { get: () => languages });
      window.__bench = {
        menus: [],
        switch_to(list) {
          languages = list;
          this.started = performance.now();
          window.dispatchEvent(new Event('languagechange'));
        },
      };
      // The host object is wrapped as the host script installs it, before the page's script runs.
      let installed;
      Object.defineProperty(window, '__MARROWLEAF_HOST__', {
        configurable: true,
        get: () => installed,
        set(h) {
          const set_menu = h.set_menu.bind(h);
          h.set_menu = async (items, on_select) => {
            await set_menu(items, on_select);
            window.__bench.menus.push({ at: performance.now(), file: items[0]?.text });
          };
          installed = h;
        },
      });
    });
    await page.goto(host.url);
    await page.waitForSelector('#stage-tab-manuscript');
    await page.waitForFunction(() => window.__bench.menus.length > 0);

    // The drop, measured from the event to the last outline entry on screen (or, while the
    // manuscript stage shows no outline, to the outline's answer and the next drawn frame).
    const outline = page.waitForResponse((r) => r.url().endsWith('/invoke/outline_get'), { timeout: 120000 });
    const start = performance.now();
    await host.post('test/emit', { event: 'drag-drop', payload: { type: 'drop', paths: [manuscript], position: { x: 400, y: 300 } } });
    await outline;
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    let dropped = performance.now() - start;
    let measured = 'the outline answer and the next frame';
    try {
      await page.locator('#stage-panel-manuscript').getByText(last, { exact: true }).first().waitFor({ timeout: 15000 });
      dropped = performance.now() - start;
      measured = 'the last outline entry';
    } catch {
      // the manuscript stage shows no outline in this build
    }
    const best = Math.min(...native);
    console.log(
      `round ${round}: drop to ${measured} ${dropped.toFixed(0)} ms (aim ≤ ${(best * 1.3 + 300).toFixed(0)} ms)`,
    );

    const before = await page.evaluate(() => window.__bench.menus.length);
    await page.evaluate(() => window.__bench.switch_to(['de-DE', 'de']));
    await page.waitForFunction((n) => window.__bench.menus.length > n && window.__bench.menus.at(-1).file === 'Datei', before);
    const menu = await page.evaluate(() => window.__bench.menus.at(-1).at - window.__bench.started);
    console.log(`round ${round}: menu built and installed after a language switch ${menu.toFixed(1)} ms (aim ≤ 50 ms)`);
    await context.close();
    await host.close();
  }
} finally {
  await browser.close();
}
