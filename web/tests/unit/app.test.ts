import { afterEach, describe, expect, it } from 'vitest';
import { flushSync, mount, unmount } from 'svelte';
import App from '../../src/App.svelte';
import { LocaleState } from '../../src/lib/i18n.svelte';

afterEach(() => {
  LocaleState.choice = 'system';
  flushSync();
});

describe('the root', () => {
  it('keeps the document language at the interface language, without a reload', () => {
    const target = document.createElement('div');
    document.body.append(target);
    const app = mount(App, { target });
    try {
      flushSync();
      expect(document.documentElement.lang).toBe('en');
      LocaleState.choice = 'de';
      flushSync();
      expect(document.documentElement.lang).toBe('de');
      const wordmark = target.querySelector('img');
      expect(wordmark?.getAttribute('alt')).toBe('Marrowleaf');
      expect(wordmark?.getAttribute('draggable')).toBe('false');
      expect(target.querySelector('source')?.getAttribute('media')).toBe('(prefers-color-scheme: dark)');
    } finally {
      unmount(app);
      target.remove();
    }
  });
});
