#!/usr/bin/env python3
"""Output files as the user meets them: screenshots, the WAV file, the MP4 recording
and the uncovered-entry list are written whole or not at all, a path that names no
regular file is refused, signals end the run cleanly, and the recording's name can
only be a local file.

Usage: program_output_test.py KELVANE ROM_DIR PRELOAD_SHIM
"""
import os
import re
import resource
import shlex
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

from program_support import process_alive

KELVANE = ROMS = SHIM = None
FRAMES = ['--headless', '--frames', '3']
# A good old file (a valid miss list) that a failed run must leave as it is.
OLD = b''.join(b'%06X\n' % (0x400 + 2 * i) for i in range(600))


def shown(text):
    """A path as the program's messages show it: control characters and backslashes as \\xNN."""
    return ''.join(chr(b) if 0x20 <= b < 0x7F and b != 0x5C else '\\x%02X' % b for b in text.encode())


def run(args, cwd=None, file_limit=None, env=None, timeout=120):
    def limit():
        if file_limit is not None:
            # Writes past the limit fail with EFBIG, as on a full disk; the signal that
            # would kill the writer instead is ignored, as the program then sees the error.
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
    return subprocess.run([KELVANE, '--rom-path', ROMS] + args, cwd=cwd, env=env, timeout=timeout,
                          capture_output=True, text=True, preexec_fn=limit, restore_signals=False)


def preloaded(mode, **env):
    """The environment that preloads the test shim in mode (files/tests/preload_shim.cpp),
    with env added. A sanitizer build lets it load ahead of its runtime."""
    asan = os.environ.get('ASAN_OPTIONS', '') + ':verify_asan_link_order=0'
    return dict(os.environ, LD_PRELOAD=SHIM, KELVANE_SHIM=mode, ASAN_OPTIONS=asan, **env)


def copies_for_nobody(folder):
    """Copies of the program and the ROM set in FOLDER, which the user nobody can enter:
    nobody may not reach the build at all (a clone in a folder only root can enter)."""
    program, roms = os.path.join(folder, 'kelvane'), os.path.join(folder, 'roms')
    shutil.copy(KELVANE, program)
    os.chmod(program, 0o755)
    os.mkdir(roms)
    os.chmod(roms, 0o755)
    for name in os.listdir(ROMS):
        shutil.copy(os.path.join(ROMS, name), roms)
        os.chmod(os.path.join(roms, name), 0o644)
    return program, roms


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def wav_is_whole(path):
    data = read(path)
    riff, data_bytes = struct.unpack('<I', data[4:8])[0], struct.unpack('<I', data[40:44])[0]
    return data[:4] == b'RIFF' and data_bytes == len(data) - 44 and riff == 36 + data_bytes


def fake_ffmpeg(folder, script):
    """Puts script in folder as ffmpeg; returns the environment that finds it first."""
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'ffmpeg'), 'w') as f:
        f.write(script)
    os.chmod(os.path.join(folder, 'ffmpeg'), 0o755)
    return dict(os.environ, PATH=folder + ':' + os.environ['PATH'])


