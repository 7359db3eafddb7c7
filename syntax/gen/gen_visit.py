#!/usr/bin/env python3
# Generates the read-only visitor (syntax/visit.*), the mutating rewriter (syntax/rewrite.*) and the
# span-ignoring structural equality (syntax/eq.*) of the syntax trees from syntax/gen/nodes.table.
# Also checks that every table entry matches its struct in the headers. `--check`: fail if stale.
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TABLE = os.path.join(HERE, "nodes.table")
SELF = "syntax/gen/gen_visit.py"

# Types that are tokens: kept for printing, never visited, always equal.
TOKEN_TYPES = {"Paren", "Bracket", "Brace", "NoneGroup", "Punct", "Span"}


class TableError(Exception):
    pass


def snake(name):
    s = re.sub(r"([a-z0-9])([A-Z])", r"\1_\2", name)
    s = re.sub(r"([A-Z])([A-Z][a-z])", r"\1_\2", s)
    return s.lower()


def split_args(text):
    """Splits `A, B<C, D>, E` at top-level commas."""
    parts, depth, cur = [], 0, ""
    for ch in text:
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur.strip())
            cur = ""
        else:
            cur += ch
    if cur.strip():
        parts.append(cur.strip())
    return parts


def parse_type(text):
    """`Box<Type>` -> ("Box", [("Type", [])])."""
    text = text.strip()
    m = re.match(r"^([\w:]+)\s*<(.*)>$", text)
    if not m:
        return (text, [])
    return (m.group(1), [parse_type(a) for a in split_args(m.group(2))])


def read_table():
    headers, values, helpers, nodes, order = [], set(), set(), {}, []
    current = None
    with open(TABLE) as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].rstrip()
            if not line.strip():
                continue
            words = line.split()
            if not line.startswith(" "):
                current = None
                if words[0] == "header":
                    headers.append(words[1])
                elif words[0] == "value":
                    values.update(words[1:])
                elif words[0] == "helper":
                    helpers.update(words[1:])
                elif words[0] in ("node", "sum", "opaque"):
                    name = words[1]
                    if name in nodes:
                        raise TableError(f"nodes.table:{lineno}: `{name}` declared twice")
                    current = {"kind": words[0], "name": name, "members": [], "header": headers[-1]}
                    nodes[name] = current
                    order.append(name)
                else:
                    raise TableError(f"nodes.table:{lineno}: unknown entry `{words[0]}`")
            else:
                if current is None:
                    raise TableError(f"nodes.table:{lineno}: member outside a node")
                if len(words) < 2:
                    raise TableError(f"nodes.table:{lineno}: expected `name Type`")
                current["members"].append((words[0], " ".join(words[1:])))
    return headers, values, helpers, nodes, order


def classify(t, nodes, values):
    name, args = t
    if name in ("Box", "Optional", "std::vector"):
        return name
    if name == "Punctuated":
        return "Punctuated"
    if name == "std::pair":
        return "pair"
    if name == "Token" or name in TOKEN_TYPES:
        return "token"
    if name == "Ident":
        return "ident"
    if name in nodes:
        return "node"
    if name in values:
        return "value"
    raise TableError(f"nodes.table: type `{name}` is neither a node, a token nor a declared value")


def check_type(t, nodes, values):
    kind = classify(t, nodes, values)
    if kind not in ("token", "node", "ident", "value"):
        for arg in t[1][:1] if kind == "Punctuated" else t[1]:
            check_type(arg, nodes, values)


# ---- Checking the table against the headers -----------------------------------------------------------

SKIP_WORDS = ("static ", "using ", "friend ", "template ", "explicit ", "typedef ")


def strip_blocks(text):
    """Replaces every top-level `{...}` (function bodies) by `;`."""
    out, depth = [], 0
    for ch in text:
        if ch == "{":
            depth += 1
            if depth == 1:
                out.append(";")
        elif ch == "}":
            depth -= 1
        elif depth == 0:
            out.append(ch)
    return "".join(out)


