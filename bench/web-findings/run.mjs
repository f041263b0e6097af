// Benchmark of the pre-flight panel, run by hand after `npm run build` in web/: the time from
// the arrival of a check's result with 500 findings to the painted rows, in Debian's Chromium on
// `mlf-dev serve` (MLF_DEV names the tool). The result comes from the benchmark itself, so no
// typesetting is timed. Prints JSON (target: at most 150 ms); asserts nothing.
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, watched_page } from '../../web/tests/browser/browser.mjs';
import { start_serve } from '../../web/tests/browser/serve.mjs';

const COUNT = 500;
const rounds = Number(process.env.ROUNDS ?? 5);

function findings(n) {
  const kinds = [
    (i) => ({ severity: 'warning', code: 'LEFTOVER_MARKER', marker: 'TODO', context: `line ${i} TODO fix`, location: { kind: 'block', section: 0, block: i } }),
    (i) => ({ severity: 'error', code: 'IMAGE_RESOLUTION', asset: `p${i}.png`, dpi: 150, min_dpi: 300, width_mm: 101.6, needed_px: 1200, location: { kind: 'page', index: i, label: String(i + 1) } }),
    (i) => ({ severity: 'info', code: 'HYPHEN_RUN', pages: i, longest: 3 }),
    (i) => ({ severity: 'warning', code: 'EPUB_TABLE_LARGE', number: i, rows: 120, columns: 4, longest_cell: 300, location: { kind: 'section', index: 0 } }),
  ];
  return Array.from({ length: n }, (_, i) => ({ ...kinds[i % kinds.length](i), message: `finding ${i}` }));
}

const dir = mkdtempSync(join(tmpdir(), 'mlf-bench-'));
const manuscript = join(dir, 'Book.md');
writeFileSync(manuscript, '# Book\n\n## One\n\nText.\n');
const host = await start_serve([]);
const browser = await launch();
const times = [];
try {
  const opened = await host.post('test/call', { command: 'import_manuscript', args: { path: manuscript } });
  if (!opened.ok) {
    console.log(JSON.stringify({ skipped: `import_manuscript: ${opened.error?.message}` }));
    process.exit(0);
  }
  const all = findings(COUNT);
  const payload = { kind: 'preflight', page_count: 300, print: all.filter((_, i) => i % 4 !== 3), epub: all.filter((_, i) => i % 4 === 3) };
  for (let round = 0; round < rounds; round++) {
    const job = 7000 + round;
    const { context, page } = await watched_page(browser);
    // The arrival of the result, seen before the page's own handler runs.
    await page.addInitScript(() => {
      const Original = window.EventSource;
      window.EventSource = class extends Original {
        constructor(...args) {
          super(...args);
          this.addEventListener('message', (event) => {
            if (event.data.includes('"kind":"preflight"')) window.__result_at = performance.now();
          });
        }
      };
    });
    const origin = new URL(host.url).origin;
    await page.route(`${host.commands}invoke/preflight`, (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: String(job), headers: { 'Access-Control-Allow-Origin': origin } }),
    );
    await page.goto(host.url);
    await page.click('#stage-tab-export');
    await page.getByRole('heading', { name: 'Checking the book…' }).waitFor();
    const painted = page.evaluate(
      (count) =>
        new Promise((resolve) => {
          const seen = () => document.querySelectorAll('li.finding').length >= count;
          const done = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve(performance.now() - window.__result_at)));
          if (seen()) return done();
          const observer = new MutationObserver(() => {
            if (!seen()) return;
            observer.disconnect();
            done();
          });
          observer.observe(document.body, { childList: true, subtree: true });
        }),
      COUNT,
    );
    await host.post('test/emit', { event: 'job', payload: { kind: 'started', job, task: 'preflight' } });
    await host.post('test/emit', { event: 'job', payload: { ...payload, job } });
    times.push(await painted);
    await context.close();
  }
} finally {
  await browser.close();
  await host.close();
  rmSync(dir, { recursive: true, force: true });
}
const sorted = [...times].sort((a, b) => a - b);
console.log(
  JSON.stringify({
    findings: COUNT,
    rounds,
    median_ms: Number(sorted[Math.floor(sorted.length / 2)].toFixed(1)),
    max_ms: Number(sorted[sorted.length - 1].toFixed(1)),
    times_ms: times.map((t) => Number(t.toFixed(1))),
    target_ms: 150,
  }),
);
