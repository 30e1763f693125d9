// The list's orders and the keys' moves in it, without a browser.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert");
const { kOrders, stepin } = require("../../web/page/order.js");

const record = (number, samples, hidden = false) => ({ number, samples, hidden });

test("each order sorts by its key, either way, ties by number", () => {
  const rows = [record(1, 3000), record(2, 800), record(3, 5000), record(4, 800), record(5, 2000)];
  const cases = {
    number: [1, 2, 3, 4, 5],
    "number-down": [5, 4, 3, 2, 1],
    length: [2, 4, 5, 1, 3],
    "length-down": [3, 1, 5, 2, 4],
  };
  for (const [order, want] of Object.entries(cases)) {
    assert.deepStrictEqual([...rows].sort(kOrders[order]).map((r) => r.number), want, order);
  }
});

test("a step goes to the next shown row, from the ends where there is none yet", () => {
  const rows = [record(1, 1), record(2, 1, true), record(3, 1), record(4, 1, true)];
  const cases = [
    [null, 1, 1], [null, -1, 3], [rows[0], 1, 3], [rows[2], 1, null], [rows[2], -1, 1],
    [rows[0], -1, null], [rows[1], 1, 3], [rows[3], -1, 3],
  ];
  for (const [from, by, want] of cases) {
    const got = stepin(rows, from, by);
    assert.strictEqual(got && got.number, want, `${from && from.number} by ${by}`);
  }
  assert.strictEqual(stepin([], null, 1), null);
});
