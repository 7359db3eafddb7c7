// Checks of the section reader over frames assembled by hand from the wire format, so that a wrong
// field order, width or tag in decode.mjs is caught before it is trusted with a real module.
//     node tests/wasm/decode_test.mjs
import assert from 'node:assert/strict';

import { DecodeError, decodeSection } from './decode.mjs';

const HEADER = '{"schema_version":"0.2.128","version":"0.2.128"}';

// Bytes from a mix of numbers, arrays and texts (a text is `t(...)`: one length byte, then UTF-8).
function bytes(...parts) {
  const out = [];
  for (const p of parts) {
    if (typeof p === 'number') out.push(p);
    else if (p instanceof Uint8Array || Array.isArray(p)) out.push(...p);
    else throw new Error(`bad part ${p}`);
  }
  return out;
}
function raw(s) {
  return [...new TextEncoder().encode(s)];
}
function t(s) {
  const b = raw(s);
  assert.ok(b.length < 0x80, 'one length byte');
  return [b.length, ...b];
}
function le32(n) {
  return [n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, (n >>> 24) & 0xff];
}
function frame(payload, header = HEADER) {
  const h = raw(header);
  return [...le32(h.length), ...h, ...le32(payload.length), ...payload];
}

const CRATE = 'c-0123456789abcdef';
// The tail of a program after its custom sections when all else is empty.
const EMPTY_TAIL = bytes(0x00, 0x00, t(CRATE), 0x00, 0x00);

function emptyProgram(over = {}) {
  return {
    exports: [],
    enums: [],
    imports: [],
    structs: [],
    typescript_custom_sections: [],
    local_modules: [],
    inline_js: [],
    unique_crate_identifier: CRATE,
    package_json: null,
    linked_modules: [],
    ...over,
  };
}

