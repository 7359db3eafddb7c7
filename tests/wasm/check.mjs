// Loads the fixture's module and checks it against expected.json:
//   1. the frames of the "__korvex_unstable" custom section, decoded by decode.mjs;
//   2. the number stream of every describe function, called with a host that records `inform`;
//   3. the symbols of the import records: each one the module imports once, and none shared by two
//      records that the host tells apart (by module, namespace, text or snippet);
//   4. calls of the export shims with WebAssembly-level arguments, some of them through imports that
//      this host provides (functions, static strings, statics, instance checks), and the life of a
//      class instance (constructor, method, field accessors, free).
//     node tests/wasm/check.mjs <module.wasm> [expected.json]
// Symbols and crate identifiers are computed here from the package name and version (the crate hash
// is SipHash-1-3 with zero keys), so expected.json writes them as "{hash}" and "{crate}".
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { decodeSection } from './decode.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const SECTION = '__korvex_unstable';
const HOST_MODULE = '__zorvex_placeholder__';
const HEADER = '{"schema_version":"0.2.128","version":"0.2.128"}';

// What the host gives for the fixture's imported functions, by script name (u32 in, u32 out); the
// functions of inline snippets are made from the snippets themselves.
const HOST_FUNCTIONS = {
  host_add: (a, b) => ((a >>> 0) + (b >>> 0)) >>> 0,
  helper: (x) => ((x >>> 0) * 2) >>> 0, // what js/helper.js would do
};
// The handles of the script values behind the static strings (by text) and the statics (by module),
// and the handle of the one instance of each imported class (by module, else namespace).
const HOST_STRINGS = { first: 101, second: 102 };
const HOST_STATICS = { 'pkg-a': 201, 'pkg-b': 202 };
const HOST_INSTANCES = { 'pkg-a': 7, 'pkg-b': 8, ns: 9 };

// The shims of every imported function of the frames.
function importShims(frames) {
  return frames.flatMap((f) => f.program.imports).flatMap((imp) => (imp.kind.Function ? [imp.kind.Function.shim] : []));
}

// The records of every import that names a symbol of the host module, with the program it is in:
// functions (but monomorphised ones, which have none), statics, static strings and types.
function symbolRecords(frames) {
  const out = [];
  for (const { program } of frames) {
    for (const imp of program.imports) {
      const [kind, record] = Object.entries(imp.kind)[0];
      const symbol = kind === 'Type' ? record.instanceof_shim : record.shim;
      if (symbol === undefined || record.experimental_generic_mono) continue;
      out.push({ kind, record, symbol, imp, program });
    }
  }
  return out;
}

// What the host sees of an import apart from its symbol: its module (an inline snippet by its text,
// since every invocation numbers its snippets from 0), its namespace and its record.
function hostIdentity({ kind, record, imp, program }) {
  const module = imp.module?.Inline !== undefined ? { Inline: program.inline_js[imp.module.Inline] } : imp.module;
  const rest = { ...record };
  delete rest.shim;
  delete rest.instanceof_shim;
  return JSON.stringify({ kind, module, js_namespace: imp.js_namespace, rest });
}

// The describe functions of a dynamic union's typed variants: the host derives their names from the
// lower-cased script name and the index.
function unionDescribeSymbols(frames, hash) {
  const out = new Set();
  for (const imp of frames.flatMap((f) => f.program.imports)) {
    const union = imp.kind.DynamicUnion;
    if (!union) continue;
    for (let i = 0; i < union.typed_variant_count; i++) out.add(`__kvx_dynamic_union_${union.js_name.toLowerCase()}_${i}_${hash}`);
  }
  return [...out];
}

