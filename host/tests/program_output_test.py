#!/usr/bin/env python3
"""Output files as the user meets them: screenshots, the WAV file, the MP4 recording
and the uncovered-entry list are written whole or not at all, a path that names no
regular file is refused, signals end the run cleanly, and the recording's name can
only be a local file.

Usage: program_output_test.py KELVANE ROM_DIR
"""
import os
import resource
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

KELVANE = ROMS = None
FRAMES = ['--headless', '--frames', '3']
# A good old file (a valid miss list) that a failed run must leave as it is.
OLD = b''.join(b'%06X\n' % (0x400 + 2 * i) for i in range(600))


def run(args, cwd=None, file_limit=None, env=None, timeout=120):
    def limit():
        if file_limit is not None:
            # Writes past the limit fail with EFBIG, as on a full disk; the signal that
            # would kill the writer instead is ignored, as the program then sees the error.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
    return subprocess.run([KELVANE, '--rom-path', ROMS] + args, cwd=cwd, env=env, timeout=timeout,
                          capture_output=True, text=True, preexec_fn=limit, restore_signals=False)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def wav_is_whole(path):
    data = read(path)
    riff, data_bytes = struct.unpack('<I', data[4:8])[0], struct.unpack('<I', data[40:44])[0]
    return data[:4] == b'RIFF' and data_bytes == len(data) - 44 and riff == 36 + data_bytes


def mp4_frames(path):
    probe = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-count_frames',
                            '-show_entries', 'stream=nb_read_frames', '-of', 'csv=p=0', path],
                           capture_output=True, text=True)
    return int(probe.stdout.strip()) if probe.returncode == 0 and probe.stdout.strip() else -1


# What each output is, how to ask for it, and how to tell a good one.
KINDS = {
    'png': (lambda p: ['--screenshot', '1:' + p], lambda p: read(p)[:8] == b'\x89PNG\r\n\x1a\n'),
    'wav': (lambda p: ['--wav', p], wav_is_whole),
    'mp4': (lambda p: ['--record', p], lambda p: mp4_frames(p) == 3),
    # An interpreter-only run adds no entries: the old list comes back as it was.
    'txt': (lambda p: ['--dump-misses', p], lambda p: read(p) in (b'', OLD)),
}


class output_paths(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def leftovers(self, folder):
        return [n for n in os.listdir(folder) if n.startswith('.')]

    def test_paths_that_name_no_regular_file_are_refused_at_start_up(self):
        master, slave = os.openpty()  # a device of this test's own
        try:
            fifo = os.path.join(self.dir, 'fifo')
            os.mkfifo(fifo)
            folder = os.path.join(self.dir, 'folder')
            os.mkdir(folder)
            link = os.path.join(self.dir, 'link-to-device')
            os.symlink(os.ttyname(slave), link)
            for kind, (option, _) in KINDS.items():
                for path in (os.ttyname(slave), fifo, folder, link):
                    with self.subTest(kind=kind, path=path):
                        result = run(FRAMES + option(path), timeout=20)
                        self.assertEqual(result.returncode, 1, result.stderr)
                        self.assertEqual(result.stderr, 'error: cannot write %s: not a regular file\n' % path)
            self.assertTrue(os.path.islink(link))
        finally:
            os.close(master)
            os.close(slave)

    def test_failed_writes_keep_the_old_file_and_exit_one(self):
        for kind, (option, _) in KINDS.items():
            for case in ('full disk', 'failed start-up'):
                with self.subTest(kind=kind, case=case):
                    path = os.path.join(self.dir, 'out.' + kind)
                    with open(path, 'wb') as f:
                        f.write(OLD)
                    if case == 'full disk':
                        result = run(FRAMES + option(path), file_limit=2048)
                        self.assertIn('error: cannot write %s: ' % path, result.stderr)
                    else:
                        # A start-up that fails after the outputs were opened touches none of them.
                        bad = ['--record', '/nonexistent/x.mp4'] if kind == 'wav' else ['--wav', '/nonexistent/x.wav']
                        result = run(FRAMES + option(path) + bad)
                        self.assertNotIn('[kelvane]', result.stderr)
                    self.assertEqual(result.returncode, 1, result.stderr)
                    self.assertEqual(read(path), OLD)
                    self.assertEqual(self.leftovers(self.dir), [])

    def test_a_good_run_replaces_the_file_and_a_link_keeps_pointing_at_it(self):
        elsewhere = os.path.join(self.dir, 'elsewhere')
        os.mkdir(elsewhere)
        for kind, (option, good) in KINDS.items():
            with self.subTest(kind=kind):
                target = os.path.join(elsewhere, 'target.' + kind)
                with open(target, 'wb') as f:
                    f.write(OLD)
                os.chmod(target, 0o640)
                link = os.path.join(self.dir, 'link.' + kind)
                os.symlink(os.path.relpath(target, self.dir), link)
                result = run(FRAMES + option(link))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(os.path.islink(link))
                self.assertTrue(good(target), kind)
                self.assertEqual(os.stat(target).st_mode & 0o777, 0o640)
                self.assertEqual(self.leftovers(self.dir) + self.leftovers(elsewhere), [])
                # A link whose target does not exist yet gets it made.
                os.unlink(target)
                result = run(FRAMES + option(link))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(good(target), kind)


class recording_name(unittest.TestCase):
    def test_an_option_like_name_is_a_file_name(self):
        with tempfile.TemporaryDirectory() as tmp:
            result = run(FRAMES + ['--record', '-version'], cwd=tmp)
            self.assertEqual(result.returncode, 1)
            self.assertNotIn('ffmpeg version', result.stdout + result.stderr)
            # ffmpeg ends at once (no container for that name), before or after taking a frame.
            self.assertRegex(result.stderr, 'error: cannot write -version: ffmpeg (exited with status 1|'
                                            'stopped taking frames)')
            self.assertEqual(os.listdir(tmp), [])

    def test_a_url_is_a_local_path_and_opens_no_connection(self):
        with tempfile.TemporaryDirectory() as tmp, socket.socket() as server:
            server.bind(('127.0.0.1', 0))
            server.listen(1)
            server.settimeout(0.5)
            name = 'tcp://127.0.0.1:%d/x.mp4' % server.getsockname()[1]
            result = run(FRAMES + ['--record', name], cwd=tmp)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, 'error: cannot write %s: No such file or directory\n' % name)
            # Where that folder exists here, the file lands in it.
            os.makedirs(os.path.join(tmp, os.path.dirname(name)))
            result = run(FRAMES + ['--record', name], cwd=tmp)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(mp4_frames(os.path.join(tmp, name)), 3)
            with self.assertRaises(socket.timeout):
                server.accept()


