// The manuscript stage and the book details sheet on the loopback test host: a manuscript
// imported through the dialog, its sections moved, merged, renamed and undone, the reviewed
// scene breaks removed, the metadata saved; the ops the page sent are read back from the host.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { watched_page } from './browser.mjs';
import { make_docx, para, png } from './fixtures.mjs';
import { start_serve } from './serve.mjs';
import { at_rest, settles, until } from './wait.mjs';

const MANUSCRIPT = [
  '# The First',
  '',
  'It began with *rain* on the roof.',
  '',
  '',
  '',
  'Later that night the wind rose.',
  '',
  '# The Second',
  '',
  'Morning came.',
  '',
  '# The Third',
  '',
  'The end of it.',
  '',
].join('\n');

function fixture(name = 'novel.md', bytes = MANUSCRIPT) {
  const dir = mkdtempSync(join(tmpdir(), 'mlf-manuscript-'));
  const path = join(dir, name);
  writeFileSync(path, bytes);
  return path;
}

/** A Word manuscript whose blank paragraphs the import turns into two scene breaks. */
function word_fixture() {
  let body = para('Chapter 1', true);
  for (let i = 0; i < 4; i++) body += para(`Para ${i}`) + para('');
  body += para('') + para('After the gap with seven words in it here');
  for (let i = 0; i < 3; i++) body += para(`More ${i}`) + para('');
  body += para('') + para('Second gap follows here now');
  body += para('Chapter 2', true) + para('Text of two.');
  return fixture('gaps.docx', make_docx(body));
}

async function with_book(browser, body, { locale = 'en-GB', manuscript = fixture, serve = [] } = {}) {
  const host = await start_serve(serve);
  try {
    const { context, page, problems } = await watched_page(browser, { locale });
    try {
      await page.goto(host.url);
      await host.post('test/dialog', { path: manuscript() });
      await page.getByRole('button', { name: locale.startsWith('de') ? 'Manuskript importieren …' : 'Import manuscript…' }).first().click();
      await page.getByRole('tree').getByRole('treeitem').first().waitFor();
      // The first import from the welcome starts the tour over the stage: leave it.
      const tour = page.locator('.tour');
      await tour.waitFor();
      await tour.getByRole('button').first().click();
      await tour.waitFor({ state: 'detached' });
      await body(page, host);
      assert.deepEqual(problems.filter((p) => !p.includes('400 (Bad Request)')), []);
    } finally {
      await context.close();
    }
  } finally {
    await host.close();
  }
}

async function ops_sent(host) {
  const calls = await host.get('test/calls');
  return calls.filter((c) => c.command === 'book_apply').flatMap((c) => c.args.ops);
}

const items = (page) => page.getByRole('tree').getByRole('treeitem');

