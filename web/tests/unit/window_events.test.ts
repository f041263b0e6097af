import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { ActivityState } from '../../src/lib/actions/activity.svelte';
import { follow_window } from '../../src/lib/actions/window_events';
import { set_host } from '../../src/lib/host';
import { start } from '../../src/lib/start';
import { fresh_host, until, type FrameHost } from './frame_host';

let host: FrameHost;

beforeEach(async () => {
  host = await fresh_host();
  host.answer('app_quit_listen', null).answer('app_take_opens', []).answer('recovery_list', []);
  await start();
  host.calls = [];
});

afterEach(() => {
  ActivityState.reset();
  set_host(undefined);
});

describe('following the window', () => {
  it('subscribes, listens for quit, drains the queue, offers leftovers, and ends it all', async () => {
    const end = follow_window();
    await until(() => host.names().includes('recovery_list'), 'the leftover offer');
    expect([...host.listeners.keys()].sort()).toEqual(['close-requested', 'drag-drop', 'job', 'open-files', 'quit-requested']);
    expect(host.calls.find((c) => c.command === 'app_quit_listen')?.args).toEqual({ listening: true });
    expect(host.names().indexOf('app_take_opens')).toBeLessThan(host.names().indexOf('recovery_list'));
    end();
    expect(host.calls.at(-1)).toEqual({ command: 'app_quit_listen', args: { listening: false } });
    for (const event of ['close-requested', 'drag-drop', 'open-files', 'quit-requested']) {
      expect(host.listeners.get(event)).toEqual([]);
    }
  });

  it('answers the quit request and quits on the close request', async () => {
    host.answer('app_quit_answer', null).answer('app_quit', null);
    const end = follow_window();
    await until(() => host.names().includes('recovery_list'), 'the start');
    host.emit('quit-requested', null);
    await until(() => host.names().includes('app_quit_answer'), 'the answer');
    expect(host.calls.find((c) => c.command === 'app_quit_answer')?.args).toEqual({ proceed: true });
    host.emit('close-requested', null);
    await until(() => host.names().includes('app_quit'), 'the quit');
    end();
  });
});
