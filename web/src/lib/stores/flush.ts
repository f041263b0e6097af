// Pending work that must reach the native side before the book is saved, replaced or closed:
// the text still being typed, edited book details.
import { ApiError } from '../api';

export type FlushFunction = () => Promise<unknown>;

const registry = new Set<FlushFunction>();

/** Adds a flush function; gives the function that removes it again. */
export function register_flush(flush: FlushFunction): () => void {
  registry.add(flush);
  return () => {
    registry.delete(flush);
  };
}

/** Runs every flush at once and waits for all of them. Resolves to null when all of them
 *  succeeded, else to the error of the first one (in order of registration) that failed, so
 *  that the caller can stop rather than drop what was typed. */
export async function flush_pending(): Promise<ApiError | null> {
  const flushes = [...registry];
  const results = await Promise.allSettled(
    flushes.map((flush) => {
      try {
        return flush();
      } catch (thrown) {
        return Promise.reject(thrown);
      }
    }),
  );
  for (const result of results) {
    if (result.status === 'rejected') return ApiError.from(result.reason);
  }
  return null;
}
