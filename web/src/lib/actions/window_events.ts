// The window's own events as the host delivers them: its close request, which the page takes
// over while it listens to it, and files dragged onto it.
import { ApiError } from '../api';
import * as commands from '../commands';
import { get_host, type Unlisten } from '../host';
import { initial_load } from '../start';
import { ProjectStore } from '../stores/project.svelte';
import { offer_leftover_recovery } from '../welcome/recovery';
import { ActivityState } from './activity.svelte';
import { file_kind, base_name } from './files';
import { answer_quit_request, drain_open_queue, drop_taken, open_dropped_file, quit_app } from './flows';

/** The window asks to close; no payload is read. */
export const CLOSE_REQUEST_EVENT = 'close-requested';
/** Files dragged over the window: {type: "enter" | "over" | "drop" | "leave", paths: the
 *  dragged paths, position: {x, y} in physical pixels}. */
export const DRAG_DROP_EVENT = 'drag-drop';

export interface DragDropPayload {
  type: 'enter' | 'over' | 'drop' | 'leave';
  paths: string[];
  position: { x: number; y: number };
}

function read_drag(payload: unknown): DragDropPayload | null {
  if (typeof payload !== 'object' || payload === null) return null;
  const p = payload as Record<string, unknown>;
  if (p.type !== 'enter' && p.type !== 'over' && p.type !== 'drop' && p.type !== 'leave') return null;
  const paths = Array.isArray(p.paths) ? p.paths.filter((x): x is string => typeof x === 'string' && x !== '') : [];
  const pos = (typeof p.position === 'object' && p.position !== null ? p.position : {}) as Record<string, unknown>;
  const x = typeof pos.x === 'number' && Number.isFinite(pos.x) ? pos.x : 0;
  const y = typeof pos.y === 'number' && Number.isFinite(pos.y) ? pos.y : 0;
  return { type: p.type, paths, position: { x, y } };
}

/** One drag-and-drop event: only the first path counts, and only while a drop is taken. */
export function on_drag_drop(payload: unknown): void {
  const event = read_drag(payload);
  if (event === null) return;
  const first = event.paths[0];
  switch (event.type) {
    case 'enter':
      ActivityState.dragged =
        first !== undefined && drop_taken() ? { name: base_name(first), kind: file_kind(first) } : null;
      return;
    case 'over':
      return;
    case 'leave':
      ActivityState.dragged = null;
      return;
    case 'drop':
      ActivityState.dragged = null;
      if (first !== undefined && drop_taken()) void open_dropped_file(first, event.position);
  }
}

/** Subscribes to the window and the native side's requests, then drains the open queue and
 *  offers the leftover copies. Gives the function that ends it all. */
export function follow_window(): () => void {
  const host = get_host();
  if (host === null) return () => {};
  let standing = true;
  let quitListening = false;
  const ends: Unlisten[] = [];
  const follow = (event: string, handler: (payload: unknown) => void): Promise<void> =>
    host.listen(event, handler).then(
      (end) => {
        if (standing) ends.push(end);
        else end();
      },
      () => {},
    );
  void follow(DRAG_DROP_EVENT, on_drag_drop);
  void follow(CLOSE_REQUEST_EVENT, () => void quit_app());
  void follow('quit-requested', () => void answer_quit_request()).then(() => {
    if (!standing) return;
    quitListening = true;
    commands.app_quit_listen(true).catch(() => {});
  });
  void follow('open-files', () => void drain_open_queue());
  void initial_load()
    .then(() => drain_open_queue())
    .then(() => {
      if (standing && ProjectStore.status === null) return offer_leftover_recovery();
    })
    .catch((thrown) => console.warn(ApiError.from(thrown).message));
  return () => {
    standing = false;
    for (const end of ends.splice(0)) end();
    if (quitListening) commands.app_quit_listen(false).catch(() => {});
  };
}
