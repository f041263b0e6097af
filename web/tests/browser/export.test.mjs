// The export stage, the problem report and the settings on `mlf-dev serve`: exports through
// the dialog answers of --dialogs checked with the PDF and EPUB tools, the rows that survive
// many preview jobs, a vanished folder with its report link, a saved file that the desktop does
// not show or that is gone, reports sent to a loopback sink, and Ctrl+, with the language choice.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { language_page, watched_page } from './browser.mjs';
import { start_sink } from './report_sink.mjs';
import { call, start_serve } from './serve.mjs';
import { at_rest, eventually, events_handled, PATIENCE_MS, settles, until } from './wait.mjs';

const KEYS = ['version', 'os', 'arch', 'locale', 'from', 'code', 'description', 'reply_to', 'diagnostics', 'log', 'attachment'];

/** Has the page's calls of `command` answered by the test, as the native side would; counts
 *  them in `played`. */
const played = {};
function play(page, host, command, answer) {
  played[command] = 0;
  return page.route(`${host.commands}invoke/${command}`, (route) => {
    played[command] += 1;
    return route.fulfill({
      status: 200,
      contentType: 'application/json',
      body: JSON.stringify(answer),
      headers: { 'Access-Control-Allow-Origin': new URL(host.url).origin },
    });
  });
}

async function with_page(browser, host, body, before = async () => {}) {
  const { context, page, problems } = await watched_page(browser);
  try {
    await before(page);
    await page.goto(host.url);
    await page.waitForSelector('.topbar');
    await body(page, problems);
  } finally {
    await context.close();
  }
}

function manuscript(dir) {
  const path = join(dir, 'Night Garden.md');
  writeFileSync(
    path,
    '# Night Garden\n\n## Dawn\n\nThe garden woke slowly. TODO \\<b onmouseover=alert(1)\\> check this.\n\n## Dusk\n\nIt slept again.\n',
  );
  return path;
}

async function open_export_stage(page) {
  await page.click('#stage-tab-export');
  await page.waitForSelector('text=Print PDF');
}

async function export_one(page, label) {
  const rows = await page.locator('li.row').count();
  await page.getByRole('button', { name: label }).click();
  await page.waitForFunction((n) => document.querySelectorAll('li.row').length > n, rows);
  const row = page.locator('li.row').first();
  await row.locator('text=/Saved, |alert/').or(row.getByRole('alert')).first().waitFor({ timeout: TYPESETTING_MS });
  return row;
}

// Typesetting and exporting in the test build on a loaded machine take their time.
const TYPESETTING_MS = 180_000;

/** 120 preview jobs queued and done, as a long session makes them. */
async function many_preview_jobs(host) {
  for (let job = 900000; job < 900120; job++) {
    await host.post('test/emit', { event: 'job', payload: { kind: 'queued', job, task: 'preview' } });
    await host.post('test/emit', { event: 'job', payload: { kind: 'done', job } });
  }
}

function check_epub(path) {
  const python = `import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
first = z.infolist()[0]
assert first.filename == 'mimetype' and first.compress_type == zipfile.ZIP_STORED, first
assert z.read('mimetype') == b'application/epub+zip'
assert z.testzip() is None
print(len(z.namelist()))`;
  execFileSync('python3', ['-c', python, path]);
  // The packaged checker is a jar; run it through java so no binfmt handler is needed.
  execFileSync('java', ['-XX:TieredStopAtLevel=1', '-XX:+UseSerialGC', '-jar', '/usr/share/java/epubcheck.jar', '-q', path], { stdio: 'pipe' });
}

const REVEAL_TEXTS = {
  en: {
    action: 'Export EPUB…',
    reveal: 'Show in folder',
    notShown: (folder) => `The folder could not be shown: no file manager opened it. The file is saved in ${folder}.`,
    gone: 'The file could not be found. It may have been moved or deleted.',
  },
  de: {
    action: 'EPUB exportieren …',
    reveal: 'Im Ordner zeigen',
    notShown: (folder) => `Der Ordner ließ sich nicht zeigen: Kein Dateimanager hat ihn geöffnet. Die Datei liegt in ${folder}.`,
    gone: 'Die Datei wurde nicht gefunden. Vielleicht wurde sie verschoben oder gelöscht.',
  },
};

