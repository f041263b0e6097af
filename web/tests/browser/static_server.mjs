// A loopback server for the built interface: files from build/, every unknown path answered
// with the page, and the page sent under the same security policy as in the window.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

export function policy(commands) {
  return [
    "base-uri 'none'",
    `connect-src ${commands}`,
    "default-src 'self'",
    "font-src 'self'",
    "form-action 'none'",
    "frame-ancestors 'none'",
    "img-src 'self' data:",
    "object-src 'none'",
    "script-src 'self'",
    "style-src 'self'",
  ].join('; ');
}

export async function serve_build(root, commands = 'http://127.0.0.1:9') {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://x').pathname).replace(/\/+$/, '');
    const candidates = [path, `${path}.html`, `${path}/index.html`, '/index.html'];
    for (const candidate of candidates) {
      const file = normalize(join(root, candidate));
      if (!file.startsWith(root)) continue;
      try {
        const bytes = await readFile(file);
        const type = TYPES[extname(file)] ?? 'application/octet-stream';
        const headers = { 'content-type': type };
        if (type.startsWith('text/html')) headers['content-security-policy'] = policy(commands);
        response.writeHead(200, headers);
        response.end(bytes);
        return;
      } catch {
        // try the next candidate
      }
    }
    response.writeHead(404);
    response.end();
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((resolve) => server.close(resolve)) };
}
