// The line drawings of the shared icon set, each in a 24 × 24 box.

export const ICON_NAMES = [
  'arrowDown',
  'arrowUp',
  'bug',
  'book',
  'chevron',
  'close',
  'gear',
  'merge',
  'mergeKeepTitle',
  'minus',
  'page',
  'picture',
  'plus',
  'redo',
  'sceneBreak',
  'split',
  'spread',
  'undo',
] as const;

export type IconName = (typeof ICON_NAMES)[number];

/** Path data per icon; every path is stroked, none filled. */
export const ICON_PATHS: Readonly<Record<IconName, readonly string[]>> = {
  arrowDown: ['M12 4v15', 'M6 13l6 6 6-6'],
  arrowUp: ['M12 20V5', 'M6 11l6-6 6 6'],
  bug: [
    'M8 9a4 4 0 0 1 8 0v5a4 4 0 0 1-8 0z',
    'M12 9v9',
    'M4 12h4M16 12h4',
    'M5 7l3 2M19 7l-3 2',
    'M5 18l3-2M19 18l-3-2',
    'M10 5l-1-2M14 5l1-2',
  ],
  book: ['M5 4.5A1.5 1.5 0 0 1 6.5 3H19v15H6.5A1.5 1.5 0 0 0 5 19.5z', 'M5 19.5A1.5 1.5 0 0 0 6.5 21H19v-3', 'M9 7h6'],
  chevron: ['M9 6l6 6-6 6'],
  close: ['M6 6l12 12', 'M18 6L6 18'],
  gear: [
    'M12 15a3 3 0 1 0 0-6 3 3 0 0 0 0 6z',
    'M19.4 13.5l1.6 1.2-2 3.4-1.9-.7a7 7 0 0 1-1.8 1l-.3 2h-4l-.3-2a7 7 0 0 1-1.8-1l-1.9.7-2-3.4 1.6-1.2a7 7 0 0 1 0-3L3 9.3l2-3.4 1.9.7a7 7 0 0 1 1.8-1l.3-2h4l.3 2a7 7 0 0 1 1.8 1l1.9-.7 2 3.4-1.6 1.2a7 7 0 0 1 0 3z',
  ],
  merge: ['M5 5h14', 'M5 9h14', 'M12 12v7', 'M8 16l4 4 4-4'],
  mergeKeepTitle: ['M5 5h9', 'M5 9h14', 'M5 13h14', 'M5 17h6', 'M15 17l2 2 3-4'],
  minus: ['M5 12h14'],
  page: ['M7 3h7l4 4v14H7z', 'M14 3v4h4', 'M10 12h5M10 16h5'],
  picture: ['M4 5h16v14H4z', 'M4 16l5-5 4 4 2-2 5 5', 'M15 9.5a1.5 1.5 0 1 0 0-.01'],
  plus: ['M12 5v14', 'M5 12h14'],
  redo: ['M15 5l4 4-4 4', 'M19 9H9a5 5 0 0 0 0 10h3'],
  sceneBreak: ['M4 7h16', 'M4 17h16', 'M8 12h.01M12 12h.01M16 12h.01'],
  split: ['M5 5h14', 'M5 9h14', 'M4 12h2M9 12h2M13 12h2M18 12h2', 'M5 15h14', 'M5 19h14'],
  spread: ['M3 5h8v14H3z', 'M13 5h8v14h-8z'],
  undo: ['M9 5L5 9l4 4', 'M5 9h10a5 5 0 0 1 0 10h-3'],
};
