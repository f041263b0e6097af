// The design stage of a served book, and the trace of what the page asked the native side.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { watched_page } from './browser.mjs';
import { start_serve } from './serve.mjs';
import { at_rest, until } from './wait.mjs';

export { until };

export function trace_of(file) {
  return readFileSync(file, 'utf8')
    .split('\n')
    .filter((line) => line.trim() !== '')
    .map((line) => JSON.parse(line));
}

/** The requests of one command, in order. */
export function requests(file, command) {
  return trace_of(file).filter((line) => line.command === command);
}

/** Waits until the trace holds `count` answers of the command and the page is at rest, so that
 *  a further request that should not come would have been sent. */
export async function settled_requests(page, file, command, count) {
  await until(() => trace_of(file).filter((l) => l.answer === command).length >= count, `${count} × ${command}`);
  await at_rest(page);
  return requests(file, command);
}

/** Serves the sample book, opens the page and the design stage; `setup` runs native calls first.
 *  Unless `serve` says otherwise, preview requests fail at once, so that no typesetting runs
 *  while the design controls are tried. */
export async function with_design(browser, body, { locale = 'en-GB', language = 'en', setup, context = {}, serve = ['--fail', 'preview_render=render-failed'] } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'design-test-'));
  const trace = join(dir, 'trace.txt');
  writeFileSync(trace, '');
  const host = await start_serve(['--trace', trace, '--state', join(dir, 'state'), ...serve]);
  const { context: browser_context, page, problems } = await watched_page(browser, { locale, ...context });
  try {
    const opened = await host.post('test/call', { command: 'sample_open', args: { language } });
    if (!opened.ok) throw new Error(`sample_open: ${JSON.stringify(opened.error)}`);
    if (setup) await setup(host);
    await page.goto(host.url);
    await page.click('#stage-tab-design');
    await page.getByRole('radiogroup').first().waitFor();
    await body({ page, host, trace, problems });
  } finally {
    await browser_context.close();
    await host.close();
    rmSync(dir, { recursive: true, force: true });
  }
}
