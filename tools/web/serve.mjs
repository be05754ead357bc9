#!/usr/bin/env node
// Serves a folder of static files on 127.0.0.1, for trying the web build and for its tests:
//   node tools/web/serve.mjs [--port N] [--max-age SECONDS] DIR
// Port 0 (the default) takes a free port. Prints the URL once it listens. A file's precompressed
// copy beside it (NAME.br, NAME.gz) goes to a browser that accepts that encoding.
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

// The encodings a request accepts, best first, of those the site ships.
const ENCODINGS = [['br', '.br'], ['gzip', '.gz']];
function accepted(header) {
  const weights = new Map();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((param) => /^\s*q=([0-9.]+)\s*$/.exec(param)).find(Boolean);
    weights.set(name, q ? Number(q[1]) : 1);
  }
  return ENCODINGS.filter(([name]) => (weights.get(name) ?? (weights.get('*') || 0)) > 0);
}

async function fileInfo(path) {
  try {
    const info = await stat(path);
    return info.isFile() ? { path, info } : null;
  } catch {
    return null;
  }
}

// Starts the server; resolves to { server, url }. Only files under root are served. maxAge, in
// seconds, is the lifetime the responses give the browser's cache; without it, the browser asks
// again each time (and gets 304 Not Modified while the file is the same).
export function serve(root, port = 0, { maxAge = null } = {}) {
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
    const plain = await fileInfo(file);
    if (plain === null) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    let chosen = plain;
    const headers = {
      'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
      'Cache-Control': maxAge === null ? 'no-cache' : `max-age=${maxAge}`,
      'Vary': 'Accept-Encoding',
      'Last-Modified': plain.info.mtime.toUTCString(),
    };
    let tag = `${plain.info.size.toString(16)}-${Math.floor(plain.info.mtimeMs).toString(16)}`;
    for (const [encoding, suffix] of accepted(request.headers['accept-encoding'])) {
      const packed = await fileInfo(file + suffix);
      if (packed !== null && packed.info.mtimeMs >= plain.info.mtimeMs) {
        chosen = packed;
        headers['Content-Encoding'] = encoding;
        tag += '-' + encoding;
        break;
      }
    }
    headers.ETag = `"${tag}"`;
    if (request.headers['if-none-match'] === headers.ETag) {
      response.writeHead(304, headers).end();
      return;
    }
    let body;
    try {
      body = await readFile(chosen.path);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => {
      done({ server, url: `http://127.0.0.1:${server.address().port}/` });
    });
  });
}

const usage = 'Usage: node tools/web/serve.mjs [--port N] [--max-age SECONDS] DIR\n' +
  'Serves DIR on 127.0.0.1 (port 0, the default, takes a free port) and prints its URL.\n' +
  'A file\'s precompressed copies NAME.br and NAME.gz go to browsers that accept them.\n' +
  '--max-age lets browsers cache each file that long, as many hosts do (default: ask each time).\n';

async function main(args) {
  let port = 0;
  let maxAge = null;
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
    } else if (args[i] === '--max-age') {
      const value = args[i + 1];
      if (value === undefined || !/^\d+$/.test(value)) {
        process.stderr.write('serve: --max-age takes a number of seconds\n' + usage);
        return 2;
      }
      maxAge = Number(value);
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
    const { url } = await serve(folders[0], port, { maxAge });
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
