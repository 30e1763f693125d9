"""Writes src/core/casefoldtable.h: Unicode's simple case folding, each code
point that folds and what it folds to, from Python's own Unicode database
(a character's folding where it is one character, else its small letter
where that is one).

usage: python3 cmake/casefold.py > src/core/casefoldtable.h
"""
import sys
import unicodedata


def pairs():
    for c in range(sys.maxunicode + 1):
        if 0xD800 <= c <= 0xDFFF:
            continue
        ch = chr(c)
        folded = ch.casefold()
        if len(folded) != 1:
            folded = ch.lower()
        if len(folded) == 1 and folded != ch:
            yield c, ord(folded)


def main():
    rows = list(pairs())
    print("// Unicode " + unicodedata.unidata_version + "'s simple case folding: each code point that")
    print("// folds, in order, and what it folds to. Made by cmake/casefold.py; not edited.")
    print("#ifndef KV1SNDX_CASEFOLDTABLE_H")
    print("#define KV1SNDX_CASEFOLDTABLE_H")
    print()
    print("#include <cstdint>")
    print()
    print("namespace kv1sndx {")
    print()
    print("struct CaseFold {")
    print("  std::uint32_t from;")
    print("  std::uint32_t to;")
    print("};")
    print()
    print("constexpr CaseFold kCaseFolds[] = {")
    line = " "
    for a, b in rows:
        item = f" {{0x{a:X}, 0x{b:X}}},"
        if len(line) + len(item) > 100:
            print(line)
            line = " "
        line += item
    print(line)
    print("};")
    print()
    print("}  // namespace kv1sndx")
    print()
    print("#endif")


main()
