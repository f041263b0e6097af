// Every stage, sheet, question and tour step at the smallest window (960 × 640) and a large one,
// in English and German: no control outside the window, cut or past its card's edge, none on
// top of another or covered, no text cut without an ellipsis, toolbars in one row; the line
// shown while the pages are set stands on a page, not across its edge. MLF_SCREENS=DIR keeps a
// screenshot of every screen walked.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { watched_page } from './browser.mjs';
import { png } from './fixtures.mjs';
import { layout_faults } from './layout_faults.mjs';
import { start_serve } from './serve.mjs';
import { at_rest, PATIENCE_MS, settles, until } from './wait.mjs';

const SCREENS = process.env.MLF_SCREENS ?? null;

const TEXTS = {
  en: { skip: 'Skip', picture: 'Picture', allSteps: /^All \d+ steps$/, details: 'Book details', report: 'Report a problem', settings: 'Settings', tour: 'Start the tour', step: (n) => `Step ${n} of 3` },
  de: { skip: 'Überspringen', picture: 'Bild', allSteps: /^Alle \d+ Schritte$/, details: 'Buchdaten', report: 'Problem melden', settings: 'Einstellungen', tour: 'Rundgang starten', step: (n) => `Schritt ${n} von 3` },
};

// The print check of the sample in the test build on a loaded machine takes its time.
const TYPESETTING_MS = 180_000;

const selected = (locator) => until(async () => (await locator.getAttribute('aria-selected')) === 'true', 'the selection');

