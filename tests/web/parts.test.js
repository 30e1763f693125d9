// The page's parts say what each gives the others, takes from them and
// sets of theirs, in the lines after their opening comment, and do
// nothing else across parts: worked out from each part's own names (its
// top-level declarations) and the names it uses that it does not declare
// (acorn-globals, with Debian's acorn), in the order assemble.py joins
// them. A name no part declares is the browser's.
//
//   // Gives: a, b
//   // Takes: c, d (words.js); e (list.js)
//   // Sets: e (list.js)
//
// Run with an argument (`node parts.test.js print`) to print the lines each
// part should have.
"use strict";
const fs = require("node:fs");
const path = require("node:path");
const { test } = require("node:test");
const assert = require("node:assert");
// Debian's acorn (node-acorn), which ctest finds for it (NODE_PATH);
// without it the parts are not checked, and the test says so.
const found = (name) => {
  try {
    return require(name);
  } catch {
    return null;
  }
};
const acorn = found("acorn");
const globals = found("acorn-globals");
const missing = !acorn || !globals ? "acorn is not found (Debian: node-acorn, NODE_PATH=/usr/share/nodejs)" : false;

const web = path.join(__dirname, "..", "..", "web");
const order = JSON.parse(/^PAGE = (\[[^\]]*\])/m.exec(fs.readFileSync(path.join(web, "assemble.py"), "utf8"))[1]);

// Each part's source, its top-level names, and the names it uses of no
// declaration of its own, each with whether it is assigned to there.
const parts = missing ? [] : order.map((name) => {
  const source = fs.readFileSync(path.join(web, name), "utf8");
  const ast = acorn.parse(source, { ecmaVersion: "latest", sourceType: "script" });
  const own = [];
  for (const n of ast.body) {
    if (n.type === "FunctionDeclaration" || n.type === "ClassDeclaration") own.push(n.id.name);
    if (n.type === "VariableDeclaration") for (const d of n.declarations) own.push(d.id.name);
  }
  const free = new Map();
  for (const g of globals(source)) {
    // Assigned to: the name itself is what an assignment or ++ changes.
    free.set(g.name, g.nodes.some((n) => {
      const up = n.parents[n.parents.length - 2];
      return (up.type === "AssignmentExpression" && up.left === n) ||
        (up.type === "UpdateExpression" && up.argument === n);
    }));
  }
  return { name, short: path.basename(name), source, own, free };
});
const giver = new Map();
for (const p of parts) for (const n of p.own) giver.set(n, p);

// The lines a part should have: what the others use of it, what it uses
// of theirs (by the part it comes from, in the order they are joined),
// and which of those it assigns to.
function expected(part) {
  const gives = part.own.filter((n) => parts.some((q) => q !== part && q.free.has(n)));
  const from = (names) => parts.filter((q) => names.some((n) => giver.get(n) === q))
    .map((q) => `${names.filter((n) => giver.get(n) === q).sort().join(", ")} (${q.short})`).join("; ");
  const taken = [...part.free.keys()].filter((n) => giver.has(n) && giver.get(n) !== part);
  const set = taken.filter((n) => part.free.get(n));
  const lines = [];
  if (gives.length > 0) lines.push(`// Gives: ${gives.join(", ")}`);
  if (taken.length > 0) lines.push(`// Takes: ${from(taken)}`);
  if (set.length > 0) lines.push(`// Sets: ${from(set)}`);
  return lines;
}

// The lines a part has: those that begin "// Gives:", "// Takes:" or
// "// Sets:", each with the lines after it that begin "//   ", joined.
function declared(part) {
  const lines = [];
  for (const line of part.source.split("\n")) {
    if (/^\/\/ (Gives|Takes|Sets): /.test(line)) lines.push(line);
    else if (lines.length > 0 && /^\/\/ {3}\S/.test(line) && !/^\/\/ (Gives|Takes|Sets)/.test(line)) {
      lines[lines.length - 1] += ` ${line.slice(5)}`;
    }
  }
  return lines;
}

if (process.argv[2] === "print") {
  for (const p of parts) console.log(`${p.name}\n${expected(p).join("\n")}\n`);
} else {
  test("each part says what it gives, takes and sets, and nothing more", { skip: missing }, () => {
    for (const p of parts) assert.deepStrictEqual(declared(p), expected(p), p.name);
  });

  test("no part declares a name another declares", { skip: missing }, () => {
    const seen = new Map();
    for (const p of parts) {
      for (const n of p.own) {
        assert.ok(!seen.has(n), `${n}: in ${p.name} and ${seen.get(n)}`);
        seen.set(n, p.name);
      }
    }
  });
}