export const tests = [
  ...['en', 'de'].map((lang) => [
    `a saved file that no file manager shows says so, and one that is gone says that (${lang})`,
    async (browser) => {
      const t = REVEAL_TEXTS[lang];
      const dir = mkdtempSync(join(tmpdir(), 'mlf-reveal-'));
      const saved = join(dir, 'out', 'Night Garden.epub');
      mkdirSync(join(dir, 'out'));
      writeFileSync(join(dir, 'dialogs.json'), JSON.stringify([saved]));
      // The desktop shows nothing, as where no file manager answers on the session bus.
      const host = await start_serve(['--dialogs', join(dir, 'dialogs.json'), '--fail', 'reveal=internal']);
      const { context, page } = await language_page(browser, lang);
      try {
        await call(host, 'import_manuscript', { path: manuscript(dir) });
        await page.goto(host.url);
        await page.click('#stage-tab-export');
        await page.getByRole('button', { name: t.action }).click();
        const row = page.locator('li.row').first();
        const reveal = row.getByRole('button', { name: t.reveal });
        await reveal.waitFor({ timeout: TYPESETTING_MS });
        assert.ok(existsSync(saved));
        await reveal.click();
        await settles(() => row.getByRole('alert').allTextContents(), [t.notShown(join(dir, 'out'))]);
        rmSync(saved);
        await reveal.click();
        await settles(() => row.getByRole('alert').allTextContents(), [t.gone]);
      } finally {
        await context.close();
        await host.close();
      }
    },
  ]),
  [
    'a book is checked and exported as PDF, EPUB and Kindle EPUB; the rows outlive 120 preview jobs',
    async (browser) => {
      const dir = mkdtempSync(join(tmpdir(), 'mlf-export-'));
      const out = join(dir, 'out');
      const gone = join(dir, 'gone');
      execFileSync('mkdir', ['-p', out, gone]);
      const answers = [join(out, 'Night Garden.pdf'), join(out, 'Night Garden.epub'), join(out, 'Night Garden (Kindle).epub'), join(gone, 'Night Garden.epub')];
      writeFileSync(join(dir, 'dialogs.json'), JSON.stringify(answers));
      const reveal = join(dir, 'reveal.log');
      const host = await start_serve(['--dialogs', join(dir, 'dialogs.json'), '--reveal-log', reveal]);
      try {
        await call(host, 'import_manuscript', { path: manuscript(dir) });
        await with_page(browser, host, async (page, problems) => {
          await open_export_stage(page);
          // The check runs at once on entering the stage.
          await page.locator('.verdict h2').waitFor({ timeout: TYPESETTING_MS });
          await eventually(async () => assert.match(await page.locator('dd').nth(3).textContent(), /^[0-9,]+$/));
          const checks = () => host.get('test/calls').then((calls) => calls.filter((c) => c.command === 'preflight').length);
          const before = await checks();
          await page.click('#stage-tab-design');
          await page.click('#stage-tab-export');
          await page.locator('#stage-panel-export').waitFor();
          await at_rest(page);
          assert.equal(await checks(), before, 're-entering without edits checks again');

          // A leftover marker with markup is shown as text.
          await page.locator('li.finding p.text', { hasText: 'onmouseover' }).first().waitFor();
          assert.equal(await page.locator('li.finding b').count(), 0);

          const pdf = await export_one(page, 'Export PDF…');
          assert.match(await pdf.textContent(), /Saved, [0-9,.]+ (KB|MB)/);
          execFileSync('pdfinfo', [answers[0]], { stdio: 'pipe' });
          execFileSync('qpdf', ['--check', answers[0]], { stdio: 'pipe' });

          const epub = await export_one(page, 'Export EPUB…');
          assert.match(await epub.textContent(), /Saved, /);
          check_epub(answers[1]);

          await page.getByLabel('Make it for Kindle').check();
          const kindle = await export_one(page, 'Export EPUB for Kindle…');
          assert.match(await kindle.textContent(), /EPUB for Kindle.*Night Garden \(Kindle\)\.epub.*Saved, /s);
          check_epub(answers[2]);

          await kindle.getByRole('button', { name: 'Show in folder' }).click();
          await until(() => existsSync(reveal), 'the file to be shown');
          await settles(() => readFileSync(reveal, 'utf8'), `${answers[2]}\n`);

          // A folder that vanished before the export is written.
          rmSync(gone, { recursive: true });
          await page.getByLabel('Make it for Kindle').uncheck();
          const failed = await export_one(page, 'Export EPUB…');
          await settles(() => failed.getByRole('alert').textContent(), 'The folder is no longer there. Export again and choose another place.');

          // 120 preview jobs later every row still tells its end.
          await many_preview_jobs(host);
          await events_handled(page, host);
          const texts = await page.locator('li.row').allTextContents();
          assert.equal(texts.filter((t) => t.includes('Saved, ')).length, 3, texts.join('\n'));
          assert.ok(texts[0].includes('The folder is no longer there'));

          await failed.getByRole('button', { name: 'Report this problem' }).click();
          await page.getByRole('heading', { name: 'Report a problem' }).waitFor();
          assert.deepEqual(problems.filter((p) => !p.includes('400 (Bad Request)')), []);
        });
      } finally {
        await host.close();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  ],
  [
    'with the jobs played by the test: findings with markup stay text, and an export row outlives 120 preview jobs',
    async (browser) => {
      const dir = mkdtempSync(join(tmpdir(), 'mlf-export-'));
      writeFileSync(join(dir, 'dialogs.json'), JSON.stringify([join(dir, 'Night Garden.pdf')]));
      const host = await start_serve(['--dialogs', join(dir, 'dialogs.json')]);
      try {
        await call(host, 'import_manuscript', { path: manuscript(dir) });
        const job = (payload) => host.post('test/emit', { event: 'job', payload });
        await with_page(browser, host, async (page, problems) => {
          // The job commands answer numbers of the test's own; their events come from the test.
          await play(page, host, 'preflight', 70);
          await play(page, host, 'export_pdf', 71);
          await open_export_stage(page);
          await page.getByRole('heading', { name: 'Checking the book…' }).waitFor();
          await job({ kind: 'started', job: 70, task: 'preflight' });
          await job({ kind: 'progress', job: 70, step: 'typesetting' });
          await page.locator('.preflight').getByText('Setting the pages…').waitFor();
          const marker = { severity: 'warning', code: 'LEFTOVER_MARKER', marker: '<b onmouseover=alert(1)>', context: ' see <img src=x onerror=alert(2)> ', location: { kind: 'block', section: 0, block: 0 }, message: 'm' };
          const unknown = { severity: 'error', code: 'NEW_KIND', message: 'A <i>new</i> kind.', location: { kind: 'page', index: 0, label: '' } };
          await job({ kind: 'preflight', job: 70, page_count: 1234, print: [unknown], epub: [marker] });
          await job({ kind: 'done', job: 70 });
          await page.getByRole('heading', { name: 'One problem to fix before printing' }).waitFor();
          const rows = () => page.locator('li.finding p.text').allTextContents();
          await settles(rows, ['A <i>new</i> kind.', '“<b onmouseover=alert(1)>” is still in the text: “see <img src=x onerror=alert(2)>”.']);
          assert.equal(await page.locator('li.finding b, li.finding i, li.finding img').count(), 0);
          await settles(() => page.locator('dd').nth(3).textContent(), '1,234');
          assert.match(await page.locator('li.finding').first().textContent(), /PDF page 1/);
          // Back from another stage without an edit: the result is fresh and no check starts.
          await page.click('#stage-tab-design');
          await page.click('#stage-tab-export');
          await page.locator('#stage-panel-export').waitFor();
          await at_rest(page);
          assert.equal(played.preflight, 1);
          assert.equal(await page.locator('.groups.stale').count(), 0);

          await page.getByRole('button', { name: 'Export PDF…' }).click();
          const row = page.locator('li.row').first();
          await row.getByText('Starting…').waitFor();
          await job({ kind: 'queued', job: 71, task: 'export-pdf' });
          await job({ kind: 'started', job: 71, task: 'export-pdf' });
          await job({ kind: 'progress', job: 71, step: 'saving' });
          await row.getByText('Saving…').waitFor();
          await settles(() => row.getByRole('progressbar').getAttribute('value'), '75');
          await job({ kind: 'exported', job: 71, path: join(dir, 'Night Garden.pdf'), bytes: 1_000_000 });
          await job({ kind: 'done', job: 71 });
          await row.getByText('Saved, 1 MB').waitFor();
          await many_preview_jobs(host);
          await events_handled(page, host);
          assert.match(await row.textContent(), /Saved, 1 MB/);
          assert.equal(await page.locator('.verdict h2').textContent(), 'One problem to fix before printing');
          assert.deepEqual(problems.filter((p) => !p.includes('400 (Bad Request)')), []);
        });
      } finally {
        await host.close();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  ],
  [
    'a failed check and a failed export command show their errors; the report link records the export',
    async (browser) => {
      const dir = mkdtempSync(join(tmpdir(), 'mlf-export-'));
      writeFileSync(join(dir, 'dialogs.json'), JSON.stringify([join(dir, 'gone', 'Night Garden.pdf')]));
      const host = await start_serve(['--dialogs', join(dir, 'dialogs.json'), '--fail', 'preflight=no-project', '--fail', 'export_pdf=not-found']);
      try {
        await call(host, 'import_manuscript', { path: manuscript(dir) });
        await with_page(browser, host, async (page) => {
          await open_export_stage(page);
          // The check ran once and failed: its error shows with the button, and no second check follows.
          await page.getByRole('button', { name: 'Check the book' }).waitFor();
          await at_rest(page);
          const calls = await host.get('test/calls');
          assert.equal(calls.filter((c) => c.command === 'preflight').length, 1);
          await settles(() => page.locator('dd').nth(3).textContent(), 'Not yet counted');
          await settles(() => page.locator('dd').nth(0).textContent(), 'None chosen');
          await page.getByRole('button', { name: 'Export PDF…' }).click();
          const row = page.locator('li.row').first();
          await row.getByRole('alert').waitFor();
          await settles(() => row.getByRole('alert').textContent(), 'The folder is no longer there. Export again and choose another place.');
          await eventually(async () => assert.match(await row.textContent(), /Print PDF\s*Night Garden\.pdf/));
          const dialogs = await host.get('test/dialogs');
          assert.deepEqual([dialogs[0].kind, dialogs[0].extensions], ['save', ['pdf']]);
          await row.getByRole('button', { name: 'Report this problem' }).click();
          await page.getByRole('heading', { name: 'Report a problem' }).waitFor();
        });
      } finally {
        await host.close();
        rmSync(dir, { recursive: true, force: true });
      }
    },
  ],
  [
    'a report reaches the loopback sink in key order and without paths; 500, 413 and 201 answers',
    async (browser) => {
      const sink = await start_sink([500, 413, 201]);
      // A log of an earlier run, as the window writes it, with the paths that platform and
      // panic lines carry.
      const state = mkdtempSync(join(tmpdir(), 'mlf-report-state-'));
      mkdirSync(join(state, 'Logs'));
      writeFileSync(
        join(state, 'Logs', 'marrowleaf.log'),
        [
          '2026-01-02T10:00:00Z INFO started marrowleaf 0.2.0 on linux x86_64',
          '2026-01-02T10:00:01Z WARN Gtk: Failed to load module "canberra" from /usr/lib/x86_64-linux-gnu/gtk-3.0/modules/libcanberra.so',
          '2026-01-02T10:00:05Z ERROR panic at /home/ann/src/marrowleaf/libs/typeset/src/generate.cpp:120',
          '',
        ].join('\n'),
      );
      const host = await start_serve(['--report-endpoint', sink.url, '--state', state]);
      try {
        await with_page(browser, host, async (page) => {
          await page.getByRole('button', { name: 'Report a problem' }).click();
          const send = page.getByRole('button', { name: 'Send report' });
          await page.getByLabel('What happened?').fill('  The export <b>broke</b>.  ');
          await page.getByLabel('E-mail for a reply (optional)').fill('   ');
          // No choice is made on a new form, not even the one offered: sending waits for it.
          assert.equal(await page.getByLabel('Nothing').isChecked(), false);
          assert.equal(await send.isDisabled(), true);
          await page.getByLabel('Nothing').check();
          await settles(() => send.isDisabled(), false);
          await send.click();
          await page.getByRole('alert').filter({ hasText: "couldn't be sent" }).waitFor();
          await send.click();
          // The report carried no copy: the words are of the report itself.
          const tooLarge = page.getByRole('alert').filter({ hasText: 'The report is too large to send.' });
          await tooLarge.waitFor();
          assert.doesNotMatch(await tooLarge.textContent(), /copy|Nothing/);
          await send.click();
          await page.getByText('Thank you. Your report has reached us.').waitFor();
        });
        assert.equal(sink.reports.length, 3);
        for (const report of sink.reports) {
          assert.equal(report.method, 'POST');
          assert.equal(report.path, '/v1/reports');
          assert.equal(report.type, 'application/json');
          const body = JSON.parse(report.body);
          assert.deepEqual(Object.keys(body), KEYS);
          assert.equal(report.body, JSON.stringify(body));
          assert.deepEqual([body.from, body.code, body.description, body.reply_to, body.attachment], ['bar', null, 'The export <b>broke</b>.', null, []]);
          const text = [body.diagnostics, ...body.log].join('\n');
          assert.doesNotMatch(text, /(^|\s)(\/[^\s/]|~\/|file:\/\/)/m, text);
          assert.deepEqual(body.log.slice(0, 3), [
            '2026-01-02T10:00:00Z INFO started marrowleaf 0.2.0 on linux x86_64',
            '2026-01-02T10:00:01Z WARN Gtk: Failed to load module "canberra" from [path]',
            '2026-01-02T10:00:05Z ERROR panic at [path]',
          ]);
        }
      } finally {
        await host.close();
        await sink.close();
        rmSync(state, { recursive: true, force: true });
      }
    },
  ],
  [
    'a failed preparation shows its error and sends nothing',
    async (browser) => {
      const sink = await start_sink([201]);
      const host = await start_serve(['--report-endpoint', sink.url, '--fail', 'report_prepare=read-failed']);
      try {
        await with_page(browser, host, async (page) => {
          await page.getByRole('button', { name: 'Report a problem' }).click();
          await page.getByLabel('What happened?').fill('x');
          await page.getByLabel('Nothing').check();
          await page.getByRole('button', { name: 'Send report' }).click();
          await page.locator('dialog [role="alert"]').first().waitFor();
          assert.equal(await page.getByLabel('What happened?').inputValue(), 'x');
          await at_rest(page);
        });
        assert.equal(sink.reports.length, 0);
      } finally {
        await host.close();
        await sink.close();
      }
    },
  ],
  [
    'an offered update shows in the top bar after the start check, its notes as text',
    async (browser) => {
      const host = await start_serve([]);
      try {
        // The preferences ask for the check, and the offer is the test's own.
        const offer = { type: 'available', version: '0.3.0', notes: 'Faster.\n<img src=x onerror=alert(1)> <b>bold</b>', released: '2027-01-05T23:30:00Z' };
        const before = async (page) => {
          await play(page, host, 'prefs_get', { ui_language: 'en', update_check: true, default_folder: null, welcome_seen: true, tour_seen: true });
          await play(page, host, 'app_check_update', offer);
        };
        await with_page(browser, host, async (page) => {
          const button = page.locator('.topbar').getByRole('button', { name: 'Update' });
          await button.waitFor({ timeout: PATIENCE_MS });
          assert.equal(played.app_check_update, 1);
          await button.click();
          await page.getByText('Marrowleaf 0.3.0').waitFor();
          await settles(() => page.locator('.notes-text').textContent(), offer.notes);
          assert.equal(await page.locator('.notes-text img, .notes-text b').count(), 0);
          await page.getByText('Released January 5, 2027').waitFor();
          await page.getByRole('button', { name: 'Later' }).click();
          await button.waitFor({ state: 'detached' });
        }, before);
      } finally {
        await host.close();
      }
    },
  ],
  [
    'Ctrl+, opens the settings with the language choice',
    async (browser) => {
      // A state folder of its own, where the choice is stored.
      const host = await start_serve(['--state', mkdtempSync(join(tmpdir(), 'mlf-state-'))]);
      try {
        await with_page(browser, host, async (page) => {
          await page.keyboard.press('Control+Comma');
          await page.getByRole('heading', { name: 'Settings' }).waitFor();
          const select = page.getByLabel('Language');
          await settles(() => select.locator('option').allTextContents(), ['System language (English)', 'English', 'Deutsch']);
          await select.selectOption('de');
          await page.getByRole('heading', { name: 'Einstellungen' }).waitFor();
          await settles(() => page.evaluate(() => document.documentElement.lang), 'de');
          await settles(() => page.getByLabel('Sprache').locator('option').allTextContents(), ['Systemsprache (English)', 'English', 'Deutsch']);
          await page.getByLabel('Sprache').selectOption('system');
          await page.getByRole('heading', { name: 'Settings' }).waitFor();
          await at_rest(page);
          assert.equal((await host.get('test/calls')).filter((c) => c.command === 'prefs_set').at(-1)?.args.prefs.ui_language, null);
        });
      } finally {
        await host.close();
      }
    },
  ],
];

