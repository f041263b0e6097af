import { afterEach, describe, expect, it } from 'vitest';
import {
  choice_for,
  format_date_time,
  LocaleState,
  message_for_code,
  system_language,
  translate,
  translate_for,
  translate_in,
  type Language,
} from '../../src/lib/i18n.svelte';

afterEach(() => {
  LocaleState.choice = 'system';
});

describe('system language', () => {
  it.each([
    [['fr-FR', 'de-AT', 'en-US'], undefined, 'de'],
    [['pt_BR'], undefined, 'en'],
    [[], 'EN_gb', 'en'],
    [[], 'de_CH', 'de'],
    [['DE'], undefined, 'de'],
    [['deu', 'dee'], undefined, 'en'],
    [['', 'de'], undefined, 'de'],
    [undefined, undefined, 'en'],
    [[], undefined, 'en'],
    [['en-GB', 'de'], 'de', 'en'],
  ] as [string[] | undefined, string | undefined, Language][])('%j with %j gives %s', (list, one, expected) => {
    expect(system_language(list, one)).toBe(expected);
  });

  it('follows a change of the preferred languages', () => {
    const spy = Object.getOwnPropertyDescriptor(Navigator.prototype, 'languages')!;
    Object.defineProperty(navigator, 'languages', { configurable: true, get: () => ['de-DE'] });
    try {
      window.dispatchEvent(new Event('languagechange'));
      expect(LocaleState.system).toBe('de');
      expect(LocaleState.locale).toBe('de');
    } finally {
      Object.defineProperty(navigator, 'languages', spy);
      delete (navigator as unknown as Record<string, unknown>).languages;
      window.dispatchEvent(new Event('languagechange'));
    }
    expect(LocaleState.system).toBe('en');
  });
});

describe('language choice from the stored preference', () => {
  it.each([
    ['en', 'en'],
    ['de', 'de'],
    ['de-AT', 'system'],
    ['DE', 'system'],
    [null, 'system'],
    [undefined, 'system'],
    ['fr', 'system'],
    [7, 'system'],
  ])('%j gives %s', (stored, expected) => {
    expect(choice_for(stored)).toBe(expected);
  });

  it('a choice overrides the system language', () => {
    LocaleState.choice = 'de';
    expect(LocaleState.locale).toBe('de');
    expect(translate('action.sample')).toBe('Beispielbuch öffnen');
    LocaleState.choice = 'system';
    expect(translate('action.sample')).toBe('Open the sample book');
  });
});

describe('plural forms and placeholders', () => {
  it.each([
    ['en', 1, '1 word'],
    ['en', 0, '0 words'],
    ['en', 2, '2 words'],
    ['en', 1.5, '1.5 words'],
    ['en', '1', '1 words'],
    ['en', undefined, '{count} words'],
    ['en', 1600, '1,600 words'],
    ['de', 1, '1 Wort'],
    ['de', 0, '0 Wörter'],
    ['de', 1.5, '1,5 Wörter'],
    ['de', '1', '1 Wörter'],
    ['de', 1600, '1.600 Wörter'],
    ['de', '1600', '1600 Wörter'],
  ] as [Language, number | string | undefined, string][])('%s, count %j: %s', (language, count, expected) => {
    const params: Record<string, string | number> = count === undefined ? {} : { count };
    expect(translate_for(language, 'manuscript.summary.words', params)).toBe(expected);
  });

  it.each([
    ['a missing parameter stays with its braces', 'manuscript.failed.import', {}, '“{file}” could not be imported.'],
    ['a string is inserted unchanged', 'manuscript.failed.import', { file: '1600.md' }, '“1600.md” could not be imported.'],
    ['a number gets grouping', 'about.version', { version: 20000 }, 'Version 20,000'],
    ['no parameters at all', 'tour.step', undefined, 'Step {current} of {total}'],
    ['braces in a parameter are not filled again', 'recent.withFolder', { title: '{folder}', folder: 'x' }, '{folder} — x'],
    ['an inherited name is no parameter', 'manuscript.failed.import', Object.create({ file: 'x' }), '“{file}” could not be imported.'],
  ])('%s', (_name, key, params, expected) => {
    expect(translate_for('en', key, params as Record<string, string | number> | undefined)).toBe(expected);
  });

  it('translate_in gives the other form without filling placeholders', () => {
    expect(translate_in('de', 'manuscript.summary.words')).toBe('{count} Wörter');
    expect(translate_in('en', 'manuscript.failed.import')).toBe('“{file}” could not be imported.');
  });

  it('an unknown key shows as itself', () => {
    expect(translate_for('en', 'no.such.key')).toBe('no.such.key');
  });
});

