// Editing text and pictures in place, on a fixture project opened through the Open dialog:
// typing inside marks, line breaks, pasting, the block-kind keys, table cells, pictures
// inserted and set up in the picture panel; the ops sent are read back from the host.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { named_controls } from './accessible.mjs';
import { watched_page } from './browser.mjs';
import { png } from './fixtures.mjs';
import { start_serve } from './serve.mjs';
import { at_rest, settles, until } from './wait.mjs';

const TOOL = process.env.MLF_DEV ?? join(dirname(fileURLToPath(import.meta.url)), '../../../build/bin/mlf-dev');

const t = (text) => ({ type: 'text', text });

const BOOK = {
  format_version: 2,
  metadata: { title: 'Fixture', authors: ['Ann'], lang: 'en' },
  sections: [
    {
      kind: 'chapter',
      title: 'Text',
      numbering: { type: 'auto' },
      blocks: [
        { type: 'paragraph', content: [t('Before '), { type: 'emphasis', content: [t('middle')] }, t(' after.')] },
        { type: 'paragraph', content: [t('<img src=x onerror=alert(1)>'), { type: 'link', url: 'javascript:alert(1)', content: [t('click')] }] },
        {
          type: 'table',
          columns: [{ align: 'left' }, { align: 'left' }],
          rows: [
            [{ content: [t('A')] }, { content: [t('B')] }],
            [{ content: [t('C')] }, { content: [t('D')] }],
          ],
        },
        { type: 'paragraph', content: [t('Last.')] },
      ],
    },
    { kind: 'chapter', title: 'Empty', numbering: { type: 'auto' }, blocks: [] },
    {
      kind: 'chapter',
      title: 'Pictures',
      numbering: { type: 'auto' },
      blocks: [
        { type: 'paragraph', content: [t('Above.')] },
        { type: 'image', asset: 'pic', alt: 'A red box', caption: [t('Cap')], width: 60 },
      ],
    },
    { kind: 'epigraph', numbering: { type: 'none' }, epigraph: { text: [t('A road remembers every foot.')], attribution: 'the carriers' }, blocks: [] },
  ],
  style: { theme: 'classic', trim: { width_mm: 152.4, height_mm: 228.6 }, params: {} },
};

function fixture() {
  const dir = mkdtempSync(join(tmpdir(), 'mlf-text-'));
  writeFileSync(join(dir, 'book.json'), JSON.stringify(BOOK));
  writeFileSync(join(dir, 'pic.png'), png(40, 30));
  writeFileSync(join(dir, 'other.png'), png(60, 30));
  const project = join(dir, 'fixture.marrowleaf');
  execFileSync(TOOL, ['project-write', join(dir, 'book.json'), project, '--asset', `pic=${join(dir, 'pic.png')}`]);
  return { project, other: join(dir, 'other.png') };
}

// Typesetting the page of a picture in the test build on a loaded machine takes its time.
const TYPESETTING_MS = 180_000;

async function with_project(browser, body, serve = []) {
  const host = await start_serve(serve);
  try {
    const files = fixture();
    const { context, page, problems } = await watched_page(browser);
    page.on('dialog', (dialog) => {
      problems.push(`a script dialog opened: ${dialog.message()}`);
      void dialog.dismiss();
    });
    try {
      await page.goto(host.url);
      await host.post('test/dialog', { path: files.project });
      // The first-run welcome offers no Open: skip it.
      await page.getByRole('button', { name: 'Skip', exact: true }).click();
      await page.getByRole('button', { name: 'Open project…' }).first().click();
      await page.getByRole('tree').getByRole('treeitem').first().waitFor();
      await body(page, host, files);
      assert.deepEqual(problems.filter((p) => !p.includes('400 (Bad Request)')), []);
    } finally {
      await context.close();
    }
  } finally {
    await host.close();
  }
}

async function calls(host, command) {
  return (await host.get('test/calls')).filter((c) => c.command === command).map((c) => c.args);
}

const ops = async (host) => (await calls(host, 'book_apply')).flatMap((a) => a.ops);

