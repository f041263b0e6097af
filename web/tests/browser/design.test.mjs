// The whole-book design as a new user meets it: theme, steps, a slider, reset all, trims, print
// service, search, in English and German; every change checked where it reaches settings_set.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { name_faults, named_controls } from './accessible.mjs';
import { requests, settled_requests, trace_of, until, with_design } from './design_helpers.mjs';
import { at_rest, eventually, settles } from './wait.mjs';

const requests_all = (trace) => trace_of(trace).filter((line) => line.command !== undefined);

function picture_file() {
  const path = join(mkdtempSync(join(tmpdir(), 'design-picture-')), 'rose.png');
  const png = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
  writeFileSync(path, Buffer.from(png, 'base64'));
  return path;
}

const changes = (trace) => requests(trace, 'settings_set').map((r) => r.args.change);
const trace_names = (trace) => requests_all(trace).map((r) => r.command);

async function open_step(page, number, title) {
  await page.getByRole('button', { name: `${number}. ${title}` }).click();
}

/** Opens the step of the n-th dot and waits until it is open and drawn. */
async function open_dot(page, n) {
  const dot = page.locator('.pinned .dot').nth(n);
  await dot.click();
  await until(async () => (await page.locator('.pinned .dot').nth(n).getAttribute('aria-current')) === 'step', `step ${n + 1} to open`);
  await at_rest(page);
}