class signals(unittest.TestCase):
    def start(self, tmp, extra_env=None):
        self.shot = os.path.join(tmp, 'shot.png')
        self.wav = os.path.join(tmp, 'sound.wav')
        self.mp4 = os.path.join(tmp, 'movie.mp4')
        env = dict(os.environ, **(extra_env or {}))
        return subprocess.Popen([KELVANE, '--rom-path', ROMS, '--headless', '--wav', self.wav,
                                 '--record', self.mp4, '--screenshot', '30:' + self.shot],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)

    def test_each_signal_ends_the_run_like_the_quit(self):
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=sig.name), tempfile.TemporaryDirectory() as tmp:
                program = self.start(tmp)
                deadline = time.time() + 60
                while not os.path.exists(self.shot) and time.time() < deadline:
                    time.sleep(0.05)
                program.send_signal(sig)
                _, err = program.communicate(timeout=60)
                self.assertEqual(program.returncode, 0, err)
                self.assertIn('[exec] native blocks', err)  # the statistics of a normal end
                self.assertTrue(wav_is_whole(self.wav))
                samples = (os.path.getsize(self.wav) - 44) // 4
                frames = mp4_frames(self.mp4)
                self.assertGreater(frames, 30)
                # Every frame's sound is in the file: one stereo frame per 216 cycles.
                self.assertGreater(samples, (frames - 2) * 202752 // 216)
                self.assertEqual([n for n in os.listdir(tmp) if n.startswith('.')], [])

    def test_a_second_signal_ends_at_once_and_leaves_the_old_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            # An encoder that takes no frames: the program blocks on the pipe.
            fake = os.path.join(tmp, 'bin')
            os.mkdir(fake)
            with open(os.path.join(fake, 'ffmpeg'), 'w') as f:
                f.write('#!/bin/sh\necho $$ > "%s/pid"\nexec sleep 60\n' % fake)
            os.chmod(os.path.join(fake, 'ffmpeg'), 0o755)
            out = os.path.join(tmp, 'out')
            os.mkdir(out)
            program = self.start(out, {'PATH': fake + ':' + os.environ['PATH']})
            for name in (self.wav, self.mp4):
                with open(name, 'wb') as f:
                    f.write(OLD)
            try:
                deadline = time.time() + 30
                while not os.path.exists(os.path.join(fake, 'pid')) and time.time() < deadline:
                    time.sleep(0.05)
                time.sleep(1)  # blocked writing the first frame
                program.send_signal(signal.SIGTERM)
                time.sleep(0.3)
                self.assertIsNone(program.poll())  # still blocked: the first signal waits for the frame
                program.send_signal(signal.SIGTERM)
                program.wait(timeout=30)  # the fake encoder still holds the error stream
                self.assertEqual(program.returncode, -signal.SIGTERM)
                self.assertEqual(read(self.wav), OLD)
                self.assertEqual(read(self.mp4), OLD)
                self.assertEqual(sorted(os.listdir(out)), ['movie.mp4', 'sound.wav'])
            finally:
                if program.poll() is None:
                    program.kill()
                with open(os.path.join(fake, 'pid')) as f:
                    os.kill(int(f.read()), signal.SIGKILL)
                program.communicate()


if __name__ == '__main__':
    KELVANE, ROMS = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0], '-v'])
