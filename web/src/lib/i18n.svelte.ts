// The interface's language, its two message tables, plural forms, placeholders, number and
// date formats, and the message of each native error code.
import en from '../messages/en.json';
import de from '../messages/de.json';

export type Language = 'en' | 'de';
export type Choice = Language | 'system';
export type Message = string | { one?: string; other: string };
export type Params = Record<string, string | number>;

export const LANGUAGES: readonly Language[] = ['en', 'de'];
export const TABLES: Record<Language, Record<string, Message>> = { en, de };

/** The first preferred language whose primary subtag is supported, else English. */
export function system_language(languages: readonly string[] | null | undefined, language?: string | null): Language {
  const list = languages && languages.length > 0 ? languages : language ? [language] : [];
  for (const entry of list) {
    const primary = entry.toLowerCase().split(/[-_]/)[0] ?? '';
    if ((LANGUAGES as readonly string[]).includes(primary)) return primary as Language;
  }
  return 'en';
}

/** The choice a stored `ui_language` gives: exactly "en" or "de", else the system's. */
export function choice_for(ui_language: unknown): Choice {
  return ui_language === 'en' || ui_language === 'de' ? ui_language : 'system';
}

function navigator_language(): Language {
  if (typeof navigator === 'undefined') return 'en';
  return system_language(navigator.languages, navigator.language);
}

class LocaleStateClass {
  choice = $state<Choice>('system');
  system = $state<Language>(navigator_language());
  readonly locale: Language = $derived(this.choice === 'system' ? this.system : this.choice);

  /** Reads the preferred languages again (on "languagechange"). */
  refresh_system(): void {
    this.system = navigator_language();
  }
}

export const LocaleState = new LocaleStateClass();

if (typeof window !== 'undefined') {
  window.addEventListener('languagechange', () => LocaleState.refresh_system());
}

interface Formatters {
  number: Intl.NumberFormat;
  plural: Intl.PluralRules;
  date_time: Intl.DateTimeFormat;
}

const formatters = new Map<Language, Formatters>();

function formatters_for(language: Language): Formatters {
  let f = formatters.get(language);
  if (!f) {
    f = {
      number: new Intl.NumberFormat(language),
      plural: new Intl.PluralRules(language, { type: 'cardinal' }),
      date_time: new Intl.DateTimeFormat(language, { dateStyle: 'medium', timeStyle: 'short' }),
    };
    formatters.set(language, f);
  }
  return f;
}

function pick_form(message: Message, language: Language, count: unknown): string {
  if (typeof message === 'string') return message;
  if (typeof count === 'number') {
    const category = formatters_for(language).plural.select(count);
    if (category === 'one' && message.one !== undefined) return message.one;
  }
  return message.other;
}

const PLACEHOLDER = /\{([A-Za-z][A-Za-z0-9]*)\}/g;

function fill(text: string, language: Language, params: Params | undefined): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(params, name)) return whole;
    const value = params[name];
    if (typeof value === 'number') return formatters_for(language).number.format(value);
    return typeof value === 'string' ? value : whole;
  });
}

/** The message of `key` in `language`, its form chosen by `count` and its placeholders filled. */
export function translate_for(language: Language, key: string, params?: Params): string {
  const message = TABLES[language][key];
  if (message === undefined) return key;
  return fill(pick_form(message, language, params?.count), language, params);
}

/** The message of `key` in the current language. */
export function translate(key: string, params?: Params): string {
  return translate_for(LocaleState.locale, key, params);
}

/** The message of `key` in `language`, unfilled; the `other` form of a plural message. */
export function translate_in(language: Language, key: string): string {
  const message = TABLES[language][key];
  if (message === undefined) return key;
  return typeof message === 'string' ? message : message.other;
}

/** The key of each error code's message. */
export const ERROR_KEYS: Readonly<Record<string, string>> = {
  'no-project': 'error.noProject',
  'no-path': 'error.noPath',
  'unsupported-file': 'error.unsupportedFile',
  'not-found': 'error.notFound',
  'permission-denied': 'error.permissionDenied',
  'read-failed': 'error.readFailed',
  'write-failed': 'error.writeFailed',
  'not-a-project': 'error.notAProject',
  'project-too-new': 'error.projectTooNew',
  'project-damaged': 'error.projectDamaged',
  'project-too-large': 'error.projectTooLarge',
  'manuscript-empty': 'error.manuscriptEmpty',
  'not-docx': 'error.notDocx',
  'not-utf8': 'error.notUtf8',
  'invalid-settings': 'error.invalidSettings',
  'invalid-op': 'error.invalidOp',
  'nothing-to-undo': 'error.nothingToUndo',
  'nothing-to-redo': 'error.nothingToRedo',
  'no-such-section': 'error.noSuchSection',
  'page-not-cached': 'error.pageNotCached',
  'render-failed': 'error.renderFailed',
  'cover-format': 'bookDetails.error.coverFormat',
  'cover-too-large': 'bookDetails.error.coverTooLarge',
  'no-cover': 'bookDetails.error.noCover',
  'image-format': 'error.imageFormat',
  'image-too-large': 'error.imageTooLarge',
  'no-such-image': 'error.noSuchImage',
  'no-autosave': 'error.noAutosave',
  'update-check-failed': 'error.updateCheckFailed',
  'update-download-failed': 'error.updateDownloadFailed',
  'update-signature': 'error.updateSignature',
  'update-install-failed': 'error.updateInstallFailed',
  internal: 'error.internal',
};

/** The message of a native error code; a code the tables lack reads as an internal failure. */
export function message_for_code(code: string): string {
  return translate(Object.prototype.hasOwnProperty.call(ERROR_KEYS, code) ? ERROR_KEYS[code]! : 'error.internal');
}

/** A date-time text in the current language's medium date and short time; a text the
 *  platform cannot read is shown as it came. */
export function format_date_time(text: string): string {
  const date = new Date(text);
  if (Number.isNaN(date.getTime())) return text;
  return formatters_for(LocaleState.locale).date_time.format(date);
}
