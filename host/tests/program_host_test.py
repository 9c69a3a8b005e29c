#!/usr/bin/env python3
"""The host as the user meets it: the window under a virtual X server and SDL's
dummy drivers, the MP4 recording through ffmpeg, and the WAV file.

Usage: program_host_test.py KELVANE ROM_DIR
"""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import wave
import zlib

from program_support import process_alive

KELVANE = ROMS = None
FRAME_BYTES = 320 * 224 * 4


def read_png_rgb(path):
    """Rows of (r, g, b) from a PNG that holds 8-bit RGB without filters."""
    data = open(path, 'rb').read()
    pos, idat = 8, b''
    width = height = 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            width, height = struct.unpack('>II', body[:8])
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = 3 * width + 1
    return [[tuple(raw[y * stride + 1 + 3 * x:y * stride + 4 + 3 * x]) for x in range(width)]
            for y in range(height)]


def read_xwd_rgb(path):
    """Rows of (r, g, b) from an xwd dump of a 24-bit TrueColor window."""
    data = open(path, 'rb').read()
    fields = struct.unpack('>25I', data[:100])
    header_size, width, height = fields[0], fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask, ncolors = fields[14], fields[15], fields[16], fields[19]
    assert bits_per_pixel == 32, bits_per_pixel
    pixels = data[header_size + 12 * ncolors:]
    order = '<' if byte_order == 0 else '>'

    def channel(value, mask):
        shift = (mask & -mask).bit_length() - 1
        return (value & mask) >> shift

    rows = []
    for y in range(height):
        line = struct.unpack_from(order + '%dI' % width, pixels, y * bytes_per_line)
        rows.append([(channel(v, red_mask), channel(v, green_mask), channel(v, blue_mask))
                     for v in line])
    return rows


def run(args, env=None, timeout=120):
    return subprocess.run([KELVANE, '--rom-path', ROMS] + args, env=env, timeout=timeout,
                          capture_output=True, text=True)


def start_xvfb():
    """A virtual X server on a free display: (process, display name)."""
    # Xvfb picks the display and tells its number through a pipe.
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '1024x768x24',
                             '-nolisten', 'tcp'], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as number:
        return xvfb, ':' + number.readline().strip()


def connected(pid):
    """True once the process holds a socket: under SDL's X11 driver alone, its first
    connection to the X server."""
    try:
        names = os.listdir('/proc/%d/fd' % pid)
    except FileNotFoundError:
        return False
    for name in names:
        try:
            if os.readlink('/proc/%d/fd/%s' % (pid, name)).startswith('socket:'):
                return True
        except FileNotFoundError:
            pass
    return False


def gl_driver_loaded(pid):
    """True once the process has mapped a Mesa DRI driver: the GL renderer is being made."""
    try:
        with open('/proc/%d/maps' % pid) as f:
            return '_dri.so' in f.read()
    except FileNotFoundError:
        return False


