#!/usr/bin/env python3
"""Refuses compiler output that a 68000 cannot run, before it is assembled.

GCC's m68k back end assumes the 68020's tolerance of misaligned data in places even
with -m68000: filling a local char array from a string literal at -O2 stores words
or longs at odd offsets from the frame pointer, and store merging joins byte stores
into a word or long at an odd address (the build turns store merging off). On a
68000 either is an address error. So any word or long access at an odd displacement
from %sp or %fp, at an odd offset from a symbol (GCC aligns every object it emits to
two bytes) or at an odd absolute address is refused here. The 68020's instructions
and addressing modes are refused by the assembler, run with -m68000.

    check_68000.py FILE.s...
"""
import re
import sys

SIZED = re.compile(r"^\s*([a-z]+)\.([wl])\s+(.*)$")
STACK = re.compile(r"^(?:(-?\d+)\((%sp|%fp|%a7|%a6)\)|\((-?\d+),(%sp|%fp|%a7|%a6)\))$")
ABSOLUTE = re.compile(r"^(?:([A-Za-z_.$][\w.$]*)([+-]\d+)?|(\d+))(?:\.[wl])?$")
NOT_ACCESSES = ("lea", "pea", "link")


def operands(text):
    """The operands of an instruction, split at the commas outside parentheses."""
    depth, current, out = 0, "", []
    for ch in text.split("|")[0].strip():
        if ch == "," and depth == 0:
            out.append(current.strip())
            current = ""
            continue
        depth += ch == "("
        depth -= ch == ")"
        current += ch
    if current.strip():
        out.append(current.strip())
    return out


def odd_access(operand):
    match = STACK.match(operand)
    if match:
        return int(match.group(1) or match.group(3)) & 1
    match = ABSOLUTE.match(operand)
    if match:
        return int(match.group(2) or match.group(3) or 0) & 1
    return False


def main():
    bad = []
    for path in sys.argv[1:]:
        with open(path) as f:
            for number, line in enumerate(f, 1):
                match = SIZED.match(line)
                if not match or match.group(1) in NOT_ACCESSES:
                    continue
                if any(odd_access(operand) for operand in operands(match.group(3))):
                    bad.append("%s:%d: a %s access at an odd address: %s"
                               % (path, number, "word" if match.group(2) == "w" else "long", line.strip()))
    for line in bad:
        print(line, file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