// The host's side of the imports other than the named functions: inline snippets' functions, the
// accessors of static strings and statics, and the instance checks of imported types.
function hostImports(frames) {
  const out = {};
  for (const { kind, record, symbol, imp, program } of symbolRecords(frames)) {
    const module = imp.module?.RawNamed ?? imp.module?.Named;
    if (kind === 'Function' && imp.module?.Inline !== undefined) {
      const snippet = program.inline_js[imp.module.Inline];
      out[symbol] = new Function(`${snippet.replace(/\bexport\s+/g, '')}\nreturn ${record.function.name};`)();
    } else if (kind === 'String') {
      out[symbol] = () => HOST_STRINGS[record.string];
    } else if (kind === 'Static') {
      out[symbol] = () => HOST_STATICS[module];
    } else if (kind === 'Type') {
      const instance = HOST_INSTANCES[module ?? imp.js_namespace?.join('.')];
      out[symbol] = (idx) => ((idx >>> 0) === instance ? 1 : 0);
    }
  }
  return out;
}

// Every import record names a symbol that the module imports exactly once, and two records name one
// symbol only when the host sees the same import in both.
function checkImportSymbols(frames, module) {
  const imported = WebAssembly.Module.imports(module).filter((i) => i.module === HOST_MODULE).map((i) => i.name);
  const records = symbolRecords(frames);
  check(`each of the ${records.length} import records names a symbol that the module imports once`, () => {
    for (const { kind, symbol } of records) {
      const count = imported.filter((name) => name === symbol).length;
      assert.equal(count, 1, `${kind} ${symbol} is imported ${count} times`);
    }
  });
  check('import records that the host tells apart name symbols of their own', () => {
    const bySymbol = new Map();
    for (const r of records) {
      if (!bySymbol.has(r.symbol)) bySymbol.set(r.symbol, new Set());
      bySymbol.get(r.symbol).add(hostIdentity(r));
    }
    for (const [symbol, identities] of bySymbol) {
      assert.equal(identities.size, 1, `${symbol} is named by ${identities.size} different imports:\n${[...identities].join('\n')}`);
    }
  });
}

// The descriptor numbers of the stand-in runtime (tests/e2e/runtime/korvex/src/describe.rs).
const DESCRIPTORS = {
  I8: 0, U8: 1, CLAMPED: 2, I16: 3, U16: 4, I32: 5, U32: 6, I64: 7, U64: 8, F32: 9, F64: 10,
  BOOLEAN: 11, FUNCTION: 12, CLOSURE: 13, CACHED_STRING: 14, STRING: 15, REF: 16, REFMUT: 17,
  LONGREF: 18, SLICE: 19, VECTOR: 20, EXTERNREF: 21, NAMED_EXTERNREF: 22, ENUM: 23, STRING_ENUM: 24,
  RUST_STRUCT: 25, CHAR: 26, OPTIONAL: 27, RESULT: 28, UNIT: 29, CLAMPED_U8: 30, NONNULL: 31,
  DYNAMIC_UNION: 32, ISIZE: 33, USIZE: 34,
};

// ---- names ---------------------------------------------------------------------------------------

const MASK = (1n << 64n) - 1n;
const rotl = (x, b) => ((x << b) | (x >> (64n - b))) & MASK;

// SipHash-1-3 with both keys zero over `data` (a Uint8Array).
function siphash13(data) {
  let v0 = 0x736f6d6570736575n;
  let v1 = 0x646f72616e646f6dn;
  let v2 = 0x6c7967656e657261n;
  let v3 = 0x7465646279746573n;
  const round = () => {
    v0 = (v0 + v1) & MASK; v1 = rotl(v1, 13n); v1 ^= v0; v0 = rotl(v0, 32n);
    v2 = (v2 + v3) & MASK; v3 = rotl(v3, 16n); v3 ^= v2;
    v0 = (v0 + v3) & MASK; v3 = rotl(v3, 21n); v3 ^= v0;
    v2 = (v2 + v1) & MASK; v1 = rotl(v1, 17n); v1 ^= v2; v2 = rotl(v2, 32n);
  };
  const word = (at, n) => {
    let m = 0n;
    for (let i = n - 1; i >= 0; i--) m = (m << 8n) | BigInt(data[at + i]);
    return m;
  };
  const full = data.length - (data.length % 8);
  for (let at = 0; at < full; at += 8) {
    const m = word(at, 8);
    v3 ^= m; round(); v0 ^= m;
  }
  const last = (BigInt(data.length & 0xff) << 56n) | word(full, data.length - full);
  v3 ^= last; round(); v0 ^= last;
  v2 ^= 0xffn;
  round(); round(); round();
  return v0 ^ v1 ^ v2 ^ v3;
}

