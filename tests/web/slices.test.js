// The worker's slices of the file, without a browser: where they begin, which
// holds a byte, what is asked of the reader and of the page, and what is kept.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert");
globalThis.Msg = require("../../web/messages.js").Msg;
const { Slices, kAhead } = require("../../web/worker/slices.js");

const MiB = 1 << 20;

// A reader's port that records what it is asked, and what is asked of the page.
function made(size, length) {
  const port = { asked: [], postMessage(m) { this.asked.push(m); } };
  const page = [];
  const slices = new Slices(size, length, port, (m) => page.push(m));
  return { slices, port, page };
}

test("slices start small and double up to their size, to the file's end", () => {
  const cases = [
    [32 * MiB, 100 * MiB, [0, 1, 3, 7, 15, 31, 63, 95, 100]],
    [32 * MiB, 0, [0]],
    [32 * MiB, 1, [0, 1 / MiB]],
    [4 * MiB, 10 * MiB, [0, 1, 3, 7, 10]],
    [1000, 2500, [0, 1000 / MiB, 2000 / MiB, 2500 / MiB]],
  ];
  for (const [size, length, starts] of cases) {
    assert.deepStrictEqual(made(size, length).slices.starts, starts.map((s) => s * MiB), `${size} ${length}`);
  }
});

test("the slice that holds each byte", () => {
  const { slices } = made(32 * MiB, 100 * MiB);
  const starts = slices.starts;
  for (let i = 0; i + 1 < starts.length; i++) {
    assert.strictEqual(slices.indexof(starts[i]), i);
    assert.strictEqual(slices.indexof(starts[i + 1] - 1), i);
  }
});

test("a slice not here yet is asked for with the next ones; one that came is given, and dropped once passed", () => {
  const { slices, port, page } = made(32 * MiB, 100 * MiB);
  assert.strictEqual(slices.now(0), null);
  assert.deepStrictEqual(port.asked.map((m) => m.index), Array.from({ length: kAhead + 1 }, (_, i) => i));
  assert.deepStrictEqual(port.asked[1], { index: 1, from: MiB, to: 3 * MiB });
  slices.now(0);  // asked once only
  assert.strictEqual(port.asked.length, kAhead + 1);
  let woken = false;
  slices.arrival(0).then(() => { woken = true; });
  slices.came({ kind: Msg.slice, index: 0, buffer: new ArrayBuffer(MiB) });
  return Promise.resolve().then(() => {
    assert.strictEqual(woken, true);
    assert.strictEqual(slices.now(0).length, MiB);
    slices.came({ kind: Msg.slice, index: 1, buffer: new ArrayBuffer(2 * MiB) });
    slices.drop(1);
    assert.strictEqual(slices.now(0), null);
    assert.strictEqual(slices.now(1).length, 2 * MiB);
    assert.deepStrictEqual(page, []);
  });
});

test("once a read of the reader fails, the page is asked, for that slice and the rest", () => {
  const { slices, port, page } = made(32 * MiB, 100 * MiB);
  slices.now(0);
  port.onmessage({ data: { kind: Msg.unreadable, index: 1, from: MiB, to: 3 * MiB } });
  assert.deepStrictEqual(page, [{ kind: Msg.read, index: 1, from: MiB, to: 3 * MiB }]);
  slices.now(3);
  assert.deepStrictEqual(page.slice(1).map((m) => [m.kind, m.index]), [[Msg.read, 3], [Msg.read, 4], [Msg.read, 5]]);
  assert.strictEqual(port.asked.length, kAhead + 1);
  // What the page could not read either is kept as the reason.
  slices.came({ kind: Msg.unreadable, index: 3, name: "NotReadableError", message: "gone" });
  assert.strictEqual(slices.now(3).name, "NotReadableError");
});
