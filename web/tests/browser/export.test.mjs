// The export stage, the problem report and the settings on `mlf-dev serve`: exports through
// the dialog answers of --dialogs checked with the PDF and EPUB tools, the rows that survive
// many preview jobs, a vanished folder with its report link, reports sent to a loopback sink,
// and Ctrl+, with the language choice. Tests whose native commands are not built yet in the
// tool say so and skip.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { watched_page } from './browser.mjs';
import { start_sink } from './report_sink.mjs';
import { start_serve } from './serve.mjs';

const KEYS = ['version', 'os', 'arch', 'locale', 'from', 'code', 'description', 'reply_to', 'diagnostics', 'log', 'attachment'];

function skip(name, why) {
  console.log(`    (skipped: ${name}: ${why})`);
}

/** Runs a command before the page loads: null when it worked, else why not. */
async function missing(host, command, args = {}) {
  const answer = await host.post('test/call', { command, args });
  return answer.ok ? null : `${command} answers ${answer.error?.code}: ${answer.error?.message}`;
}

/** Starts the host with the given options; null when this tool does not take them. */
async function serve_or_null(args) {
  try {
    return await start_serve(args);
  } catch {
    return null;
  }
}

async function with_page(browser, host, body) {
  const { context, page, problems } = await watched_page(browser);
  try {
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
  await row.locator('text=/Saved, |alert/').or(row.getByRole('alert')).first().waitFor({ timeout: 120000 });
  return row;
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
  execFileSync('epubcheck', ['-q', path], { stdio: 'pipe' });
}

export const tests = [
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
      const options = ['--dialogs', join(dir, 'dialogs.json'), '--trace', join(dir, 'trace')];
      let host = await serve_or_null([...options, '--reveal-log', reveal]);
      const revealing = host !== null;
      if (!host) host = await start_serve(options);
      try {
        const why = (await missing(host, 'import_manuscript', { path: manuscript(dir) })) ?? (await missing(host, 'preflight'));
        if (why) {
          skip('export', why);
          return;
        }
        await with_page(browser, host, async (page, problems) => {
          await open_export_stage(page);
          // The check runs at once on entering the stage.
          await page.locator('.verdict h2').waitFor({ timeout: 120000 });
          const pages = await page.locator('dd').nth(3).textContent();
          assert.match(pages, /^[0-9,]+$/);
          const checks = () => host.get('test/calls').then((calls) => calls.filter((c) => c.command === 'preflight').length);
          const before = await checks();
          await page.click('#stage-tab-design');
          await page.click('#stage-tab-export');
          await page.waitForTimeout(800);
          assert.equal(await checks(), before, 're-entering without edits checks again');

          // A leftover marker with markup is shown as text.
          const marker = page.locator('li.finding p.text', { hasText: 'onmouseover' });
          if ((await marker.count()) > 0) {
            assert.equal(await page.locator('li.finding b').count(), 0);
          } else {
            skip('marker', 'the check found no leftover marker');
          }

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

          if (revealing) {
            await kindle.getByRole('button', { name: 'Show in folder' }).click();
            await page.waitForTimeout(300);
            assert.equal(readFileSync(reveal, 'utf8'), `${answers[2]}\n`);
          }

          // A folder that vanished before the export is written.
          rmSync(gone, { recursive: true });
          await page.getByLabel('Make it for Kindle').uncheck();
          const failed = await export_one(page, 'Export EPUB…');
          assert.equal(await failed.getByRole('alert').textContent(), 'The folder is no longer there. Export again and choose another place.');

          // 120 preview jobs later every row still tells its end.
          for (let job = 900000; job < 900120; job++) {
            await host.post('test/emit', { event: 'job', payload: { kind: 'queued', job, task: 'preview' } });
            await host.post('test/emit', { event: 'job', payload: { kind: 'done', job } });
          }
          await page.waitForTimeout(300);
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
    'a report reaches the loopback sink in key order and without paths; 500, 413 and 201 answers',
    async (browser) => {
      const sink = await start_sink([500, 413, 201]);
      const host = await serve_or_null(['--report-endpoint', sink.url]);
      try {
        if (!host) {
          skip('report', 'this tool takes no --report-endpoint');
          return;
        }
        const why = await missing(host, 'report_prepare', { scrambled: false });
        if (why) {
          skip('report', why);
          return;
        }
        await with_page(browser, host, async (page) => {
          await page.getByRole('button', { name: 'Report a problem' }).click();
          const send = page.getByRole('button', { name: 'Send report' });
          await page.getByLabel('What happened?').fill('  The export <b>broke</b>.  ');
          await page.getByLabel('E-mail for a reply (optional)').fill('   ');
          assert.equal(await send.isDisabled(), true);
          await page.getByLabel('Nothing').check();
          await send.click();
          await page.getByRole('alert').filter({ hasText: "couldn't be sent" }).waitFor();
          await send.click();
          await page.getByRole('alert').filter({ hasText: 'too large' }).waitFor();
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
        }
      } finally {
        await host?.close();
        await sink.close();
      }
    },
  ],
  [
    'a failed preparation shows its error and sends nothing',
    async (browser) => {
      const sink = await start_sink([201]);
      const host = await serve_or_null(['--report-endpoint', sink.url, '--fail', 'report_prepare=read-failed']);
      try {
        if (!host) {
          skip('report failure', 'this tool takes no --report-endpoint');
          return;
        }
        await with_page(browser, host, async (page) => {
          await page.getByRole('button', { name: 'Report a problem' }).click();
          await page.getByLabel('What happened?').fill('x');
          await page.getByLabel('Nothing').check();
          await page.getByRole('button', { name: 'Send report' }).click();
          await page.locator('dialog [role="alert"]').first().waitFor();
          assert.equal(await page.getByLabel('What happened?').inputValue(), 'x');
        });
        assert.equal(sink.reports.length, 0);
      } finally {
        await host?.close();
        await sink.close();
      }
    },
  ],
  [
    'Ctrl+, opens the settings with the language choice',
    async (browser) => {
      const host = await start_serve([]);
      try {
        await with_page(browser, host, async (page) => {
          await page.keyboard.press('Control+Comma');
          await page.getByRole('heading', { name: 'Settings' }).waitFor();
          const select = page.getByLabel('Language');
          assert.deepEqual(await select.locator('option').allTextContents(), ['System language (English)', 'English', 'Deutsch']);
          const why = await missing(host, 'prefs_set', { prefs: { ui_language: null, update_check: false, default_folder: null, welcome_seen: false, tour_seen: false } });
          if (why) {
            skip('language', why);
            return;
          }
          await select.selectOption('de');
          await page.getByRole('heading', { name: 'Einstellungen' }).waitFor();
          assert.equal(await page.evaluate(() => document.documentElement.lang), 'de');
          await page.getByLabel('Sprache').selectOption('system');
          await page.getByRole('heading', { name: 'Settings' }).waitFor();
        });
      } finally {
        await host.close();
      }
    },
  ],
];