function concatBytes(...parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

// A text as the hasher is fed one: its UTF-8 bytes, then 0xFF.
const hashedText = (s) => concatBytes(new TextEncoder().encode(s), [0xff]);

function le(value, bytes) {
  const out = new Uint8Array(bytes);
  for (let i = 0; i < bytes; i++) out[i] = Number((BigInt(value) >> BigInt(8 * i)) & 0xffn);
  return out;
}

// The crate's short hash: over the crate hash (8 bytes) and the 32-bit integer 0.
function crateShortHash(name, version) {
  const crateHash = siphash13(concatBytes(hashedText(name), hashedText(version)));
  return siphash13(concatBytes(le(crateHash, 8), le(0, 4))).toString(16).padStart(16, '0');
}

function packageOf(manifest) {
  const text = fs.readFileSync(manifest, 'utf8');
  const pkg = text.split(/^\[/m).find((s) => s.startsWith('package]'));
  const field = (key) => pkg.match(new RegExp(`^${key}\\s*=\\s*"([^"]*)"`, 'm'))[1];
  return { name: field('name'), version: field('version') };
}

// The export symbol of a function: namespace parts and the name joined by "__" (for a method the
// class in lower case, "_" and the name), then the hash.
function exportSymbol(exp, hash) {
  const name = exp.js_class === null ? exp.function.name : `${exp.js_class.toLowerCase()}_${exp.function.name}`;
  return [...(exp.js_namespace ?? []), name].join('__') + '_' + hash;
}

// The exports of a class's own glue: its free function and each field's getter and setter. The
// getters have describe functions.
function classSymbols(frames, hash) {
  const glue = [];
  const getters = [];
  for (const s of frames.flatMap((f) => f.program.structs)) {
    const cls = s.js_name.toLowerCase();
    glue.push(`__kvx_${cls}_free_${hash}`);
    for (const field of s.fields) {
      const getter = `__kvx_get_${cls}_${field.js_name}_${hash}`;
      getters.push(getter);
      glue.push(getter);
      if (!field.readonly) glue.push(`__kvx_set_${cls}_${field.js_name}_${hash}`);
    }
  }
  return { glue, getters };
}

// ---- expected values -----------------------------------------------------------------------------

// "{hash}" and "{crate}" in every text of `value`.
function substitute(value, names) {
  if (typeof value === 'string') return value.replaceAll('{hash}', names.hash).replaceAll('{crate}', names.crate);
  if (Array.isArray(value)) return value.map((v) => substitute(v, names));
  if (value && typeof value === 'object') {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [substitute(k, names), substitute(v, names)]));
  }
  return value;
}

// A program as expected.json writes it: fields that are empty may be left out.
function fullProgram(program, names) {
  return {
    exports: [],
    enums: [],
    imports: [],
    structs: [],
    typescript_custom_sections: [],
    local_modules: [],
    inline_js: [],
    unique_crate_identifier: names.crate,
    package_json: null,
    linked_modules: [],
    ...program,
  };
}

// A descriptor as expected.json writes it: numbers, names of DESCRIPTORS, and {"chars": text} for a
// length in characters followed by the code point of each character.
function descriptorNumbers(items) {
  return items.flatMap((item) => {
    if (typeof item === 'number') return [item];
    if (typeof item === 'string') {
      if (!(item in DESCRIPTORS)) throw new Error(`unknown descriptor name ${item}`);
      return [DESCRIPTORS[item]];
    }
    const chars = [...item.chars].map((c) => c.codePointAt(0));
    return [chars.length, ...chars];
  });
}

// ---- the checks ----------------------------------------------------------------------------------

const results = { passed: 0, failed: 0 };
function check(name, body) {
  try {
    body();
    results.passed++;
    console.log(`ok   ${name}`);
  } catch (err) {
    results.failed++;
    console.log(`FAIL ${name}\n${indent(err.message)}`);
  }
}
const indent = (text) => text.replace(/^/gm, '    ');
const show = (value) => JSON.stringify(value, null, 1);

