// Small themes and books for the design tests.
import type { ParamDef, ThemeInfo } from '../../../src/lib/design/model';
import type { OutlineEntry, Settings } from '../../../src/lib/types';

export function def(name: string, extra: Partial<ParamDef> = {}): ParamDef {
  return {
    name,
    group: 'type',
    advanced: [],
    part_of: null,
    label: { en: name, de: name },
    keywords: null,
    hint: null,
    kind: { type: 'number', default: 1, min: 0, max: 10 },
    choice_labels: {},
    show_when: null,
    show_when_any: null,
    enabled_when: null,
    disabled_hint: null,
    languages: [],
    scopes: ['book', 'kind', 'section'],
    ...extra,
  };
}

export function theme(params: ParamDef[], id = 'classic', owned: string[] = []): ThemeInfo {
  return {
    id,
    manifest: {
      name: { en: id === 'classic' ? 'Classic' : id, de: id === 'classic' ? 'Klassisch' : id },
      description: { en: '', de: '' },
      fonts: ['Libertinus Serif'],
      trims: [],
      params,
      owned,
    },
    thumbnail: 'data:image/png;base64,',
  };
}

export function settings(params: Settings['style']['params'] = {}, kinds: Settings['style']['kinds'] = {}, theme_id = 'classic'): Settings {
  return {
    style: { theme: theme_id, trim: { width_mm: 127, height_mm: 203.2 }, params, kinds },
    target: { retailer: null, bleed: false },
    warnings: [],
  };
}

export function entry(id: number, extra: Partial<OutlineEntry> = {}): OutlineEntry {
  return {
    id,
    kind: 'chapter',
    title: `Chapter ${id}`,
    numbering: { type: 'auto' },
    number: id,
    has_epigraph: false,
    has_design: false,
    design_names: [],
    kind_key: 'chapters',
    blocks: 1,
    words: 10,
    ...extra,
  };
}
