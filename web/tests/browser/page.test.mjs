// The built page on the loopback test host, under the window's security policy: it runs
// without a violation, takes its colours from the tokens in light and dark, and starts by
// reading the book the native side holds.
import assert from 'node:assert/strict';
import { watched_page } from './browser.mjs';
import { start_serve } from './serve.mjs';
import { at_rest, eventually, settles } from './wait.mjs';

const SCHEMES = {
  light: { canvas: '#f4f2ed', ink: '#1f1d1a', accent: '#8a2b1c', background: 'rgb(244, 242, 237)', wordmark: '/wordmark.svg' },
  dark: { canvas: '#1c1b19', ink: '#ebe7df', accent: '#e0805f', background: 'rgb(28, 27, 25)', wordmark: '/wordmark-night.svg' },
};

async function with_page(browser, scheme, body, serve_args = []) {
  const host = await start_serve(serve_args);
  const { context, page, problems } = await watched_page(browser, { colorScheme: scheme });
  try {
    await page.goto(host.url);
    await page.waitForSelector('.topbar img');
    await body(page, problems, host);
  } finally {
    await context.close();
    await host.close();
  }
}

/** The native calls of the page's start, once it has made them all. */
async function start_calls(page, host) {
  await at_rest(page);
  return host.get('test/calls');
}

export const tests = [
  ...Object.entries(SCHEMES).map(([scheme, expected]) => [
    `tokens and wordmark in ${scheme}`,
    (browser) =>
      with_page(browser, scheme, async (page) => {
        const seen = () => page.evaluate(() => {
          const root = getComputedStyle(document.documentElement);
          const img = document.querySelector('.topbar img');
          return {
            canvas: root.getPropertyValue('--canvas').trim(),
            ink: root.getPropertyValue('--ink').trim(),
            accent: root.getPropertyValue('--accent').trim(),
            background: getComputedStyle(document.body).backgroundColor,
            wordmark: new URL(img.currentSrc).pathname,
            scheme: root.colorScheme,
          };
        });
        await settles(seen, { ...expected, scheme: 'light dark' });
      }),
  ]),
  [
    'the initial load reads the status first; with no project open the native side answers null',
    (browser) =>
      with_page(browser, 'light', async (page, problems, host) => {
        // The status comes first; the start's other reads follow, and the status is not
        // reported as failed.
        const calls = await start_calls(page, host);
        assert.ok(calls.length >= 2, JSON.stringify(calls));
        assert.deepEqual(calls[0], { command: 'project_status', args: {} });
        assert.ok(!calls.some((c) => c.command === 'log_failure' && c.args.command === 'project_status'));
        // The host script runs by its nonce; nothing else of the page breaks the policy.
        assert.deepEqual(problems.filter((p) => !p.includes('400 (Bad Request)')), []);
      }),
  ],
  [
    'an injected failure of the status reaches the native log with its code',
    (browser) =>
      with_page(
        browser,
        'light',
        async (page, _problems, host) => {
          const calls = await start_calls(page, host);
          assert.equal(calls[0].command, 'project_status');
          const reports = calls.filter((c) => c.command === 'log_failure' && c.args.command === 'project_status');
          assert.deepEqual(reports.map((c) => c.args), [{ command: 'project_status', code: 'no-project' }]);
        },
        ['--fail', 'project_status=no-project'],
      ),
  ],
  [
    'the page speaks the interface language and sets no inline style',
    (browser) =>
      with_page(browser, 'light', async (page) => {
        await settles(() => page.evaluate(() => document.documentElement.lang), 'en');
        await at_rest(page);
        assert.equal(await page.evaluate(() => document.querySelectorAll('[style]').length), 0);
      }),
  ],
  [
    'a request to the page’s own origin is refused by the policy',
    (browser) =>
      with_page(browser, 'light', async (page, problems) => {
        const outcome = await page.evaluate(() => fetch('/_app/version.json').then(() => 'fetched', () => 'refused'));
        assert.equal(outcome, 'refused');
        await eventually(() => assert.ok(problems.some((p) => p.includes('connect-src')), problems.join('\n')));
      }),
  ],
  [
    'any unknown path is answered with the page',
    (browser) =>
      with_page(browser, 'light', async (page, _problems, host) => {
        const response = await page.goto(`${host.url}no/such/page`);
        assert.equal(response.status(), 200);
        assert.equal(await page.title(), 'Marrowleaf');
      }),
  ],
];