export const tests = [
  [
    'an imported manuscript shows its outline, summary and import notes with their places',
    (browser) =>
      with_book(browser, async (page) => {
        await settles(() => items(page).count(), 3);
        assert.match(await items(page).first().getAttribute('aria-label'), /^The First, \d+ words$/);
        await page.getByText(/^3 sections · \d+ words$/).waitFor();
        const title = page.getByLabel('Title', { exact: true });
        await settles(() => title.inputValue(), 'The First');
      }),
  ],
  [
    'Alt+ArrowDown moves a section, Ctrl+Z undoes it, Ctrl+Y redoes it, and the live region says where it went',
    (browser) =>
      with_book(browser, async (page, host) => {
        await items(page).first().focus();
        await page.keyboard.press('Alt+ArrowDown');
        await until(async () => (await items(page).nth(1).getAttribute('aria-label')).startsWith('The First'), 'the move');
        assert.deepEqual((await ops_sent(host)).at(-1), { type: 'move-section', from: 0, to: 1 });
        await settles(() => page.locator('[aria-live=polite]').textContent(), '“The First” is now section 2 of 3.');
        await page.keyboard.press('Control+z');
        await until(async () => (await items(page).first().getAttribute('aria-label')).startsWith('The First'), 'the undo');
        assert.ok((await host.get('test/calls')).some((c) => c.command === 'undo'));
        await page.keyboard.press('Control+y');
        await until(async () => (await items(page).nth(1).getAttribute('aria-label')).startsWith('The First'), 'the redo');
        assert.ok((await host.get('test/calls')).some((c) => c.command === 'redo'));
      }),
  ],
  [
    'dragging the last section to the top sends one move; dropping it on its own place sends none',
    (browser) =>
      with_book(browser, async (page, host) => {
        const box = async (i) => items(page).nth(i).boundingBox();
        const last = await box(2);
        const first = await box(0);
        await page.mouse.move(last.x + 20, last.y + last.height / 2);
        await page.mouse.down();
        await page.mouse.move(last.x + 20, last.y + last.height / 2 + 2);
        await page.mouse.up();
        await at_rest(page);
        assert.deepEqual(await ops_sent(host), []);
        await page.mouse.move(last.x + 20, last.y + last.height / 2);
        await page.mouse.down();
        await page.mouse.move(last.x + 20, first.y + 2, { steps: 8 });
        await page.mouse.up();
        await until(async () => (await items(page).first().getAttribute('aria-label')).startsWith('The Third'), 'the drop');
        assert.deepEqual(await ops_sent(host), [{ type: 'move-section', from: 2, to: 0 }]);
      }),
  ],
  [
    'merging keeps the receiving section selected and names both in the announcement',
    (browser) =>
      with_book(browser, async (page, host) => {
        await page.getByRole('button', { name: 'Merge with next section' }).click();
        await until(async () => (await items(page).count()) === 2, 'the merge');
        assert.deepEqual((await ops_sent(host)).at(-1), { type: 'merge-sections', section: 0 });
        await settles(() => page.locator('[aria-live=polite]').textContent(), '“The Second” appended to “The First”.');
        await settles(() => items(page).first().getAttribute('aria-selected'), 'true');
      }),
  ],
  [
    'header edits: a trimmed title on Enter, an emptied title as null, a kind from the list',
    (browser) =>
      with_book(browser, async (page, host) => {
        const title = page.getByLabel('Title', { exact: true });
        await title.fill('  Rain  ');
        await title.press('Enter');
        await until(async () => (await ops_sent(host)).length === 1, 'the title');
        // The answer redraws the header: typed into before that, the field would be set back.
        await at_rest(page);
        await title.fill('Rain');
        await title.press('Enter');
        await title.fill('   ');
        await title.press('Enter');
        await until(async () => (await ops_sent(host)).length === 2, 'the cleared title');
        await page.getByRole('combobox', { name: 'Kind' }).selectOption('prologue');
        await until(async () => (await ops_sent(host)).length === 3, 'the kind');
        await at_rest(page);
        assert.deepEqual(await ops_sent(host), [
          { type: 'set-section-title', section: 0, title: 'Rain' },
          { type: 'set-section-title', section: 0, title: null },
          { type: 'set-section-kind', section: 0, kind: 'prologue' },
        ]);
      }),
  ],
  [
    'typing inside a paragraph sends one edit of it after the pause, keeping the italics',
    (browser) =>
      with_book(browser, async (page, host) => {
        const box = page.getByRole('textbox', { name: 'Paragraph 1' });
        await box.click();
        await page.keyboard.press('End');
        await page.keyboard.type(' Loudly.');
        await until(async () => (await ops_sent(host)).length === 1, 'the text edit');
        const [op] = await ops_sent(host);
        assert.equal(op.type, 'edit-paragraph');
        assert.deepEqual(op.at, { section: 0, block: 0 });
        assert.ok(op.content.some((run) => run.type === 'emphasis'));
        assert.equal(op.content.at(-1).text.endsWith(' Loudly.'), true);
      }),
  ],
  [
    'a Word import: its notes name the paragraph, the reviewed breaks are shown and removed one by one',
    (browser) =>
      with_book(
        browser,
        async (page, host) => {
          await page.getByText('Paragraph 11 of gaps.docx').waitFor();
          await page.getByText('Empty lines became scene breaks. Check that each one is meant.').waitFor();
          await page.getByRole('button', { name: 'Show the scene break before “Second gap follows here now”' }).click();
          await until(() => page.evaluate(() => document.activeElement?.closest('[data-block-index]')?.dataset.blockIndex === '9'), 'the shown break');
          const remove = (words) => page.getByRole('button', { name: `Remove the scene break before “${words}”` });
          await remove('After the gap with seven words…').click();
          await remove('After the gap with seven words…').waitFor({ state: 'detached' });
          await settles(async () => (await ops_sent(host)).at(-1), { type: 'remove-block', at: { section: 0, block: 4 } });
          // The second break moved up by one; the review follows it.
          await remove('Second gap follows here now').click();
          await page.getByText('All scene breaks from empty lines are checked or removed.').waitFor();
          await settles(async () => (await ops_sent(host)).at(-1), { type: 'remove-block', at: { section: 0, block: 8 } });
          await settles(() => page.locator('[aria-live=polite]').textContent(), 'Scene break removed.');
          // Under the notes, the report link opens the report sheet.
          await page.getByRole('button', { name: 'Report this problem' }).click();
          await page.getByRole('dialog').waitFor();
        },
        { manuscript: word_fixture },
      ),
  ],
  [
    'book details: an edited title is saved as one set-metadata that keeps the other keys',
    (browser) =>
      with_book(browser, async (page, host) => {
        await page.getByRole('button', { name: 'Book details' }).click();
        const dialog = page.getByRole('dialog');
        await dialog.getByLabel('Title', { exact: true }).fill('  A New Title ');
        await dialog.getByText('Unsaved changes. Closing saves them.').waitFor();
        await dialog.getByRole('button', { name: 'Save' }).click();
        await until(async () => (await ops_sent(host)).length === 1, 'the save');
        const [op] = await ops_sent(host);
        assert.equal(op.type, 'set-metadata');
        assert.equal(op.metadata.title, 'A New Title');
        assert.ok(!JSON.stringify(op.metadata).includes('null'));
        await until(async () => (await dialog.getByText('Unsaved changes. Closing saves them.').count()) === 0, 'a clean form');
      }),
  ],
  [
    'book details: a cover is set, refused when it is no picture, and removed',
    (browser) =>
      with_book(browser, async (page, host) => {
        await page.getByRole('button', { name: 'Book details' }).click();
        const dialog = page.getByRole('dialog');
        await host.post('test/dialog', { path: fixture('cover.png', png(160, 256)) });
        await dialog.getByRole('button', { name: 'Choose cover…' }).click();
        await dialog.getByText('160 × 256 px · PNG · 0.1 MB').waitFor();
        await dialog.getByRole('img', { name: 'E-book cover' }).waitFor();
        await host.post('test/dialog', { path: fixture('notes.txt', 'not a picture') });
        await dialog.getByRole('button', { name: 'Replace cover…' }).click();
        await dialog.getByText('An e-book cover must be a JPEG or PNG image.').waitFor();
        await dialog.getByRole('button', { name: 'Remove cover' }).click();
        await dialog.getByRole('button', { name: 'Choose cover…' }).waitFor();
        await at_rest(page);
        const names = (await host.get('test/calls')).map((c) => c.command);
        assert.deepEqual(names.filter((n) => n.startsWith('cover_s') || n === 'cover_remove'), ['cover_set', 'cover_set', 'cover_remove']);
      }),
  ],
  [
    'a note keeps pointing at its section after a move, and says so once it is merged away',
    (browser) =>
      with_book(
        browser,
        async (page, host) => {
          // The scene-break note belongs to the first section.
          const link = page.locator('.warning').first().getByRole('button', { name: /^Show “/ });
          await link.waitFor();
          // The second section is moved to the front: the note follows the first one to place 2.
          await items(page).nth(1).focus();
          await page.keyboard.press('Alt+ArrowUp');
          await until(async () => (await ops_sent(host)).length === 1, 'the move');
          await items(page).first().click();
          await link.click();
          await until(async () => (await items(page).nth(1).getAttribute('aria-selected')) === 'true', 'the link');
          await settles(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Title');
          // Merged into the section before it, the first section is gone.
          await items(page).first().click();
          await page.getByRole('button', { name: 'Merge with next section' }).click();
          await page.getByText('Its section is no longer in the book.').waitFor();
        },
        { manuscript: word_fixture },
      ),
  ],
  [
    'split at the current paragraph selects the new section and focuses its title',
    (browser) =>
      with_book(browser, async (page, host) => {
        await page.getByRole('textbox', { name: 'Paragraph 2' }).click();
        await page.getByRole('button', { name: 'Split section here' }).click();
        await until(async () => (await items(page).count()) === 4, 'the split');
        assert.deepEqual((await ops_sent(host)).at(-1), { type: 'split-section', at: { section: 0, block: 1 } });
        await settles(() => items(page).nth(1).getAttribute('aria-selected'), 'true');
        await settles(() => page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Title');
      }),
  ],
  [
    'book details: a save refused when the sheet closes opens the sheet again with the draft and the error',
    (browser) =>
      with_book(
        browser,
        async (page) => {
          await page.getByRole('button', { name: 'Book details' }).click();
          const dialog = page.getByRole('dialog');
          await dialog.getByLabel('Title', { exact: true }).fill('Kept title');
          await dialog.getByRole('button', { name: 'Close' }).click();
          await dialog.getByRole('alert').waitFor();
          await settles(() => dialog.getByLabel('Title', { exact: true }).inputValue(), 'Kept title');
          await dialog.getByText('Unsaved changes. Closing saves them.').waitFor();
        },
        { serve: ['--fail', 'book_apply=invalid-op'] },
      ),
  ],
  [
    'numbering: a fixed number starts from the printed number; 2.6 is sent as 3, 0 is refused',
    (browser) =>
      with_book(browser, async (page, host) => {
        await page.getByRole('combobox', { name: 'Numbering' }).selectOption('explicit');
        await until(async () => (await ops_sent(host)).length === 1, 'the numbering');
        const number = page.getByRole('spinbutton', { name: 'Number' });
        await number.fill('0');
        await number.press('Enter');
        await settles(() => number.inputValue(), '1');
        await number.fill('2.6');
        await number.press('Enter');
        await until(async () => (await ops_sent(host)).length === 2, 'the number');
        assert.deepEqual(await ops_sent(host), [
          { type: 'set-section-numbering', section: 0, numbering: { type: 'explicit', value: 1 } },
          { type: 'set-section-numbering', section: 0, numbering: { type: 'explicit', value: 3 } },
        ]);
      }),
  ],
  [
    'book details: a French book opens on “Another language…”; de-AT then another language empties the tag; the check speaks later',
    (browser) =>
      with_book(
        browser,
        async (page, host) => {
          await page.getByRole('button', { name: 'Book details' }).click();
          const dialog = page.getByRole('dialog');
          const list = dialog.getByRole('combobox', { name: 'Language' });
          const tag = dialog.getByRole('textbox', { name: 'Language tag' });
          await settles(() => list.inputValue(), '');
          await settles(() => tag.inputValue(), 'fr');
          await list.selectOption('de-AT');
          await dialog.getByText('Books sold in Germany must name the publisher and a postal address.').waitFor();
          await list.selectOption('');
          await settles(() => tag.inputValue(), '');
          // The title field is emptied: its message waits until the field is left.
          const checks = async () => (await host.get('test/calls')).filter((c) => c.command === 'metadata_check').length;
          const before = await checks();
          const title = dialog.getByLabel('Title', { exact: true });
          await title.fill('');
          await until(async () => (await checks()) > before, 'the check');
          await at_rest(page);
          assert.equal(await dialog.getByText('The book needs a title.').count(), 0);
          await tag.focus();
          await dialog.getByText('The book needs a title.').waitFor();
        },
        { manuscript: () => fixture('livre.md', '---\ntitle: Livre\nlang: fr\n---\n\n# Un\n\nTexte.\n\n# Deux\n\nEncore.\n\n# Trois\n\nFin.\n') },
      ),
  ],
  [
    'a German run names the outline and the summary in German',
    (browser) =>
      with_book(
        browser,
        async (page) => {
          assert.equal(await page.getByRole('tree').getAttribute('aria-label'), 'Gliederung');
          await page.getByText(/^3 Abschnitte · \d+ Wörter$/).waitFor();
        },
        { locale: 'de-DE' },
      ),
  ],
];
