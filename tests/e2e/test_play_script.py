"""./play.sh as a reader starts it from the project folder: the game runs
in play/, so the file of --replay FILE (and --replay=FILE) is made absolute
from the folder the script was started in; every other argument goes to
the game as it was. The script runs on a copy of itself beside stand-ins
for the set-up, CMake and the game, which says where it ran and with
what."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import main

SOURCE_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..',
                          '..')
GAME = '#!/bin/sh\npwd\nfor a in "$@"; do printf "%s\\n" "$a"; done\n'


class PlayScript(unittest.TestCase):

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='play-script-')
        self.here = os.path.join(self.root, 'project')
        for folder in ('project/tools', 'project/build/sounds', 'bin',
                       'elsewhere'):
            os.makedirs(os.path.join(self.root, folder))
        shutil.copy(os.path.join(SOURCE_DIR, 'play.sh'), self.here)
        self.write(os.path.join(self.here, 'tools', 'setup-deps.sh'), '')
        self.write(os.path.join(self.here, 'build', 'sounds', 'zinga.wav'), '')
        self.write(os.path.join(self.here, 'build', 'coilrunner'), GAME, 0o755)
        self.write(os.path.join(self.root, 'bin', 'cmake'), '#!/bin/sh\n',
                   0o755)

    def tearDown(self):
        shutil.rmtree(self.root)

    @staticmethod
    def write(path, text, mode=0o644):
        with open(path, 'w') as f:
            f.write(text)
        os.chmod(path, mode)

    def run_script(self, started_in, *args):
        env = dict(os.environ, PATH=os.path.join(self.root, 'bin') + ':' +
                   os.environ['PATH'])
        r = subprocess.run(['sh', os.path.join(self.here, 'play.sh')] +
                           list(args), cwd=started_in, env=env,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr.decode())
        return r.stdout.decode().splitlines()

    def test_replay_paths_are_taken_from_the_folder_started_in(self):
        play = os.path.realpath(os.path.join(self.here, 'play'))
        cases = [
            (self.here, ['--replay', 'play/replays/a b.replay'],
             ['--replay', os.path.join(self.here, 'play/replays/a b.replay')]),
            (os.path.join(self.root, 'elsewhere'),
             ['--windowed', '--replay=saved/x.replay'],
             ['--windowed', '--replay=' + os.path.join(
                 self.root, 'elsewhere', 'saved/x.replay')]),
            (self.here, ['--replay', '/abs/y.replay', '--host', '7400'],
             ['--replay', '/abs/y.replay', '--host', '7400']),
            (self.here, ['--join', 'localhost'], ['--join', 'localhost']),
        ]
        for started_in, args, passed in cases:
            with self.subTest(args=args):
                out = self.run_script(started_in, *args)
                self.assertEqual(os.path.realpath(out[0]), play)
                self.assertEqual(
                    [os.path.realpath(a) if a.startswith('/') else a
                     for a in out[1:]],
                    [os.path.realpath(a) if a.startswith('/') else a
                     for a in passed])


if __name__ == '__main__':
    main()
