// The frame on the loopback test host: welcome and tour, stage keys, drops, the questions,
// the menu, Save As and the close request, in English and German.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { language_page } from './browser.mjs';
import { call, emit, start_serve, state_left_by_a_crash } from './serve.mjs';
import { at_rest, settles, until } from './wait.mjs';

const TEXTS = {
  en: {
    welcome: 'Welcome to Marrowleaf',
    sample: 'Open the sample book',
    skip: 'Skip',
    step: 'Step 1 of 3',
    close: 'Marrowleaf will close. Changes that are not saved will be lost.',
    discard: 'Don’t save',
  },
  de: {
    welcome: 'Willkommen bei Marrowleaf',
    sample: 'Beispielbuch öffnen',
    skip: 'Überspringen',
    step: 'Schritt 1 von 3',
    close: 'Marrowleaf wird beendet. Nicht gespeicherte Änderungen gehen verloren.',
    discard: 'Nicht speichern',
  },
};

/** A page in the language given (its preferred languages set before the page loads). */
async function with_app(browser, { lang = 'en', serve = [] } = {}, body) {
  const host = await start_serve(serve);
  const { context, page, problems } = await language_page(browser, lang);
  try {
    await page.goto(host.url);
    await page.waitForSelector('#stage-tab-manuscript');
    await body(page, host, problems);
  } finally {
    await context.close();
    await host.close();
  }
}

const calls_of = async (host, command) => (await host.get('test/calls')).filter((c) => c.command === command);
const drag = (host, type, paths) => emit(host, 'drag-drop', { type, paths, position: { x: 400, y: 300 } });

function folder_with(files) {
  const dir = mkdtempSync(join(tmpdir(), 'mlf-frame-'));
  for (const [name, text] of Object.entries(files)) writeFileSync(join(dir, name), text);
  return dir;
}

const MANUSCRIPT = 'Title: Night Train\nAuthor: A. Writer\n\n# One\n\nThe train left at nine.\n\n# Two\n\nIt never came back.\n';

const selected_stage = (page) => page.evaluate(() => document.querySelector('[role="tab"][aria-selected="true"]')?.id);