def end_process(pid_file):
    """Kills the process named in pid_file if it still runs, so that a failed test
    leaves no fake encoder behind (one holds the program's stderr)."""
    if os.path.exists(pid_file):
        with open(pid_file) as f:
            pid = int(f.read() or 0)
        if pid and process_alive(pid):
            os.kill(pid, signal.SIGKILL)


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
            for kind, (option, _) in KINDS.items():
                # Named with the kind's extension, as a recording's name must be.
                fifo = os.path.join(self.dir, 'fifo.' + kind)
                os.mkfifo(fifo)
                folder = os.path.join(self.dir, 'folder.' + kind)
                os.mkdir(folder)
                link = os.path.join(self.dir, 'link-to-device.' + kind)
                os.symlink(os.ttyname(slave), link)
                paths = (fifo, folder, link) if kind == 'mp4' else (os.ttyname(slave), fifo, folder, link)
                for path in paths:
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

    def test_names_up_to_the_limit_are_written(self):
        # A temporary name eight characters longer than the target would not fit.
        for kind, (option, good) in KINDS.items():
            for length in (248, 255):
                with self.subTest(kind=kind, length=length):
                    path = os.path.join(self.dir, 'n' * (length - len(kind) - 1) + '.' + kind)
                    result = run(FRAMES + option(path))
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(good(path), kind)
                    self.assertEqual(self.leftovers(self.dir), [])
                    os.unlink(path)

    def test_paths_in_messages_are_escaped(self):
        # A folder name that would clear the terminal and set its title.
        folder = os.path.join(self.dir, 'missing\x1b]0;x\x07\x1b[2J')
        for kind, (option, _) in KINDS.items():
            with self.subTest(kind=kind):
                path = os.path.join(folder, 'out.' + kind)
                result = run(FRAMES + option(path))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn('error: cannot write %s: No such file or directory\n' % shown(path), result.stderr)
                self.assertNotIn('\x1b', result.stderr)

    def test_two_outputs_on_one_file_are_refused(self):
        """However the two paths reach the file: the same name, a symbolic link or a hard link."""
        existing = os.path.join(self.dir, 'existing.wav')
        with open(existing, 'wb') as f:
            f.write(OLD)
        os.link(existing, os.path.join(self.dir, 'hard.txt'))
        os.symlink('existing.wav', os.path.join(self.dir, 'soft.png'))
        os.symlink('new.mp4', os.path.join(self.dir, 'soft.wav'))
        cases = [
            (['--record', 'same.mp4', '--wav', 'same.mp4'], "--record 'same.mp4' and --wav 'same.mp4'"),
            (['--wav', 'x.wav', '--screenshot', '5:x.wav'], "--wav 'x.wav' and --screenshot 'x.wav'"),
            (['--wav', 'existing.wav', '--dump-misses', 'hard.txt'], "--wav 'existing.wav' and --dump-misses 'hard.txt'"),
            (['--screenshot', '1:soft.png', '--wav', existing], "--wav '%s' and --screenshot 'soft.png'" % existing),
            (['--record', 'new.mp4', '--wav', 'soft.wav'], "--record 'new.mp4' and --wav 'soft.wav'"),
        ]
        before = sorted(os.listdir(self.dir))
        for args, names in cases:
            with self.subTest(args=args):
                result = run(FRAMES + args, cwd=self.dir)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr.splitlines()[0], 'error: %s are the same file' % names)
                self.assertEqual(sorted(os.listdir(self.dir)), before)
        self.assertEqual(read(existing), OLD)
        # Two screenshots may share a file: each is written whole in its turn.
        result = run(FRAMES + ['--screenshot', '1:shot.png', '--screenshot', '2:shot.png'], cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_read_only_file_is_replaced_whole_and_keeps_its_mode(self):
        """As a user other than root, whom the mode binds: ffmpeg writes its temporary file
        before the mode is given. Root runs the program as the user nobody, from copies
        in this test's folder."""
        os.chmod(self.dir, 0o755)
        out = os.path.join(self.dir, 'out')
        os.mkdir(out)
        as_user, program, roms = None, KELVANE, ROMS
        if os.geteuid() == 0:
            os.chown(out, 65534, 65534)
            program, roms = copies_for_nobody(self.dir)

            def as_user():
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
        for kind, (option, good) in KINDS.items():
            with self.subTest(kind=kind):
                path = os.path.join(out, 'old.' + kind)
                with open(path, 'wb') as f:
                    f.write(OLD)
                if os.geteuid() == 0:
                    os.chown(path, 65534, 65534)
                os.chmod(path, 0o444)
                result = subprocess.run([program, '--rom-path', roms] + FRAMES + option(path), capture_output=True,
                                        text=True, timeout=120, preexec_fn=as_user)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(good(path), kind)
                if kind != 'txt':
                    self.assertNotEqual(read(path), OLD)
                self.assertEqual(os.stat(path).st_mode & 0o777, 0o444)
                self.assertEqual(self.leftovers(out), [])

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


class through_the_shell(unittest.TestCase):
    """Runs as a shell leaves them: a closed stderr, a file-size limit (ulimit -f), which
    the program meets with SIGXFSZ at its default."""

    def test_cases(self):
        big = b''.join(b'%06X\n' % (0x400 + 2 * i) for i in range(3000))  # past the 20,480-byte limit
        limit = 'ulimit -f 40;'  # 512-byte blocks in sh
        too_large = 'error: cannot write %s: File too large'
        # A container with a bare /dev: no /dev/null to hold the closed stderr with.
        no_dev_null = ('KELVANE_SHIM=no-dev-null LD_PRELOAD=%s ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"'
                       % shlex.quote(SHIM))
        cases = [
            # The start line would go into the WAV, the first file opened.
            ('', '2>&-', ['--frames', '30', '--wav', 'a.wav'], 0, None, {'a.wav': wav_is_whole}),
            (no_dev_null, '2>&-', ['--frames', '30', '--wav', 'a.wav'], 0, None, {'a.wav': wav_is_whole}),
            (limit, '', ['--frames', '600', '--wav', 'a.wav'], 1, too_large % 'a.wav', {'a.wav': big}),
            # The run goes on past a screenshot that failed.
            (limit, '', ['--frames', '3', '--screenshot', '1:a.png', '--wav', 'b.wav'], 1, too_large % 'a.png',
             {'a.png': big, 'b.wav': wav_is_whole}),
            (limit, '', ['--frames', '3', '--dump-misses', 'a.txt'], 1, too_large % 'a.txt', {'a.txt': big}),
            (limit, '', ['--frames', '120', '--record', 'a.mp4'], 1,
             too_large % 'a.mp4' + ' (ffmpeg ended by signal %d)' % signal.SIGXFSZ, {'a.mp4': big}),
        ]
        for before, after, args, status, line, files in cases:
            with self.subTest(shell=before + after, args=args), tempfile.TemporaryDirectory() as tmp:
                for name, old in files.items():
                    if isinstance(old, bytes):
                        with open(os.path.join(tmp, name), 'wb') as f:
                            f.write(old)
                result = subprocess.run(['sh', '-c', '%s "$0" "$@" %s' % (before, after), KELVANE,
                                         '--rom-path', ROMS, '--headless'] + args,
                                        cwd=tmp, capture_output=True, text=True, timeout=120)
                self.assertEqual(result.returncode, status, result.stderr)
                if line:
                    self.assertIn(line + '\n', result.stderr)
                for name, old in files.items():
                    if isinstance(old, bytes):
                        self.assertEqual(read(os.path.join(tmp, name)), old, name)
                    else:
                        self.assertTrue(old(os.path.join(tmp, name)), name)
                self.assertEqual(sorted(os.listdir(tmp)), sorted(files))


class recording_name(unittest.TestCase):
    def test_an_option_like_name_is_a_file_name(self):
        with tempfile.TemporaryDirectory() as tmp:
            result = run(FRAMES + ['--record', '-version.mp4'], cwd=tmp)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertNotIn('ffmpeg version', result.stdout + result.stderr)
            self.assertEqual(os.listdir(tmp), ['-version.mp4'])
            self.assertEqual(mp4_frames(os.path.join(tmp, '-version.mp4')), 3)

    def test_a_missing_ffmpeg_is_named(self):
        with tempfile.TemporaryDirectory() as tmp:
            movie = os.path.join(tmp, 'movie.mp4')
            result = run(FRAMES + ['--record', movie], env=dict(os.environ, PATH=os.path.join(tmp, 'no-bin')))
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr, 'error: cannot start ffmpeg for --record: ffmpeg not found on PATH\n')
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