def struct_members(header_text, name):
    """The data members (name, type) of `struct name { ... };`, in order."""
    m = re.search(r"^struct " + re.escape(name) + r" \{\n(.*?)^\};", header_text, re.S | re.M)
    if not m:
        return None
    body = re.sub(r"//[^\n]*", "", m.group(1))
    members = []
    for stmt in strip_blocks(body).split(";"):
        stmt = " ".join(stmt.split())
        if not stmt or stmt.startswith(SKIP_WORDS) or re.search(r"\boperator\b", stmt):
            continue  # not a data member (an operator would be split at its `=` below)
        decl = stmt.split("=", 1)[0].strip()
        if "(" in decl or ":" in decl.replace("::", ""):
            continue  # a function, a constructor or a label
        mm = re.match(r"^(.+?)\s+(\w+)$", decl)
        if mm:
            members.append((mm.group(2), mm.group(1).strip()))
    return members


def check_headers(nodes, overlay=None):
    texts = {}
    problems = []
    for node in nodes.values():
        path = os.path.join(ROOT, node["header"])
        if overlay and os.path.exists(os.path.join(overlay, node["header"])):
            path = os.path.join(overlay, node["header"])
        if path not in texts:
            texts[path] = open(path).read()
        members = struct_members(texts[path], node["name"])
        if members is None:
            problems.append(f"{node['header']}: no `struct {node['name']} {{` for the table's node")
            continue
        if node["kind"] == "opaque":
            continue
        if node["kind"] == "node":
            want = [(n, re.sub(r"\s+", " ", t)) for n, t in node["members"]]
            if members != want:
                problems.append(f"{node['header']}: members of `{node['name']}` are {members}, the table says {want}")
        else:
            value = [t for n, t in members if n == "value"]
            if len(members) != 1 or not value:
                problems.append(f"{node['header']}: sum `{node['name']}` must hold exactly `OneOf<...> value`")
                continue
            t = parse_type(value[0])
            alts = [re.sub(r"\s+", " ", a) for _, a in node["members"]]
            got = [re.sub(r"\s+", " ", a) for a in split_args(value[0][value[0].index("<") + 1:-1])]
            if t[0] != "OneOf" or got != alts:
                problems.append(f"{node['header']}: alternatives of `{node['name']}` are {got}, the table says {alts}")
    if problems:
        raise TableError("\n".join(problems))


def check_complete(headers, nodes, known, overlay=None):
    """Every struct of a table header is a node, a value or a helper: a new node cannot be forgotten."""
    problems = []
    for header in headers:
        path = os.path.join(ROOT, header)
        if overlay and os.path.exists(os.path.join(overlay, header)):
            path = os.path.join(overlay, header)
        lines = open(path).read().splitlines()
        for i, line in enumerate(lines):
            m = re.match(r"^struct (\w+) \{", line)
            if not m or (i > 0 and lines[i - 1].startswith("template")):
                continue
            if m.group(1) not in nodes and m.group(1) not in known:
                problems.append(f"{header}: `struct {m.group(1)}` is not in the table (node, sum, value or helper)")
    if problems:
        raise TableError("\n".join(problems))


# ---- Code generation ------------------------------------------------------------------------------------


class Walk:
    """Emits the statements that call the hooks for every node below `expr` of type `t`."""

    def __init__(self, nodes, values, prefix, const):
        self.nodes, self.values, self.prefix, self.const = nodes, values, prefix, const
        self.counter = 0

    def stmts(self, expr, t, indent):
        kind = classify(t, self.nodes, self.values)
        pad = "  " * indent
        ref = "const auto&" if self.const else "auto&"
        if kind == "node":
            return [f"{pad}{self.prefix}_{snake(t[0])}({expr});"]
        if kind == "ident":
            return [f"{pad}{self.prefix}_ident({expr});"]
        if kind in ("token", "value"):
            return []
        if kind == "Box":
            return self.stmts(f"(*{expr})", t[1][0], indent)
        if kind == "Optional":
            inner = self.stmts(f"(*{expr})", t[1][0], indent + 1)
            return [f"{pad}if ({expr}) {{"] + inner + [f"{pad}}}"] if inner else []
        if kind in ("std::vector", "Punctuated"):
            self.counter += 1
            var = f"e{self.counter}"
            inner = self.stmts(var, t[1][0], indent + 1)
            return [f"{pad}for ({ref} {var} : {expr}) {{"] + inner + [f"{pad}}}"] if inner else []
        if kind == "pair":
            return self.stmts(f"{expr}.first", t[1][0], indent) + self.stmts(f"{expr}.second", t[1][1], indent)
        raise AssertionError(kind)


