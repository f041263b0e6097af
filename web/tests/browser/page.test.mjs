// The built page under the window's security policy: it runs without a violation, takes its
// colours from the tokens in light and dark, and outside a host calls nothing.
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { watched_page } from './browser.mjs';
import { serve_build } from './static_server.mjs';

const build = join(dirname(fileURLToPath(import.meta.url)), '../../build');

const SCHEMES = {
  light: { canvas: '#f4f2ed', ink: '#1f1d1a', accent: '#8a2b1c', background: 'rgb(244, 242, 237)', wordmark: '/wordmark.svg' },
  dark: { canvas: '#1c1b19', ink: '#ebe7df', accent: '#e0805f', background: 'rgb(28, 27, 25)', wordmark: '/wordmark-night.svg' },
};

async function with_page(browser, scheme, body) {
  const server = await serve_build(build);
  const { context, page, problems } = await watched_page(browser, { colorScheme: scheme });
  try {
    await page.goto(server.url);
    await page.waitForSelector('.topbar img');
    await body(page, problems, server);
  } finally {
    await context.close();
    await server.close();
  }
}

export const tests = [
  ...Object.entries(SCHEMES).map(([scheme, expected]) => [
    `tokens and wordmark in ${scheme}`,
    (browser) =>
      with_page(browser, scheme, async (page, problems) => {
        const seen = await page.evaluate(() => {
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
        assert.deepEqual(seen, { ...expected, scheme: 'light dark' });
        assert.deepEqual(problems, []);
      }),
  ]),
  [
    'the page keeps to the policy and speaks the interface language',
    (browser) =>
      with_page(browser, 'light', async (page, problems) => {
        assert.equal(await page.evaluate(() => document.documentElement.lang), 'en');
        assert.equal(await page.evaluate(() => document.querySelectorAll('style, [style]').length), 0);
        assert.deepEqual(problems, []);
      }),
  ],
  [
    'a request the policy forbids is refused',
    (browser) =>
      with_page(browser, 'light', async (page, problems) => {
        const outcome = await page.evaluate(() => fetch('/_app/version.json').then(() => 'fetched', () => 'refused'));
        assert.equal(outcome, 'refused');
        assert.ok(problems.some((p) => p.includes('connect-src')), problems.join('\n'));
      }),
  ],
  [
    'any unknown path is answered with the page',
    (browser) =>
      with_page(browser, 'light', async (page, _problems, server) => {
        const response = await page.goto(`${server.url}no/such/page`);
        assert.equal(response.status(), 200);
        assert.equal(await page.title(), 'Marrowleaf');
      }),
  ],
];
