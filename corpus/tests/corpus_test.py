#!/usr/bin/env python3
"""A corpus program end to end, through the built program and its own ROM set.

screens PROGRAM ROMS INPUT FRAMES WORK FIXED_TIME SHOTS [EXPECT...]
    Runs the program natively and with --interp over FRAMES frames of the scripted
    INPUT, with the host clock standing still (FIXED_TIME, preloaded), and requires
    the screenshots of the frames SHOTS (comma-separated) to be equal byte for byte.
    Each EXPECT, FRAME:X:Y:RRGGBB, is a pixel the native screenshot of FRAME must hold.

verify PROGRAM ROMS INPUT FRAMES WORK FIXED_TIME MIN_SHARE
    Runs it under --verify: no mismatch, no fatal entry error, and at least MIN_SHARE
    percent of the executed instructions native (the last [exec] line).

entry_loop PROGRAM ROMS INPUT FRAMES WORK FIXED_TIME LISTED TRANSLATE LIST
    The uncovered-entry loop on a set that runs code in the bank window with bank 1
    mapped. PROGRAM, translated with no list, lists what it interprets: bank 1's
    routine (its entry, its loop, the routine it calls and the return from it) and
    nothing outside the window, and its last line counts them all as reached with
    another bank mapped. The translator, given that list, makes an entry of every one
    (from bank 0's bytes) and counts them apart as window addresses. LISTED, translated
    with LIST (the same list, kept in the source tree), uses more entries and still
    interprets the same addresses, with the same line and nothing new for the list.

Each prints the native share of its runs.
"""
import os
import re
import shutil
import subprocess
import sys
import zlib

EXEC_LINE = re.compile(r"\[exec\] native blocks (\d+), native instructions (\d+), interpreted "
                       r"instructions (\d+) \(([\d.]+)% native\), (\d+) uncovered entry points")
VERIFY_LINE = re.compile(r"\[verify\] (\d+) blocks checked, (\d+) mismatches")
START_LINE = re.compile(r"\[kelvane\] \S+: (\d+) recompiled entry points")
BANK_LINE = re.compile(r"\[exec\] (\d+) of the uncovered entry points (?:was|were) reached in the bank window "
                       r"0x200000-0x2FFFFF while a bank other than 0 was mapped; code there runs natively only "
                       r"from bank 0, so (?:it stays|they stay) in the interpreter\n")
NEW_LINE = re.compile(r"\[exec\] (\d+) new entry points; .* now lists (\d+)\n")
TRANSLATE_LINE = re.compile(r"\[translate\] .*, (\d+) listed addresses \((\d+) not translated"
                            r"(?:; (\d+) in the bank window, native only while bank 0 is mapped)?\), roots: ")
# Bank 1's routine in the bank set's p2.s: entry, loop, the routine it calls, the return.
BANK_ROUTINE = {0x200100, 0x200108, 0x200122, 0x200110}
failures = []


def check(condition, text):
    if not condition:
        failures.append(text)
        print("FAIL: " + text)


def run(name, program, roms, script, frames, work, fixed_time, args):
    """Runs the program headless; returns its stderr and the exec line's numbers (or None)."""
    env = dict(os.environ)
    env["LD_PRELOAD"] = fixed_time
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
    command = [program, "--headless", "--mute", "--rom-path", roms, "--frames", str(frames),
               "--input", script] + args
    result = subprocess.run(command, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                            env=env, timeout=600)
    with open(os.path.join(work, name + ".log"), "w") as log:
        log.write(result.stderr)
    check(result.returncode == 0, "%s: exit status %d\n%s" % (name, result.returncode, result.stderr[-2000:]))
    check("fatal:" not in result.stderr, "%s: fatal error\n%s" % (name, result.stderr[-2000:]))
    if "--interp" in args:
        return result.stderr, None
    numbers = EXEC_LINE.findall(result.stderr)
    check(numbers, "%s: no [exec] line\n%s" % (name, result.stderr[-2000:]))
    if numbers:
        blocks, native, interpreted, share, uncovered = numbers[-1]
        print("%s: native share %s%% (native instructions %s, interpreted %s, %s uncovered entry points)"
              % (name, share, native, interpreted, uncovered))
        return result.stderr, float(share)
    return result.stderr, None


