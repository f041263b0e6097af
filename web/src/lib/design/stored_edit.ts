// The commands that store pictures or rename list entries: they wait for the design changes sent
// before them, and hand their answer to the project store; busy and error go to the control.
import { choose_picture } from '../actions/dialogs';
import { ApiError } from '../api';
import { ProjectStore } from '../stores/project.svelte';
import { forget_thumbnail } from '../../manuscript/text/thumbnail';
import type { EditResponse, ImageResponse } from '../types';
import { DesignStore } from './store.svelte';

export interface ControlState {
  busy(on: boolean): void;
  error(error: ApiError | null): void;
}

export async function stored_edit(control: ControlState, send: () => Promise<EditResponse>): Promise<void> {
  control.busy(true);
  control.error(null);
  try {
    await DesignStore.settled();
    await ProjectStore.changed(await send());
  } catch (thrown) {
    control.error(ApiError.from(thrown));
  } finally {
    control.busy(false);
  }
}

/** The picture open dialog, then the command with the chosen path; a cancelled dialog does nothing. */
export async function stored_picture(control: ControlState, send: (path: string) => Promise<EditResponse>): Promise<void> {
  let path: string | null;
  try {
    path = await choose_picture();
  } catch (thrown) {
    control.error(ApiError.from(thrown));
    return;
  }
  if (path !== null) await stored_edit(control, () => send(path));
}

/** A stored picture's answer, after its cached thumbnail is forgotten (a new file may reuse the id). */
export function forgotten(answer: ImageResponse): ImageResponse {
  forget_thumbnail(answer.image.asset);
  return answer;
}