/** Walks the screens of one window size and language, collecting the faults of each. */
async function walk(browser, { width, height, lang, scheme }) {
  const dir = mkdtempSync(join(tmpdir(), 'mlf-layout-'));
  const host = await start_serve(['--state', join(dir, 'state')]);
  const tag = lang === 'de' ? 'de-DE' : 'en-GB';
  const t = TEXTS[lang];
  const { context, page, problems } = await watched_page(browser, { locale: tag, viewport: { width, height }, colorScheme: scheme });
  await page.addInitScript((languages) => {
    Object.defineProperty(navigator, 'languages', { get: () => languages });
  }, [tag, lang]);
  const found = [];
  const name = `${width}x${height}-${lang}-${scheme}`;
  if (SCREENS) mkdirSync(SCREENS, { recursive: true });
  let shot = 0;
  const look = async (screen, within = null) => {
    await at_rest(page, `${screen} to come to rest`);
    for (const fault of await layout_faults(page, within)) found.push(`${name} ${screen}: ${fault}`);
    shot += 1;
    if (SCREENS) await page.screenshot({ path: join(SCREENS, `${name}-${String(shot).padStart(2, '0')}-${screen}.png`) });
  };
  const sheet = async (screen, open) => {
    await open();
    const dialog = page.locator('dialog.sheet[open]');
    await dialog.waitFor();
    await look(screen);
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' }).catch(() => {});
    await until(async () => (await page.locator('dialog[open]').count()) === 0, `${screen} to close`);
  };
  const stage = async (which) => {
    await page.click(`#stage-tab-${which}`);
    await page.locator(`#stage-panel-${which}`).waitFor();
    await selected(page.locator(`#stage-tab-${which}`));
  };
  try {
    await page.goto(host.url);
    await page.waitForSelector('#stage-tab-manuscript');
    await page.getByRole('button', { name: t.skip, exact: true }).waitFor();
    await look('welcome');
    await page.getByRole('button', { name: t.skip, exact: true }).click();
    await look('no-book');
    await stage('design');
    await look('design-no-book');
    await stage('export');
    await look('export-no-book');
    await stage('manuscript');

    // The sample, with a picture in its first chapter.
    await host.post('test/call', { command: 'prefs_set', args: { prefs: { ui_language: null, update_check: false, default_folder: null, welcome_seen: true, tour_seen: true } } });
    await host.post('test/call', { command: 'sample_open', args: { language: lang } });
    const outline = (await host.post('test/call', { command: 'outline_get', args: {} })).answer.sections;
    const chapter = outline.findIndex((s) => s.kind === 'chapter');
    const picture = join(dir, 'picture.png');
    writeFileSync(picture, png(600, 400));
    const inserted = await host.post('test/call', { command: 'image_insert', args: { at: { section: chapter, block: 1 }, path: picture } });
    assert.ok(inserted.ok, JSON.stringify(inserted.error));
    await page.reload();
    const items = page.getByRole('tree').getByRole('treeitem');
    await items.first().waitFor();
    await look('manuscript');
    const epigraph = outline.findIndex((s) => s.kind === 'epigraph');
    if (epigraph >= 0) {
      await items.nth(epigraph).click();
      await selected(items.nth(epigraph));
      await look('manuscript-epigraph');
    }
    await items.nth(chapter).click();
    await selected(items.nth(chapter));
    await page.locator('[data-block-index="0"] [role="textbox"]').first().click();
    await look('manuscript-chapter');
    await page.locator('[data-block-index="1"] [tabindex="0"]').first().focus();
    await page.getByRole('heading', { name: t.picture, exact: true }).waitFor();
    await look('picture-panel');
    for (const placement of ['beside', 'bleed']) {
      await page.locator('.panel input[type="radio"]').nth(placement === 'beside' ? 1 : 3).check();
      await look(`picture-panel-${placement}`);
    }

    // The design stage: every step, all steps, a kind group, one section, the search.
    await stage('design');
    await page.locator('#stage-panel-design .toolbar').waitFor();
    await until(async () => (await page.locator('.desk canvas').count()) > 0, 'a page');
    await page.locator('.pinned .dot').first().waitFor();
    const dots = await page.locator('.pinned .dot').count();
    for (let i = 0; i < dots; i++) {
      await page.locator('.pinned .dot').nth(i).click();
      await until(async () => (await page.locator('.pinned .dot').nth(i).getAttribute('aria-current')) === 'step', `step ${i + 1}`);
      await look(`design-step-${i + 1}`);
    }
    await page.getByRole('button', { name: t.allSteps }).click();
    await until(async () => (await page.locator('[data-step-head]').count()) > 1, 'all steps');
    await look('design-all-steps');
    const scope = page.locator('#design-scope');
    const values = await scope.locator('option').evaluateAll((options) => options.map((o) => o.value));
    for (const value of [values.find((v) => v.startsWith('kind:')), values.find((v) => v.startsWith('section:'))]) {
      if (!value) continue;
      await scope.selectOption(value);
      await until(async () => (await scope.inputValue()) === value, 'the scope');
      await look(`design-${value.split(':')[0]}`);
    }
    await scope.selectOption('book');
    await page.locator('.sidebar input[type="search"], .sidebar input[type="text"]').first().fill(lang === 'de' ? 'Schrift' : 'font');
    await look('design-search');
    await page.locator('.sidebar input[type="search"], .sidebar input[type="text"]').first().fill('');

    await stage('export');
    // The check that entering the stage starts, with its verdict.
    await page.locator('.verdict h2').waitFor({ timeout: TYPESETTING_MS });
    await look('export');

    await sheet('book-details', () => page.locator('.topbar').getByRole('button', { name: t.details }).click());
    await sheet('settings', () => page.locator('.topbar').getByRole('button', { name: t.settings }).click());
    await sheet('report', () => page.locator('.topbar').getByRole('button', { name: t.report }).click());
    await sheet('about', () => host.post('test/menu', { id: 'about' }));

    // The tour over the three stages, started again from the settings.
    await page.locator('.topbar').getByRole('button', { name: t.settings }).click();
    await page.locator('dialog.sheet[open]').getByRole('button', { name: t.tour }).click();
    for (let step = 1; step <= 3; step++) {
      await page.locator('.tour').getByText(t.step(step)).waitFor();
      await look(`tour-${step}`, '.tour');
      if (step < 3) await page.locator('.tour .button.primary').click();
    }
    await page.keyboard.press('Escape');
    await page.locator('.tour').waitFor({ state: 'detached' });

    // The unsaved-changes question before another book replaces this one.
    await host.post('test/dialog', { path: join(dir, 'other.marrowleaf') });
    await host.post('test/menu', { id: 'open' });
    const question = page.getByRole('alertdialog');
    await question.waitFor();
    await look('unsaved-question');
    await page.keyboard.press('Escape');
    await question.waitFor({ state: 'detached' });

    // An offered update, found by the check after the start: the bar's button and its sheet.
    await page.route(`${host.commands}invoke/app_check_update`, (route) =>
      route.fulfill({
        status: 200,
        contentType: 'application/json',
        body: JSON.stringify({ type: 'available', version: '0.3.0', notes: 'Faster pages.', released: '2027-01-05T23:30:00Z' }),
        headers: { 'Access-Control-Allow-Origin': new URL(host.url).origin },
      }),
    );
    await host.post('test/call', { command: 'prefs_set', args: { prefs: { ui_language: null, update_check: true, default_folder: null, welcome_seen: true, tour_seen: true } } });
    await page.reload();
    const offer = page.locator('.topbar .actions .button:not(.quiet)');
    await offer.waitFor({ timeout: PATIENCE_MS });
    await look('update-offered');
    await sheet('update', () => offer.click());
    assert.deepEqual(problems.filter((p) => !p.includes('400 (Bad Request)')), []);
  } finally {
    await context.close();
    await host.close();
    rmSync(dir, { recursive: true, force: true });
  }
  return found;
}

