// A loopback stand-in for the report endpoint: it answers each report with the next status of
// its list (the last one again once the list is used up) and keeps the bodies it was sent.
import { createServer } from 'node:http';

export async function start_sink(statuses = [201]) {
  const reports = [];
  let next = 0;
  const server = createServer((request, response) => {
    const cors = {
      'Access-Control-Allow-Origin': request.headers.origin ?? '*',
      'Access-Control-Allow-Methods': 'POST',
      'Access-Control-Allow-Headers': 'content-type',
    };
    if (request.method === 'OPTIONS') {
      response.writeHead(204, cors).end();
      return;
    }
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const status = statuses[Math.min(next, statuses.length - 1)];
      next += 1;
      reports.push({
        method: request.method,
        path: request.url,
        type: request.headers['content-type'],
        body: Buffer.concat(chunks).toString('utf8'),
        status,
      });
      response.writeHead(status, cors).end();
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/v1/reports`,
    reports,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
