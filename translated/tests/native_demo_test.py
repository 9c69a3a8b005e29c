#!/usr/bin/env python3
"""Native code on the demo set, end to end, through the built programs.

entry_loop UNLISTED PROGRAM ROMS LIST INPUT TRANSLATE ENTRY_TABLE
    The uncovered-entry loop: UNLISTED (the demo translated without its list) runs
    with --dump-misses and interprets some entries. LIST, the list the default
    PROGRAM was translated with (its entry table ENTRY_TABLE), covers them: every
    address listed lies in code translated from LIST, so translating (TRANSLATE)
    with both lists makes no routine that LIST alone does not. PROGRAM then
    interprets no entry and runs at least 99% of its instructions natively.

    Where a slice ends inside interpreted code, the next one notes its PC as an
    entry too, and the demo's timing follows the host clock through the calendar;
    so the addresses a run lists vary from run to run, while the code they lie
    in does not.

rom_guard PROGRAM ROMS ENTRY_TABLE
    The ROM guard: on the demo set PROGRAM warns of nothing and uses every entry of
    ENTRY_TABLE (its generated entry_table.cpp); with one byte changed in a region
    that no code reads, that region's file is named in a warning, its entries are
    left out and its code is interpreted, the other regions stay native, and the
    pictures are the same (but for the values that vary from run to run: the host's
    clock and the timer count).
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

FRAMES = "600"
EXEC_LINE = re.compile(r"\[exec\] native blocks \d+, native instructions (\d+), interpreted "
                       r"instructions (\d+) \(([\d.]+)% native\), (\d+) uncovered entry points")
START_LINE = re.compile(r"\[kelvane\] gossduel: (\d+) recompiled entry points(, interpreter only)?\n")
REGIONS = [("913-p1.p1", 0x000000), ("913-p2.sp2", 0x200000), ("sp-s2.sp1", 0xC00000)]
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text)


def region_of(pc):
    for index, (_, base) in enumerate(REGIONS):
        if base <= pc < base + 0x100000:
            return index
    return -1


def read_list(path):
    """Addresses of an uncovered-entry list: six hexadecimal digits a line."""
    with open(path) as f:
        return {int(line, 16) for line in f.read().split("\n") if line}


def routines(entry_table):
    """Entry points of a generated entry_table.cpp: {pc: root of its routine}."""
    with open(entry_table) as f:
        return {int(pc, 16): int(root, 16)
                for pc, root in re.findall(r"\{0x([0-9A-F]{6}), routine_([0-9A-F]{6})\}", f.read())}


def picture_rows(path):
    """The rows of a screenshot (the program writes 8-bit RGB, unfiltered, in stored blocks)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, stream = 8, b""
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        if data[pos + 4:pos + 8] == b"IDAT":
            stream += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(stream)
    return [raw[y * 961 + 1:(y + 1) * 961] for y in range(224)]


# Values that vary from run to run, from column 10 (pixel 80) on: fix row 20, the host's
# date and time, and fix row 22, the timer interrupts of the last frame (263 or 264,
# as the vblank meets the last one; native blocks end at other cycles than single steps).
VARYING_LINES = set(range(160, 168)) | set(range(176, 184))


def steady(rows):
    return [row[:240] if y in VARYING_LINES else row for y, row in enumerate(rows)]


def run(program, args):
    """Runs the program; returns (status, stderr, entries in use, exec numbers)."""
    result = subprocess.run([program, "--headless"] + args, capture_output=True, text=True,
                            stdin=subprocess.DEVNULL, timeout=240)
    start = START_LINE.search(result.stderr)
    numbers = EXEC_LINE.search(result.stderr)
    check(start and numbers, "start or [exec] line missing:\n" + result.stderr)
    if not (start and numbers):
        return result.returncode, result.stderr, -1, (0, 0, 0.0, 0)
    native, interpreted, share, uncovered = numbers.groups()
    return (result.returncode, result.stderr, int(start.group(1)),
            (int(native), int(interpreted), float(share), int(uncovered)))


