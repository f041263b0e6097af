// The design steps: their order and texts, which are visible, and the page each moves the
// preview to.
import type { StepId } from './store.svelte';

export interface StepInfo {
  id: StepId;
  title: string;
  intro: string;
}

export const STEPS: readonly StepInfo[] = [
  { id: 'theme', title: 'design.theme.title', intro: 'design.step.theme.intro' },
  { id: 'page', title: 'design.step.page.title', intro: 'design.step.page.intro' },
  { id: 'type', title: 'design.step.type.title', intro: 'design.step.type.intro' },
  { id: 'chapters', title: 'design.step.chapters.title', intro: 'design.step.chapters.intro' },
  { id: 'first-words', title: 'design.step.firstWords.title', intro: 'design.step.firstWords.intro' },
  { id: 'breaks', title: 'design.step.breaks.title', intro: 'design.step.breaks.intro' },
  { id: 'pictures', title: 'design.step.pictures.title', intro: 'design.step.pictures.intro' },
  { id: 'heads', title: 'design.step.heads.title', intro: 'design.step.heads.intro' },
  { id: 'special', title: 'design.step.special.title', intro: 'design.step.special.intro' },
];

/** Theme and page always; another step while it has options. */
export function visible_steps(has_options: (step: StepId) => boolean): StepInfo[] {
  return STEPS.filter((s) => s.id === 'theme' || s.id === 'page' || has_options(s.id));
}

/** The step that stays open: the open one when visible, else the nearest visible one before it. */
export function open_step(open: StepId | null, visible: readonly StepInfo[]): StepId | null {
  if (open === null || visible.some((s) => s.id === open)) return open;
  const at = STEPS.findIndex((s) => s.id === open);
  for (let i = at - 1; i >= 0; i--) {
    const id = STEPS[i]!.id;
    if (visible.some((s) => s.id === id)) return id;
  }
  return 'theme';
}

/** The preview page a step moves to, or null for a step without one. */
export function step_page(step: string, first_chapter: number, page_count: number | null): number | null {
  if (step === 'chapters' || step === 'first-words') return first_chapter;
  if (step === 'heads') return Math.min(first_chapter + 2, Math.max((page_count ?? 1) - 1, 0));
  return null;
}

export function step_title(step: string): string {
  return STEPS.find((s) => s.id === step)?.title ?? 'design.step.special.title';
}

/** What the theme chooser remembers at a change of theme: the document then shown and the theme before. */
export interface ThemeChange {
  doc: string | null;
  theme: string | null;
}

/** Whether the live page is withheld from the chosen card: the preview still shows the document
 *  of before the change, and another theme than that one is chosen. */
export function stale_page(change: ThemeChange | null, doc: string | null, theme: string | null): boolean {
  return change !== null && doc === change.doc && theme !== change.theme;
}