def banner(what):
    return [f"// {what}", f"// generated by {SELF} from syntax/gen/nodes.table; do not edit."]


def gen_traversal(headers, nodes, order, values, cls, prefix, const, what):
    q = "const " if const else ""
    h = banner(what) + ["#pragma once", ""]
    h += [f'#include "{x}"' for x in headers]
    h += ["", "namespace syntax {", ""]
    h += [f"// One hook per node kind. The default of each hook {'visits' if const else 'rewrites'} the node's parts",
          f"// in source order; an override calls `{cls}::{prefix}_<kind>(node)` to keep descending.",
          f"class {cls} {{", " public:", f"  virtual ~{cls}() = default;",
          f"  virtual void {prefix}_ident({q}Ident& node);"]
    for name in order:
        h.append(f"  virtual void {prefix}_{snake(name)}({q}{name}& node);")
    h += ["};", "", "}  // namespace syntax", ""]

    c = banner(what) + [f'#include "syntax/{prefix_file(prefix)}.h"', "", "namespace syntax {", "",
                        f"void {cls}::{prefix}_ident({q}Ident&) {{}}"]
    for name in order:
        node = nodes[name]
        walk = Walk(nodes, values, prefix, const)
        body = []
        if node["kind"] == "opaque":
            pass  # parts not in the table yet: nothing below is visited
        elif node["kind"] == "node":
            for member, typ in node["members"]:
                body += walk.stmts(f"node.{member}", parse_type(typ), 1)
        else:
            cases = []
            for i, (alt, typ) in enumerate(node["members"]):
                inner = walk.stmts(f"get<{i}>(node.value)", parse_type(typ), 3)
                if inner:
                    cases += [f"    case {i}:  // {alt}"] + inner + ["      break;"]
            if cases:
                body = ["  switch (node.value.index()) {"] + cases + ["    default:", "      break;", "  }"]
        arg = " node" if body else ""
        c.append("")
        c.append(f"void {cls}::{prefix}_{snake(name)}({q}{name}&{arg}) {{")
        c += body
        c.append("}")
    c += ["", "}  // namespace syntax", ""]
    return "\n".join(h), "\n".join(c)


def prefix_file(prefix):
    return {"visit": "visit", "rewrite": "rewrite"}[prefix]