class window_tests(unittest.TestCase):
    def test_dummy_drivers_window_runs_and_presents(self):
        env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='dummy',
                   NG_WINDOW_TRACE='1')
        result = run(['--frames', '30'], env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn('[window] output ', result.stderr)
        self.assertEqual(result.stderr.count('[window]'), 1)
        self.assertNotIn('warning: no sound', result.stderr)  # the audio device took the samples

    def test_no_display_is_an_error_that_suggests_headless(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'SDL_VIDEODRIVER')}
        result = run(['--frames', '30', '--mute'], env=env)
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('error: no display to open a window on; use --headless to run without one\n',
                      result.stderr)
        self.assertNotIn('[kelvane]', result.stderr)

    def test_mute_never_opens_the_audio_device(self):
        env = dict(os.environ, SDL_VIDEODRIVER='dummy', SDL_AUDIODRIVER='no-such-driver')
        loud = run(['--frames', '3'], env=env)
        self.assertEqual(loud.returncode, 0, loud.stderr)
        self.assertIn('warning: no sound: ', loud.stderr)  # the device was tried
        muted = run(['--frames', '3', '--mute'], env=env)
        self.assertEqual(muted.returncode, 0, muted.stderr)
        self.assertNotIn('sound', muted.stderr)

    def test_a_window_under_xvfb_ends_cleanly(self):
        """A whole windowed run under an X server: the window opens, the frames run, and
        the program ends with status 0. In the sanitizer build that includes the leak
        check at exit, where what SDL leaves inside system libraries (D-Bus) is
        suppressed. SDL's software renderer loads no GL driver: one that SDL unloads
        before the check leaves leaks that name no library and cannot be suppressed."""
        with tempfile.TemporaryDirectory() as tmp:
            xvfb, display = start_xvfb()
            try:
                env = dict(os.environ, DISPLAY=display, SDL_RENDER_DRIVER='software',
                           SDL_FRAMEBUFFER_ACCELERATION='0')
                result = run(['--frames', '30', '--mute', '--screenshot', '29:' + os.path.join(tmp, 'last.png')],
                             env=env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertNotIn('Sanitizer', result.stderr)
                self.assertIn('[kelvane] frame 29 -> ', result.stderr)
            finally:
                xvfb.terminate()
                xvfb.wait()

    def test_window_shows_the_frame_under_xvfb(self):
        """A fake ffmpeg stops reading after 50 frames, which blocks the program right
        after it presented frame 49; the window then holds that frame, scaled twice."""
        with tempfile.TemporaryDirectory() as tmp:
            fake = os.path.join(tmp, 'ffmpeg')
            with open(fake, 'w') as f:
                f.write('#!/bin/sh\nhead -c %d > /dev/null\nsleep 60\n' % (50 * FRAME_BYTES))
            os.chmod(fake, 0o755)
            xvfb, display = start_xvfb()
            program = None
            try:
                env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER='dummy',
                           PATH=tmp + ':' + os.environ.get('PATH', ''))
                shot = os.path.join(tmp, 'frame49.png')
                program = subprocess.Popen(
                    [KELVANE, '--rom-path', ROMS, '--scale', '2', '--record', os.path.join(tmp, 'x.mp4'),
                     '--screenshot', '49:' + shot, '--frames', '1000'],
                    env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                deadline = time.time() + 30
                while not os.path.exists(shot) and time.time() < deadline:
                    time.sleep(0.1)
                self.assertTrue(os.path.exists(shot), 'frame 49 was never saved')
                time.sleep(1.5)  # blocked on the pipe with frame 49 on screen
                capture = os.path.join(tmp, 'window.xwd')
                subprocess.run(['xwd', '-display', display, '-name', 'Gossamer Duel', '-silent',
                                '-out', capture], check=True, timeout=30)
                window = read_xwd_rgb(capture)
                picture = read_png_rgb(shot)
                self.assertEqual((len(window[0]), len(window)), (640, 448))
                differing = sum(1 for y in range(224) for x in range(320)
                                if window[2 * y][2 * x] != picture[y][x])
                self.assertEqual(differing, 0)
            finally:
                if program:
                    program.kill()
                    program.wait()
                xvfb.terminate()
                xvfb.wait()

    def test_a_window_that_goes_away_finishes_the_outputs(self):
        """Destroyed from outside, the window is a quit, and destroyed after a quit, while
        the recording is finished, changes nothing; a lost display connection ends the run
        with a line and exit 1, the sound and the recording written all the same (neither
        needs the display). Xlib alone would end the program in each, the last at SDL's
        end, which puts back the error handler it found."""
        real_ffmpeg = shutil.which('ffmpeg')
        for case in ('window destroyed', 'window destroyed after a quit', 'display lost'):
            with self.subTest(case=case), tempfile.TemporaryDirectory() as tmp, \
                    tempfile.TemporaryDirectory() as tools:
                xvfb, display = start_xvfb()
                program = None
                try:
                    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER='dummy')
                    # After the quit, ffmpeg has written its file and is held until the
                    # window is destroyed: the program is waiting for it then.
                    finished, destroyed = os.path.join(tools, 'finished'), os.path.join(tools, 'destroyed')
                    if case == 'window destroyed after a quit':
                        with open(os.path.join(tools, 'ffmpeg'), 'w') as f:
                            f.write('#!/bin/sh\n"%s" "$@"\nstatus=$?\n: > "%s"\n'
                                    'for i in $(seq 1200); do [ -e "%s" ] && break; sleep 0.05; done\n'
                                    'exit $status\n' % (real_ffmpeg, finished, destroyed))
                        os.chmod(os.path.join(tools, 'ffmpeg'), 0o755)
                        env['PATH'] = tools + ':' + os.environ.get('PATH', '')
                    shot, wav, mp4 = (os.path.join(tmp, n) for n in ('shot.png', 'sound.wav', 'movie.mp4'))
                    program = subprocess.Popen(
                        [KELVANE, '--rom-path', ROMS, '--wav', wav, '--record', mp4, '--screenshot', '30:' + shot],
                        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                    deadline = time.time() + 60
                    while not os.path.exists(shot) and time.time() < deadline:
                        time.sleep(0.05)
                    if case == 'window destroyed':
                        subprocess.run(['xdotool', 'search', '--name', 'Gossamer Duel', 'windowclose'],
                                       env=env, check=True, timeout=30)
                    elif case == 'window destroyed after a quit':
                        program.send_signal(signal.SIGINT)
                        deadline = time.time() + 60
                        while not os.path.exists(finished) and time.time() < deadline:
                            time.sleep(0.05)
                        subprocess.run(['xdotool', 'search', '--name', 'Gossamer Duel', 'windowclose'],
                                       env=env, check=True, timeout=30)
                        open(destroyed, 'w').close()
                    else:
                        xvfb.kill()
                        xvfb.wait()
                    _, err = program.communicate(timeout=60)
                    lost = case == 'display lost'
                    self.assertEqual(program.returncode, 1 if lost else 0, err)
                    self.assertEqual('error: the display was lost; the run ends here\n' in err, lost, err)
                    self.assertNotIn('X Error', err)
                    self.assertIn('[exec] native blocks', err)  # the statistics of a normal end
                    with wave.open(wav) as w:
                        self.assertGreater(w.getnframes(), 30 * 202752 // 216)
                    probe = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-count_frames',
                                            '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', mp4],
                                           capture_output=True, text=True, check=True)
                    self.assertGreater(int(probe.stdout), 30)
                    self.assertEqual(sorted(os.listdir(tmp)), ['movie.mp4', 'shot.png', 'sound.wav'])
                finally:
                    if program and program.poll() is None:
                        program.kill()
                        program.communicate()
                    if xvfb.poll() is None:
                        xvfb.terminate()
                        xvfb.wait()

    def test_a_display_lost_while_the_window_opens_leaves_nothing_behind(self):
        """The X server killed at moments after the program connected to it, while the
        window and its renderer are made and the encoder runs already: one line, exit 1,
        the encoder gone and no file written. Xlib alone would end the program with its
        own message and leave the encoder to finish a hidden file, and the GL driver,
        which reads some replies past Xlib, would crash on the lost connection once it
        is loaded. The program is held still while the server dies, so that on a busy
        machine too the moment is where it was held; one held after the window opened
        ends as a run that lost its display."""
        moments = ((connected, 0), (connected, 0.03), (connected, 0.06), (gl_driver_loaded, 0))
        lost_at_start_up = 0
        for reached, delay in moments:
            with self.subTest(moment=reached.__name__, delay=delay), tempfile.TemporaryDirectory() as tmp:
                # An encoder that writes its file once its input is closed, as ffmpeg does:
                # one left running would make a hidden file after the program ended.
                tools, out = os.path.join(tmp, 'bin'), os.path.join(tmp, 'out')
                os.mkdir(tools)
                os.mkdir(out)
                with open(os.path.join(tools, 'ffmpeg'), 'w') as f:
                    f.write('#!%s\n'
                            'import sys\n'
                            'while sys.stdin.buffer.read(1 << 16):\n'
                            '    pass\n'
                            'open(sys.argv[-1][len("file:"):], "wb").write(b"late")\n' % sys.executable)
                os.chmod(os.path.join(tools, 'ffmpeg'), 0o755)
                xvfb, display = start_xvfb()
                program = None
                try:
                    env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER='x11', SDL_AUDIODRIVER='dummy',
                               PATH=tools + ':' + os.environ.get('PATH', ''))
                    program = subprocess.Popen(
                        [KELVANE, '--rom-path', ROMS, '--wav', os.path.join(out, 'sound.wav'),
                         '--record', os.path.join(out, 'movie.mp4'), '--frames', '600'],
                        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
                    deadline = time.time() + 60
                    while not reached(program.pid) and program.poll() is None and time.time() < deadline:
                        time.sleep(0.0005)
                    time.sleep(delay)
                    program.send_signal(signal.SIGSTOP)
                    with open('/proc/%d/task/%d/children' % (program.pid, program.pid)) as f:
                        encoders = [int(pid) for pid in f.read().split()]
                    self.assertEqual(len(encoders), 1)
                    xvfb.kill()
                    xvfb.wait()
                    program.send_signal(signal.SIGCONT)
                    _, err = program.communicate(timeout=60)
                    self.assertEqual(program.returncode, 1, err)  # not a signal: no crash
                    errors = [line for line in err.splitlines() if line.startswith('error: ')]
                    self.assertEqual(len(errors), 1, err)
                    deadline = time.time() + 10
                    while process_alive(encoders[0]) and time.time() < deadline:
                        time.sleep(0.05)
                    self.assertFalse(process_alive(encoders[0]))
                    if errors[0] == 'error: the display was lost; the run ends here':
                        self.assertEqual(sorted(os.listdir(out)), ['movie.mp4', 'sound.wav'])
                    else:
                        # Lost, or gone before SDL's connection was made whole.
                        self.assertTrue(errors[0] == 'error: the display was lost' or
                                        errors[0].startswith('error: SDL_Init: '), err)
                        self.assertEqual(os.listdir(out), [])
                        lost_at_start_up += 1
                finally:
                    if program and program.poll() is None:
                        program.kill()
                        program.communicate()
                    if xvfb.poll() is None:
                        xvfb.kill()
                        xvfb.wait()
        # Making the window takes far longer than the time to the first moments.
        self.assertGreater(lost_at_start_up, 0)


class recording_tests(unittest.TestCase):
    def test_real_ffmpeg_recording(self):
        with tempfile.TemporaryDirectory() as tmp:
            movie = os.path.join(tmp, 'demo run.mp4')
            result = run(['--headless', '--frames', '120', '--record', movie])
            self.assertEqual(result.returncode, 0, result.stderr)
            probe = subprocess.run(
                ['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-count_frames', '-show_entries',
                 'stream=codec_name,width,height,nb_read_frames', '-of', 'csv=p=0', movie],
                capture_output=True, text=True, check=True)
            # 120 frames: the first host call has none yet, the shutdown call adds the last.
            self.assertEqual(probe.stdout.strip(), 'h264,640,448,120')


class wav_tests(unittest.TestCase):
    def test_zero_frames_leave_the_bare_header(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, 'empty.wav')
            self.assertEqual(run(['--headless', '--frames', '0', '--wav', path]).returncode, 0)
            data = open(path, 'rb').read()
            self.assertEqual(len(data), 44)
            self.assertEqual(struct.unpack('<I', data[4:8])[0], 36)
            self.assertEqual(struct.unpack('<I', data[40:44])[0], 0)

    def test_sizes_match_the_samples_and_a_standard_reader_agrees(self):
        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, 'sound.wav')
            self.assertEqual(run(['--headless', '--frames', '60', '--wav', path]).returncode, 0)
            with wave.open(path) as w:
                self.assertEqual((w.getnchannels(), w.getsampwidth(), w.getframerate()), (2, 2, 55555))
                frames = w.getnframes()
            data_bytes = os.path.getsize(path) - 44
            self.assertEqual(data_bytes, 4 * frames)
            # 60 frames of 202,752 cycles at 12 MHz make one stereo frame per 216 cycles, less
            # the part of a frame not yet generated when the demo switches its sound ROM (a
            # board reset drops it).
            expected = 60 * 202752 // 216
            self.assertLessEqual(frames, expected)
            self.assertGreater(frames, expected - 202752 // 216)
            self.assertEqual(struct.unpack('<I', open(path, 'rb').read()[4:8])[0], 36 + data_bytes)


if __name__ == '__main__':
    KELVANE, ROMS = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], '-v'])
