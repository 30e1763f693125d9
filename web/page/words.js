// The page's words: numbers and lengths. What a run reports comes worded
// from the WebAssembly (sentences.cpp), each event with its sentences.

// Gives: kRate, num, duration, clock, plural

// Samples a second, in every recording.
const kRate = 22050;

// Numbers as the page writes them everywhere: 44,969.
const num = (n) => n.toLocaleString("en");
const seconds = (samples) => (samples / kRate).toFixed(2);
// A recording's length: in seconds to a hundredth under a minute, else as
// the player shows it (27:03, 1:02:03).
const duration = (samples) => (samples < 60 * kRate ? `${seconds(samples)} s` : clock(samples));
// A total as a player shows it: 0:02, 12:34, 1:02:03.
function clock(samples) {
  const all = Math.round(samples / kRate);
  const h = Math.floor(all / 3600), m = Math.floor(all / 60) % 60, s = all % 60;
  const two = (n) => String(n).padStart(2, "0");
  return h > 0 ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
}
const plural = (n, one) => `${num(n)} ${one}${n === 1 ? "" : "s"}`;

if (typeof module === "object" && module.exports) module.exports = { kRate, num, duration, clock, plural };
