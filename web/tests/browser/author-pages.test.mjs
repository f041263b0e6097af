// The author's work and the pages shown, against the native side: "Don't save" takes the
// autosave copy with it, a new book's preview never shows the pages or the count of the book
// before it, a page not set yet looks like none of the book's pages, and a picture of the text
// is drawn at the width it is set to and centred as it prints; in English and German.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { language_page } from './browser.mjs';
import { png } from './fixtures.mjs';
import { call, emit, recovery_copies, start_serve } from './serve.mjs';
import { until } from './wait.mjs';

const TEXTS = {
  en: { discard: 'Don’t save', notSet: 'Not set yet', design: 'Design' },
  de: { discard: 'Nicht speichern', notSet: 'Noch nicht gesetzt', design: 'Gestaltung' },
};

const LEAF_WATCH = readFileSync(join(dirname(fileURLToPath(import.meta.url)), 'leaf_watch.js'), 'utf8');

const chapters = (count, words) => Array.from({ length: count }, (_, i) => `# Chapter ${i + 1}\n\n${words} ${i + 1}.\n\n`).join('');
const LONG = chapters(41, 'The words of chapter');
const SHORT = chapters(3, 'A short book, part');


/** A served app with a data folder of its own, past the welcome and the tour. */
async function with_author(browser, { lang = 'en', serve = [] } = {}, body) {
  const dir = mkdtempSync(join(tmpdir(), 'mlf-author-'));
  const state = join(dir, 'state');
  const host = await start_serve(['--state', state, ...serve]);
  const { context, page, problems } = await language_page(browser, lang);
  try {
    await call(host, 'prefs_set', { prefs: { ui_language: null, update_check: false, default_folder: null, welcome_seen: true, tour_seen: true } });
    await body({ page, host, dir, state, problems, t: TEXTS[lang] });
  } finally {
    await context.close();
    await host.close();
  }
}

async function open_page(page, host) {
  await page.goto(host.url);
  await page.waitForSelector('#stage-tab-manuscript');
}


