// The page's numbers and lengths, without a browser.
"use strict";
const { test } = require("node:test");
const assert = require("node:assert");
const { kRate, num, duration, clock, plural } = require("../../web/page/words.js");

test("lengths read to the hundredth under a minute, then as a player shows them", () => {
  const cases = [
    [0, "0.00 s"], [800, "0.04 s"], [kRate, "1.00 s"],
    [60 * kRate, "1:00"], [(27 * 60 + 3) * kRate, "27:03"], [(3600 + 2 * 60 + 3) * kRate, "1:02:03"],
  ];
  for (const [samples, want] of cases) assert.strictEqual(duration(samples), want, String(samples));
  assert.strictEqual(clock(Math.round(1.5 * kRate)), "0:02");
  assert.strictEqual(clock(0), "0:00");
});

test("numbers with their thousands marked, and a plural where it is not one", () => {
  assert.strictEqual(num(44969), "44,969");
  assert.strictEqual(num(1234567), "1,234,567");
  assert.strictEqual(plural(1, "recording"), "1 recording");
  assert.strictEqual(plural(0, "recording"), "0 recordings");
  assert.strictEqual(plural(20000, "warning"), "20,000 warnings");
});