def picture_rows(path):
    """The rows of a screenshot (the program writes 8-bit RGB, unfiltered, in stored blocks)."""
    with open(path, "rb") as f:
        data = f.read()
    pos, stream, width = 8, b"", 0
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        if kind == b"IHDR":
            width = int.from_bytes(data[pos + 8:pos + 12], "big")
        elif kind == b"IDAT":
            stream += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    raw = zlib.decompress(stream)
    stride = 1 + 3 * width
    return [raw[y * stride + 1:(y + 1) * stride] for y in range(len(raw) // stride)]


def screens(program, roms, script, frames, work, fixed_time, shots, *expects):
    shot_frames = [int(n) for n in shots.split(",")]
    paths = {}
    for mode, args in (("native", []), ("interp", ["--interp"])):
        extra = list(args)
        for frame in shot_frames:
            path = os.path.join(work, "%s_%d.png" % (mode, frame))
            if os.path.exists(path):
                os.remove(path)
            paths[mode, frame] = path
            extra += ["--screenshot", "%d:%s" % (frame, path)]
        run(mode, program, roms, script, frames, work, fixed_time, extra)
    for frame in shot_frames:
        native, interp = paths["native", frame], paths["interp", frame]
        if not (os.path.exists(native) and os.path.exists(interp)):
            check(False, "frame %d: a screenshot is missing" % frame)
            continue
        with open(native, "rb") as a, open(interp, "rb") as b:
            same = a.read() == b.read()
        if not same:
            rows = [y for y, (p, q) in enumerate(zip(picture_rows(native), picture_rows(interp))) if p != q]
            check(False, "frame %d: native and --interp screens differ in rows %s" % (frame, rows[:20]))
    for expect in expects:
        frame, x, y, colour = expect.split(":")
        path = paths.get(("native", int(frame)))
        if not path or not os.path.exists(path):
            check(False, "expected pixel: no screenshot of frame %s" % frame)
            continue
        row = picture_rows(path)[int(y)]
        got = row[3 * int(x):3 * int(x) + 3].hex().upper()
        check(got == colour.upper(), "frame %s pixel %s,%s is %s, expected %s" % (frame, x, y, got, colour))


def verify(program, roms, script, frames, work, fixed_time, min_share):
    err, share = run("verify", program, roms, script, frames, work, fixed_time, ["--verify"])
    line = VERIFY_LINE.search(err)
    check(line, "no [verify] line")
    if line:
        check(int(line.group(1)) > 0, "--verify checked no block")
        check(int(line.group(2)) == 0, "--verify: %s mismatches" % line.group(2))
    if share is not None:
        check(share >= float(min_share), "native share %.2f%%, below the floor of %s%%" % (share, min_share))


def read_list(path):
    with open(path) as f:
        return {int(line, 16) for line in f.read().split("\n") if line}


def hex_list(addresses):
    return " ".join("%06X" % pc for pc in sorted(addresses)) or "nothing"


def loop_run(name, program, roms, script, frames, work, fixed_time, list_path):
    """A run into the list list_path: (start line's entries, uncovered, bank line's count, (new, lines)),
    or None when a line is missing."""
    err, _ = run(name, program, roms, script, frames, work, fixed_time, ["--dump-misses", list_path])
    start, numbers, bank, new = (START_LINE.search(err), EXEC_LINE.findall(err), BANK_LINE.search(err),
                                 NEW_LINE.search(err))
    check(start and numbers and new, "%s: start, [exec] or list line missing\n%s" % (name, err[-2000:]))
    check(bank, "%s: no line on the bank window\n%s" % (name, err[-2000:]))
    if not (start and numbers and new and bank):
        return None
    return (int(start.group(1)), int(numbers[-1][4]), int(bank.group(1)),
            (int(new.group(1)), int(new.group(2))))


def entry_loop(program, roms, script, frames, work, fixed_time, listed_program, translate, list_path):
    first = os.path.join(work, "first.txt")
    if os.path.exists(first):
        os.remove(first)
    lines = loop_run("unlisted", program, roms, script, frames, work, fixed_time, first)
    if not lines:
        return
    entries, uncovered, banked, _ = lines
    listed = read_list(first)
    check(BANK_ROUTINE <= listed and all(0x200000 <= pc < 0x300000 for pc in listed),
          "the run lists %s; bank 1's routine is %s" % (hex_list(listed), hex_list(BANK_ROUTINE)))
    check(banked == uncovered == len(listed), "%d uncovered entry points, %d in the window with bank 1, %d listed"
          % (uncovered, banked, len(listed)))

    out = os.path.join(work, "translated")
    shutil.rmtree(out, ignore_errors=True)
    os.mkdir(out)
    result = subprocess.run([translate, "--rom-path", roms, "--entries", first, "--out", out],
                            capture_output=True, text=True, timeout=240)
    summary = TRANSLATE_LINE.search(result.stdout)
    check(result.returncode == 0 and summary, "kelvane_translate: %s%s" % (result.stdout, result.stderr))
    if summary:
        counts = (int(summary.group(1)), int(summary.group(2)), int(summary.group(3) or 0))
        check(counts == (len(listed), 0, len(listed)),
              "translated with the list: %d listed, %d not translated, %d in the window; expected %d, 0, %d"
              % (counts + (len(listed), len(listed))))

    # The program translated with the list the source tree keeps: a copy, so that it stays as it is.
    kept = read_list(list_path)
    check(kept == listed, "%s lists %s, a run lists %s: remake it from a run of %s"
          % (list_path, hex_list(kept), hex_list(listed), os.path.basename(program)))
    second = os.path.join(work, "second.txt")
    shutil.copyfile(list_path, second)
    lines = loop_run("listed", listed_program, roms, script, frames, work, fixed_time, second)
    if not lines:
        return
    entries_after, uncovered_after, banked_after, (new, written) = lines
    check(entries_after > entries, "entries %d without the list, %d with it" % (entries, entries_after))
    check(uncovered_after == banked_after == uncovered and (new, written) == (0, len(kept)),
          "with the list: %d uncovered, %d in the window with bank 1, %d new of %d; without it %d uncovered"
          % (uncovered_after, banked_after, new, written, uncovered))


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    os.makedirs(args[4], exist_ok=True)
    {"screens": screens, "verify": verify, "entry_loop": entry_loop}[mode](*args)
    print("%d checks failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