export const tests = [
  ...['en', 'de'].map((language) => [
    `every control of the design steps is named by its label, never by its hint (${language})`,
    (browser) =>
      with_design(
        browser,
        async ({ page }) => {
          const steps = await page.locator('.pinned .dot').count();
          const faults = [];
          for (let step = 0; step < steps; step++) {
            await open_dot(page, step);
            faults.push(...(await name_faults(page, '.sidebar', `step ${step + 1}`)));
          }
          assert.deepEqual(faults, []);
          await open_dot(page, 0);
          const controls = await named_controls(page, '.sidebar');
          const themes = controls.filter(([role]) => role === 'radio');
          const names = language === 'en' ? ['Classic', 'Literary', 'Minimal', 'Modern'] : ['Klassisch', 'Literarisch', 'Minimal', 'Modern'];
          assert.deepEqual(themes.map(([, name]) => name), names);
          assert.ok(themes.every(([, , description]) => description.length > 20), JSON.stringify(themes));
          const soon = language === 'en' ? ['button', 'Your themes', 'Coming soon'] : ['button', 'Deine Themen', 'Demnächst'];
          assert.deepEqual(controls.find(([, name]) => name.startsWith(soon[1])), soon);
        },
        { locale: language === 'en' ? 'en-GB' : 'de-DE', language },
      ),
  ]),
  [
    'choosing a theme sends one change with it',
    (browser) =>
      with_design(browser, async ({ page, trace }) => {
        await page.getByText('Literary', { exact: true }).click();
        assert.deepEqual(changes(await settled_requests(page, trace, 'settings_set', 1).then(() => trace)), [{ theme: 'literary', params: {} }]);
        await settles(() => page.locator('input[name="design-theme"]:checked').getAttribute('value'), 'literary');
      }),
  ],
  [
    'five slider moves give one settings_set with the last value; reset all sends the nulls',
    (browser) =>
      with_design(browser, async ({ page, trace }) => {
        await open_step(page, 3, 'Type and spacing');
        const slider = page.locator('[data-param="body-size"] input[type="range"]');
        await slider.focus();
        for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowRight');
        await settled_requests(page, trace, 'settings_set', 1);
        assert.deepEqual(changes(trace), [{ params: { 'body-size': 13.5 } }]);
        await settles(() => page.locator('[data-param="body-size"] output').textContent(), '13.5 pt');
        await open_step(page, 1, 'Theme');
        await page.getByRole('button', { name: 'Reset all to the theme' }).click();
        await settled_requests(page, trace, 'settings_set', 2);
        assert.deepEqual(changes(trace)[1], { params: { 'body-size': null } });
        await until(async () => (await page.getByRole('button', { name: 'Reset all to the theme' }).count()) === 0, 'the reset-all block to go');
      }),
  ],
  [
    'steps: the open step alone with the pinned next button; all steps listed on request',
    (browser) =>
      with_design(browser, async ({ page }) => {
        await settles(() => page.locator('[data-step-head]').count(), 1);
        await page.getByRole('button', { name: /Next\s*Page and printing/ }).click();
        await settles(() => page.evaluate(() => document.activeElement?.getAttribute('data-step-head')), 'page');
        await page.getByRole('button', { name: 'All 9 steps' }).click();
        await settles(() => page.locator('[data-step-head]').count(), 9);
        await page.getByRole('button', { name: 'Hide steps' }).click();
        await settles(() => page.locator('[data-step-head]').count(), 1);
      }),
  ],
  ...[
    ['en-GB', ['5 × 8 in', '5.25 × 8 in', '5.5 × 8.5 in', '6 × 9 in', 'A5 (148 × 210 mm)', '12 × 19 cm', '13.5 × 21.5 cm', 'Custom size'], 'Trim size', 'Print service', 'Prints 18 to 1,200 pages', '3.2 mm'],
    ['de-DE', ['5 × 8 Zoll', '5,25 × 8 Zoll', '5,5 × 8,5 Zoll', '6 × 9 Zoll', 'A5 (148 × 210 mm)', '12 × 19 cm', '13,5 × 21,5 cm', 'Eigenes Format'], 'Format', 'Druckdienst', 'Druckt 18 bis 1.200 Seiten', '3,2 mm'],
  ].map(([locale, trims, trim_label, target_label, limits, bleed]) => [
    `trims, print service and bleed in ${locale}`,
    (browser) =>
      with_design(
        browser,
        async ({ page, trace }) => {
          await page.locator('.dots button').nth(1).click();
          const trim = page.getByLabel(trim_label, { exact: true });
          await settles(() => trim.locator('option').allTextContents(), trims);
          await settles(() => trim.locator('option:checked').textContent(), trims[3]);
          await trim.selectOption({ label: trims[4] });
          await settled_requests(page, trace, 'settings_set', 1);
          assert.deepEqual(changes(trace)[0], { trim: { width_mm: 148, height_mm: 210 }, params: {} });
          await page.locator('#design-print-target').selectOption('ingram-spark');
          await settled_requests(page, trace, 'settings_set', 2);
          assert.deepEqual(changes(trace)[1], { target: { retailer: 'ingram-spark', bleed: false }, params: {} });
          await eventually(async () => assert.match(await page.locator('#design-print-target-hint').textContent(), new RegExp(limits)));
          await eventually(async () => assert.match(await page.locator('#design-bleed-hint').textContent(), new RegExp(bleed.replace('.', '\\.'))));
          await settles(() => page.getByLabel(target_label, { exact: true }).inputValue(), 'ingram-spark');
          await page.getByRole('switch', { name: 'Bleed' }).or(page.getByRole('switch', { name: 'Beschnitt' })).check();
          await settled_requests(page, trace, 'settings_set', 3);
          assert.deepEqual(changes(trace)[2], { target: { retailer: 'ingram-spark', bleed: true }, params: {} });
        },
        { locale },
      ),
  ]),
  [
    'a custom size out of range sends nothing; the untouched field keeps the stored width',
    (browser) =>
      with_design(
        browser,
        async ({ page, trace }) => {
          await page.locator('.dots button').nth(1).click();
          const trim = page.getByLabel('Trim size', { exact: true });
          await settles(() => trim.locator('option:checked').textContent(), '5.25 × 8 in');
          await trim.selectOption('custom');
          const width = page.getByLabel('Width', { exact: true });
          const height = page.getByLabel('Height', { exact: true });
          await settles(() => width.inputValue(), '133.3');
          await height.fill('49.5');
          await height.dispatchEvent('change');
          await page.getByText('Width and height between 50 and 500 mm.').waitFor();
          await height.fill('210');
          await height.dispatchEvent('change');
          await settled_requests(page, trace, 'settings_set', 2);
          assert.deepEqual(changes(trace)[1], { trim: { width_mm: 133.34999, height_mm: 210 }, params: {} });
        },
        {
          setup: (host) => host.post('test/call', { command: 'settings_set', args: { change: { trim: { width_mm: 133.34999, height_mm: 203.2 } } } }),
        },
      ),
  ],
  ...[
    ['en-GB', 'rander', 'Margins', 'bleed', 'Bleed'],
    ['de-DE', 'rander', 'Ränder', 'beschnitt', 'Beschnitt'],
  ].map(([locale, query, margins, bleed_query, bleed_label]) => [
    `search in ${locale}: the margins by their German label, bleed first`,
    (browser) =>
      with_design(
        browser,
        async ({ page }) => {
          const field = page.getByRole('searchbox');
          await field.fill('r');
          await at_rest(page);
          assert.equal(await page.locator('[data-step-head]').count(), 1);
          await field.fill(query);
          await page.locator('[data-param="margins"]').waitFor();
          assert.match(await page.locator('[data-param="margins"] label').first().textContent(), new RegExp(margins));
          await field.fill(bleed_query);
          await page.getByRole('switch', { name: bleed_label }).waitFor();
          await field.press('Escape');
          await settles(() => field.inputValue(), '');
          await settles(() => page.locator('[data-step-head]').count(), 1);
        },
        { locale },
      ),
  ]),
  [
    'a hidden option found by search names what shows it, and its button sets it',
    (browser) =>
      with_design(browser, async ({ page, trace }) => {
        await page.getByRole('searchbox').fill('column gap');
        await page.getByText('Shown when Text columns is “', { exact: false }).first().waitFor();
        await page.getByRole('button', { name: /^Set Text columns to/ }).first().click();
        await settled_requests(page, trace, 'settings_set', 1);
        assert.deepEqual(changes(trace), [{ params: { 'text-columns': 'subheadings' } }]);
      }),
  ],
  [
    'names from the book file are shown as text only',
    (browser) =>
      with_design(
        browser,
        async ({ page }) => {
          await page.getByText('<img src=x onerror=window.__x=1>', { exact: false }).first().waitFor();
          await open_step(page, 4, 'Chapters');
          const names = page.locator('[data-param="opener-images"] input[type="text"]');
          await names.first().waitFor();
          await settles(() => names.first().inputValue(), '<img src=x onerror=window.__y=1>');
          await at_rest(page);
          assert.equal(await page.evaluate(() => document.querySelectorAll('img[src="x"]').length), 0);
          assert.equal(await page.evaluate(() => window.__x ?? window.__y ?? null), null);
        },
        {
          setup: (host) =>
            host.post('test/call', {
              command: 'settings_set',
              args: { change: { params: { '<img src=x onerror=window.__x=1>': 1, 'opener-images': [{ name: '<img src=x onerror=window.__y=1>', asset: 'none' }] } } },
            }),
        },
      ),
  ],
  [
    'choosing the picture scene break opens the picture dialog by itself; the picture is stored after the choice',
    (browser) =>
      with_design(browser, async ({ page, host, trace }) => {
        const path = picture_file();
        await host.post('test/dialog', { path });
        await open_step(page, 6, 'Scene breaks and sub-headings');
        await page.locator('[data-param="scene-break"] button[aria-haspopup="listbox"]').or(page.locator('[data-param="scene-break"] select')).first().waitFor();
        const select = page.locator('[data-param="scene-break"] select');
        if ((await select.count()) > 0) {
          await select.selectOption('image');
        } else {
          await page.locator('[data-param="scene-break"] button[aria-haspopup="listbox"]').click();
          await page.locator('[data-param="scene-break"] [role="option"]').filter({ hasText: /picture|image/i }).first().click();
        }
        await until(() => requests(trace, 'param_image_set').length === 1, 'the picture to be stored');
        await at_rest(page);
        const names = trace_names(trace);
        assert.ok(names.indexOf('settings_set') < names.indexOf('param_image_set'), names.join(' '));
        assert.deepEqual(requests(trace, 'param_image_set')[0].args, { name: 'scene-break-image', path });
        assert.equal((await host.get('test/dialogs')).length, 1);
        // The stored picture shows as itself, with its file line.
        const control = page.getByRole('group', { name: 'Picture for scene breaks' });
        await control.getByRole('img', { name: 'Picture for scene breaks' }).locator('canvas').waitFor();
        await control.getByText(/^1 × 1 px · PNG · 1 KB$/).waitFor();
      }),
  ],
  [
    'a picture added to the chapter pictures goes to list_picture_add without a name',
    (browser) =>
      with_design(browser, async ({ page, host, trace }) => {
        const path = picture_file();
        await host.post('test/dialog', { path });
        await open_step(page, 4, 'Chapters');
        await page.locator('[data-param="opener-images"]').getByRole('button', { name: 'Add picture…' }).click();
        await until(() => requests(trace, 'list_picture_add').length === 1, 'the picture to be added');
        assert.deepEqual(requests(trace, 'list_picture_add')[0].args, { param: 'opener-images', path, name: null });
        await until(async () => (await page.locator('[data-param="opener-images"] input[type="text"]').count()) === 1, 'the new entry');
        const name = await page.locator('[data-param="opener-images"] input[type="text"]').inputValue();
        await page.locator('[data-param="opener-images"]').getByRole('img', { name }).locator('canvas').waitFor();
      }),
  ],
];