const cases = [
  {
    name: 'empty program: 28 payload bytes',
    section: frame(bytes(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, t(CRATE), 0x00, 0x00)),
    programs: [emptyProgram()],
  },
  {
    name: 'export with every optional field, a getter and a private start',
    section: frame(bytes(
      0x01, // exports
      0x01, t('Point'), // js_class
      0x02, t(' Adds.'), t(''), // comments
      0x01, // consumed
      // function: arguments
      0x02,
      t('a'), 0x01, t('number'), 0x00, 0x00,
      t('b'), 0x00, 0x01, 0x01, t('the b'),
      0x00, 0x01, t('add'), 0x01, 0x00, 0x01, // is_async, jspi, name, generate_typescript, generate_jsdoc, variadic
      0x00, 0x01, t('sum'), // ret_js_type, ret_desc
      0x01, 0x02, t('m'), t('n'), // js_namespace
      0x01, 0x00, 0x02, t('x'), // method kind: instance getter "x"
      0x02, // start: private
      0x01, t('E'), 0x01, 0x02, t('A'), 0xff, 0xff, 0xff, 0xff, 0x0f, 0x00, t('B'), 0xac, 0x02, 0x01, t(' b'),
      0x00, 0x01, 0x00, 0x00, // enum: comments, generate_typescript, js_namespace, private
      0x00, 0x00, // imports, structs
      0x00, 0x00, 0x00, t(CRATE), 0x01, t('/p/package.json'), 0x00,
    )),
    programs: [emptyProgram({
      exports: [{
        js_class: 'Point',
        comments: [' Adds.', ''],
        consumed: true,
        function: {
          arguments: [
            { name: 'a', js_type: 'number', optional: false, desc: null },
            { name: 'b', js_type: null, optional: true, desc: 'the b' },
          ],
          is_async: false,
          jspi: true,
          name: 'add',
          generate_typescript: true,
          generate_jsdoc: false,
          variadic: true,
          ret_js_type: null,
          ret_desc: 'sum',
        },
        js_namespace: ['m', 'n'],
        method_kind: { Operation: { is_static: false, kind: { Getter: 'x' } } },
        start: 'Private',
      }],
      enums: [{
        js_name: 'E',
        signed: true,
        variants: [
          { js_name: 'A', value: 4294967295, comments: [] },
          { js_name: 'B', value: 300, comments: [' b'] },
        ],
        comments: [],
        generate_typescript: true,
        js_namespace: null,
        private: false,
      }],
      package_json: '/p/package.json',
    })],
  },
  {
    name: 'imports, structs, local and linked modules',
    section: frame(bytes(
      0x00, 0x00, // exports, enums
      0x02, // imports
      0x01, 0x02, 0x02, 0x00, 0x01, t('again'), 0x01, // module Inline 2, no namespace, reexport, generate_typescript
      0x00, t('__kvx_f'), 0x01, 0x00, 0x00, 0x01, // Function: shim, catch, variadic, assert_no_shim, suspending
      0x01, t('C'), 0x00, // method: class C, constructor
      0x01, 0x00, 0x00, 0x00, t('f'), 0x01, 0x01, 0x00, 0x00, 0x00, 0x01, // structural, function, generic mono
      0x01, 0x01, t('fs'), 0x01, 0x01, t('n'), 0x00, 0x00, // module RawNamed fs, namespace [n], no reexport, ts off
      0x05, t('U'), 0x02, t('a'), t('b'), 0x03, 0x00, 0x01, 0x00, 0x01, // DynamicUnion
      0x01, // structs
      t('S'), 0x01, t('x'), 0x01, 0x00, 0x01, 0x00, // one field
      0x00, 0x01, 0x01, 0x00, 0x01, 0x01, t('Base'), 0x00, 0x01, 0x00,
      0x00, // typescript sections
      0x01, t('k-0/a.js'), t('export {}'), 0x01, // local modules
      0x01, t('x'), // inline_js
      t(CRATE), 0x00,
      0x01, 0x00, t('k-0/a.js'), t('link0'), // linked modules
    )),
    programs: [emptyProgram({
      imports: [
        {
          module: { Inline: 2 },
          js_namespace: null,
          reexport: 'again',
          generate_typescript: true,
          kind: { Function: {
            shim: '__kvx_f', catch: true, variadic: false, assert_no_shim: false, suspending: true,
            method: { class: 'C', kind: 'Constructor' },
            structural: true,
            function: {
              arguments: [], is_async: false, jspi: false, name: 'f', generate_typescript: true,
              generate_jsdoc: true, variadic: false, ret_js_type: null, ret_desc: null,
            },
            experimental_generic_mono: true,
          } },
        },
        {
          module: { RawNamed: 'fs' },
          js_namespace: ['n'],
          reexport: null,
          generate_typescript: false,
          kind: { DynamicUnion: {
            js_name: 'U', string_variant_values: ['a', 'b'], typed_variant_count: 3, comments: [],
            generate_typescript: true, private: false, fallback: true,
          } },
        },
      ],
      structs: [{
        js_name: 'S',
        fields: [{ js_name: 'x', readonly: true, comments: [], generate_typescript: true, generate_jsdoc: false }],
        comments: [],
        is_inspectable: true,
        generate_typescript: true,
        js_namespace: null,
        private: true,
        parent: 'Base',
        extends_js_class: null,
        extends_js_namespace: [],
      }],
      local_modules: [{ identifier: 'k-0/a.js', contents: 'export {}', linked_module: true }],
      inline_js: ['x'],
      linked_modules: [{ module: { Named: 'k-0/a.js' }, link_function_name: 'link0' }],
    })],
  },
  {
    name: 'custom sections: a 200-byte text, an expression text with a padded length, two frames',
    section: [
      ...frame(bytes(0x00, 0x00, 0x00, 0x00, 0x02, 0xc8, 0x01, raw('y'.repeat(200)), 0x83, 0x80, 0x80, 0x80, 0x00, raw('abc'), EMPTY_TAIL)),
      ...frame(bytes(0x00, 0x00, 0x00, 0x00, 0x00, EMPTY_TAIL)),
    ],
    programs: [emptyProgram({ typescript_custom_sections: ['y'.repeat(200), 'abc'] }), emptyProgram()],
    padded: [['abc'], []],
  },
  // Malformed sections: each must be refused, not read as something else.
  { name: 'truth value 2', section: frame(bytes(0x01, 0x00, 0x00, 0x02)), error: /truth value 2/ },
  { name: 'unknown start kind', section: frame(bytes(0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, t('f'), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03)), error: /unknown tag 3/ },
  { name: 'payload shorter than its program', section: frame(bytes(0x00, 0x00, 0x00)), error: /end of data/ },
  { name: 'bytes left after the program', section: frame(bytes(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, t(CRATE), 0x00, 0x00, 0x00)), error: /1 payload bytes left/ },
  { name: 'payload length past the section', section: frame(bytes(0x00)).slice(0, -1), error: /runs past the end/ },
  { name: 'six-byte number', section: frame(bytes(0x80, 0x80, 0x80, 0x80, 0x80, 0x00)), error: /LEB128/ },
  { name: 'text that is not UTF-8', section: frame(bytes(0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0xc3, 0x28, 0x00, 0x00)), error: /not UTF-8/ },
];

let failed = 0;
for (const c of cases) {
  try {
    if (c.error) {
      assert.throws(() => decodeSection(new Uint8Array(c.section)), (err) => err instanceof DecodeError && c.error.test(err.message));
    } else {
      const frames = decodeSection(new Uint8Array(c.section));
      assert.deepEqual(frames.map((f) => f.header_text), c.programs.map(() => HEADER));
      assert.deepEqual(frames.map((f) => f.program), c.programs);
      assert.deepEqual(frames.map((f) => f.padded_texts), c.padded ?? c.programs.map(() => []));
    }
    console.log(`ok   ${c.name}`);
  } catch (err) {
    failed++;
    console.log(`FAIL ${c.name}\n${err.message}`);
  }
}
console.log(`${cases.length - failed} passed, ${failed} failed`);
process.exitCode = failed ? 1 : 0;