def gen_eq(headers, nodes, order, values):
    what = "Structural equality of syntax trees: spans (and the spacing inside tokens) are ignored, nothing else."
    h = banner(what) + ["#pragma once", ""]
    h += [f'#include "{x}"' for x in headers]
    h += ["", "namespace syntax {", ""]
    for name in order:
        h.append(f"bool operator==(const {name}& a, const {name}& b);")
    h += ["", "}  // namespace syntax", ""]

    c = banner(what) + ['#include "syntax/eq.h"', "", "namespace syntax {", "", "namespace {", "",
                        "template <class T>", "bool eq(const T& a, const T& b);",
                        "template <class T>", "bool eq(const Box<T>& a, const Box<T>& b);",
                        "template <class T>", "bool eq(const Optional<T>& a, const Optional<T>& b);",
                        "template <class T>", "bool eq(const std::vector<T>& a, const std::vector<T>& b);",
                        "template <class T, class P>", "bool eq(const Punctuated<T, P>& a, const Punctuated<T, P>& b);",
                        "template <class A, class B>", "bool eq(const std::pair<A, B>& a, const std::pair<A, B>& b);",
                        "", "template <class T>", "bool eq(const T& a, const T& b) {", "  return a == b;", "}",
                        "template <class T>", "bool eq(const Box<T>& a, const Box<T>& b) {", "  return eq(*a, *b);", "}",
                        "template <class T>", "bool eq(const Optional<T>& a, const Optional<T>& b) {",
                        "  return a.has_value() == b.has_value() && (!a || eq(*a, *b));", "}",
                        "template <class T>", "bool eq(const std::vector<T>& a, const std::vector<T>& b) {",
                        "  if (a.size() != b.size()) return false;",
                        "  for (size_t i = 0; i < a.size(); ++i) {", "    if (!eq(a[i], b[i])) return false;", "  }",
                        "  return true;", "}",
                        "template <class T, class P>",
                        "bool eq(const Punctuated<T, P>& a, const Punctuated<T, P>& b) {",
                        "  if (a.size() != b.size() || a.trailing_punct() != b.trailing_punct()) return false;",
                        "  for (size_t i = 0; i < a.size(); ++i) {", "    if (!eq(a[i], b[i])) return false;", "  }",
                        "  return true;", "}",
                        "template <class A, class B>", "bool eq(const std::pair<A, B>& a, const std::pair<A, B>& b) {",
                        "  return eq(a.first, b.first) && eq(a.second, b.second);", "}",
                        "", "}  // namespace"]
    for name in order:
        node = nodes[name]
        c.append("")
        if node["kind"] == "opaque":
            c += [f"bool operator==(const {name}& a, const {name}& b) {{",
                  "  return to_token_stream(a) == to_token_stream(b);  // its parts are not in the table yet", "}"]
            continue
        if node["kind"] == "node":
            terms = [f"eq(a.{m}, b.{m})" for m, t in node["members"]
                     if classify(parse_type(t), nodes, values) != "token"]
            if not terms:
                c += [f"bool operator==(const {name}&, const {name}&) {{", "  return true;", "}"]
                continue
            c.append(f"bool operator==(const {name}& a, const {name}& b) {{")
            c.append("  return " + "\n         && ".join(terms) + ";")
            c.append("}")
        else:
            c.append(f"bool operator==(const {name}& a, const {name}& b) {{")
            c.append("  if (a.value.index() != b.value.index()) return false;")
            c.append("  switch (a.value.index()) {")
            for i, (alt, typ) in enumerate(node["members"]):
                c.append(f"    case {i}:  // {alt}")
                c.append(f"      return eq(get<{i}>(a.value), get<{i}>(b.value));")
            c += ["    default:", "      return true;", "  }", "}"]
    c += ["", "}  // namespace syntax", ""]
    return "\n".join(h), "\n".join(c)


def main():
    args = sys.argv[1:]
    check = "--check" in args
    # `--overlay DIR`: check headers found under DIR instead (a header being rewritten elsewhere).
    overlay = args[args.index("--overlay") + 1] if "--overlay" in args else None
    try:
        headers, values, helpers, nodes, order = read_table()
        for node in nodes.values():
            for _, typ in node["members"]:
                check_type(parse_type(typ), nodes, values)
        check_headers(nodes, overlay)
        check_complete(headers, nodes, values | helpers, overlay)
    except TableError as e:
        print(f"gen_visit: {e}", file=sys.stderr)
        return 1
    outputs = {}
    vh, vc = gen_traversal(headers, nodes, order, values, "Visitor", "visit", True,
                           "The read-only visitor of syntax trees: one overridable hook per node kind.")
    rh, rc = gen_traversal(headers, nodes, order, values, "Rewriter", "rewrite", False,
                           "The mutating rewriter of syntax trees: one overridable hook per node kind.")
    eh, ec = gen_eq(headers, nodes, order, values)
    outputs = {"syntax/visit.h": vh, "syntax/visit.cpp": vc, "syntax/rewrite.h": rh, "syntax/rewrite.cpp": rc,
               "syntax/eq.h": eh, "syntax/eq.cpp": ec}
    stale = []
    for rel, text in outputs.items():
        path = os.path.join(ROOT, rel)
        old = open(path).read() if os.path.exists(path) else None
        if old == text:
            continue
        if check:
            stale.append(rel)
        else:
            with open(path, "w") as f:
                f.write(text)
    if stale:
        print("gen_visit: out of date (run python3 syntax/gen/gen_visit.py): " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
