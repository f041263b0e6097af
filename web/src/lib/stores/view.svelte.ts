// Where the author is: the current stage and the one open sheet.

export type Stage = 'manuscript' | 'design' | 'export';
export type SheetName = 'book-details' | 'settings' | 'about' | 'update' | 'report';

export const STAGES: readonly Stage[] = ['manuscript', 'design', 'export'];

class ViewStateClass {
  stage = $state<Stage>('manuscript');
  sheet = $state<SheetName | null>(null);
}

export const ViewState = new ViewStateClass();
