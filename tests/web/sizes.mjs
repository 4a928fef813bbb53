// The page's payload: its three files, and its manifest and worker where it
// has them, raw and with gzip -9 (what a server would send compressed).
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

export const PageFiles = ['index.html', 'morvathelquint.js', 'morvathelquint.wasm', 'manifest.webmanifest', 'sw.js'];

export function pageSizes(site) {
  const files = PageFiles.filter((name) => fs.existsSync(path.join(site, name))).map((name) => {
    const data = fs.readFileSync(path.join(site, name));
    return { name, raw: data.length, gzip: zlib.gzipSync(data, { level: 9 }).length };
  });
  return { files, raw: files.reduce((sum, f) => sum + f.raw, 0), gzip: files.reduce((sum, f) => sum + f.gzip, 0) };
}