/** The book title in the top bar at the smallest window: as wide on every stage, and cut only
 *  when the actions have no room to give. */
async function title_room(browser, lang) {
  const dir = mkdtempSync(join(tmpdir(), 'mlf-layout-'));
  const host = await start_serve(['--state', join(dir, 'state')]);
  const tag = lang === 'de' ? 'de-DE' : 'en-GB';
  const { context, page } = await watched_page(browser, { locale: tag, viewport: { width: 960, height: 640 } });
  await page.addInitScript((languages) => {
    Object.defineProperty(navigator, 'languages', { get: () => languages });
  }, [tag, lang]);
  try {
    await host.post('test/call', { command: 'prefs_set', args: { prefs: { ui_language: null, update_check: false, default_folder: null, welcome_seen: true, tour_seen: true } } });
    await host.post('test/call', { command: 'sample_open', args: { language: lang } });
    await page.goto(host.url);
    await page.getByRole('tree').getByRole('treeitem').first().waitFor();
    const widths = [];
    for (const stage of ['manuscript', 'design', 'export']) {
      await page.click(`#stage-tab-${stage}`);
      await selected(page.locator(`#stage-tab-${stage}`));
      await at_rest(page);
      const room = await page.evaluate(() => {
        const title = document.querySelector('.topbar .title');
        const actions = document.querySelector('.topbar .actions');
        const parts = [...actions.children].map((c) => c.getBoundingClientRect());
        const used = Math.max(...parts.map((r) => r.right)) - Math.min(...parts.map((r) => r.left));
        return { shown: title.clientWidth, whole: title.scrollWidth, spare: actions.getBoundingClientRect().width - used };
      });
      widths.push(room.shown);
      if (room.whole > room.shown) assert.ok(room.spare < 2, `the title is cut on ${stage} while the actions leave ${room.spare} px unused`);
    }
    assert.equal(new Set(widths).size, 1, `the title's width changes with the stage: ${widths.join(', ')}`);
  } finally {
    await context.close();
    await host.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

/** A German page at the given size, with a host of its own; `ready` prepares the host first. */
async function with_german(browser, { width, height }, body, ready = async () => {}) {
  const dir = mkdtempSync(join(tmpdir(), 'mlf-layout-'));
  const host = await start_serve(['--state', join(dir, 'state')]);
  const { context, page } = await watched_page(browser, { locale: 'de-DE', viewport: { width, height } });
  await page.addInitScript(() => {
    Object.defineProperty(navigator, 'languages', { get: () => ['de-DE', 'de'] });
  });
  try {
    await ready(host, page);
    await page.goto(host.url);
    await page.waitForSelector('#stage-tab-manuscript');
    await body(page, host);
  } finally {
    await context.close();
    await host.close();
    rmSync(dir, { recursive: true, force: true });
  }
}

/** The typesetting line against the pages shown: across a page's edge is a fault. */
function waiting_faults() {
  const line = document.querySelector('.waiting');
  const range = document.createRange();
  range.selectNodeContents(line);
  const text = range.getBoundingClientRect();
  const faults = [];
  for (const leaf of document.querySelectorAll('.leaves .leaf')) {
    const r = leaf.getBoundingClientRect();
    const meets = Math.min(text.right, r.right) > Math.max(text.left, r.left) && Math.min(text.bottom, r.bottom) > Math.max(text.top, r.top);
    const inside = text.left >= r.left && text.right <= r.right && text.top >= r.top && text.bottom <= r.bottom;
    if (meets && !inside) faults.push(`“${line.textContent.trim()}” (${Math.round(text.left)}–${Math.round(text.right)}) runs across the edge of the page at ${Math.round(r.left)}–${Math.round(r.right)}`);
  }
  return faults;
}

export const tests = [
  [
    'while the book is typeset, its line stands on the first page, never across its edge (de, 960 × 640)',
    (browser) =>
      with_german(
        browser,
        { width: 960, height: 640 },
        async (page, host) => {
          await page.click('#stage-tab-design');
          await page.locator('.viewer .desk').waitFor();
          // A preview job that stays under way: the pages are being set for as long as the check looks.
          await host.post('test/emit', { event: 'job', payload: { kind: 'queued', job: 4242, task: 'preview' } });
          const line = page.locator('.waiting');
          await line.getByText('Die Seiten werden gesetzt …').waitFor();
          const faults = [];
          for (const view of ['Doppelseite', 'Einzelseite']) {
            await page.getByRole('button', { name: view, exact: true }).click();
            await settles(() => page.getByRole('button', { name: view, exact: true }).getAttribute('aria-pressed'), 'true');
            await at_rest(page);
            await line.waitFor();
            for (const fault of await page.evaluate(waiting_faults)) faults.push(`${view}: ${fault}`);
          }
          assert.deepEqual(faults, []);
        },
        async (host, page) => {
          await host.post('test/call', { command: 'prefs_set', args: { prefs: { ui_language: null, update_check: false, default_folder: null, welcome_seen: true, tour_seen: true } } });
          await host.post('test/call', { command: 'sample_open', args: { language: 'de' } });
          // The preview's requests are taken and never answered by a job's end.
          await page.route(`${host.commands}invoke/preview_render`, (route) =>
            route.fulfill({ status: 200, contentType: 'application/json', body: '4242', headers: { 'Access-Control-Allow-Origin': new URL(host.url).origin } }),
          );
        },
      ),
  ],
  ...['en', 'de'].map((lang) => [`the book title takes the room the top bar can give (${lang})`, (browser) => title_room(browser, lang)]),
  ...[
    { width: 960, height: 640, scheme: 'dark' },
    { width: 1440, height: 900, scheme: 'light' },
  ].flatMap((size) =>
    ['en', 'de'].map((lang) => [
      `every screen fits at ${size.width} × ${size.height} (${lang}, ${size.scheme})`,
      async (browser) => {
        const faults = await walk(browser, { ...size, lang });
        assert.equal(faults.length, 0, `layout faults:\n${faults.join('\n')}`);
      },
    ]),
  ),
];
