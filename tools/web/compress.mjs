#!/usr/bin/env node
// Writes the precompressed copies a static host can send in place of a file: NAME.br (brotli, at
// its best) and NAME.gz (gzip -9) beside each NAME given, for browsers that accept them.
//   node tools/web/compress.mjs DIR NAME...
// The copies are the same on every run, so a site built twice is the same byte for byte.
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const usage = 'Usage: node tools/web/compress.mjs DIR NAME...\n' +
  'Writes DIR/NAME.br and DIR/NAME.gz, the brotli and gzip copies of each DIR/NAME.\n';

const args = process.argv.slice(2);
if (args.includes('--help') || args.includes('-h')) {
  process.stdout.write(usage);
  process.exit(0);
}
if (args.length < 2) {
  process.stderr.write('compress: give the folder and at least one file in it\n' + usage);
  process.exit(2);
}
const [dir, ...names] = args;
for (const name of names) {
  const path = join(dir, name);
  let bytes;
  try {
    bytes = readFileSync(path);
  } catch (error) {
    process.stderr.write(`compress: ${path}: cannot be read (${error.code || error.message})\n`);
    process.exit(1);
  }
  const copies = {
    '.br': brotliCompressSync(bytes, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
        [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      },
    }),
    '.gz': gzipSync(bytes, { level: 9 }),
  };
  for (const [suffix, packed] of Object.entries(copies)) {
    try {
      writeFileSync(path + suffix, packed);
    } catch (error) {
      process.stderr.write(`compress: ${path + suffix}: cannot be written (${error.code || error.message})\n`);
      process.exit(1);
    }
  }
}
