// Reads the JCAMP-DX files back with the npm package jcampconverter and holds them to the text
// tables of the same files: a block per intensity column (a LINK block with ##BLOCKS before them
// where there are not exactly one), the units, ##NPOINTS, ##FIRSTX / ##LASTX, and every (x, y)
// pair as the same number as the text table's cells.
// jcampconverter decodes (XY..XY) pairs under ##PEAK TABLE but keeps ##XYPOINTS as text, so the
// pairs are given to it a second time under that label (the same syntax) to have them decoded.
// Usage: node check_jcamp.mjs JCAMPCONVERTER_JS TXT_DIR JDX_DIR

import { readFileSync, readdirSync, existsSync } from 'node:fs';
import { join, basename } from 'node:path';
import { pathToFileURL } from 'node:url';

const [converterPath, txtDir, jdxDir] = process.argv.slice(2);
const { convert } = await import(pathToFileURL(converterPath).href);

const HEADING_LINES = 3;

function textTable(path) {
  const text = readFileSync(path, 'latin1');
  const lines = text.slice(0, -2).split('\r\n');
  const rows = lines.slice(HEADING_LINES).map((line) => line.split('\t'));
  const runs = lines[2].split('\t').length - 1;
  return { units: lines[1], rows, runs };
}

function number(cell) {
  if (cell === 'NAN') return NaN;
  if (cell === 'INF') return Infinity;
  if (cell === '-INF') return -Infinity;
  return Number(cell);
}

function expectedXUnits(units) {
  if (units.startsWith('x-data = Pixel')) return 'PIXELS';
  return units.includes('[/cm]') ? '1/CM' : 'NANOMETERS';
}

// A non-finite cell (NAN, INF, -INF) has no number in JCAMP-DX; the reader gives NaN for it.
let nonFinite = 0;
function same(read, expected) {
  if (!Number.isFinite(expected) && Number.isNaN(read)) {
    nonFinite += 1;
    return true;
  }
  return Object.is(read, expected) || read === expected;
}

function checkFile(txtPath, jdxPath) {
  const table = textTable(txtPath);
  const text = readFileSync(jdxPath, 'utf8');
  const labels = convert(text, { keepRecordsRegExp: /.*/ }).flatten;
  const pairs = convert(text.replaceAll('##XYPOINTS=', '##PEAK TABLE='), {}).flatten;
  const problems = [];
  let blocks = labels;
  if (table.runs !== 1) {
    const link = labels[0];
    if (link?.dataType !== 'LINK' || link.info.BLOCKS !== table.runs) {
      problems.push(`no LINK block of ##BLOCKS=${table.runs}`);
    }
    blocks = labels.slice(1);
  }
  const dataBlocks = table.runs !== 1 ? pairs.slice(1) : pairs;
  if (blocks.length !== table.runs || dataBlocks.length !== table.runs) {
    problems.push(`${blocks.length} blocks for ${table.runs} columns`);
    return { problems, points: 0 };
  }
  const yUnits = table.units.includes('[kcounts') ? 'KCOUNTS' : 'COUNTS';
  let points = 0;
  for (let k = 0; k < table.runs; ++k) {
    const info = blocks[k].info;
    const where = `block ${k + 1}`;
    const held = table.rows.filter((row) => row[k + 1] !== undefined && row[k + 1] !== '');
    if (info.XUNITS !== expectedXUnits(table.units)) problems.push(`${where}: XUNITS ${info.XUNITS}`);
    if (info.YUNITS !== yUnits) problems.push(`${where}: YUNITS ${info.YUNITS}`);
    if (info.NPOINTS !== held.length) problems.push(`${where}: NPOINTS ${info.NPOINTS}, ${held.length} cells`);
    if (blocks[k].meta.COLUMN !== `int${k + 1}`) problems.push(`${where}: $COLUMN ${blocks[k].meta.COLUMN}`);
    if (held.length > 0) {
      if (!same(info.FIRSTX, number(held[0][0]))) problems.push(`${where}: FIRSTX ${info.FIRSTX}`);
      if (!same(info.LASTX, number(held.at(-1)[0]))) problems.push(`${where}: LASTX ${info.LASTX}`);
    }
    const data = dataBlocks[k].spectra[0]?.data ?? { x: [], y: [] };
    if (data.x.length !== held.length) {
      problems.push(`${where}: ${data.x.length} pairs, ${held.length} cells`);
      continue;
    }
    held.forEach((row, j) => {
      if (!same(data.x[j], number(row[0])) || !same(data.y[j], number(row[k + 1]))) {
        problems.push(`${where}, pair ${j + 1}: ${data.x[j]}, ${data.y[j]} against ${row[0]}, ${row[k + 1]}`);
      }
    });
    points += held.length;
  }
  return { problems, points };
}

const txtFiles = readdirSync(txtDir).filter((name) => name.endsWith('.txt')).sort();
let files = 0;
let blocks = 0;
let points = 0;
const failures = [];
for (const name of txtFiles) {
  const jdx = join(jdxDir, basename(name, '.txt') + '.jdx');
  if (!existsSync(jdx)) {
    failures.push(`${jdx}: missing`);
    continue;
  }
  const checked = checkFile(join(txtDir, name), jdx);
  failures.push(...checked.problems.slice(0, 5).map((problem) => `${jdx}: ${problem}`));
  if (checked.problems.length === 0) {
    files += 1;
    blocks += textTable(join(txtDir, name)).runs;
    points += checked.points;
  }
}
for (const failure of failures) console.error(`check_jcamp: ${failure}`);
console.log(`check_jcamp: ${files} of ${txtFiles.length} JCAMP-DX files read back as their text tables, ` +
  `${blocks} blocks, ${points} pairs (${nonFinite} non-finite values read as NaN), ` +
  `${failures.length} differences`);
process.exit(failures.length > 0 || txtFiles.length === 0 ? 1 : 0);
