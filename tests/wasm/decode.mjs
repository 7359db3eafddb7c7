// A reader of the "__korvex_unstable" custom section, written from the wire format rather than from
// the encoder, so that a disagreement between the two shows up as a failed decode or a wrong record.
//
// A section is a run of frames: u32 LE header length J, J bytes of JSON header, u32 LE payload
// length C, C bytes of payload. The payload is one program record; records are their fields one
// after the other, with unsigned LEB128 numbers, one-byte truth values and tags, length-prefixed
// UTF-8 texts, count-prefixed lists and 00/01-prefixed optional values.
//
// Records come out as plain objects with the fields in wire order. A variant without data is its
// name ("Constructor", "Public"); a variant with data is an object with one key ({"Getter": "x"}).
// The decoder is strict: a truth value other than 0 or 1, an unknown tag, an overlong number, text
// that is not UTF-8, a short frame or leftover payload bytes all raise a DecodeError naming the
// byte offset in the section.

export class DecodeError extends Error {}

const utf8 = new TextDecoder('utf-8', { fatal: true });

export class Reader {
  // `bytes`: a Uint8Array; `base`: the offset of bytes[0] in the section, for messages.
  constructor(bytes, base = 0) {
    this.bytes = bytes;
    this.pos = 0;
    this.base = base;
    // Texts whose length came in a padded form (more LEB128 bytes than the value needs): that is
    // how a text evaluated by the compiler (a constant expression) carries its length.
    this.paddedTexts = [];
  }

  fail(what) {
    throw new DecodeError(`${what} at byte ${this.base + this.pos}`);
  }

  u8(what = 'byte') {
    if (this.pos >= this.bytes.length) this.fail(`end of data inside ${what}`);
    return this.bytes[this.pos++];
  }

  // Unsigned LEB128 of a 32-bit value: at most 5 bytes, and the fifth carries at most 4 bits.
  // Returns [value, byte count].
  leb(what) {
    let value = 0;
    for (let i = 0; i < 5; i++) {
      const b = this.u8(what);
      if (i === 4 && b > 0x0f) this.fail(`${what}: LEB128 value above 2^32-1 or longer than 5 bytes`);
      value += (b & 0x7f) * 2 ** (7 * i);
      if ((b & 0x80) === 0) return [value, i + 1];
    }
    return [value, 5]; // not reached: the fifth byte is below 0x80
  }

  u32(what = 'u32') {
    return this.leb(what)[0];
  }

  bool(what = 'truth value') {
    const b = this.u8(what);
    if (b > 1) {
      this.pos--;
      this.fail(`${what}: truth value ${b}`);
    }
    return b === 1;
  }

  // The tag byte of a sum record: one of `names` by position.
  tag(what, names) {
    const b = this.u8(what);
    if (b >= names.length) {
      this.pos--;
      this.fail(`${what}: unknown tag ${b}`);
    }
    return names[b];
  }

  text(what = 'text') {
    const [len, width] = this.leb(`length of ${what}`);
    if (this.pos + len > this.bytes.length) this.fail(`${what} of ${len} bytes runs past the end`);
    let text;
    try {
      text = utf8.decode(this.bytes.subarray(this.pos, this.pos + len));
    } catch {
      this.fail(`${what} is not UTF-8`);
    }
    this.pos += len;
    if (width > minimalLebWidth(len)) this.paddedTexts.push(text);
    return text;
  }

  list(what, item) {
    const n = this.u32(`count of ${what}`);
    const out = [];
    for (let i = 0; i < n; i++) out.push(item(this));
    return out;
  }

  opt(what, value) {
    const b = this.u8(`presence of ${what}`);
    if (b === 0) return null;
    if (b !== 1) {
      this.pos--;
      this.fail(`${what}: presence byte ${b}`);
    }
    return value(this);
  }

  texts(what) {
    return this.list(what, (r) => r.text(what));
  }
}

function minimalLebWidth(v) {
  let n = 1;
  while (v >= 0x80) {
    v = Math.floor(v / 0x80);
    n++;
  }
  return n;
}

// ---- records, fields in wire order ---------------------------------------------------------------

// A record reader from a list of [field name, reader] pairs.
function record(fields) {
  return (r) => {
    const out = {};
    for (const [name, read] of fields) out[name] = read(r, name);
    return out;
  };
}

const text = (r, what) => r.text(what);
const bool = (r, what) => r.bool(what);
const u32 = (r, what) => r.u32(what);
const texts = (r, what) => r.texts(what);
const optText = (r, what) => r.opt(what, (q) => q.text(what));
const optTexts = (r, what) => r.opt(what, (q) => q.texts(what));
const listOf = (read) => (r, what) => r.list(what, read);

// A sum record: the tag, then the data of the variant (`null` for a variant without data).
function sum(names, data) {
  return (r, what) => {
    const name = r.tag(what, names);
    const read = data[name];
    return read ? { [name]: read(r, name) } : name;
  };
}

const functionArgument = record([
  ['name', text],
  ['js_type', optText],
  ['optional', bool],
  ['desc', optText],
]);

const functionRecord = record([
  ['arguments', listOf(functionArgument)],
  ['is_async', bool],
  ['jspi', bool],
  ['name', text],
  ['generate_typescript', bool],
  ['generate_jsdoc', bool],
  ['variadic', bool],
  ['ret_js_type', optText],
  ['ret_desc', optText],
]);

const operationKind = sum(
  ['Regular', 'RegularThis', 'Getter', 'Setter', 'IndexingGetter', 'IndexingSetter', 'IndexingDeleter'],
  { Getter: text, Setter: text },
);

const operation = record([
  ['is_static', bool],
  ['kind', operationKind],
]);

