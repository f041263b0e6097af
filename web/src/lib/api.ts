// The interface's one way to call the native side, and its error object.
import { get_host } from './host';

export class ApiError extends Error {
  readonly code: string;
  readonly op: number | undefined;

  constructor(code: string, message: string, op?: number) {
    super(message);
    this.name = 'ApiError';
    this.code = code;
    this.op = op;
  }

  /** Any thrown value as an ApiError: an ApiError passes through, a native error object keeps
   *  its code, message and op, anything else becomes "internal" with its text. */
  static from(value: unknown): ApiError {
    if (value instanceof ApiError) return value;
    if (typeof value === 'object' && value !== null) {
      const record = value as Record<string, unknown>;
      if (typeof record.code === 'string' && typeof record.message === 'string') {
        const op = typeof record.op === 'number' ? record.op : undefined;
        return new ApiError(record.code, record.message, op);
      }
    }
    return new ApiError('internal', text_of(value));
  }
}

function text_of(value: unknown): string {
  if (typeof value === 'string') return value;
  if (value instanceof Error) return value.message;
  try {
    const json = JSON.stringify(value);
    if (json !== undefined) return json;
  } catch {
    // a cyclic object or a BigInt: fall back to its string form
  }
  try {
    return String(value);
  } catch {
    return 'unknown failure';
  }
}

/** The commands whose answers are raw bytes rather than JSON. */
export const RAW_COMMANDS: ReadonlySet<string> = new Set(['preview_page', 'cover_image', 'asset_image']);

function as_bytes(answer: unknown): ArrayBuffer {
  if (answer instanceof ArrayBuffer) return answer;
  if (ArrayBuffer.isView(answer)) {
    const view = new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
    return view.slice().buffer;
  }
  if (Array.isArray(answer) && answer.every((b) => Number.isInteger(b) && b >= 0 && b <= 255)) {
    return Uint8Array.from(answer as number[]).buffer;
  }
  throw new ApiError('internal', 'the answer holds no bytes');
}

/** Calls a native command. Resolves to the parsed JSON answer, or an ArrayBuffer for the
 *  byte commands; rejects with an ApiError, which is also reported to the native log. */
export async function invoke_command<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    const host = get_host();
    if (host === null) throw new ApiError('internal', 'no native side');
    const answer = await host.invoke(command, args);
    return (RAW_COMMANDS.has(command) ? as_bytes(answer) : answer) as T;
  } catch (thrown) {
    const error = ApiError.from(thrown);
    if (command !== 'log_failure') report_failure(command, error.code);
    throw error;
  }
}

function report_failure(command: string, code: string): void {
  const host = get_host();
  if (host === null) return;
  try {
    // Not awaited, and its own failure is nobody's concern.
    host.invoke('log_failure', { command, code }).catch(() => {});
  } catch {
    // a host whose invoke throws at once
  }
}

export interface RgbaImage {
  width: number;
  height: number;
  data: Uint8ClampedArray;
}

/** A rendered page's bytes: width and height as unsigned 32-bit little-endian numbers, then
 *  width × height × 4 bytes of RGBA. Anything else is an "internal" error, never a throw. */
export function decode_page(bytes: ArrayBuffer): RgbaImage | ApiError {
  if (!(bytes instanceof ArrayBuffer) || bytes.byteLength < 8) {
    return new ApiError('internal', 'the page answer is too short');
  }
  const head = new DataView(bytes, 0, 8);
  const width = head.getUint32(0, true);
  const height = head.getUint32(4, true);
  const pixels = bytes.byteLength - 8;
  // Compared without multiplying large numbers into inexact floats.
  if (width === 0 || height === 0 || pixels % 4 !== 0 || pixels / 4 / width !== height) {
    return new ApiError('internal', `the page answer does not hold ${width} × ${height} pixels`);
  }
  return { width, height, data: new Uint8ClampedArray(bytes, 8) };
}