// What a frame is about: the names of its exports and enums, and its TypeScript texts.
function frameKey(program) {
  return JSON.stringify([
    program.exports.map((e) => e.function.name),
    program.enums.map((e) => e.js_name),
    program.typescript_custom_sections,
  ]);
}

// Matches decoded frames against expected ones whatever their order (the linker's), each once.
function checkFrames(frames, expectedFrames, names) {
  check(`${frames.length} frames, each with the fixed header`, () => {
    for (const f of frames) assert.equal(f.header_text, HEADER);
    assert.deepEqual(frames[0]?.header, { schema_version: '0.2.128', version: '0.2.128' });
  });
  const left = frames.map((f) => ({ program: f.program, padded_texts: f.padded_texts }));
  for (const e of expectedFrames) {
    const want = { program: fullProgram(e.program, names), padded_texts: e.padded_texts ?? [] };
    check(`frame: ${e.name}`, () => {
      const at = left.findIndex((got) => {
        try {
          assert.deepEqual(got, want);
          return true;
        } catch {
          return false;
        }
      });
      if (at < 0) {
        // The frame of the same item, if any, shows where the records differ.
        const same = left.find((got) => frameKey(got.program) === frameKey(want.program));
        if (same) assert.deepEqual(same, want);
        assert.fail(`no decoded frame equals\n${show(want)}`);
      }
      left.splice(at, 1);
    });
  }
  check('no frame beyond the expected ones', () => {
    if (left.length) assert.fail(`unexpected frames:\n${show(left)}`);
  });
}