def entry_loop(unlisted, program, roms, list_path, script, translate, entry_table, work):
    args = ["--rom-path", roms, "--frames", FRAMES, "--input", script]
    first = os.path.join(work, "first.txt")
    status, err, entries_before, (_, interpreted_before, share_before, uncovered_before) = run(
        unlisted, args + ["--dump-misses", first])
    print(err, end="")
    check(status == 0, "the run without the list exited %d" % status)
    # The demo maps bank 1 every other frame, but runs no code in the window.
    check("in the bank window" not in err, "the demo ran code in the bank window with bank 1 mapped")
    check(uncovered_before > 0 and interpreted_before > 0,
          "without its list the demo should interpret some entries (%d uncovered, %.2f%% native)"
          % (uncovered_before, share_before))
    listed = read_list(first)
    check(len(listed) == uncovered_before, "the written list holds %d addresses, the run noted %d"
          % (len(listed), uncovered_before))
    # Translated with this run's list as well, the demo gains no routine.
    both = os.path.join(work, "both.txt")
    with open(both, "w") as f:
        f.writelines("%06X\n" % pc for pc in sorted(listed | read_list(list_path)))
    out = os.path.join(work, "translated")
    os.mkdir(out)
    result = subprocess.run([translate, "--rom-path", roms, "--entries", both, "--out", out],
                            capture_output=True, text=True, timeout=240)
    check(result.returncode == 0, "kelvane_translate: " + result.stderr)
    new_roots = sorted(set(routines(os.path.join(out, "entry_table.cpp")).values()) -
                       set(routines(entry_table).values()))
    check(not new_roots, "%s leaves code uncovered that a run interprets, from %s: remake it as "
          "demo/README.md says" % (list_path, " ".join("%06X" % pc for pc in new_roots)))

    second = os.path.join(work, "second.txt")
    status, err, entries_after, (_, interpreted, share_after, uncovered_after) = run(
        program, args + ["--dump-misses", second])
    print(err, end="")
    check(status == 0, "the run with the list exited %d" % status)
    check(entries_after > entries_before, "entries %d before the loop, %d after" % (entries_before, entries_after))
    check(uncovered_after == 0 and not read_list(second),
          "after the loop %d entry points are still uncovered" % uncovered_after)
    check(share_after >= 99.0 and share_after > share_before,
          "native share %.2f%% before the loop, %.2f%% after (%d interpreted)"
          % (share_before, share_after, interpreted))
    print("native share: %.2f%% before the loop, %.2f%% after; uncovered entry points %d -> %d"
          % (share_before, share_after, uncovered_before, uncovered_after))

    # Run again into the first list, which holds most of what this run meets: the
    # message counts only the entries the file did not hold.
    before = read_list(first)
    status, err, _, _ = run(unlisted, ["--rom-path", roms, "--frames", "100", "--dump-misses", first])
    print(err, end="")
    merged = re.search(r"\[exec\] (\d+) new entry points; .* now lists (\d+)\n", err)
    check(status == 0 and merged, "the second run into %s: status %d\n%s" % (first, status, err))
    if merged:
        added, lines = int(merged.group(1)), int(merged.group(2))
        check(lines == len(read_list(first)) and added == lines - len(before),
              "the list grew from %d to %d entries, the run says %d are new" % (len(before), lines, added))


def rom_guard(program, roms, entry_table, work):
    per_region = [0, 0, 0]
    for pc in routines(entry_table):
        per_region[region_of(pc)] += 1
    total = sum(per_region)
    check(per_region[0] > 0 and per_region[2] > 0, "entries per region %s" % per_region)

    def run_set(name, changed_file, offset):
        folder = os.path.join(work, name)
        os.mkdir(folder)
        for file in os.listdir(roms):
            os.symlink(os.path.join(roms, file), os.path.join(folder, file))
        if changed_file:
            target = os.path.join(folder, changed_file)
            os.unlink(target)
            shutil.copyfile(os.path.join(roms, changed_file), target)
            with open(target, "r+b") as f:
                f.seek(offset)
                byte = f.read(1)[0]
                f.seek(offset)
                f.write(bytes([byte ^ 0x5A]))
        shots = [os.path.join(folder, "frame%d.png" % n) for n in (10, 100, 199)]
        misses = os.path.join(folder, "misses.txt")
        args = ["--rom-path", folder, "--frames", "200", "--dump-misses", misses]
        for n, shot in zip((10, 100, 199), shots):
            args += ["--screenshot", "%d:%s" % (n, shot)]
        status, err, in_use, numbers = run(program, args)
        print(err, end="")
        check(status == 0, "%s: exit status %d" % (name, status))
        pictures = [steady(picture_rows(shot)) for shot in shots]
        return err, in_use, numbers, read_list(misses), pictures

    err, in_use, numbers, misses, pictures = run_set("matching", None, 0)
    check("warning: " not in err, "matching set: a warning")
    check(in_use == total, "matching set: %d entries in use of %d" % (in_use, total))
    check(not misses and numbers[1] == 0, "matching set: interpreted code")

    # The last byte of each file, past the code and data of the demo; for the second
    # program ROM a byte of bank 0 that nothing reads. The demo has no code in the
    # window, so a change there leaves nothing to warn of.
    for region, offset in ((0, 0xFFFFF), (1, 0x80000), (2, 0x1FFFF)):
        file = REGIONS[region][0]
        err_c, in_use_c, numbers_c, misses_c, pictures_c = run_set("changed-" + file, file, offset)
        warning = ("warning: %s differs from the ROM this program was translated from; "
                   "its code runs in the interpreter\n" % file)
        expected = warning if per_region[region] else ""
        check(re.findall(r"warning: .*\n", err_c) == ([expected] if expected else []),
              "%s changed: warnings\n%s" % (file, err_c))
        check(err_c.find(expected + "[kelvane] gossduel") >= 0, "%s changed: the warning must come before the start line" % file)
        check(in_use_c == total - per_region[region],
              "%s changed: %d entries in use, expected %d" % (file, in_use_c, total - per_region[region]))
        if per_region[region]:
            check(numbers_c[0] > 0 and numbers_c[1] > 0, "%s changed: native %d, interpreted %d"
                  % (file, numbers_c[0], numbers_c[1]))
            check(misses_c and all(region_of(pc) == region for pc in misses_c),
                  "%s changed: uncovered entries outside its region: %s"
                  % (file, " ".join("%06X" % pc for pc in sorted(misses_c))))
        for n, (shot_c, shot) in enumerate(zip(pictures_c, pictures)):
            rows = [y for y, (a, b) in enumerate(zip(shot_c, shot)) if a != b]
            check(not rows, "%s changed: picture %d differs from the matching set's in rows %s"
                  % (file, n, rows))


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    with tempfile.TemporaryDirectory(prefix="kelvane-native-") as work:
        if mode == "entry_loop":
            entry_loop(*args, work)
        else:
            rom_guard(*args, work)
    print("%d checks failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
