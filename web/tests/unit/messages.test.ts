// The two message tables are the product's texts: they must hold the same keys, the same
// plural forms and the same placeholders, and every key the code asks for must exist.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import en from '../../src/messages/en.json';
import de from '../../src/messages/de.json';
import { ERROR_KEYS } from '../../src/lib/i18n.svelte';

type Message = string | Record<string, string>;
const tables: Record<string, Record<string, Message>> = { en, de };
const KEY = /^[a-z][a-zA-Z0-9]*(\.[a-z][a-zA-Z0-9]*)+$/;
const PLACEHOLDER = /\{([A-Za-z][A-Za-z0-9]*)\}/g;

function placeholders(message: Message): string[] {
  const texts = typeof message === 'string' ? [message] : Object.values(message);
  return [...new Set(texts.flatMap((t) => [...t.matchAll(PLACEHOLDER)].map((m) => m[1]!)))].sort();
}

describe('message tables', () => {
  it('hold the same keys', () => {
    expect(Object.keys(de).sort()).toEqual(Object.keys(en).sort());
  });

  it.each(Object.keys(en))('%s: same form and placeholders in both languages', (key) => {
    const e = tables.en![key]!;
    const d = tables.de![key]!;
    expect(KEY.test(key)).toBe(true);
    expect(typeof e).toBe(typeof d);
    for (const message of [e, d]) {
      if (typeof message === 'string') {
        expect(message.length).toBeGreaterThan(0);
      } else {
        expect(Object.keys(message).sort()).toEqual(['one', 'other']);
        expect(Object.values(message).every((text) => typeof text === 'string' && text.length > 0)).toBe(true);
      }
    }
    expect(placeholders(d)).toEqual(placeholders(e));
  });

  it('use typographic quotation marks and ellipses', () => {
    for (const [language, table] of Object.entries(tables)) {
      for (const [key, message] of Object.entries(table)) {
        for (const text of typeof message === 'string' ? [message] : Object.values(message)) {
          expect(text.includes('...'), `${language} ${key}`).toBe(false);
          expect(/"/.test(text), `${language} ${key}`).toBe(false);
        }
      }
    }
  });

  it('keep German compounds such as E‑Book together with a non-breaking hyphen', () => {
    for (const [key, message] of Object.entries(de)) {
      for (const text of typeof message === 'string' ? [message] : Object.values(message)) {
        expect(/\bE-(Book|Mail|Reader)/.test(text), key).toBe(false);
      }
    }
  });

  it('write the ellipsis without a space in English and after one in German', () => {
    for (const [language, table] of Object.entries(tables)) {
      for (const [key, message] of Object.entries(table)) {
        for (const text of typeof message === 'string' ? [message] : Object.values(message)) {
          const wrong = language === 'en' ? / …/ : /\S…/;
          expect(wrong.test(text), `${language} ${key}`).toBe(false);
        }
      }
    }
  });

  it('name the product the same in both languages', () => {
    expect(en['app.name']).toBe('Marrowleaf');
    expect(de['app.name']).toBe('Marrowleaf');
  });
});

function source_files(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return source_files(path);
    return /\.(ts|svelte)$/.test(name) ? [path] : [];
  });
}

describe('keys used by the code', () => {
  const root = join(__dirname, '../../src');
  const used = new Set<string>(Object.values(ERROR_KEYS));
  for (const file of source_files(root)) {
    const text = readFileSync(file, 'utf8');
    for (const m of text.matchAll(/\btranslate\(\s*['"`]([^'"`]+)['"`]/g)) used.add(m[1]!);
    for (const m of text.matchAll(/\btranslate_(?:in|for)\([^,]+,\s*['"`]([^'"`]+)['"`]/g)) used.add(m[1]!);
  }

  it('are found in the interface itself', () => {
    expect(used.has('app.name')).toBe(true);
  });

  it.each([...used].sort())('%s exists', (key) => {
    expect(Object.prototype.hasOwnProperty.call(en, key)).toBe(true);
  });
});
