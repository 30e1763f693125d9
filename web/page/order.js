// The list's order and the keys' moves in it, without the page: the
// orders the list can be sorted in, and the shown recording some rows on
// from another. Both take the recordings as the list holds them.

// Gives: kOrders, stepin

// The orders, each a comparison of two recordings; ties go by number.
const kOrders = {
  number: (a, b) => a.number - b.number,
  "number-down": (a, b) => b.number - a.number,
  length: (a, b) => a.samples - b.samples || a.number - b.number,
  "length-down": (a, b) => b.samples - a.samples || a.number - b.number,
};

// The recording that shows `by` rows on from `record` in `rows` (from
// before the first, or after the last, where `record` is null), or null.
function stepin(rows, record, by) {
  let i = record ? rows.indexOf(record) : (by > 0 ? -1 : rows.length);
  for (i += by; i >= 0 && i < rows.length; i += by) if (!rows[i].hidden) return rows[i];
  return null;
}

if (typeof module === "object" && module.exports) module.exports = { kOrders, stepin };
