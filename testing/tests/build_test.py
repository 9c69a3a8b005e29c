#!/usr/bin/env python3
"""The build as a user meets it.

configure: the configure step of the source tree SRC, run into a scratch folder,
    stops on a mistyped ROM setting with one line naming the setting, the path and
    what is missing there; a good one names the set and its entry list, warns when
    the set changed under a list that stayed, and leaves out the tests of the demo's
    own translation for another set (and back).
build_and_run: scripts/build-and-run, copied into a scratch tree with stand-ins for
    cmake, install-deps and the program, started from another folder: the program
    runs in that folder with the demo set's path absolute, the build asks for the
    program and the demo set only, at the -j asked for, and its output shows only
    when it fails.

Usage: build_test.py SRC configure|build_and_run
"""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SRC = None
DEMO_ONLY_TESTS = ['host_program_outputs', 'demo_entry_loop', 'demo_rom_guard', 'translator_demo_test']


def write(path, text='', mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write(text)
    os.chmod(path, mode)


class configure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.root = cls.tmp.name
        cls.build = os.path.join(cls.root, 'build')
        # Sets of empty files: the configure step looks at names only.
        for name, files in [('p1', ['913-p1.p1']), ('p1p2', ['913-p1.p1', '913-p2.sp2']),
                            ('full', ['913-p1.p1', '913-p2.sp2', 'sp-s2.sp1']),
                            ('other', ['913-p1.p1', '913-p2.sp2']), ('bios', ['sp-s2.sp1']), ('empty', [])]:
            os.makedirs(os.path.join(cls.root, name))
            for f in files:
                write(os.path.join(cls.root, name, f))
        write(os.path.join(cls.root, 'entries.txt'), '000400\n')
        # The outside test data is not this test's business.
        cls.env = {k: v for k, v in os.environ.items() if k != 'KELVANE_REQUIRE_TESTDATA'}

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def cmake(self, settings):
        args = ['-D%s=%s' % (k, v) for k, v in settings.items()]
        return subprocess.run(['cmake', '-S', SRC, '-B', self.build] + args, env=self.env,
                              capture_output=True, text=True, timeout=120)

    def listed_tests(self):
        return subprocess.run(['ctest', '--test-dir', self.build, '-N'], capture_output=True, text=True).stdout

    def test_a_bad_setting_stops_with_one_line(self):
        r = self.root
        cases = [
            ({'GAME': r + '/none'}, 'KELVANE_GAME_ROM_DIR names %s/none, which does not exist' % r),
            ({'GAME': r + '/entries.txt'}, 'KELVANE_GAME_ROM_DIR names %s/entries.txt, which is not a folder' % r),
            ({'GAME': r + '/p1'}, 'KELVANE_GAME_ROM_DIR names %s/p1, which holds no 913-p2.sp2 (' % r),
            ({'GAME': r + '/p1p2'}, 'KELVANE_GAME_ROM_DIR names %s/p1p2, which holds no sp-s2.sp1 (' % r),
            ({'GAME': r + '/p1p2', 'SYSTEM': r + '/none'},
             'KELVANE_SYSTEM_ROM_DIR names %s/none, which does not exist' % r),
            ({'GAME': r + '/full', 'SYSTEM': r + '/empty'},
             'KELVANE_SYSTEM_ROM_DIR names %s/empty, which holds no sp-s2.sp1 (' % r),
            ({'SYSTEM': r + '/bios', 'FILE': 'other.sp1'},
             'KELVANE_SYSTEM_ROM_DIR names %s/bios, which holds no other.sp1 (' % r),
            ({'FILE': r + '/none.sp1'}, 'KELVANE_SYSTEM_ROM_FILE names %s/none.sp1, which is no file' % r),
            ({'FILE': 'other.sp1'}, 'KELVANE_SYSTEM_ROM_FILE names other.sp1, which the demo ROM set does not hold'),
            ({'LIST': r + '/none.txt'}, 'KELVANE_ENTRY_LIST names %s/none.txt, which does not exist' % r),
            ({'GAME': r + '/full', 'LIST': r + '/empty'},
             'KELVANE_ENTRY_LIST names %s/empty, which is a folder, not a list file' % r),
        ]
        for given, line in cases:
            with self.subTest(given=given):
                # Every setting named each time: a failed configure keeps what it was given.
                p = self.cmake({'KELVANE_GAME_ROM_DIR': given.get('GAME', ''),
                                'KELVANE_SYSTEM_ROM_DIR': given.get('SYSTEM', ''),
                                'KELVANE_SYSTEM_ROM_FILE': given.get('FILE', 'sp-s2.sp1'),
                                'KELVANE_ENTRY_LIST': given.get('LIST', '')})
                self.assertNotEqual(p.returncode, 0, p.stdout)
                lines = [l.strip() for l in p.stderr.splitlines() if l.strip().startswith(line)]
                self.assertEqual(len(lines), 1, p.stderr)
                self.assertNotIn('Configuring done', p.stdout)

    def test_the_set_and_its_list_are_named_and_a_list_left_behind_is_warned_of(self):
        r, demo_list = self.root, os.path.join(SRC, 'demo', 'entries.txt')
        # Another set with its list: the demo's own tests are left out.
        p = self.cmake({'KELVANE_GAME_ROM_DIR': r + '/full', 'KELVANE_SYSTEM_ROM_DIR': '',
                        'KELVANE_SYSTEM_ROM_FILE': 'sp-s2.sp1', 'KELVANE_ENTRY_LIST': r + '/entries.txt'})
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn('-- Translating the ROM set %s/full, with the entry list %s/entries.txt\n' % (r, r), p.stdout)
        self.assertIn('tests that need it native there', p.stdout)
        self.assertNotIn('Warning', p.stderr)
        listed = self.listed_tests()
        for name in DEMO_ONLY_TESTS:
            self.assertNotIn(name, listed)
        self.assertIn('host_program', listed)

        # The set changes and the list stays: a warning names the list.
        p = self.cmake({'KELVANE_GAME_ROM_DIR': r + '/other', 'KELVANE_SYSTEM_ROM_DIR': r + '/bios'})
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn('-- Translating the ROM set %s/other with the system ROM %s/bios/sp-s2.sp1, with the entry '
                      'list %s/entries.txt\n' % (r, r, r), p.stdout)
        self.assertIn('CMake Warning', p.stderr)
        self.assertIn('(it was the ROM set %s/full), but KELVANE_ENTRY_LIST still names %s/entries.txt' % (r, r),
                      ' '.join(p.stderr.split()))

        # Back to the demo set, with its own list and all its tests.
        p = self.cmake({'KELVANE_GAME_ROM_DIR': '', 'KELVANE_SYSTEM_ROM_DIR': '', 'KELVANE_ENTRY_LIST': ''})
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertIn('-- Translating the demo ROM set, with the entry list %s\n' % demo_list, p.stdout)
        self.assertNotIn('Warning', p.stderr)
        self.assertNotIn('left out', p.stdout)
        listed = self.listed_tests()
        for name in DEMO_ONLY_TESTS:
            self.assertIn(name, listed)


# Stand-ins: cmake notes its arguments (a build prints progress lines, and fails with
# an error line when FAKE_BUILD_FAILS is set); the program prints where it runs and
# what it was given.
FAKE_CMAKE = '''#!/usr/bin/env python3
import json, os, sys
with open(os.environ['FAKE_CMAKE_LOG'], 'a') as f:
    f.write(json.dumps(sys.argv[1:]) + '\\n')
if '--build' in sys.argv:
    for n in range(300):
        print('[%3d%%] Building CXX object unit_%d.cpp.o' % (n // 3, n))
    if os.environ.get('FAKE_BUILD_FAILS'):
        print('unit_7.cpp:1:1: error: the build broke')
        sys.exit(2)
'''
FAKE_PROGRAM = '''#!/usr/bin/env python3
import json, os, sys
print(json.dumps({'cwd': os.getcwd(), 'args': sys.argv[1:]}))
'''


class build_and_run(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.realpath(self.tmp.name)
        self.repo = os.path.join(self.root, 'repo')
        os.makedirs(os.path.join(self.repo, 'scripts'))
        shutil.copy(os.path.join(SRC, 'scripts', 'build-and-run'), os.path.join(self.repo, 'scripts'))
        write(os.path.join(self.repo, 'scripts', 'install-deps'), '#!/bin/sh\n', 0o755)
        write(os.path.join(self.repo, 'build', 'release', 'bin', 'kelvane'), FAKE_PROGRAM, 0o755)
        write(os.path.join(self.root, 'bin', 'cmake'), FAKE_CMAKE, 0o755)
        self.elsewhere = os.path.join(self.root, 'elsewhere')
        os.makedirs(self.elsewhere)

    def tearDown(self):
        self.tmp.cleanup()

    def run_script(self, args=('--headless', '--screenshot', '50:shot.png'), **env):
        log = os.path.join(self.root, 'cmake.log')
        environment = {k: v for k, v in os.environ.items() if k != 'CMAKE_BUILD_PARALLEL_LEVEL'}
        environment.update(env, FAKE_CMAKE_LOG=log, PATH=os.path.join(self.root, 'bin') + ':' + os.environ['PATH'])
        p = subprocess.run(['../repo/scripts/build-and-run', *args],
                           cwd=self.elsewhere, env=environment, capture_output=True, text=True, timeout=60)
        with open(log) as f:
            calls = [json.loads(line) for line in f]
        return p, calls

    def test_paths_are_the_callers_and_only_what_playing_needs_is_built(self):
        build = os.path.join(self.repo, 'build', 'release')
        for env, jobs in [({'CMAKE_BUILD_PARALLEL_LEVEL': '3'}, '3'), ({}, str(len(os.sched_getaffinity(0))))]:
            with self.subTest(env=env):
                p, calls = self.run_script(**env)
                self.assertEqual(p.returncode, 0, p.stderr)
                configure, build_call = calls[-2], calls[-1]
                self.assertEqual(configure[:4], ['-S', self.repo, '-B', build])
                self.assertEqual(build_call, ['--build', build, '-j', jobs, '--target', 'kelvane', 'demo_roms'])
                lines = p.stdout.splitlines()
                # One line for the build, none of its own output, then the program.
                self.assertEqual(len(lines), 2, p.stdout)
                self.assertIn('-j %s' % jobs, lines[0])
                self.assertEqual(json.loads(lines[1]), {
                    'cwd': self.elsewhere,
                    'args': ['--rom-path', os.path.join(build, 'roms'), '--headless', '--screenshot', '50:shot.png']})

    def test_a_set_of_the_users_own_replaces_the_demo_set(self):
        p, _ = self.run_script(args=('--headless', '--rom-path', 'mine'))
        self.assertEqual(p.returncode, 0, p.stderr)
        self.assertEqual(json.loads(p.stdout.splitlines()[1])['args'], ['--headless', '--rom-path', 'mine'])

    def test_a_failed_build_shows_its_errors_and_runs_nothing(self):
        p, _ = self.run_script(FAKE_BUILD_FAILS='1')
        self.assertEqual(p.returncode, 1)
        self.assertIn('unit_7.cpp:1:1: error: the build broke\n', p.stderr)
        self.assertIn('error: the build failed', p.stderr)
        self.assertNotIn('Building CXX object', p.stdout + p.stderr)
        self.assertNotIn('cwd', p.stdout)


if __name__ == '__main__':
    SRC = os.path.realpath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], sys.argv[2]], verbosity=2)