class recording_end(unittest.TestCase):
    """An encoder that fails at the end of a run (here its --frames count; a quit ends the
    same way): one that makes no progress is given up on after its grace, and one that
    exits well without writing has failed. The old file stays."""

    def test_cases(self):
        frame = 320 * 224 * 4
        cases = [
            ('head -c %d > /dev/null\nexec sleep 1000' % (2 * frame),
             'ffmpeg took no frames for 5 seconds at the end of the run'),
            ('cat > /dev/null\nexec sleep 1000', 'ffmpeg made no progress for 5 seconds at the end of the run'),
            ('cat > /dev/null', 'ffmpeg wrote nothing'),
        ]
        for body, reason in cases:
            with self.subTest(reason=reason), tempfile.TemporaryDirectory() as tmp:
                fake = os.path.join(tmp, 'bin')
                env = fake_ffmpeg(fake, '#!/bin/sh\necho $$ > "$(dirname "$0")/pid"\n%s\n' % body)
                out = os.path.join(tmp, 'out')
                os.mkdir(out)
                wav, mp4 = os.path.join(out, 'sound.wav'), os.path.join(out, 'movie.mp4')
                with open(mp4, 'wb') as f:
                    f.write(OLD)
                program = subprocess.Popen([KELVANE, '--rom-path', ROMS, '--headless', '--frames', '3',
                                            '--wav', wav, '--record', mp4], stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE, text=True, env=env)
                try:
                    _, err = program.communicate(timeout=60)
                    self.assertEqual(program.returncode, 1, err)
                    self.assertIn('error: cannot write %s: %s\n' % (mp4, reason), err)
                    self.assertEqual(read(mp4), OLD)
                    self.assertTrue(wav_is_whole(wav))
                    self.assertEqual(sorted(os.listdir(out)), ['movie.mp4', 'sound.wav'])
                    with open(os.path.join(fake, 'pid')) as f:
                        self.assertFalse(process_alive(int(f.read())))
                finally:
                    if program.poll() is None:
                        program.kill()
                    end_process(os.path.join(fake, 'pid'))
                    program.communicate()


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

    def wait_for(self, path):
        deadline = time.time() + 60
        while not os.path.exists(path) and time.time() < deadline:
            time.sleep(0.05)

    def test_a_repeat_within_a_second_is_the_same_request(self):
        """As GNU timeout sends it: to the program, then to its process group."""
        with tempfile.TemporaryDirectory() as tmp:
            program = self.start(tmp)
            self.wait_for(self.shot)
            program.send_signal(signal.SIGTERM)
            time.sleep(0.05)  # taken apart, not merged into one pending signal
            program.send_signal(signal.SIGTERM)
            _, err = program.communicate(timeout=60)
            self.assertEqual(program.returncode, 0, err)
            self.assertTrue(wav_is_whole(self.wav))
            self.assertGreater(mp4_frames(self.mp4), 30)
            self.assertEqual(sorted(os.listdir(tmp)), ['movie.mp4', 'shot.png', 'sound.wav'])

    def test_other_signals_that_end_the_program_leave_nothing_behind(self):
        """They end it as a second stop request does, with their own default action: the
        encoder is ended first, so it cannot finish its file after the program is gone. So
        do the crash signals, sent or real, and a signal that another thread takes while
        the main thread creates a temporary file."""
        def no_core_dump():
            resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
            signal.signal(signal.SIGQUIT, signal.SIG_DFL)
        sent = (signal.SIGQUIT, signal.SIGUSR1, signal.SIGALRM, signal.SIGTRAP, signal.SIGRTMIN,
                signal.SIGABRT, signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE, signal.SIGILL)
        # The shim's cases come at the screenshot, which is then never written.
        cases = [(sig, None) for sig in sent] + [
            (signal.SIGABRT, 'abort'),   # abort() right after the screenshot is on disk
            (signal.SIGSEGV, 'segv'),    # a write through a bad pointer there
            (signal.SIGUSR1, 'thread'),  # taken by another thread as the screenshot's file is made
        ]
        for sig, shim in cases:
            with self.subTest(signal=sig, shim=shim), tempfile.TemporaryDirectory() as tmp:
                # The real ffmpeg, noting its pid.
                fake = os.path.join(tmp, 'bin')
                os.mkdir(fake)
                with open(os.path.join(fake, 'ffmpeg'), 'w') as f:
                    f.write('#!/bin/sh\necho $$ > %s\nexec %s "$@"\n'
                            % (shlex.quote(os.path.join(fake, 'pid')), shlex.quote(shutil.which('ffmpeg'))))
                os.chmod(os.path.join(fake, 'ffmpeg'), 0o755)
                out = os.path.join(tmp, 'out')
                os.mkdir(out)
                shot, wav, mp4 = (os.path.join(out, n) for n in ('shot.png', 'sound.wav', 'movie.mp4'))
                env = preloaded(shim) if shim else dict(os.environ)
                env['PATH'] = fake + ':' + os.environ['PATH']
                # The crash signals are the program's own, not the sanitizer's.
                env['ASAN_OPTIONS'] = env.get('ASAN_OPTIONS', '') + ':handle_segv=0:handle_sigbus=0:handle_sigfpe=0'
                program = subprocess.Popen([KELVANE, '--rom-path', ROMS, '--headless', '--wav', wav,
                                            '--record', mp4, '--screenshot', '30:' + shot],
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                           preexec_fn=no_core_dump, env=env)
                if not shim:
                    self.wait_for(shot)
                    program.send_signal(sig)
                _, err = program.communicate(timeout=60)
                self.assertEqual(program.returncode, -sig, err)
                with open(os.path.join(fake, 'pid')) as f:
                    self.assertFalse(process_alive(int(f.read())))  # killed and reaped before the end
                self.assertEqual(os.listdir(out), [] if shim else ['shot.png'])

    def test_a_stuck_encoder_does_not_hang_the_run(self):
        """An encoder that never reads: a stop request ends the run after its grace, every
        other output written, the recording reported as not written."""
        with tempfile.TemporaryDirectory() as tmp:
            fake = os.path.join(tmp, 'bin')
            os.mkdir(fake)
            with open(os.path.join(fake, 'ffmpeg'), 'w') as f:
                f.write('#!/bin/sh\necho $$ > %s\nexec sleep 1000\n' % os.path.join(fake, 'pid'))
            os.chmod(os.path.join(fake, 'ffmpeg'), 0o755)
            def encoder_pid():
                with open(os.path.join(fake, 'pid')) as f:
                    return int(f.read())
            out = os.path.join(tmp, 'out')
            os.mkdir(out)
            wav, mp4, misses = (os.path.join(out, n) for n in ('sound.wav', 'movie.mp4', 'misses.txt'))
            program = subprocess.Popen([KELVANE, '--rom-path', ROMS, '--headless', '--wav', wav,
                                        '--record', mp4, '--dump-misses', misses],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                       env=dict(os.environ, PATH=fake + ':' + os.environ['PATH']))
            try:
                self.assertIn('[kelvane]', program.stderr.readline())
                time.sleep(0.5)  # blocked writing the first frame
                program.send_signal(signal.SIGTERM)
                _, err = program.communicate(timeout=30)
                self.assertEqual(program.returncode, 1, err)
                self.assertIn('error: cannot write %s: ffmpeg took no frames for 5 seconds after the '
                              'stop request\n' % mp4, err)
                self.assertTrue(wav_is_whole(wav))
                self.assertEqual(sorted(os.listdir(out)), ['misses.txt', 'sound.wav'])
                self.assertFalse(process_alive(encoder_pid()))
            finally:
                if program.poll() is None:
                    program.kill()
                if process_alive(encoder_pid()):
                    os.kill(encoder_pid(), signal.SIGKILL)  # it holds the stderr pipe
                program.communicate()

    def test_a_slow_encoder_is_waited_for_while_it_works(self):
        """After the stop request an encoder that still works is waited for, however long:
        first it uses CPU time without writing, then a child of its own writes the file
        while it uses none; each lasts longer than the grace. A second request still ends
        the run at once, while the run waits."""
        script = ('#!%s\n'
                  'import os, subprocess, sys, time\n'
                  'folder = os.path.dirname(sys.argv[0])\n'
                  'open(os.path.join(folder, "pid"), "w").write(str(os.getpid()))\n'
                  'while sys.stdin.buffer.read(1 << 16):\n'
                  '    pass\n'
                  'open(os.path.join(folder, "eof"), "w").close()\n'
                  'end = time.monotonic() + 6\n'
                  'while time.monotonic() < end:\n'
                  '    pass\n'
                  'subprocess.run(["sh", "-c", "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do printf x >> \\"$0\\"; '
                  'sleep 0.5; done", sys.argv[-1][len("file:"):]])\n' % sys.executable)
        for repeat in (False, True):
            with self.subTest(second_request=repeat), tempfile.TemporaryDirectory() as tmp:
                fake = os.path.join(tmp, 'bin')
                env = fake_ffmpeg(fake, script)
                out = os.path.join(tmp, 'out')
                os.mkdir(out)
                for name in ('sound.wav', 'movie.mp4'):
                    with open(os.path.join(out, name), 'wb') as f:
                        f.write(OLD)
                program = self.start(out, {'PATH': env['PATH']})
                try:
                    self.wait_for(self.shot)
                    program.send_signal(signal.SIGTERM)
                    first = time.time()
                    if repeat:
                        self.wait_for(os.path.join(fake, 'eof'))
                        time.sleep(max(0, first + 1.3 - time.time()))  # past the same request's second
                        program.send_signal(signal.SIGTERM)
                    _, err = program.communicate(timeout=90)
                    with open(os.path.join(fake, 'pid')) as f:
                        encoder = int(f.read())
                    if repeat:
                        self.assertEqual(program.returncode, -signal.SIGTERM, err)
                        self.assertEqual(read(self.mp4), OLD)
                        self.assertEqual(read(self.wav), OLD)
                    else:
                        self.assertEqual(program.returncode, 0, err)
                        self.assertEqual(read(self.mp4), b'x' * 12)
                        self.assertTrue(wav_is_whole(self.wav))
                    self.assertFalse(process_alive(encoder))
                    self.assertEqual(sorted(os.listdir(out)), ['movie.mp4', 'shot.png', 'sound.wav'])
                finally:
                    if program.poll() is None:
                        program.kill()
                    end_process(os.path.join(fake, 'pid'))
                    program.communicate()

    def test_a_closed_pipe_on_stderr_before_the_start_line(self):
        """A warning printed before the start line into a pipe already closed (as with
        `2>&1 | true`) fails as a write; it does not end the program by SIGPIPE."""
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            program = subprocess.run([KELVANE, '--rom-path', ROMS, '--headless', '--frames', '1', '--interp',
                                      '--verify'], stdout=subprocess.DEVNULL, stderr=write_end, timeout=60)
        finally:
            os.close(write_end)
        self.assertEqual(program.returncode, 0)

    def test_a_profilers_signal_is_left_to_it(self):
        """A sampling profiler (a -pg build, or one preloaded) sets its SIGPROF handler and
        timer before main: the run goes on under its ticks, and ends as usual."""
        with tempfile.TemporaryDirectory() as tmp:
            wav = os.path.join(tmp, 'sound.wav')
            result = run(['--headless', '--frames', '120', '--wav', wav], env=preloaded('profiler'))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn('[exec] native blocks', result.stderr)
            self.assertTrue(wav_is_whole(wav))
            ticks = re.search(r'^\[profiler\] (\d+) ticks$', result.stderr, re.M)
            self.assertGreater(int(ticks.group(1)) if ticks else 0, 0, result.stderr)

    def test_a_signal_before_a_requested_frame_reports_its_screenshot(self):
        with tempfile.TemporaryDirectory() as tmp:
            early, never = os.path.join(tmp, 'early.png'), os.path.join(tmp, 'never.png')
            program = subprocess.Popen([KELVANE, '--rom-path', ROMS, '--headless', '--screenshot', '5:' + early,
                                        '--screenshot', '100000000:' + never],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            deadline = time.time() + 60
            while not os.path.exists(early) and time.time() < deadline:
                time.sleep(0.05)
            program.send_signal(signal.SIGTERM)
            _, err = program.communicate(timeout=60)
            self.assertEqual(program.returncode, 1, err)
            self.assertIn('error: cannot write %s: the run ended before frame 100000000\n' % never, err)
            self.assertEqual(sorted(os.listdir(tmp)), ['early.png'])

    def test_an_ignored_hangup_stays_ignored(self):
        """As under nohup: the terminal's hang-up does not end the run; SIGTERM still does."""
        with tempfile.TemporaryDirectory() as tmp:
            shot = os.path.join(tmp, 'shot.png')
            program = subprocess.Popen([KELVANE, '--rom-path', ROMS, '--headless', '--screenshot', '5:' + shot],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                       preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
            try:
                deadline = time.time() + 60
                while not os.path.exists(shot) and time.time() < deadline:
                    time.sleep(0.05)
                program.send_signal(signal.SIGHUP)
                time.sleep(0.5)
                self.assertIsNone(program.poll())
                program.send_signal(signal.SIGTERM)
                _, err = program.communicate(timeout=60)
                self.assertEqual(program.returncode, 0, err)
            finally:
                if program.poll() is None:
                    program.kill()
                    program.communicate()

    def test_a_second_signal_ends_at_once_and_leaves_the_old_files(self):
        """A second stop request more than a second after the first. Also while the encoder is starting: it is killed before its file is removed, so
        it cannot make the file again (this fake one would, once its input is closed)."""
        with tempfile.TemporaryDirectory() as tmp:
            # An encoder that takes no frames, so the program blocks on the pipe; when the
            # pipe is closed it writes its output file, as ffmpeg does.
            fake = os.path.join(tmp, 'bin')
            os.mkdir(fake)
            with open(os.path.join(fake, 'ffmpeg'), 'w') as f:
                f.write('#!%s\n'
                        'import os, select, sys\n'
                        'open(%r, "w").write(str(os.getpid()))\n'
                        'hang_up = select.poll()\n'
                        'hang_up.register(0, 0)  # reports only the writer closing its end\n'
                        'hang_up.poll()\n'
                        'open(sys.argv[-1][len("file:"):], "wb").write(b"late")\n'
                        % (sys.executable, os.path.join(fake, 'pid')))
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
                time.sleep(1.3)  # past the second in which a repeat is the same request
                self.assertIsNone(program.poll())  # still blocked: the encoder has seconds to take the frame
                program.send_signal(signal.SIGTERM)
                program.communicate(timeout=30)
                self.assertEqual(program.returncode, -signal.SIGTERM)
                with open(os.path.join(fake, 'pid')) as f:
                    encoder = int(f.read())
                deadline = time.time() + 10
                while process_alive(encoder) and time.time() < deadline:
                    time.sleep(0.05)
                self.assertFalse(process_alive(encoder))
                self.assertEqual(read(self.wav), OLD)
                self.assertEqual(read(self.mp4), OLD)
                self.assertEqual(sorted(os.listdir(out)), ['movie.mp4', 'sound.wav'])
            finally:
                if program.poll() is None:
                    program.kill()
                program.communicate()


if __name__ == '__main__':
    KELVANE, ROMS, SHIM = (os.path.abspath(a) for a in sys.argv[1:4])
    unittest.main(argv=[sys.argv[0], '-v'])