export const tests = [
  ...[
    ['en', 'saved'],
    ['de', 'untitled'],
  ].map(([lang, kind]) => [
    `"Don't save" at closing takes the autosave copy of ${kind === 'saved' ? 'a saved' : 'an untitled'} book with it (${lang})`,
    (browser) =>
      with_author(browser, { lang }, async ({ page, host, dir, state, t }) => {
        const project = join(dir, 'short.marrowleaf');
        writeFileSync(join(dir, 'short.md'), SHORT);
        await call(host, 'import_manuscript', { path: join(dir, 'short.md') });
        if (kind === 'saved') await call(host, 'project_save_as', { path: project });
        await call(host, 'book_apply', { ops: [{ type: 'set-section-title', section: 0, title: 'Changed' }] });
        const copy = () => (kind === 'saved' ? existsSync(`${project}.autosave`) : recovery_copies(state).length > 0);
        await until(copy, 'the autosave copy');
        await open_page(page, host);
        await page.locator('.topbar .unsaved').waitFor();
        await until(async () => (await host.get('test/state')).quit_listening, 'quit listening');
        await emit(host, 'close-requested', null);
        await page.getByRole('alertdialog').getByRole('button', { name: t.discard }).click();
        await until(async () => (await host.get('test/state')).quit, 'app_quit');
        assert.equal(copy(), false, 'the discarded changes are still on disk');
        if (kind === 'saved') assert.ok(existsSync(project));
      }),
  ]),
  [
    'the first pages of a new book are its own, never those of the book before it',
    (browser) =>
      with_author(browser, { serve: [] }, async ({ page, host, dir, t }) => {
        writeFileSync(join(dir, 'long.md'), LONG);
        writeFileSync(join(dir, 'short.md'), SHORT);
        await call(host, 'import_manuscript', { path: join(dir, 'long.md') });
        await open_page(page, host);
        await page.click('#stage-tab-design');
        const count = async () => Number(((await page.locator('.of').textContent()) ?? '').replace(/\D+/g, '') || 0);
        const long = await until(async () => ((await count()) >= 80 ? count() : 0), 'the long book typeset', 60_000);
        // On the first page of chapter 1, a page that the long book's numbers would lend a window.
        await page.locator('.pageno input').fill('6');
        await page.locator('.pageno input').dispatchEvent('change');
        await until(() => page.locator('.leaves [data-page="5"][data-set="true"]').count(), 'a page of chapter 1 drawn', 60_000);
        await page.evaluate(() => {
          const seen = (window.__counts = []);
          new MutationObserver(() => {
            const of = document.querySelector('.of');
            if (of) seen.push(of.textContent);
          }).observe(document.body, { subtree: true, childList: true, characterData: true });
        });
        await emit(host, 'drag-drop', { type: 'enter', paths: [join(dir, 'short.md')], position: { x: 400, y: 300 } });
        await emit(host, 'drag-drop', { type: 'drop', paths: [join(dir, 'short.md')], position: { x: 400, y: 300 } });
        await page.getByRole('alertdialog').getByRole('button', { name: t.discard }).click();
        await until(async () => (await call(host, 'outline_get')).sections.length === 3, 'the short book');
        await page.evaluate(() => (window.__counts.length = 0));
        await page.click('#stage-tab-design');
        await until(async () => {
          const n = await count();
          return n > 0 && n < 20;
        }, 'the short book typeset', 60_000);
        const seen = await page.evaluate(() => window.__counts);
        assert.ok(!seen.some((text) => text.includes(String(long))), `the long book's count was shown: ${seen.join(' | ')}`);
      }),
  ],
  [
    "a replaced book's first page shows nothing of the book before it until its own page comes",
    (browser) =>
      with_author(browser, {}, async ({ page, host, dir, t }) => {
        writeFileSync(join(dir, 'first.md'), chapters(2, 'The salt road, part'));
        writeFileSync(join(dir, 'second.md'), chapters(3, 'The tin coast, part'));
        await call(host, 'import_manuscript', { path: join(dir, 'first.md') });
        await open_page(page, host);
        await page.click('#stage-tab-design');
        // The first book's page 1 on the leaf that the next book's page 1 will take.
        await page.locator('.leaves [data-page="0"][data-set="true"]').waitFor({ timeout: 60_000 });
        await page.click('#stage-tab-manuscript');
        await emit(host, 'drag-drop', { type: 'enter', paths: [join(dir, 'second.md')], position: { x: 400, y: 300 } });
        await emit(host, 'drag-drop', { type: 'drop', paths: [join(dir, 'second.md')], position: { x: 400, y: 300 } });
        await page.getByRole('alertdialog').getByRole('button', { name: t.discard }).click();
        // From the moment the page holds the new book.
        await page.getByRole('tree').getByRole('treeitem').nth(2).waitFor();
        await page.evaluate(LEAF_WATCH);
        await page.evaluate(() => window.__leafWatch.ready);
        await page.click(`#stage-tab-design`);
        await until(() => page.evaluate(() => window.__leafWatch.heard().some((p) => p.index === 0)), 'a page event of page 1', 60_000);
        await page.locator('.leaves [data-page="0"][data-set="true"]').waitFor({ timeout: 60_000 });
        const { shown, pages } = await page.evaluate(() => window.__leafWatch.read());
        const doc = (await call(host, 'preview_summary')).doc;
        const first = pages.find((p) => p.doc === doc);
        assert.ok(first, `no page event of the new book (${doc}): ${JSON.stringify(pages)}`);
        assert.ok(shown !== null && shown.at > first.at, `a leaf showed a picture before the new book's first page: ${JSON.stringify({ shown, first })}`);
      }),
  ],
  ...['en', 'de'].map((lang) => [
    `a page not set yet is drawn as not set (${lang})`,
    (browser) =>
      with_author(browser, { lang, serve: ['--fail', 'preview_render=render-failed'] }, async ({ page, host, t }) => {
        await call(host, 'sample_open', { language: lang });
        await open_page(page, host);
        await page.click('#stage-tab-design');
        const leaf = page.locator('.leaves [role="img"][data-page]').first();
        await leaf.waitFor();
        assert.equal(await leaf.getAttribute('data-set'), 'false');
        assert.equal((await leaf.textContent()).trim(), t.notSet);
        const described = await leaf.getAttribute('aria-describedby');
        assert.equal((await page.locator(`[id="${described}"]`).textContent()).trim(), t.notSet);
        // Not white paper: the desk shows through.
        const paint = await leaf.evaluate((e) => getComputedStyle(e).backgroundColor);
        assert.notEqual(paint, 'rgb(255, 255, 255)');
      }),
  ]),
  [
    'a picture of the text is drawn at its set width, however few its pixels, and centred as it prints',
    (browser) =>
      with_author(browser, {}, async ({ page, host, dir }) => {
        writeFileSync(join(dir, 'short.md'), SHORT);
        writeFileSync(join(dir, 'dot.png'), png(2, 1));
        await call(host, 'import_manuscript', { path: join(dir, 'short.md') });
        await call(host, 'image_insert', { at: { section: 0, block: 1 }, path: join(dir, 'dot.png') });
        await call(host, 'book_apply', {
          ops: [{ type: 'set-image', at: { section: 0, block: 1 }, width: 50, placement: 'inline', side: 'outside', alt: 'A dot', caption: null }],
        });
        await open_page(page, host);
        await page.getByRole('tree').getByRole('treeitem').first().click();
        const picture = page.locator('figure .picture canvas').first();
        await picture.waitFor();
        const shown = await until(async () => {
          const box = await picture.boundingBox();
          return box && box.width > 2 ? box : null;
        }, 'the picture drawn', 5_000).catch(async () => picture.boundingBox());
        const box = await page.locator('figure .picture').first().boundingBox();
        const column = box.width;
        assert.ok(column > 200 && Math.abs(shown.width - column / 2) <= 1, `drawn ${shown.width} px wide in a column of ${column}`);
        assert.ok(Math.abs(shown.height - shown.width / 2) <= 1, `drawn ${shown.height} px high`);
        const middle = (b) => b.x + b.width / 2;
        assert.ok(Math.abs(middle(shown) - middle(box)) <= 1, `drawn from ${shown.x} in a column from ${box.x}: not centred`);
      }),
  ],
  ...[
    [1280, 800],
    [960, 640],
  ].map(([width, height]) => [
    `in the text, a centred picture's caption and a full-bleed picture are drawn centred, as they print (${width} × ${height})`,
    (browser) =>
      with_author(browser, {}, async ({ page, host, dir }) => {
        await page.setViewportSize({ width, height });
        writeFileSync(join(dir, 'short.md'), SHORT);
        writeFileSync(join(dir, 'wide.png'), png(300, 200));
        await call(host, 'import_manuscript', { path: join(dir, 'short.md') });
        const caption = [{ type: 'text', text: 'A short caption' }];
        const placed = [
          ['inline', 50, caption],
          ['page', 60, caption],
          ['bleed', null, null],
        ];
        for (const [i, [placement, width_set, cap]] of placed.entries()) {
          const at = { section: 0, block: 1 + i };
          await call(host, 'image_insert', { at, path: join(dir, 'wide.png') });
          await call(host, 'book_apply', {
            ops: [{ type: 'set-image', at, width: width_set, placement, side: 'outside', alt: `Picture ${placement}`, caption: cap }],
          });
        }
        await open_page(page, host);
        await page.getByRole('tree').getByRole('treeitem').first().click();
        const figures = page.locator('figure.figure');
        await until(async () => (await figures.count()) === placed.length, 'the pictures');
        for (const [i, [placement, , cap]] of placed.entries()) {
          const figure = figures.nth(i);
          await figure.locator('.picture canvas').waitFor();
          // The column is the figure's own width; the caption's words and the picture are measured
          // where they are drawn.
          const { column, picture, words } = await until(
            () =>
              figure.evaluate((f) => {
                const middle = (r) => r.left + r.width / 2;
                const canvas = f.querySelector('.picture canvas').getBoundingClientRect();
                if (canvas.width <= 2) return null;
                const text = f.querySelector('figcaption');
                let words = null;
                if (text) {
                  const range = document.createRange();
                  range.selectNodeContents(text);
                  words = middle(range.getBoundingClientRect());
                }
                return { column: middle(f.getBoundingClientRect()), picture: middle(canvas), words };
              }),
            `picture ${placement} drawn`,
          );
          assert.ok(Math.abs(picture - column) <= 4, `${placement}: the picture is ${picture - column} px off the column's middle`);
          if (cap !== null) assert.ok(Math.abs(words - column) <= 4, `${placement}: the caption is ${words - column} px off the column's middle`);
        }
      }),
  ]),
];
