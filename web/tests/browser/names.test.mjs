// The accessible names of every form, in English and German: each control is named by its label
// alone; its hint, its check message and its status only describe it.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { name_faults } from './accessible.mjs';
import { language_page } from './browser.mjs';
import { start_sink } from './report_sink.mjs';
import { start_serve, state_left_by_a_crash } from './serve.mjs';
import { at_rest, until } from './wait.mjs';

const TEXTS = {
  en: { details: 'Book details', settings: 'Settings', report: 'Report a problem', language: 'Language' },
  de: { details: 'Buchdaten', settings: 'Einstellungen', report: 'Problem melden', language: 'Sprache' },
};

async function names_of_every_form(browser, lang) {
  const t = TEXTS[lang];
  const dir = mkdtempSync(join(tmpdir(), 'mlf-names-'));
  const sink = await start_sink();
  const host = await start_serve(['--state', join(dir, 'state'), '--report-endpoint', sink.url]);
  const { context, page, problems } = await language_page(browser, lang);
  const faults = [];
  const look = async (selector, where) => {
    await page.locator(selector).first().waitFor();
    await at_rest(page);
    faults.push(...(await name_faults(page, selector, where)));
  };
  const sheet = async (where, open, inside = async () => {}) => {
    await open();
    await look('dialog.sheet[open]', where);
    await inside();
    await page.keyboard.press('Escape');
    await until(async () => (await page.locator('dialog[open]').count()) === 0, `${where} to close`);
  };
  try {
    await page.goto(host.url);
    await look('.welcome', 'welcome');
    await host.post('test/call', { command: 'prefs_set', args: { prefs: { ui_language: null, update_check: false, default_folder: null, welcome_seen: true, tour_seen: true } } });
    await host.post('test/call', { command: 'sample_open', args: { language: lang } });
    await page.reload();
    await page.getByRole('tree').getByRole('treeitem').first().waitFor();
    await look('.topbar', 'top bar');
    for (const stage of ['manuscript', 'design', 'export']) {
      await page.click(`#stage-tab-${stage}`);
      await until(async () => (await page.locator(`#stage-tab-${stage}`).getAttribute('aria-selected')) === 'true', stage);
      await look(`#stage-panel-${stage}`, stage);
    }
    const bar = page.locator('.topbar');
    await sheet('book details', () => bar.getByRole('button', { name: t.details }).click(), async () => {
      // Another language shows the tag field with its own hint.
      await page.locator('dialog.sheet[open] select').first().selectOption('');
      await page.locator('dialog.sheet[open] input[autocapitalize="off"]').waitFor();
      await look('dialog.sheet[open]', 'book details, another language');
      // Discarded, so that closing the sheet saves nothing.
      const discard = page.locator('dialog.sheet[open] .footer button').first();
      await discard.click();
      await until(() => discard.isDisabled(), 'the draft to be discarded');
    });
    await sheet('settings', () => bar.getByRole('button', { name: t.settings }).click());
    await sheet('report', () => bar.getByRole('button', { name: t.report }).click());
    await sheet('about', () => host.post('test/menu', { id: 'about' }));
    // The question before another book replaces the unsaved one.
    await host.post('test/dialog', { path: join(dir, 'other.marrowleaf') });
    await host.post('test/menu', { id: 'open' });
    await look('[role="alertdialog"]', 'unsaved question');
    await page.keyboard.press('Escape');
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });
    assert.deepEqual(problems.filter((p) => !p.includes('400 (Bad Request)')), []);
  } finally {
    await context.close();
    await host.close();
    await sink.close();
    rmSync(dir, { recursive: true, force: true });
  }
  return faults;
}

/** The question a leftover copy of a book never saved asks at the start. */
async function names_of_the_leftover_question(browser, lang) {
  const state = await state_left_by_a_crash(lang);
  const host = await start_serve(['--state', state]);
  const { context, page } = await language_page(browser, lang);
  try {
    await page.goto(host.url);
    await page.getByRole('alertdialog').getByRole('button').first().waitFor();
    await at_rest(page);
    return await name_faults(page, '[role="alertdialog"]', 'leftover question');
  } finally {
    await context.close();
    await host.close();
    rmSync(state, { recursive: true, force: true });
  }
}

export const tests = ['en', 'de'].flatMap((lang) => [
  [`every form names its controls by their labels, never by their hints (${lang})`, async (browser) => assert.deepEqual(await names_of_every_form(browser, lang), [])],
  [`the choices of a question are named by their labels, never by their hints (${lang})`, async (browser) => assert.deepEqual(await names_of_the_leftover_question(browser, lang), [])],
]);
