import { afterEach, describe, expect, it } from 'vitest';
import { ApiError, decode_page, invoke_command } from '../../src/lib/api';
import { preview_page } from '../../src/lib/commands';
import { set_host } from '../../src/lib/host';
import { deferred, FakeHost, settle } from './fake_host';

afterEach(() => set_host(undefined));

describe('ApiError.from', () => {
  const existing = new ApiError('no-path', 'never saved');
  it.each([
    ['an ApiError passes through', existing, 'no-path', 'never saved', undefined],
    ['a native error object', { code: 'not-found', message: 'gone' }, 'not-found', 'gone', undefined],
    ['an invalid-op keeps its op', { code: 'invalid-op', message: 'bad', op: 2 }, 'invalid-op', 'bad', 2],
    ['an op that is no number is dropped', { code: 'invalid-op', message: 'bad', op: '2' }, 'invalid-op', 'bad', undefined],
    ['a plain string from the shell', 'missing argument `path`', 'internal', 'missing argument `path`', undefined],
    ['a code without a message', { code: 'not-found' }, 'internal', '{"code":"not-found"}', undefined],
    ['a numeric code', { code: 404, message: 'x' }, 'internal', '{"code":404,"message":"x"}', undefined],
    ['null', null, 'internal', 'null', undefined],
    ['undefined', undefined, 'internal', 'undefined', undefined],
    ['an Error', new TypeError('boom'), 'internal', 'boom', undefined],
  ])('%s', (_name, value, code, message, op) => {
    const error = ApiError.from(value);
    expect(error).toBeInstanceOf(ApiError);
    expect(error.name).toBe('ApiError');
    expect([error.code, error.message, error.op]).toEqual([code, message, op]);
    if (value instanceof ApiError) expect(error).toBe(value);
  });

  it('a cyclic object still gives a text', () => {
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(ApiError.from(cyclic).code).toBe('internal');
  });
});

describe('invoke_command', () => {
  it('reports a failure to the native log without waiting for it', async () => {
    const logged = deferred();
    const host = new FakeHost().fail('project_save', 'no-path').on('log_failure', () => logged.promise);
    set_host(host);
    await expect(invoke_command('project_save')).rejects.toMatchObject({ code: 'no-path' });
    expect(host.calls.at(-1)).toEqual({ command: 'log_failure', args: { command: 'project_save', code: 'no-path' } });
  });

  it('a failing log_failure is neither reported again nor seen by the caller', async () => {
    const host = new FakeHost().fail('undo', 'nothing-to-undo').fail('log_failure', 'internal');
    set_host(host);
    await expect(invoke_command('undo')).rejects.toMatchObject({ code: 'nothing-to-undo' });
    await settle();
    expect(host.names()).toEqual(['undo', 'log_failure']);
    await expect(invoke_command('log_failure', { command: 'x', code: 'y' })).rejects.toBeInstanceOf(ApiError);
    await settle();
    expect(host.names()).toEqual(['undo', 'log_failure', 'log_failure']);
  });

  it('a string thrown by the host becomes internal and is logged under that code', async () => {
    const host = new FakeHost().answer('log_failure', null);
    set_host(host);
    await expect(invoke_command('book_apply', { ops: 1 })).rejects.toMatchObject({
      code: 'internal',
      message: 'command book_apply not found',
    });
    expect(host.calls[1]?.args).toEqual({ command: 'book_apply', code: 'internal' });
  });

  it('sends an empty object for commands without arguments', async () => {
    const host = new FakeHost().answer('project_status', null);
    set_host(host);
    expect(await invoke_command('project_status')).toBeNull();
    expect(host.calls[0]?.args).toEqual({});
  });

  it('without a host every call fails as internal and nothing is logged', async () => {
    set_host(null);
    await expect(invoke_command('project_status')).rejects.toMatchObject({ code: 'internal' });
  });

  it.each([
    ['an ArrayBuffer', new Uint8Array([1, 2, 3]).buffer],
    ['a byte view into a larger buffer', new Uint8Array([9, 1, 2, 3, 9]).subarray(1, 4)],
    ['a list of byte numbers', [1, 2, 3]],
  ])('a byte command answered as %s gives an ArrayBuffer', async (_name, answer) => {
    set_host(new FakeHost().answer('cover_image', answer));
    const bytes = await invoke_command<ArrayBuffer>('cover_image');
    expect(bytes).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(bytes)]).toEqual([1, 2, 3]);
  });

  it('a byte command answered with JSON fails as internal', async () => {
    set_host(new FakeHost().answer('asset_image', { not: 'bytes' }).answer('log_failure', null));
    await expect(invoke_command('asset_image', { id: 'a' })).rejects.toMatchObject({ code: 'internal' });
  });
});

function page_bytes(width: number, height: number, pixels: number): ArrayBuffer {
  const bytes = new Uint8Array(8 + pixels);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, width, true);
  view.setUint32(4, height, true);
  for (let i = 0; i < pixels; i++) bytes[8 + i] = i & 0xff;
  return bytes.buffer;
}

describe('decode_page', () => {
  it('reads width and height little-endian and keeps the pixels from offset 8', () => {
    const image = decode_page(page_bytes(3, 2, 24));
    expect(image).not.toBeInstanceOf(ApiError);
    const { width, height, data } = image as Exclude<typeof image, ApiError>;
    expect([width, height, data.length, data[0], data[23]]).toEqual([3, 2, 24, 0, 23]);
  });

  it.each([
    ['empty', new ArrayBuffer(0)],
    ['shorter than the head', new ArrayBuffer(7)],
    ['a head without pixels', page_bytes(1, 1, 0)],
    ['one byte short', page_bytes(2, 2, 15)],
    ['one byte too many', page_bytes(2, 2, 17)],
    ['zero width', page_bytes(0, 4, 16)],
    ['a size whose product overflows', page_bytes(0xffffffff, 0xffffffff, 16)],
  ])('%s is an internal error', (_name, bytes) => {
    const result = decode_page(bytes);
    expect(result).toBeInstanceOf(ApiError);
    expect((result as ApiError).code).toBe('internal');
  });

  it('random buffers give an image or an internal error, never a throw', () => {
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) >>> 0);
    for (let round = 0; round < 500; round++) {
      const length = next() % 64;
      const bytes = new Uint8Array(length);
      for (let i = 0; i < length; i++) bytes[i] = next() & 0xff;
      if (length >= 8 && round % 3 === 0) new DataView(bytes.buffer).setUint32(4, 1, true);
      const result = decode_page(bytes.buffer);
      if (result instanceof ApiError) expect(result.code).toBe('internal');
      else expect(result.data.length).toBe(result.width * result.height * 4);
    }
  });

  it('preview_page hands back the page with its document, index and scale', async () => {
    set_host(new FakeHost().answer('preview_page', page_bytes(1, 1, 4)));
    const page = await preview_page('00000000000000ab', 3, 1.5);
    expect(page).toMatchObject({ doc: '00000000000000ab', index: 3, scale: 1.5, image: { width: 1, height: 1 } });
  });

  it('preview_page rejects a damaged answer as internal', async () => {
    set_host(new FakeHost().answer('preview_page', page_bytes(5, 5, 4)));
    await expect(preview_page('00000000000000ab', 0, 1)).rejects.toMatchObject({ code: 'internal' });
  });
});
