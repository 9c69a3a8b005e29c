#!/usr/bin/env python3
"""The build as a user meets it.

configure: the configure step of the source tree SRC, run into a scratch folder,
    stops on a mistyped ROM setting with one line naming the setting, the path and
    what is missing there, and so does the build when the set has gone since; a
    relative path is taken from the folder cmake runs in, typed or not; a good
    configure names the set and its entry list, warns when a list meets a set it
    was not made for, and leaves out the tests of the demo's own translation for
    another set (and back).
build_and_run: scripts/build-and-run, copied into a scratch tree with stand-ins for
    cmake, install-deps and the program, started from another folder: the program
    runs in that folder with the demo set's path absolute, the build asks for the
    program and the demo set only, at the -j asked for, and its output shows only
    when it fails.
setup_and_test: scripts/setup-and-test, copied likewise with stand-ins for cmake,
    ctest and the other scripts: every build and test phase runs the jobs
    CMAKE_BUILD_PARALLEL_LEVEL asks for, else one a core, and a value that is no
    number of jobs stops it before anything runs.

Usage: build_test.py SRC configure|build_and_run|setup_and_test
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

    def setUp(self):
        # A build folder each: a folder remembers which set each list went with.
        self.build = os.path.join(self.root, 'build-' + self._testMethodName)

    def cmake(self, settings, cwd=None):
        args = ['-D%s=%s' % (k, v) for k, v in settings.items()]
        return subprocess.run(['cmake', '-S', SRC, '-B', self.build] + args, env=self.env, cwd=cwd,
                              capture_output=True, text=True, timeout=120)

    def build_target(self, target):
        """The build of one target, from a folder of its own; its output, both streams."""
        p = subprocess.run(['cmake', '--build', self.build, '--target', target, '-j', '2'], env=self.env,
                           cwd=os.path.join(self.root, 'empty'), stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT, text=True, timeout=240)
        return p.returncode, p.stdout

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

    def test_a_set_gone_after_configure_stops_the_build_with_the_same_line(self):
        """Moved or deleted since configure: the build checks again before it translates,
        rather than stop at a missing make rule for the file."""
        r = os.path.join(self.root, 'gone')
        game, system, entries = r + '/game', r + '/system', r + '/entries.txt'
        cases = [
            # The settings, the path taken away after configure, the line.
            ({'KELVANE_GAME_ROM_DIR': game}, game, 'KELVANE_GAME_ROM_DIR names %s, which does not exist' % game),
            ({'KELVANE_GAME_ROM_DIR': game, 'KELVANE_SYSTEM_ROM_DIR': system}, system + '/sp-s2.sp1',
             'KELVANE_SYSTEM_ROM_DIR names %s, which holds no sp-s2.sp1 (' % system),
            ({'KELVANE_GAME_ROM_DIR': game, 'KELVANE_SYSTEM_ROM_FILE': system + '/sp-s2.sp1'}, system + '/sp-s2.sp1',
             'KELVANE_SYSTEM_ROM_FILE names %s/sp-s2.sp1, which is no file' % system),
            ({'KELVANE_GAME_ROM_DIR': game, 'KELVANE_ENTRY_LIST': entries}, entries,
             'KELVANE_ENTRY_LIST names %s, which does not exist' % entries),
            # The demo set with a list of the user's own.
            ({'KELVANE_ENTRY_LIST': entries}, entries, 'KELVANE_ENTRY_LIST names %s, which does not exist' % entries),
        ]
        for settings, gone, line in cases:
            with self.subTest(settings=settings, gone=gone):
                shutil.rmtree(r, ignore_errors=True)
                shutil.copytree(os.path.join(self.root, 'full'), game)
                shutil.copytree(os.path.join(self.root, 'bios'), system)
                shutil.copy(os.path.join(self.root, 'entries.txt'), entries)
                p = self.cmake(dict({'CMAKE_BUILD_TYPE': 'Debug', 'KELVANE_GAME_ROM_DIR': '',
                                     'KELVANE_SYSTEM_ROM_DIR': '', 'KELVANE_SYSTEM_ROM_FILE': 'sp-s2.sp1',
                                     'KELVANE_ENTRY_LIST': ''}, **settings))
                self.assertEqual(p.returncode, 0, p.stderr)
                os.rename(gone, gone + '.moved')
                status, out = self.build_target('translated')
                self.assertNotEqual(status, 0, out)
                lines = [l.strip() for l in out.splitlines() if l.strip().startswith(line)]
                self.assertEqual(len(lines), 1, out[-4000:])
                self.assertNotIn('No rule to make target', out)
        shutil.rmtree(r)

    def test_a_relative_path_is_taken_from_the_folder_cmake_runs_in_typed_or_not(self):
        r = self.root
        with_list = ', with the entry list %s/entries.txt\n' % r
        cases = [
            # The folder cmake runs in, the settings as given, the set it then translates.
            (r, {'KELVANE_GAME_ROM_DIR:PATH': 'full', 'KELVANE_SYSTEM_ROM_DIR:PATH': '',
                 'KELVANE_ENTRY_LIST:STRING': 'entries.txt'}, 'the ROM set %s/full' % r),
            (r + '/empty', {'KELVANE_GAME_ROM_DIR:STRING': '../p1p2', 'KELVANE_SYSTEM_ROM_DIR:FILEPATH': './../bios',
                            'KELVANE_ENTRY_LIST:FILEPATH': '../entries.txt'},
             'the ROM set %s/p1p2 with the system ROM %s/bios/sp-s2.sp1' % (r, r)),
            # Untyped, as CMake itself takes it.
            (r, {'KELVANE_GAME_ROM_DIR': 'full', 'KELVANE_SYSTEM_ROM_DIR': '', 'KELVANE_ENTRY_LIST': 'entries.txt'},
             'the ROM set %s/full' % r),
        ]
        for cwd, given, set_text in cases:
            with self.subTest(cwd=cwd, given=given):
                p = self.cmake(given, cwd=cwd)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertIn('-- Translating %s%s' % (set_text, with_list), p.stdout)
                # The build checks the same paths, from a folder of its own.
                status, out = self.build_target('translated_rom_check')
                self.assertEqual(status, 0, out)
        # The paths were kept as resolved: a later configure from elsewhere takes the same.
        p = self.cmake({}, cwd=r + '/bios')
        self.assertIn('-- Translating %s%s' % (cases[-1][2], with_list), p.stdout)

    def test_the_set_and_its_list_are_named_and_a_list_met_with_another_set_is_warned_of(self):
        r, demo_list = self.root, os.path.join(SRC, 'demo', 'entries.txt')
        full = 'the ROM set %s/full' % r
        other = 'the ROM set %s/other with the system ROM %s/bios/sp-s2.sp1' % (r, r)
        as_other = {'KELVANE_GAME_ROM_DIR': r + '/other', 'KELVANE_SYSTEM_ROM_DIR': r + '/bios'}
        steps = [
            # The settings given, the set it then translates, its list (None: no list), and
            # the set named as the one the list was made for (None: no warning).
            # Another set with its list: the demo's own tests are left out (below).
            ({'KELVANE_GAME_ROM_DIR': r + '/full', 'KELVANE_SYSTEM_ROM_DIR': '',
              'KELVANE_SYSTEM_ROM_FILE': 'sp-s2.sp1', 'KELVANE_ENTRY_LIST': r + '/entries.txt'},
             full, r + '/entries.txt', None),
            # The set changes and the list stays; said once.
            (as_other, other, r + '/entries.txt', full),
            ({}, other, r + '/entries.txt', None),
            # Back to the list's own set.
            ({'KELVANE_GAME_ROM_DIR': r + '/full', 'KELVANE_SYSTEM_ROM_DIR': ''}, full, r + '/entries.txt', None),
            # The list named again while the other set stays.
            (dict(as_other, KELVANE_ENTRY_LIST=''), other, None, None),
            ({'KELVANE_ENTRY_LIST': r + '/entries.txt'}, other, r + '/entries.txt', full),
            # Back to the demo set, with its own list and all its tests.
            ({'KELVANE_GAME_ROM_DIR': '', 'KELVANE_SYSTEM_ROM_DIR': '', 'KELVANE_ENTRY_LIST': ''},
             'the demo ROM set', demo_list, None),
        ]
        for step, (settings, set_text, entries, made_for) in enumerate(steps):
            with self.subTest(step=step, settings=settings):
                p = self.cmake(settings)
                self.assertEqual(p.returncode, 0, p.stderr)
                listed = 'the entry list ' + entries if entries else 'no entry list'
                self.assertIn('-- Translating %s, with %s\n' % (set_text, listed), p.stdout)
                if made_for is None:
                    self.assertNotIn('Warning', p.stderr)
                else:
                    self.assertIn('CMake Warning', p.stderr)
                    self.assertIn('KELVANE_ENTRY_LIST names %s, a list made for %s, but this build now translates %s: '
                                  % (entries, made_for, set_text), ' '.join(p.stderr.split()))
                listed_tests = self.listed_tests()
                demo = set_text == 'the demo ROM set'
                self.assertEqual('tests that need it native there' in p.stdout, not demo)
                for name in DEMO_ONLY_TESTS:
                    self.assertEqual(name in listed_tests, demo, name)
                self.assertIn('host_program', listed_tests)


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


# More stand-ins: ctest and scripts/measure-scale note their arguments after their
# name, and ctest writes a JUnit file of one passed test for the summary.
FAKE_CTEST = '''#!/usr/bin/env python3
import json, os, sys
with open(os.environ['FAKE_CMAKE_LOG'], 'a') as f:
    f.write(json.dumps([os.path.basename(sys.argv[0])] + sys.argv[1:]) + '\\n')
if '--output-junit' in sys.argv:
    junit = sys.argv[sys.argv.index('--output-junit') + 1]
    os.makedirs(os.path.dirname(junit), exist_ok=True)
    with open(junit, 'w') as f:
        f.write('<testsuite><testcase name="one" status="run"/></testsuite>')
'''


class setup_and_test(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.realpath(self.tmp.name)
        self.repo = os.path.join(self.root, 'repo')
        os.makedirs(os.path.join(self.repo, 'scripts'))
        shutil.copy(os.path.join(SRC, 'scripts', 'setup-and-test'), os.path.join(self.repo, 'scripts'))
        write(os.path.join(self.repo, 'scripts', 'install-deps'), '#!/bin/sh\n', 0o755)
        write(os.path.join(self.repo, 'scripts', 'measure-scale'), FAKE_CTEST, 0o755)
        write(os.path.join(self.root, 'bin', 'cmake'), FAKE_CMAKE, 0o755)
        write(os.path.join(self.root, 'bin', 'ctest'), FAKE_CTEST, 0o755)

    def tearDown(self):
        self.tmp.cleanup()

    def test_every_phase_runs_the_jobs_asked_for(self):
        log = os.path.join(self.root, 'calls.log')
        cores = str(len(os.sched_getaffinity(0)))
        for level, jobs in [('3', '3'), (None, cores), ('', cores), ('0', None), ('4x', None), ('-j8', None)]:
            with self.subTest(level=level):
                environment = {k: v for k, v in os.environ.items() if k != 'CMAKE_BUILD_PARALLEL_LEVEL'}
                if level is not None:
                    environment['CMAKE_BUILD_PARALLEL_LEVEL'] = level
                environment.update(FAKE_CMAKE_LOG=log, PATH=os.path.join(self.root, 'bin') + ':' + os.environ['PATH'])
                write(log)
                p = subprocess.run([os.path.join(self.repo, 'scripts', 'setup-and-test')], env=environment,
                                   capture_output=True, text=True, timeout=120)
                with open(log) as f:
                    calls = [json.loads(line) for line in f]
                if jobs is None:
                    self.assertEqual(p.returncode, 2, p.stdout)
                    self.assertEqual(p.stderr, "error: CMAKE_BUILD_PARALLEL_LEVEL is '%s', not a number of jobs\n"
                                     % level)
                    self.assertEqual(calls, [])
                    continue
                self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
                self.assertIn('\ntests: 2 passed, 0 failed, 0 skipped\n', p.stdout)
                builds = [c for c in calls if c[0] == '--build']
                tests = [c for c in calls if c[0] == 'ctest']
                scale = [c for c in calls if c[0] == 'measure-scale']
                self.assertEqual((len(builds), len(tests), len(scale)), (2, 2, 1), calls)
                for call in builds + tests:
                    self.assertEqual(call[call.index('-j') + 1], jobs, call)
                self.assertEqual(scale[0][1:], ['--jobs', jobs])



if __name__ == '__main__':
    SRC = os.path.realpath(sys.argv[1])
    unittest.main(argv=[sys.argv[0], sys.argv[2]], verbosity=2)
