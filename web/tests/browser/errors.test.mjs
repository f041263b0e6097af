// Failures as the author meets them on the loopback test host: the native side's own reason
// under the interface's text, in English and German, and a build without a report address,
// whose sheet and links say that it sends no reports.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { language_page } from './browser.mjs';
import { make_docx, para } from './fixtures.mjs';
import { start_serve } from './serve.mjs';
import { at_rest, settles } from './wait.mjs';

const TEXT_BOXES =
  "could not import the manuscript: the document's text is all in text boxes, which are not imported; move it into the body of the document";

const TEXTS = {
  en: { import: 'Import manuscript…', empty: 'The manuscript has no text.', report: 'Report this problem', none: 'This build of Marrowleaf sends no problem reports.' },
  de: {
    import: 'Manuskript importieren …',
    empty: 'Das Manuskript enthält keinen Text.',
    report: 'Dieses Problem melden',
    none: 'Diese Ausgabe von Marrowleaf sendet keine Problemberichte.',
  },
};

/** A Word document whose only text stands in a text box. */
function text_box_docx(dir) {
  const box = `<w:p><w:r><w:pict><w:txbxContent>${para('All the text of the book')}</w:txbxContent></w:pict></w:r></w:p>`;
  const path = join(dir, 'boxes.docx');
  writeFileSync(path, make_docx(box));
  return path;
}

async function with_page(browser, host, lang, body) {
  const { context, page, problems } = await language_page(browser, lang);
  try {
    await page.goto(host.url);
    await page.waitForSelector('.topbar');
    await body(page);
    // The failed command's answer is the one error the console may show.
    assert.deepEqual(problems.filter((p) => !/status of 400/.test(p)), []);
  } finally {
    await context.close();
  }
}

async function import_failing(page, host, path, lang) {
  await host.post('test/dialog', { path });
  await page.getByRole('button', { name: TEXTS[lang].import }).first().click();
  const banner = page.locator('.banner');
  await banner.waitFor();
  return banner;
}

export const tests = [
  ...['en', 'de'].map((lang) => [
    `an import whose text is all in text boxes says why under the message (${lang})`,
    async (browser) => {
      const dir = mkdtempSync(join(tmpdir(), 'mlf-errors-'));
      const host = await start_serve([]);
      try {
        await with_page(browser, host, lang, async (page) => {
          const banner = await import_failing(page, host, text_box_docx(dir), lang);
          await settles(() => banner.locator('.banner-message').textContent(), TEXTS[lang].empty);
          await settles(() => banner.locator('.banner-cause').first().textContent(), TEXT_BOXES);
          assert.equal(await banner.locator('.banner-cause').first().getAttribute('lang'), 'en');
          await banner.getByRole('button', { name: TEXTS[lang].report }).waitFor();
        });
      } finally {
        await host.close();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  ]),
  [
    'a build without a report address: the sheet and the links say it sends no reports',
    async (browser) => {
      const dir = mkdtempSync(join(tmpdir(), 'mlf-errors-'));
      const host = await start_serve(['--report-endpoint', 'none']);
      try {
        await with_page(browser, host, 'en', async (page) => {
          const banner = await import_failing(page, host, text_box_docx(dir), 'en');
          await banner.getByText(TEXTS.en.none).waitFor();
          await page.getByRole('button', { name: 'Report a problem' }).click();
          const sheet = page.getByRole('dialog');
          await sheet.getByText('This build of Marrowleaf sends no problem reports: it was made without an address').waitFor();
          await at_rest(page);
          assert.equal(await banner.getByRole('button', { name: 'Report this problem' }).count(), 0);
          assert.equal(await sheet.getByRole('button', { name: 'Send report' }).count(), 0);
          assert.equal(await sheet.getByRole('textbox').count(), 0);
        });
        const calls = await host.get('test/calls');
        assert.equal(calls.filter((c) => c.command === 'report_prepare').length, 0);
      } finally {
        await host.close();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  ],
];