function main() {
  const [wasmFile, expectedFile = path.join(HERE, 'expected.json')] = process.argv.slice(2);
  if (!wasmFile) throw new Error('usage: check.mjs <module.wasm> [expected.json]');
  const pkg = packageOf(path.join(HERE, 'section', 'Cargo.toml'));
  const hash = crateShortHash(pkg.name, pkg.version);
  const names = { hash, crate: `${pkg.name}-${hash}` };
  const expected = substitute(JSON.parse(fs.readFileSync(expectedFile, 'utf8')), names);
  const module = new WebAssembly.Module(fs.readFileSync(wasmFile));

  // 1. The section.
  const sections = WebAssembly.Module.customSections(module, SECTION);
  let frames = [];
  check(`one "${SECTION}" section that decodes`, () => {
    assert.equal(sections.length, 1, `${sections.length} sections`);
    frames = decodeSection(sections[0]);
  });
  checkFrames(frames, expected.frames, names);

  // The host: `inform` records while a describe function runs; `throw` raises the message; every
  // other import of the host module fails the call that reaches it.
  let informed = null;
  let memory = null;
  class ScriptException extends Error {}
  const host = {
    __zorvex_describe(v) {
      if (!informed) throw new Error('__zorvex_describe called outside a describe function');
      informed.push(v >>> 0);
    },
    __zorvex_throw(ptr, len) {
      const bytes = new Uint8Array(memory.buffer, ptr >>> 0, len >>> 0);
      throw new ScriptException(new TextDecoder().decode(bytes));
    },
  };
  // The host's side of the fixture's imports, found by their script names in the metadata.
  const hostFunctions = hostImports(frames);
  for (const frame of frames) {
    for (const imp of frame.program.imports) {
      const fn = imp.kind.Function;
      if (fn && HOST_FUNCTIONS[fn.function.name]) hostFunctions[fn.shim] = HOST_FUNCTIONS[fn.function.name];
    }
  }
  const imports = { [HOST_MODULE]: {} };
  const foreign = [];
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.module !== HOST_MODULE) {
      foreign.push(`${imp.module}.${imp.name}`);
      continue;
    }
    imports[HOST_MODULE][imp.name] = host[imp.name] ?? hostFunctions[imp.name] ?? (() => {
      throw new Error(`unexpected call of the host import ${imp.name}`);
    });
  }
  let instance;
  check('the module instantiates with the host imports', () => {
    if (foreign.length) assert.fail(`imports of other modules: ${foreign.join(', ')}`);
    instance = new WebAssembly.Instance(module, imports);
    memory = instance.exports.memory;
  });
  if (!instance) return;
  const exported = WebAssembly.Module.exports(module).map((e) => e.name);

  // 2. Describe functions, one per export of the metadata, named after its symbol.
  // Imported functions and statics have describe functions too, named after their shims, and the
  // typed variants of dynamic unions by the names the host derives.
  const classes = classSymbols(frames, hash);
  const staticShims = frames.flatMap((f) => f.program.imports).flatMap((imp) => (imp.kind.Static ? [imp.kind.Static.shim] : []));
  const symbols = [
    ...frames.flatMap((f) => f.program.exports).map((exp) => exportSymbol(exp, hash)),
    ...importShims(frames),
    ...staticShims,
    ...unionDescribeSymbols(frames, hash),
    ...classes.getters,
  ];
  check('the shims and describe functions are the exports of the metadata', () => {
    const shims = [...frames.flatMap((f) => f.program.exports).map((exp) => exportSymbol(exp, hash)), ...classes.glue];
    assert.deepEqual(exported.filter((n) => n.endsWith(`_${hash}`) && !n.startsWith('__zorvex_describe_')).sort(), shims.sort());
    assert.deepEqual(exported.filter((n) => n.startsWith('__zorvex_describe_')).sort(), symbols.map((s) => `__zorvex_describe_${s}`).sort());
    assert.deepEqual(Object.keys(expected.describe).sort(), [...symbols].sort());
  });
  for (const [symbol, items] of Object.entries(expected.describe)) {
    check(`describe ${symbol}`, () => {
      const describe = instance.exports[`__zorvex_describe_${symbol}`];
      assert.ok(describe, `no export __zorvex_describe_${symbol}`);
      informed = [];
      try {
        describe();
        assert.deepEqual(informed, descriptorNumbers(items));
      } finally {
        informed = null;
      }
    });
  }

  checkClass(instance, hash);

  // 3. The symbols of the imports.
  checkImportSymbols(frames, module);

  // 4. Shim calls. An argument {"str": text} is written into the module's memory and passed as
  // its pointer and length; numbers are passed as they are.
  for (const call of expected.calls) {
    const label = `call ${call.export}(${call.args.map((a) => JSON.stringify(a)).join(', ')})`;
    check(label, () => {
      const shim = instance.exports[call.export];
      assert.ok(shim, `no export ${call.export}`);
      const args = call.args.flatMap((a) => (typeof a === 'object' ? writeStr(instance, a.str) : [a]));
      assert.equal(shim.length, args.length, 'parameter count of the shim');
      if ('throws' in call) {
        assert.throws(() => shim(...args), (err) => err instanceof ScriptException && err.message === call.throws);
      } else {
        assert.equal(shim(...args), call.result ?? undefined); // JSON's null: a shim without result
      }
    });
  }
}

// A class instance's life from the host's side: the constructor gives the pointer to its cell, a
// method and the field accessors use it, and the free function releases it.
function checkClass(instance, hash) {
  check('class Tally: construct, call a method, read and write a field, free', () => {
    const e = instance.exports;
    const me = e[`tally_new_${hash}`](5);
    assert.notEqual(me, 0, 'a null instance pointer');
    assert.equal(e[`tally_add_${hash}`](me, 3), 8);
    assert.equal(e[`__kvx_get_tally_total_${hash}`](me), 8);
    e[`__kvx_set_tally_total_${hash}`](me, 1);
    assert.equal(e[`tally_add_${hash}`](me, 1), 2);
    e[`__kvx_tally_free_${hash}`](me, 0);
  });
}

function writeStr(instance, text) {
  const bytes = new TextEncoder().encode(text);
  const ptr = instance.exports.__kvx_malloc(bytes.length, 1) >>> 0;
  new Uint8Array(instance.exports.memory.buffer, ptr, bytes.length).set(bytes);
  return [ptr, bytes.length];
}

try {
  main();
} catch (err) {
  results.failed++;
  console.log(`FAIL ${err.stack}`);
}
console.log(`${results.passed} passed, ${results.failed} failed`);
process.exitCode = results.failed ? 1 : 0;
