#!/usr/bin/env python3
"""check_wav.py OUT.wav FIRST:LAST:HZ ... : checks the WAV format that ym_render
writes and the frequency of each record range by rising crossings of its mean.
FIRST:LAST:silent and FIRST:LAST:loud check a range for silence or for energy."""
import struct
import sys
import wave

def main():
    w = wave.open(sys.argv[1])
    if (w.getnchannels(), w.getframerate(), w.getsampwidth()) != (2, 55555, 2):
        print("bad format", w.getnchannels(), w.getframerate(), w.getsampwidth())
        return 1
    n = w.getnframes()
    left = struct.unpack("<%dh" % (2 * n), w.readframes(n))[0::2]
    rate = 8000000 / 144
    failed = 0
    for item in sys.argv[2:]:
        first, last, hz = item.split(":")
        seg = left[int(first):int(last)]
        if hz in ("silent", "loud"):
            peak = max(abs(v) for v in seg)
            ok = (peak == 0) if hz == "silent" else (peak > 1000)
            print("%s: peak %d %s" % (item, peak, "ok" if ok else "FAIL"))
            failed += not ok
            continue
        mean = sum(seg) / len(seg)
        ups = [i for i in range(1, len(seg)) if seg[i - 1] < mean <= seg[i]]
        got = (len(ups) - 1) / ((ups[-1] - ups[0]) / rate) if len(ups) > 1 else 0
        ok = abs(got - float(hz)) <= float(hz) * 0.002
        print("%s: %.2f Hz (expected %s) %s" % (item, got, hz, "ok" if ok else "FAIL"))
        failed += not ok
    return 1 if failed else 0

sys.exit(main())