describe('error messages', () => {
  // code, key, English, German
  const table: [string, string, string, string][] = [
  ["no-project", "error.noProject", "No book is open.", "Es ist kein Buch geöffnet."],
  ["no-path", "error.noPath", "The book has not been saved yet. Choose where to save it.", "Das Buch wurde noch nicht gespeichert. Wähle bitte einen Speicherort."],
  ["unsupported-file", "error.unsupportedFile", "Marrowleaf imports Word documents (.docx) and Markdown files (.md).", "Marrowleaf importiert Word-Dokumente (.docx) und Markdown-Dateien (.md)."],
  ["not-found", "error.notFound", "The file could not be found. It may have been moved or deleted.", "Die Datei wurde nicht gefunden. Vielleicht wurde sie verschoben oder gelöscht."],
  ["permission-denied", "error.permissionDenied", "Marrowleaf may not use this file or folder. Choose another place, or check its permissions.", "Marrowleaf hat keinen Zugriff auf diese Datei oder diesen Ordner. Wähle einen anderen Ort oder ändere die Zugriffsrechte."],
  ["read-failed", "error.readFailed", "The file could not be read.", "Die Datei konnte nicht gelesen werden."],
  ["write-failed", "error.writeFailed", "The file could not be written. Is the disk full?", "Die Datei konnte nicht geschrieben werden. Ist der Datenträger voll?"],
  ["not-a-project", "error.notAProject", "This is not a Marrowleaf project.", "Das ist kein Marrowleaf-Projekt."],
  ["project-too-new", "error.projectTooNew", "This project was saved by a newer Marrowleaf. Update Marrowleaf to open it.", "Dieses Projekt stammt aus einer neueren Marrowleaf-Version. Nach einem Update lässt es sich öffnen."],
  ["project-damaged", "error.projectDamaged", "The project file is damaged and cannot be opened.", "Die Projektdatei ist beschädigt und lässt sich nicht öffnen."],
  ["project-too-large", "error.projectTooLarge", "A file inside the project is too large to open.", "Eine Datei im Projekt ist zu groß zum Öffnen."],
  ["manuscript-empty", "error.manuscriptEmpty", "The manuscript has no text.", "Das Manuskript enthält keinen Text."],
  ["not-docx", "error.notDocx", "This is not a Word document (.docx), or it is damaged. Saving it again from Word as .docx usually helps.", "Das ist kein Word-Dokument (.docx), oder es ist beschädigt. Speichere es in Word erneut als .docx; das hilft meist."],
  ["not-utf8", "error.notUtf8", "The Markdown file is not UTF-8 text. Save it as UTF-8 and import it again.", "Die Markdown-Datei ist kein UTF-8-Text. Speichere sie als UTF-8 und importiere sie erneut."],
  ["invalid-settings", "error.invalidSettings", "This setting is not possible.", "Diese Einstellung ist nicht möglich."],
  ["invalid-op", "error.invalidOp", "This change could not be made to the book.", "Diese Änderung ließ sich am Buch nicht vornehmen."],
  ["nothing-to-undo", "error.nothingToUndo", "There is nothing to undo.", "Es gibt nichts rückgängig zu machen."],
  ["nothing-to-redo", "error.nothingToRedo", "There is nothing to redo.", "Es gibt nichts zu wiederholen."],
  ["no-such-section", "error.noSuchSection", "That part of the book no longer exists.", "Dieser Teil des Buchs existiert nicht mehr."],
  ["page-not-cached", "error.pageNotCached", "The page is no longer ready; it is being set again.", "Die Seite ist nicht mehr bereit und wird neu gesetzt."],
  ["render-failed", "error.renderFailed", "Marrowleaf could not set the pages. This is a bug in Marrowleaf; please report it.", "Marrowleaf konnte die Seiten nicht setzen. Das ist ein Fehler in Marrowleaf; melde ihn bitte."],
  ["cover-format", "bookDetails.error.coverFormat", "An e-book cover must be a JPEG or PNG image.", "Ein E‑Book-Cover muss ein JPEG- oder PNG-Bild sein."],
  ["cover-too-large", "bookDetails.error.coverTooLarge", "The image is larger than 4 MB. Save it as a JPEG of quality 80–90 and choose it again.", "Das Bild ist größer als 4 MB. Speichere es als JPEG mit Qualität 80–90 und wähle es erneut."],
  ["no-cover", "bookDetails.error.noCover", "The book has no cover image.", "Das Buch hat kein Cover-Bild."],
  ["image-format", "error.imageFormat", "A picture must be a JPEG, PNG, GIF, WebP or SVG image.", "Ein Bild muss im Format JPEG, PNG, GIF, WebP oder SVG vorliegen."],
  ["image-too-large", "error.imageTooLarge", "The picture file is larger than 100 MB.", "Die Bilddatei ist größer als 100 MB."],
  ["no-such-image", "error.noSuchImage", "The book does not have that image.", "Das Buch enthält dieses Bild nicht."],
  ["no-autosave", "error.noAutosave", "There is no autosaved copy of this book (any more).", "Von diesem Buch gibt es keine automatisch gesicherte Kopie (mehr)."],
  ["update-check-failed", "error.updateCheckFailed", "Marrowleaf could not look for updates. Check the internet connection and try again.", "Marrowleaf konnte nicht nach Updates suchen. Prüfe die Internetverbindung und versuche es noch einmal."],
  ["update-download-failed", "error.updateDownloadFailed", "The update could not be downloaded. Check the internet connection and try again.", "Das Update konnte nicht heruntergeladen werden. Prüfe die Internetverbindung und versuche es noch einmal."],
  ["update-signature", "error.updateSignature", "The download did not pass the security check, so nothing was installed. Try again later; if it keeps happening, please report it.", "Der Download hat die Sicherheitsprüfung nicht bestanden, deshalb wurde nichts installiert. Versuche es später noch einmal; passiert es wieder, melde es bitte."],
  ["update-install-failed", "error.updateInstallFailed", "The update could not be installed. Try again; if it keeps happening, please report it.", "Das Update konnte nicht installiert werden. Versuche es noch einmal; passiert es wieder, melde es bitte."],
  ["internal", "error.internal", "Something went wrong inside Marrowleaf. This is a bug; please report it.", "In Marrowleaf ist etwas schiefgegangen. Das ist ein Fehler; melde ihn bitte."],
  ];

  it.each(table)('%s', (code, key, en, de) => {
    expect(translate_for('en', key)).toBe(en);
    expect(translate_for('de', key)).toBe(de);
    LocaleState.choice = 'en';
    expect(message_for_code(code)).toBe(en);
    LocaleState.choice = 'de';
    expect(message_for_code(code)).toBe(de);
  });

  it('a code the interface does not know reads as an internal failure', () => {
    LocaleState.choice = 'en';
    expect(message_for_code('no-such-code')).toBe(translate('error.internal'));
    expect(message_for_code('constructor')).toBe(translate('error.internal'));
  });
});

describe('dates', () => {
  it('formats an RFC 3339 text in the current language', () => {
    LocaleState.choice = 'en';
    const en = format_date_time('2026-03-04T05:06:00Z');
    LocaleState.choice = 'de';
    const de = format_date_time('2026-03-04T05:06:00Z');
    expect(en).toMatch(/2026/);
    expect(de).toMatch(/2026/);
    expect(en).not.toBe(de);
  });

  it('a text the platform cannot read is shown as it came', () => {
    expect(format_date_time('yesterday')).toBe('yesterday');
  });
});