export const tests = [
  ...[
    ['"Cancel"', (question) => question.getByRole('button', { name: 'Cancel' }).click()],
    ['Escape', (question) => question.page().keyboard.press('Escape')],
  ].map(([way, answer]) => [
    `${way} on the unsaved-changes question gives the focus back to the text being typed`,
    async (browser) => {
      const dir = folder_with({ 'night.md': MANUSCRIPT, 'other.md': '# Other\n\nWords.\n' });
      await with_app(browser, { serve: ['--state', join(dir, 'state')] }, async (page, host) => {
        await call(host, 'prefs_set', { prefs: { ui_language: null, update_check: false, default_folder: null, welcome_seen: true, tour_seen: true } });
        await call(host, 'import_manuscript', { path: join(dir, 'night.md') });
        await page.reload();
        await page.getByRole('tree').getByRole('treeitem').first().click();
        const box = page.locator('[contenteditable]', { hasText: 'The train left at nine.' });
        await box.click();
        await page.keyboard.press('End');
        await page.keyboard.type(' Slowly');
        await drag(host, 'enter', [join(dir, 'other.md')]);
        await drag(host, 'drop', [join(dir, 'other.md')]);
        const question = page.getByRole('alertdialog');
        await question.waitFor();
        await answer(question);
        await until(async () => (await page.getByRole('alertdialog').count()) === 0, 'the question to close');
        await settles(() => box.evaluate((element) => element === document.activeElement), true);
        // The caret is where it was.
        await page.keyboard.type(' on');
        await settles(() => box.textContent(), 'The train left at nine. Slowly on');
        assert.equal((await call(host, 'outline_get')).sections.length, 2, 'the book is still the one being typed');
      });
    },
  ]),
  ...['en', 'de'].map((lang) => [
    `the welcome on a first run (${lang})`,
    (browser) =>
      with_app(browser, { lang }, async (page) => {
        const t = TEXTS[lang];
        await page.getByRole('heading', { name: t.welcome }).waitFor();
        await settles(() => page.evaluate(() => document.documentElement.lang), lang);
        const buttons = await page.locator('.welcome .actions button').allTextContents();
        assert.deepEqual(buttons.map((b) => b.trim()), [t.sample, lang === 'en' ? 'Import manuscript…' : 'Manuskript importieren …', t.skip]);
        assert.equal(await page.locator('.welcome .not li').count(), 5);
      }),
  ]),
  [
    'Skip writes welcome_seen and starts no tour',
    (browser) =>
      with_app(browser, {}, async (page, host) => {
        await page.getByRole('button', { name: 'Skip' }).click();
        const writes = await until(async () => (await calls_of(host, 'prefs_set')).at(-1), 'the preference write');
        assert.equal(writes.args.prefs.welcome_seen, true);
        assert.equal(writes.args.prefs.tour_seen, false);
        await settles(() => page.locator('.welcome').count(), 0);
        await at_rest(page);
        assert.equal(await page.locator('.tour').count(), 0);
      }),
  ],
  ...['en', 'de'].map((lang) => [
    `the sample on a first run starts the tour; Escape leaves it (${lang})`,
    (browser) =>
      with_app(browser, { lang }, async (page, host) => {
        const t = TEXTS[lang];
        await page.getByRole('button', { name: t.sample }).click();
        await page.locator('.tour').getByText(t.step).waitFor();
        assert.deepEqual((await calls_of(host, 'sample_open')).map((c) => c.args), [{ language: lang }]);
        await settles(() => selected_stage(page), 'stage-tab-manuscript');
        // The card takes the focus, and Next moves the tour and the stage.
        await settles(() => page.evaluate(() => document.activeElement?.classList.contains('tour')), true);
        assert.equal(await page.locator('.tour').getByRole('button', { name: lang === 'en' ? 'Back' : 'Zurück' }).count(), 0);
        await page.locator('.tour .button.primary').click();
        await settles(() => selected_stage(page), 'stage-tab-design');
        // The tabs move the tour as well.
        await page.locator('#stage-tab-export').click();
        await page.locator('.tour').getByText(lang === 'en' ? 'Step 3 of 3' : 'Schritt 3 von 3').waitFor();
        await page.locator('.tour').getByRole('button', { name: lang === 'en' ? 'Done' : 'Fertig' }).waitFor();
        await page.keyboard.press('Escape');
        await until(async () => (await page.locator('.tour').count()) === 0, 'the card to go');
        await until(async () => (await calls_of(host, 'prefs_set')).some((c) => c.args.prefs.tour_seen === true), 'tour_seen');
      }),
  ]),
  [
    'importing from the welcome on a first run starts the tour on the manuscript stage',
    (browser) =>
      with_app(browser, {}, async (page, host) => {
        const dir = folder_with({ 'night.md': MANUSCRIPT });
        await host.post('test/dialog', { path: join(dir, 'night.md') });
        await page.keyboard.press('Control+3');
        await settles(() => selected_stage(page), 'stage-tab-export');
        await page.keyboard.press('Control+1');
        await settles(() => selected_stage(page), 'stage-tab-manuscript');
        await page.locator('.welcome').getByRole('button', { name: 'Import manuscript…' }).click();
        await page.locator('.tour').getByText('Step 1 of 3').waitFor();
        await settles(() => selected_stage(page), 'stage-tab-manuscript');
        const dialog = (await host.get('test/dialogs')).at(-1);
        assert.deepEqual(dialog.extensions, ['docx', 'md', 'markdown']);
        assert.equal(dialog.kind, 'open');
      }),
  ],
  [
    'Ctrl+1..3 switch stages; with Alt or Shift, or with a sheet open, they do not',
    (browser) =>
      with_app(browser, {}, async (page) => {
        await page.keyboard.press('Control+2');
        await settles(() => selected_stage(page), 'stage-tab-design');
        await settles(() => page.locator('#stage-panel-design').isVisible(), true);
        await settles(() => page.locator('#stage-panel-manuscript').isVisible(), false);
        await page.keyboard.press('Control+Alt+1');
        await page.keyboard.press('Control+Shift+1');
        await at_rest(page);
        assert.equal(await selected_stage(page), 'stage-tab-design');
        await page.keyboard.press('Control+3');
        await settles(() => selected_stage(page), 'stage-tab-export');
        await page.keyboard.press('Control+,');
        await page.locator('dialog.sheet[open]').waitFor();
        await page.keyboard.press('Control+1');
        await at_rest(page);
        assert.equal(await selected_stage(page), 'stage-tab-export');
        await page.keyboard.press('Escape');
        // The dialog closes first; the sheet counts as closed (and shortcuts work again) once its
        // close event has run, which takes its panel away.
        await until(async () => (await page.locator('dialog.sheet[open], dialog.sheet .panel').count()) === 0, 'the sheet to close');
        // From inside the current panel the focus follows to the new tab.
        await page.locator('#stage-panel-export').focus();
        await page.keyboard.press('Control+1');
        await settles(() => page.evaluate(() => document.activeElement?.id), 'stage-tab-manuscript');
        // From the top bar the focus stays where it is.
        await page.getByRole('button', { name: 'Book details' }).focus();
        await page.keyboard.press('Control+2');
        await settles(() => selected_stage(page), 'stage-tab-design');
        await at_rest(page);
        assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), 'Book details');
      }),
  ],
  [
    'a sheet closes on its button, on Escape, and on a click pressed and released on the backdrop',
    (browser) =>
      with_app(browser, {}, async (page) => {
        const open_sheet = async () => {
          await page.getByRole('button', { name: 'Book details' }).click();
          await page.locator('dialog.sheet[open]').waitFor();
        };
        const closed = () => until(async () => (await page.locator('dialog.sheet[open], dialog.sheet .panel').count()) === 0, 'the sheet to close');
        await open_sheet();
        assert.equal(await page.locator('dialog.sheet[open] h2').textContent(), 'Book details');
        await page.getByRole('button', { name: 'Close' }).click();
        await closed();
        await open_sheet();
        // Pressed on the backdrop, released in the panel: a drag, not a click outside.
        await page.mouse.move(100, 400);
        await page.mouse.down();
        await page.mouse.move(1000, 400);
        await page.mouse.up();
        await at_rest(page);
        assert.equal(await page.locator('dialog.sheet[open]').count(), 1);
        await page.mouse.move(1000, 400);
        await page.mouse.down();
        await page.mouse.move(100, 400);
        await page.mouse.up();
        await at_rest(page);
        assert.equal(await page.locator('dialog.sheet[open]').count(), 1);
        await page.mouse.click(100, 400);
        await closed();
        await open_sheet();
        await page.keyboard.press('Escape');
        await closed();
      }),
  ],
  [
    'arrows, Home and End on the tabs move between stages, wrapping',
    (browser) =>
      with_app(browser, {}, async (page) => {
        await page.locator('#stage-tab-manuscript').focus();
        const steps = [
          ['ArrowLeft', 'stage-tab-export'],
          ['ArrowRight', 'stage-tab-manuscript'],
          ['ArrowRight', 'stage-tab-design'],
          ['End', 'stage-tab-export'],
          ['ArrowRight', 'stage-tab-manuscript'],
          ['End', 'stage-tab-export'],
          ['Home', 'stage-tab-manuscript'],
        ];
        for (const [key, tab] of steps) {
          await page.keyboard.press(key);
          await settles(() => selected_stage(page), tab, key);
          await settles(() => page.evaluate(() => document.activeElement?.id), tab, key);
        }
        const tabindex = await page.locator('[role="tab"]').evaluateAll((tabs) => tabs.map((t) => t.tabIndex));
        assert.deepEqual(tabindex, [0, -1, -1]);
      }),
  ],
  [
    'a drop of three files imports only the first',
    (browser) =>
      with_app(browser, {}, async (page, host) => {
        const dir = folder_with({ 'night.md': MANUSCRIPT, 'other.md': '# Other\n\nText.\n' });
        const paths = [join(dir, 'night.md'), join(dir, 'other.md'), join(dir, 'third.marrowleaf')];
        await drag(host, 'enter', paths);
        await page.locator('.drop-card').getByText('Drop to import the manuscript').waitFor();
        assert.equal((await page.locator('.drop-file').textContent()).trim(), 'night.md');
        await drag(host, 'drop', paths);
        await page.locator('.topbar .title').getByText('Night Train').waitFor();
        await settles(() => page.locator('.drop-card').count(), 0);
        await at_rest(page);
        assert.deepEqual((await calls_of(host, 'import_manuscript')).map((c) => c.args.path), [paths[0]]);
        assert.equal((await calls_of(host, 'project_open')).length, 0);
      }),
  ],
  [
    'an unsupported file and a picture with no book show the banner',
    (browser) =>
      with_app(browser, {}, async (page, host) => {
        await drag(host, 'enter', ['/tmp/book.pdf']);
        await page.locator('.drop-card.unsupported').waitFor();
        await drag(host, 'drop', ['/tmp/book.pdf']);
        const banner = page.getByRole('alert').filter({ hasText: 'could not be' });
        await banner.getByText('“book.pdf” could not be imported.').waitFor();
        await banner.getByRole('button', { name: 'Report this problem' }).waitFor();
        await page.getByRole('button', { name: 'Dismiss' }).click();
        await drag(host, 'enter', ['/tmp/cover.JPEG']);
        await drag(host, 'drop', ['/tmp/cover.JPEG']);
        await page.getByText('“cover.JPEG” could not be inserted.').waitFor();
        await at_rest(page);
        assert.equal(await page.getByRole('button', { name: 'Report this problem' }).count(), 0);
        assert.equal((await calls_of(host, 'image_insert')).length, 0);
      }),
  ],
  [
    'the autosave question: Escape does nothing, Recover the changes loads the copy',
    async (browser) => {
      // A saved book changed after its save, whose run ended (as a crash ends it) once the
      // autosave copy beside it was written.
      const dir = folder_with({ 'night.md': MANUSCRIPT });
      const project = join(dir, 'night.marrowleaf');
      const first = await start_serve([]);
      try {
        await call(first, 'import_manuscript', { path: join(dir, 'night.md') });
        await call(first, 'project_save_as', { path: project });
        await call(first, 'book_apply', { ops: [{ type: 'set-section-title', section: 0, title: 'Uno' }] });
        await until(() => existsSync(`${project}.autosave`), 'the autosave copy');
      } finally {
        await first.crash();
      }
      await with_app(browser, {}, async (page, host) => {
        await drag(host, 'enter', [project]);
        await drag(host, 'drop', [project]);
        const question = page.getByRole('alertdialog');
        await question.getByRole('heading', { name: 'Recover the unsaved changes to “Night Train”?' }).waitFor();
        await settles(() => question.locator('.times li').count(), 2);
        await settles(() => page.evaluate(() => document.activeElement?.textContent?.trim().startsWith('Recover the changes')), true);
        await page.keyboard.press('Escape');
        await page.keyboard.press('Escape');
        await at_rest(page);
        assert.equal(await question.isVisible(), true);
        await question.getByRole('button', { name: /Recover the changes/ }).click();
        await until(async () => (await page.getByRole('alertdialog').count()) === 0, 'the question to close');
        await page.locator('.topbar .unsaved').waitFor();
        assert.equal((await calls_of(host, 'autosave_recover')).length, 1);
      });
    },
  ],
  [
    'the leftover question offers a copy of a book never saved',
    async (browser) => {
      const state = await state_left_by_a_crash('en');
      await with_app(browser, { serve: ['--state', state] }, async (page, host) => {
        const question = page.getByRole('alertdialog');
        await question.getByRole('heading', { name: 'A book that was never saved' }).waitFor();
        await question.getByText('The Salt Road Almanac').waitFor();
        const listed = await call(host, 'recovery_list', {});
        assert.equal(listed.length, 1, JSON.stringify(listed));
        await page.keyboard.press('Escape');
        await until(async () => (await page.getByRole('alertdialog').count()) === 0, 'the question to close');
        await at_rest(page);
        assert.equal((await calls_of(host, 'recovery_discard')).length, 0);
        assert.equal((await call(host, 'recovery_list', {})).length, 1);
      });
    },
  ],
  [
    'a project queued at start is opened, and no leftover copy is offered over it',
    async (browser) => {
      const dir = folder_with({ 'night.md': MANUSCRIPT });
      const project = join(dir, 'night.marrowleaf');
      const maker = await start_serve([]);
      try {
        await call(maker, 'import_manuscript', { path: join(dir, 'night.md') });
        await call(maker, 'project_save_as', { path: project });
      } finally {
        await maker.close();
      }
      await with_app(browser, { serve: ['--queue', project] }, async (page, host) => {
        await page.locator('.topbar .title').getByText('Night Train').waitFor();
        await at_rest(page);
        assert.deepEqual((await calls_of(host, 'project_open')).map((c) => c.args), [{ path: project }]);
        assert.equal((await calls_of(host, 'recovery_list')).length, 0);
        // A second start's path arrives with "open-files".
        await call(host, 'project_close', {});
        assert.equal((await calls_of(host, 'app_take_opens')).length, 1);
        await emit(host, 'open-files', null);
        await until(async () => (await calls_of(host, 'app_take_opens')).length === 2, 'the queue to be taken again');
      });
    },
  ],
  [
    'the menu: File and Help, recent entries, Save As with its suggested name',
    (browser) =>
      // A state folder of its own, where the save writes the recent list.
      with_app(browser, { serve: ['--state', mkdtempSync(join(tmpdir(), 'mlf-state-'))] }, async (page, host) => {
        const menu = await until(async () => {
          const m = await host.get('test/menu');
          return m.length > 0 ? m : null;
        }, 'the menu');
        assert.deepEqual(menu.map((m) => m.text), ['File', 'Help']);
        const recentMenu = menu[0].items.find((i) => i.text === 'Open Recent');
        assert.deepEqual(recentMenu.items[0], { id: 'recent.none', text: 'No recent books', accelerator: null, enabled: false, items: [] });
        assert.equal(menu[0].items.find((i) => i.id === 'save').enabled, false);

        await page.getByRole('button', { name: 'Open the sample book' }).click();
        await until(async () => (await host.get('test/menu'))[0].items.find((i) => i.id === 'save').enabled, 'the save entry');
        // Escape leaves the tour that the first sample started.
        await page.locator('.tour').waitFor();
        await page.keyboard.press('Escape');
        await page.locator('.tour').waitFor({ state: 'detached' });
        const dir = mkdtempSync(join(tmpdir(), 'mlf-save-'));
        const target = join(dir, 'saved.marrowleaf');
        await host.post('test/dialog', { path: target });
        await host.post('test/menu', { id: 'saveAs' });
        const dialog = await until(async () => (await host.get('test/dialogs')).at(-1), 'the save dialog');
        const title = await until(async () => (await page.locator('.topbar .title').textContent()).trim(), 'the title');
        assert.equal(dialog.kind, 'save');
        assert.deepEqual(dialog.extensions, ['marrowleaf']);
        assert.equal(dialog.default_path, `${title.replace(/[/\\:*?"<>|]+/g, '-')}.marrowleaf`);
        await until(async () => (await calls_of(host, 'project_save_as')).length === 1, 'the save');
        assert.deepEqual((await calls_of(host, 'project_save_as'))[0].args, { path: target });
        await until(async () => (await page.locator('.topbar .unsaved').count()) === 0, 'the unsaved mark to go');

        const recent = await until(async () => {
          const m = await host.get('test/menu');
          const items = m[0].items.find((i) => i.text === 'Open Recent').items;
          return items[0].id === 'recent.0' ? items : null;
        }, 'the saved book in the recent entries');
        assert.equal(recent[0].text.replaceAll('&&', '&'), title);
        assert.equal(recent.at(-1).enabled, true);
      }),
  ],
  ...['en', 'de'].map((lang) => [
    `the close request asks about unsaved changes and ends in app_quit (${lang})`,
    (browser) =>
      with_app(browser, { lang }, async (page, host) => {
        const t = TEXTS[lang];
        await until(async () => (await host.get('test/state')).quit_listening, 'quit listening');
        await page.getByRole('button', { name: t.sample }).click();
        await page.locator('.topbar .unsaved').waitFor();
        // Escape leaves the tour that the first sample started.
        await page.locator('.tour').waitFor();
        await page.keyboard.press('Escape');
        await page.locator('.tour').waitFor({ state: 'detached' });
        await emit(host, 'close-requested', null);
        const question = page.getByRole('alertdialog');
        await question.getByText(t.close).waitFor();
        await settles(() => page.evaluate(() => document.activeElement?.classList.contains('primary')), true);
        await page.keyboard.press('Escape');
        await until(async () => (await page.getByRole('alertdialog').count()) === 0, 'the question to close');
        await at_rest(page);
        assert.equal((await host.get('test/state')).quit, false);
        await emit(host, 'close-requested', null);
        await question.getByRole('button', { name: t.discard }).click();
        await until(async () => (await host.get('test/state')).quit, 'app_quit');
        const names = (await host.get('test/calls')).map((c) => c.command);
        assert.ok(names.lastIndexOf('project_close') < names.lastIndexOf('app_quit'));
      }),
  ]),
  [
    'File ▸ Save chosen while a typed edit is being answered saves the book, six times in six',
    async (browser) => {
      const dir = folder_with({ 'night.md': MANUSCRIPT });
      await with_app(browser, { serve: ['--state', join(dir, 'state')] }, async (page, host) => {
        await call(host, 'prefs_set', { prefs: { ui_language: null, update_check: false, default_folder: null, welcome_seen: true, tour_seen: true } });
        await call(host, 'import_manuscript', { path: join(dir, 'night.md') });
        await call(host, 'project_save_as', { path: join(dir, 'night.marrowleaf') });
        await page.reload();
        await page.getByRole('tree').getByRole('treeitem').first().click();
        const box = page.locator('[contenteditable]', { hasText: 'The train left at nine.' });
        // The edit is held on its way until Save has been chosen: the choice arrives while the
        // page waits for the edit's answer, as it does when the author saves just then. A menu
        // choice sent after it (About) tells when the page has read the choice.
        let choose = null;
        await page.route('**/invoke/book_apply', async (route) => {
          if (choose !== null) await choose();
          choose = null;
          await route.continue();
        });
        const sheet = page.locator('dialog.sheet[open]');
        for (let i = 1; i <= 6; i++) {
          choose = async () => {
            await host.post('test/menu', { id: 'save' });
            await host.post('test/menu', { id: 'about' });
            await sheet.waitFor();
            await page.keyboard.press('Escape');
            await sheet.waitFor({ state: 'detached' });
          };
          await box.click();
          await page.keyboard.press('End');
          await page.keyboard.type(` ${i}`);
          await until(async () => (await calls_of(host, 'project_save')).length === i, `save ${i}`);
          await until(async () => (await page.locator('.topbar .unsaved').count()) === 0, `the book saved after edit ${i}`);
          await at_rest(page);
          assert.equal((await call(host, 'project_status')).dirty, false, `try ${i}`);
        }
        const saved = (await host.get('test/calls')).map((c) => c.command).filter((c) => c === 'book_apply' || c === 'project_save');
        assert.deepEqual(saved, Array.from({ length: 6 }, () => ['book_apply', 'project_save']).flat());
      });
    },
  ],
  [
    'the close request with no book open quits at once',
    (browser) =>
      with_app(browser, {}, async (_page, host) => {
        await until(async () => (await host.get('test/state')).quit_listening, 'close listening');
        await emit(host, 'close-requested', null);
        await until(async () => (await host.get('test/state')).quit, 'app_quit');
        assert.equal((await calls_of(host, 'project_close')).length, 0);
      }),
  ],
];