const methodKind = sum(['Constructor', 'Operation'], { Operation: operation });

const methodData = record([
  ['class', text],
  ['kind', methodKind],
]);

const startKind = (r, what) => r.tag(what, ['None', 'Public', 'Private']);

const exportRecord = record([
  ['js_class', optText],
  ['comments', texts],
  ['consumed', bool],
  ['function', functionRecord],
  ['js_namespace', optTexts],
  ['method_kind', methodKind],
  ['start', startKind],
]);

const importModule = sum(['Named', 'RawNamed', 'Inline'], { Named: text, RawNamed: text, Inline: u32 });

const importFunction = record([
  ['shim', text],
  ['catch', bool],
  ['variadic', bool],
  ['assert_no_shim', bool],
  ['suspending', bool],
  ['method', (r, what) => r.opt(what, methodData)],
  ['structural', bool],
  ['function', functionRecord],
  ['experimental_generic_mono', bool],
]);

const importStatic = record([
  ['js_name', text],
  ['shim', text],
]);

const importString = record([
  ['shim', text],
  ['string', text],
]);

const importType = record([
  ['js_name', text],
  ['instanceof_shim', text],
  ['vendor_prefixes', texts],
]);

const stringEnum = record([
  ['js_name', text],
  ['variant_values', texts],
  ['comments', texts],
  ['generate_typescript', bool],
  ['private', bool],
  ['js_namespace', optTexts],
]);

const dynamicUnion = record([
  ['js_name', text],
  ['string_variant_values', texts],
  ['typed_variant_count', u32],
  ['comments', texts],
  ['generate_typescript', bool],
  ['private', bool],
  ['fallback', bool],
]);

const importKind = sum(['Function', 'Static', 'String', 'Type', 'StringEnum', 'DynamicUnion'], {
  Function: importFunction,
  Static: importStatic,
  String: importString,
  Type: importType,
  StringEnum: stringEnum,
  DynamicUnion: dynamicUnion,
});

const importRecord = record([
  ['module', (r, what) => r.opt(what, (q) => importModule(q, what))],
  ['js_namespace', optTexts],
  ['reexport', optText],
  ['generate_typescript', bool],
  ['kind', importKind],
]);

const linkedModule = record([
  ['module', importModule],
  ['link_function_name', text],
]);

const localModule = record([
  ['identifier', text],
  ['contents', text],
  ['linked_module', bool],
]);

const structField = record([
  ['js_name', text],
  ['readonly', bool],
  ['comments', texts],
  ['generate_typescript', bool],
  ['generate_jsdoc', bool],
]);

const structRecord = record([
  ['js_name', text],
  ['fields', listOf(structField)],
  ['comments', texts],
  ['is_inspectable', bool],
  ['generate_typescript', bool],
  ['js_namespace', optTexts],
  ['private', bool],
  ['parent', optText],
  ['extends_js_class', optText],
  ['extends_js_namespace', optTexts],
]);

const enumVariant = record([
  ['js_name', text],
  ['value', u32],
  ['comments', texts],
]);

const enumRecord = record([
  ['js_name', text],
  ['signed', bool],
  ['variants', listOf(enumVariant)],
  ['comments', texts],
  ['generate_typescript', bool],
  ['js_namespace', optTexts],
  ['private', bool],
]);

export const decodeProgram = record([
  ['exports', listOf(exportRecord)],
  ['enums', listOf(enumRecord)],
  ['imports', listOf(importRecord)],
  ['structs', listOf(structRecord)],
  ['typescript_custom_sections', texts],
  ['local_modules', listOf(localModule)],
  ['inline_js', texts],
  ['unique_crate_identifier', text],
  ['package_json', optText],
  ['linked_modules', listOf(linkedModule)],
]);

// ---- frames --------------------------------------------------------------------------------------

function u32le(bytes, at, what) {
  if (at + 4 > bytes.length) throw new DecodeError(`end of section inside ${what} at byte ${at}`);
  return (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16)) + bytes[at + 3] * 2 ** 24;
}

// One section (a Uint8Array or ArrayBuffer) to its frames, in section order:
// [{ header_text, header, program, padded_texts }]. `padded_texts` lists, in payload order, the texts
// whose length was written padded (the constant-expression form).
export function decodeSection(section) {
  const bytes = section instanceof Uint8Array ? section : new Uint8Array(section);
  const frames = [];
  let at = 0;
  while (at < bytes.length) {
    const headerLen = u32le(bytes, at, 'header length');
    at += 4;
    if (at + headerLen > bytes.length) throw new DecodeError(`header of ${headerLen} bytes runs past the end at byte ${at}`);
    let headerText;
    try {
      headerText = utf8.decode(bytes.subarray(at, at + headerLen));
    } catch {
      throw new DecodeError(`header is not UTF-8 at byte ${at}`);
    }
    let header;
    try {
      header = JSON.parse(headerText);
    } catch (err) {
      throw new DecodeError(`header is not JSON at byte ${at}: ${err.message}`);
    }
    at += headerLen;
    const payloadLen = u32le(bytes, at, 'payload length');
    at += 4;
    if (at + payloadLen > bytes.length) throw new DecodeError(`payload of ${payloadLen} bytes runs past the end at byte ${at}`);
    const reader = new Reader(bytes.subarray(at, at + payloadLen), at);
    const program = decodeProgram(reader);
    if (reader.pos !== payloadLen) reader.fail(`${payloadLen - reader.pos} payload bytes left after the program`);
    at += payloadLen;
    frames.push({ header_text: headerText, header, program, padded_texts: reader.paddedTexts });
  }
  return frames;
}
