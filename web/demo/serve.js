// A small static file server for the demo, on 127.0.0.1 only: web/ at /
// (the page at /demo/, the package's module and wasm beside it), the
// sample models at /models/ and three.js from the demo's node_modules at
// /three/.
//   node web/demo/serve.js [PORT]      (default 8080; 0 picks a free one)
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const roots = [
  ['/models/', join(here, '..', '..', 'samples', 'models')],
  ['/three/', join(here, 'node_modules', 'three')],
  ['/', join(here, '..')],
];

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.css': 'text/css',
  '.png': 'image/png',
  '.mqo': 'text/plain; charset=utf-8',
  '.joy': 'application/octet-stream',
};

// The file a URL path names, or null when it leaves its root.
function fileOf(urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  for (const [prefix, dir] of roots) {
    if (!path.startsWith(prefix)) continue;
    const file = normalize(join(dir, path.slice(prefix.length)));
    if (file !== dir && !file.startsWith(dir + sep)) return null;
    return file;
  }
  return null;
}

export function startServer(port = 8080) {
  const server = createServer(async (request, response) => {
    let file = fileOf(request.url ?? '/');
    try {
      if (file && (await stat(file)).isDirectory()) file = join(file, 'index.html');
      if (!file || request.method !== 'GET') throw new Error('not served');
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': types[extname(file)] ?? 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found\n');
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address();
      resolve({ server, url: `http://127.0.0.1:${bound}/demo/` });
    });
  });
}

if (process.argv[1] && fileURLToPath(import.meta.url) === normalize(process.argv[1])) {
  const port = process.argv[2] !== undefined ? Number(process.argv[2]) : 8080;
  const { url } = await startServer(port);
  console.log(`Tumbrel demo: ${url}  (Ctrl-C stops)`);
}
