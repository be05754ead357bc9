#!/usr/bin/env node
// Serves a folder of static files on 127.0.0.1, for trying the web build and for its tests:
//   node tools/web/serve.mjs [--port N] DIR
// Port 0 (the default) takes a free port. Prints the URL once it listens.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
  '.css': 'text/css; charset=utf-8',
};

// Starts the server; resolves to { server, url }. Only files under root are served.
export function serve(root, port = 0) {
  const base = resolve(root);
  const server = createServer(async (request, response) => {
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    } catch {
      response.writeHead(400).end('bad request');
      return;
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(base, path));
    if (file !== base && !file.startsWith(base + sep)) {
      response.writeHead(403).end('forbidden');
      return;
    }
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-cache',
      });
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      done({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

const usage = 'Usage: node tools/web/serve.mjs [--port N] DIR\n' +
  'Serves DIR on 127.0.0.1 (port 0, the default, takes a free port) and prints its URL.\n';

async function main(args) {
  let port = 0;
  const folders = [];
  for (let i = 0; i < args.length; i += 1) {
    if (args[i] === '--help' || args[i] === '-h') {
      process.stdout.write(usage);
      return 0;
    }
    if (args[i] === '--port') {
      const value = args[i + 1];
      if (value === undefined || !/^\d+$/.test(value) || Number(value) > 65535) {
        process.stderr.write('serve: --port takes a number from 0 to 65535\n' + usage);
        return 2;
      }
      port = Number(value);
      i += 1;
    } else {
      folders.push(args[i]);
    }
  }
  if (folders.length !== 1) {
    process.stderr.write('serve: give exactly one folder to serve\n' + usage);
    return 2;
  }
  try {
    if (!(await stat(folders[0])).isDirectory()) throw new Error('not a folder');
  } catch {
    process.stderr.write(`serve: ${folders[0]}: no such folder\n`);
    return 1;
  }
  try {
    const { url } = await serve(folders[0], port);
    process.stdout.write(`RazezAde is served at ${url}  (Ctrl+C stops)\n`);
  } catch (error) {
    process.stderr.write(`serve: cannot listen on 127.0.0.1:${port}: ${error.message}\n`);
    return 1;
  }
  return null;  // keeps serving
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main(process.argv.slice(2)).then((code) => { if (code !== null) process.exit(code); });
}