/** Puts the caret into the first text node inside `selector` at `offset`. */
async function caret_in(page, selector, offset) {
  await page.evaluate(
    ([selector, offset]) => {
      const node = document.querySelector(selector);
      const text = [...node.childNodes].find((n) => n.nodeType === 3) ?? node.firstChild;
      node.closest('[role=textbox]').focus();
      const range = document.createRange();
      range.setStart(text, offset);
      range.collapse(true);
      getSelection().removeAllRanges();
      getSelection().addRange(range);
    },
    [selector, offset],
  );
}

const paragraph = (page, n) => page.getByRole('textbox', { name: `Paragraph ${n}`, exact: true });

export const tests = [
  [
    'typing inside italics stays italic; leaving the box sends one edit',
    (browser) =>
      with_project(browser, async (page, host) => {
        await caret_in(page, '[aria-label="Paragraph 1"] em', 3);
        await page.keyboard.type('XY');
        await page.getByRole('tree').getByRole('treeitem').first().focus();
        await until(async () => (await ops(host)).length === 1, 'the edit');
        assert.deepEqual(await ops(host), [
          {
            type: 'edit-paragraph',
            at: { section: 0, block: 0 },
            content: [t('Before '), { type: 'emphasis', content: [t('midXYdle')] }, t(' after.')],
          },
        ]);
      }),
  ],
  [
    'Shift+Enter makes a line break; Enter moves to the next box without splitting',
    (browser) =>
      with_project(browser, async (page, host) => {
        await caret_in(page, '[aria-label="Paragraph 4"]', 2);
        await page.keyboard.press('Shift+Enter');
        await page.keyboard.type('z');
        await page.keyboard.press('Enter');
        await until(async () => (await ops(host)).length === 1, 'the edit');
        const [op] = await ops(host);
        assert.deepEqual(op.at, { section: 0, block: 3 });
        assert.deepEqual(op.content, [t('La'), { type: 'line-break' }, t('zst.')]);
        // The last box of the section: the focus stays.
        await at_rest(page);
        assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Paragraph 4');
      }),
  ],
  [
    'pasted lines arrive as one line of typed text',
    (browser) =>
      with_project(browser, async (page, host) => {
        await caret_in(page, '[aria-label="Paragraph 4"]', 5);
        await page.evaluate(() => {
          const data = new DataTransfer();
          data.setData('text/plain', ' one\n\n   two\tthree');
          document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        });
        await page.getByRole('tree').getByRole('treeitem').first().focus();
        await until(async () => (await ops(host)).length === 1, 'the edit');
        assert.deepEqual((await ops(host))[0].content, [t('Last. one two three')]);
      }),
  ],
  [
    'Ctrl+Alt+2 makes the paragraph a sub-heading of level 2',
    (browser) =>
      with_project(browser, async (page, host) => {
        await paragraph(page, 1).click();
        await page.keyboard.press('Control+Alt+Digit2');
        await until(async () => (await ops(host)).length === 1, 'the kind change');
        assert.deepEqual(await ops(host), [{ type: 'set-block-kind', at: { section: 0, block: 0 }, level: 2 }]);
        await page.getByRole('textbox', { name: 'Sub-heading' }).waitFor();
      }),
  ],
  [
    'table cells: Tab goes to the next cell, Enter to the cell below, and an edit names row and cell',
    (browser) =>
      with_project(browser, async (page, host) => {
        const focused = () => page.evaluate(() => document.activeElement.getAttribute('aria-label'));
        await page.getByRole('textbox', { name: 'Row 1, column 1' }).click();
        await page.keyboard.press('Tab');
        await settles(focused, 'Row 1, column 2');
        await page.keyboard.type('b');
        await page.keyboard.press('Enter');
        await settles(focused, 'Row 2, column 2');
        await until(async () => (await ops(host)).length === 1, 'the cell edit');
        const [op] = await ops(host);
        assert.deepEqual(op, { type: 'edit-table-cell', at: { section: 0, block: 2 }, row: 0, cell: 1, content: [t('bB')] });
      }),
  ],
  [
    'markup and a javascript: link in the text stay text',
    (browser) =>
      with_project(browser, async (page) => {
        const box = paragraph(page, 2);
        await settles(() => box.textContent(), '<img src=x onerror=alert(1)>click');
        await at_rest(page);
        assert.equal(await page.locator('.section-text img').count(), 0);
        assert.equal(await page.locator('.section-text a').count(), 0);
        await box.locator('[data-link]').click();
        await at_rest(page);
        assert.equal(new URL(page.url()).protocol, 'http:');
      }),
  ],
  [
    'a picture from the toolbar goes after the current block; an empty section takes one at 0',
    (browser) =>
      with_project(browser, async (page, host, files) => {
        await paragraph(page, 1).click();
        await host.post('test/dialog', { path: files.other });
        await page.getByRole('button', { name: 'Insert picture…' }).click();
        await until(async () => (await calls(host, 'image_insert')).length === 1, 'the insertion');
        assert.deepEqual((await calls(host, 'image_insert'))[0], { at: { section: 0, block: 1 }, path: files.other });
        await page.getByRole('tree').getByRole('treeitem', { name: /^Empty/ }).click();
        await page.getByText('This section has no text.').waitFor();
        await host.post('test/dialog', { path: files.other });
        await page.locator('.section-text').getByRole('button', { name: 'Insert picture…' }).click();
        await until(async () => (await calls(host, 'image_insert')).length === 2, 'the second insertion');
        assert.deepEqual((await calls(host, 'image_insert'))[1].at, { section: 1, block: 0 });
      }),
  ],
  [
    'the picture panel sends all six fields; a placement clamps the width; replacing keeps the fields',
    (browser) =>
      with_project(browser, async (page, host, files) => {
        await page.getByRole('tree').getByRole('treeitem', { name: /^Pictures/ }).click();
        await page.locator('[data-block-index="1"] [tabindex="0"]').focus();
        await page.getByRole('heading', { name: 'Picture' }).waitFor();
        await page.getByRole('radio', { name: 'Beside the text' }).check();
        await until(async () => (await ops(host)).length === 1, 'the set-image');
        assert.deepEqual(await ops(host), [
          { type: 'set-image', at: { section: 2, block: 1 }, width: 50, placement: 'beside', side: 'outside', alt: 'A red box', caption: [t('Cap')] },
        ]);
        await host.post('test/dialog', { path: files.other });
        await page.getByRole('button', { name: 'Replace…' }).click();
        await until(async () => (await calls(host, 'image_replace')).length === 1, 'the replacement');
        const line = await host.post('test/call', { command: 'section_get', args: { index: 2 } });
        const image = line.answer.section.blocks[1];
        assert.equal(image.alt, 'A red box');
        assert.equal(image.placement, 'beside');
        assert.equal(image.width, 50);
        assert.notEqual(image.asset, 'pic');
      }),
  ],
  [
    'a section with only an epigraph shows it, read-only, and the outline counts its words',
    (browser) =>
      with_project(browser, async (page) => {
        const item = page.getByRole('tree').getByRole('treeitem', { name: 'Epigraph, 7 words' });
        await item.click();
        const epigraph = page.getByRole('figure', { name: 'Epigraph' });
        await epigraph.getByText('A road remembers every foot.').waitFor();
        await epigraph.getByText('the carriers').waitFor();
        await page.getByText(/^4 sections · 20 words$/).waitFor();
        await at_rest(page);
        assert.equal(await epigraph.locator('[contenteditable="true"], textarea, input').count(), 0);
        assert.equal(await page.getByText('This section has no text.').count(), 0);
      }),
  ],
  [
    'where it prints: the page the preview set the picture on, its width and resolution; the page opens the design there',
    (browser) =>
      with_project(browser, async (page, host) => {
        await page.getByRole('tree').getByRole('treeitem', { name: /^Pictures/ }).click();
        await page.locator('[data-block-index="1"] [tabindex="0"]').focus();
        const prints = page.getByRole('region', { name: 'Where it prints' });
        const open = prints.getByRole('button', { name: 'Show this page in Design' });
        await open.waitFor({ timeout: TYPESETTING_MS });
        // 40 px across 60 % of the text width prints far below 300 dpi.
        await prints.getByText(/^(Page \S+|PDF page \d+) · \d+ mm wide$/).waitFor();
        await prints.getByText(/^Prints at \d+ dpi and may look soft: make it smaller, or use a file at least [\d,]+ px wide\.$/).waitFor();
        const renders = (await calls(host, 'preview_render')).map((a) => a.pages);
        assert.ok(renders.length > 0 && renders.every((pages) => pages.length === 1), JSON.stringify(renders));
        const shown = await open.getByRole('img').getAttribute('aria-label');
        await open.click();
        await settles(() => page.evaluate(() => document.activeElement?.id), 'stage-tab-design');
        const field = page.getByLabel('Page', { exact: true });
        await until(async () => (await page.getByRole('region', { name: 'Preview', exact: true }).getByRole('img', { name: shown }).count()) === 1, 'the page in the design');
        assert.ok(Number(await field.inputValue()) >= 1);
      }),
  ],
  [
    'where it prints says so when the page could not be set',
    (browser) =>
      with_project(
        browser,
        async (page) => {
          await page.getByRole('tree').getByRole('treeitem', { name: /^Pictures/ }).click();
          await page.locator('[data-block-index="1"] [tabindex="0"]').focus();
          await page.getByRole('region', { name: 'Where it prints' }).getByText('The page could not be set.').waitFor({ timeout: TYPESETTING_MS });
        },
        ['--fail', 'preview_render=render-failed'],
      ),
  ],
  [
    'the picture panel names its controls by their labels; hints and the count only describe them',
    (browser) =>
      with_project(browser, async (page) => {
        await page.getByRole('tree').getByRole('treeitem', { name: /^Pictures/ }).click();
        await page.locator('[data-block-index="1"] [tabindex="0"]').focus();
        await page.getByRole('heading', { name: 'Picture' }).waitFor();
        const hint = 'Read aloud by screen readers and e-book apps in place of the picture. Kindle reads about 140 characters.';
        const inline = [
          ['radio', 'In the text', 'Between paragraphs, centred.'],
          ['radio', 'Beside the text', ''],
          ['radio', 'On its own page', ''],
          ['radio', 'Full bleed', ''],
        ];
        const sizes = ['Automatic', 'Small', 'Medium', 'Large', 'Full width'].map((name) => ['button', name, '']);
        const rest = [
          ['slider', 'Width', ''],
          ['textbox', 'Caption', ''],
          ['textbox', 'Description', `${hint} 9 / 140`],
          ['button', 'Replace…', ''],
          ['button', 'Remove', ''],
        ];
        const panel = '#stage-panel-manuscript .panel';
        const prints = (controls) => controls.filter(([, name]) => name !== 'Show this page in Design');
        await settles(async () => prints(await named_controls(page, panel)), [...inline, ...sizes, ...rest]);
        await page.getByRole('textbox', { name: 'Description' }).fill('A red box, drawn');
        await page.getByRole('radio', { name: 'Beside the text' }).check();
        await page.getByRole('radio', { name: 'Outside edge' }).waitFor();
        await settles(async () => (await named_controls(page, panel)).slice(0, 8), [
          ['radio', 'In the text', ''],
          ['radio', 'Beside the text', 'The text wraps round it.'],
          ['radio', 'On its own page', ''],
          ['radio', 'Full bleed', ''],
          ['radio', 'Outside edge', ''],
          ['radio', 'Inside edge', ''],
          ['radio', 'Left', ''],
          ['radio', 'Right', ''],
        ]);
        await settles(async () => (await named_controls(page, panel)).find(([, name]) => name === 'Description'), ['textbox', 'Description', `${hint} 16 / 140`]);
      }),
  ],
  [
    'a full-bleed picture turns bleed on and says so; undoing it clears the notice',
    (browser) =>
      with_project(browser, async (page) => {
        await page.getByRole('tree').getByRole('treeitem', { name: /^Pictures/ }).click();
        await page.locator('[data-block-index="1"] [tabindex="0"]').focus();
        await page.getByRole('radio', { name: 'Full bleed' }).check();
        const notice = page.getByText('Bleed is now on for this book, because a full-bleed picture needs it.', { exact: false });
        await notice.waitFor();
        await page.getByRole('button', { name: 'Undo' }).click();
        await notice.waitFor({ state: 'detached' });
      }),
  ],
];
