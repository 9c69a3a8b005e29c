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

Both print the native share of their runs.
"""
import os
import re
import subprocess
import sys
import zlib

EXEC_LINE = re.compile(r"\[exec\] native blocks (\d+), native instructions (\d+), interpreted "
                       r"instructions (\d+) \(([\d.]+)% native\), (\d+) uncovered entry points")
VERIFY_LINE = re.compile(r"\[verify\] (\d+) blocks checked, (\d+) mismatches")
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


def main():
    mode, args = sys.argv[1], sys.argv[2:]
    os.makedirs(args[4], exist_ok=True)
    {"screens": screens, "verify": verify}[mode](*args)
    print("%d checks failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
