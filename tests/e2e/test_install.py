"""The installed game: cmake --install into a DESTDIR, the Debian package
(its files, its control fields, lintian), the README's own install commands
in a fresh copy of the sources after ./play.sh, and the command of the unpacked
package started under Xvfb with a scratch HOME and XDG_DATA_HOME: the menu,
config.dat in the data folder and nowhere else, the roster found again, the
answers of the command line, and the driver that --windowed and
--fullscreen choose over Allegro's configuration.

Needs COILRUNNER_BUILD_DIR, the build folder (set by the test command), and
the packaging tools that tools/setup-deps.sh installs."""

import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zlib

from editor_steps import EDIT_OK, EditorTestCase, centre
from readme_blocks import SOURCE_DIR, block_with
from harness import (MENU_X, MENU_Y, NAVY, WHITE, Config, Game, Player, Shot,
                     find_text, main, near, parse_ppm)

START_PROMPT = 'Press ENTER/trigger to start or ESC'

ICON_SIZES = (48, 128, 256)
SAMPLES = ('beep bip boop die doh exp1 exp2 haha mouse neenee sucks wee '
           'zinga zoop').split()
APP_ID = 'org.example.coilrunner'


def expected_files(bindir, man, changelog):
    """Every file of an installed tree, relative to its prefix."""
    files = ['%s/coilrunner' % bindir, '%s/coilrunner-coordinator' % bindir,
             'libexec/coilrunner/coilrunner',
             'share/applications/%s.desktop' % APP_ID,
             'share/metainfo/%s.metainfo.xml' % APP_ID,
             'share/man/man6/%s' % man,
             'share/man/man6/%s' % man.replace('coilrunner', 'coilrunner-coordinator'),
             'share/doc/coilrunner/copyright',
             'share/doc/coilrunner/%s' % changelog,
             'share/doc/coilrunner/examples/server.cfg',
             'lib/systemd/system/coilrunner-server.service',
             'lib/systemd/system/coilrunner-coordinator.service',
             'share/lintian/overrides/coilrunner']
    files += ['share/games/coilrunner/sounds/%s.wav' % s for s in SAMPLES]
    files += ['share/icons/hicolor/%dx%d/apps/coilrunner.png' % (n, n)
              for n in ICON_SIZES]
    return sorted(files)


def tree(top):
    """Every file and link below top, relative to it; folders are left out
    unless empty."""
    out = []
    for path, dirs, files in os.walk(top):
        for name in files + [d for d in dirs
                             if os.path.islink(os.path.join(path, d))]:
            out.append(os.path.relpath(os.path.join(path, name), top))
        if not dirs and not files:
            out.append(os.path.relpath(path, top) + '/')
    return sorted(out)


def run(cmd, timeout=120, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout, **kw)


def png_pixels(path):
    """(width, height, RGBA bytes) of a non-interlaced 8-bit RGBA PNG,
    with every chunk's CRC checked."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise AssertionError('%s: no PNG signature' % path)
    pos, idat, header = 8, b'', None
    while pos < len(data):
        (length,) = struct.unpack_from('>I', data, pos)
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack_from('>I', data, pos + 8 + length)
        if zlib.crc32(kind + body) != crc:
            raise AssertionError('%s: bad CRC in %r' % (path, kind))
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    w, h, depth, colour_type, _, _, interlace = header
    if (depth, colour_type, interlace) != (8, 6, 0):
        raise AssertionError('%s: not 8-bit RGBA: %r' % (path, header))
    raw = zlib.decompress(idat)
    rows = [raw[y * (4 * w + 1):(y + 1) * (4 * w + 1)] for y in range(h)]
    if any(r[0] != 0 for r in rows):
        raise AssertionError('%s: filtered rows are not expected' % path)
    return w, h, b''.join(r[1:] for r in rows)


class Built:
    """The install tree, the package and its unpacked root, made once for
    every test of this file."""
    scratch = None

    @classmethod
    def make(cls):
        if cls.scratch:
            return cls
        build = os.environ.get('COILRUNNER_BUILD_DIR')
        if not build:
            raise unittest.SkipTest('COILRUNNER_BUILD_DIR is not set')
        cls.scratch = tempfile.mkdtemp(prefix='coilrunner-install-')
        cls.destdir = os.path.join(cls.scratch, 'destdir')
        env = dict(os.environ, DESTDIR=cls.destdir)
        r = run(['cmake', '--install', build, '--prefix', '/opt/coilrunner'],
                env=env)
        if r.returncode != 0:
            raise AssertionError('cmake --install failed:\n%s'
                                 % r.stderr.decode())
        cls.prefix = os.path.join(cls.destdir, 'opt/coilrunner')
        r = run(['cpack', '-G', 'DEB', '-B', os.path.join(cls.scratch, 'pkg')],
                cwd=build)
        if r.returncode != 0:
            raise AssertionError('cpack failed:\n%s%s' % (
                r.stdout.decode(), r.stderr.decode()))
        debs = [n for n in os.listdir(os.path.join(cls.scratch, 'pkg'))
                if n.endswith('.deb')]
        if len(debs) != 1:
            raise AssertionError('one .deb from cpack, found %r' % debs)
        cls.deb = os.path.join(cls.scratch, 'pkg', debs[0])
        cls.root = os.path.join(cls.scratch, 'root')
        r = run(['dpkg', '-x', cls.deb, cls.root])
        if r.returncode != 0:
            raise AssertionError('dpkg -x failed: %s' % r.stderr.decode())
        cls.command = os.path.join(cls.root, 'usr/games/coilrunner')
        return cls


def tearDownModule():
    if Built.scratch:
        shutil.rmtree(Built.scratch, ignore_errors=True)


class InstallTree(unittest.TestCase):

    def setUp(self):
        self.built = Built.make()

    def test_tree_holds_every_file_and_they_validate(self):
        prefix = self.built.prefix
        self.assertEqual(tree(self.built.destdir),
                         ['opt/coilrunner/' + f for f in
                          expected_files('bin', 'coilrunner.6', 'changelog')])
        for cmd in (['desktop-file-validate',
                     'share/applications/%s.desktop' % APP_ID],
                    ['appstreamcli', 'validate', '--no-net', '--pedantic',
                     'share/metainfo/%s.metainfo.xml' % APP_ID]):
            r = run(cmd, cwd=prefix)
            self.assertEqual(r.returncode, 0, '%s:\n%s%s' % (
                cmd[0], r.stdout.decode(), r.stderr.decode()))
        r = run(['man', '--warnings', '-l', 'share/man/man6/coilrunner.6'],
                cwd=prefix, env=dict(os.environ, MANWIDTH='80'))
        self.assertEqual((r.returncode, r.stderr.decode()), (0, ''))
        self.assertIn('--windowed', r.stdout.decode())
        self.assertIn('XDG_DATA_HOME', r.stdout.decode())
        # The command finds the game from its own place in any tree; the
        # game answers the version.
        r = run([os.path.join(prefix, 'bin/coilrunner'), '--version'])
        self.assertEqual((r.returncode, r.stdout.decode(), r.stderr),
                         (0, 'coilrunner 1.0\n', b''))

    def test_licence_is_mit_everywhere(self):
        # The licence's text in the package's copyright file is LICENSE's,
        # and the metadata names it.
        source = os.path.join(os.path.dirname(__file__), '..', '..')
        with open(os.path.join(source, 'LICENSE')) as f:
            licence = f.read().split('\n\n', 2)
        self.assertEqual(licence[0], 'MIT License')
        self.assertEqual(licence[1], 'Copyright (c) 2026 Coilrunner developers')
        with open(os.path.join(self.built.prefix,
                               'share/doc/coilrunner/copyright')) as f:
            copyright_file = f.read()
        stanzas = copyright_file.split('\n\n')
        self.assertIn('Copyright: 2026 Coilrunner developers\nLicense: MIT',
                      stanzas[1])
        head, _, body = stanzas[2].partition('\n')
        self.assertEqual(head, 'License: MIT')
        for stanza in stanzas[3:]:
            body += '\n' + stanza
        text = '\n'.join('' if l == ' .' else l[1:] for l in
                          body.strip('\n').split('\n'))
        self.assertEqual(' '.join(text.split()), ' '.join(licence[2].split()))
        with open(os.path.join(self.built.prefix, 'share/metainfo/%s.metainfo.xml'
                               % APP_ID)) as f:
            metainfo = f.read()
        for element in ('<project_license>MIT</project_license>',
                        '<developer_name>Coilrunner developers</developer_name>'):
            self.assertIn(element, metainfo)

    def test_icons_are_drawn_in_the_games_colours(self):
        grey, black = (128, 128, 128), (0, 0, 0)
        trail_colours = [(0, 230, 0), (255, 40, 40), (255, 220, 0)]
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = os.path.join(
                    self.built.prefix, 'share/icons/hicolor/%dx%d/apps/'
                    'coilrunner.png' % (size, size))
                w, h, rgba = png_pixels(path)
                self.assertEqual((w, h), (size, size))
                # Compressed: an eighth of the four bytes a pixel it holds
                # at the most (stored, it was more than all four).
                self.assertLess(os.path.getsize(path), size * size * 4 // 8)

                def px(x, y):
                    o = 4 * (y * w + x)
                    return tuple(rgba[o:o + 4])
                self.assertEqual(px(0, 0)[3], 0, 'a clear rounded corner')
                self.assertEqual(px(size // 2, 1)[3], 255,
                                 'an opaque top edge')
                self.assertTrue(near(px(size * 9 // 128, size // 2)[:3],
                                     grey), 'the grey border at the left')
                opaque = {px(x, y)[:3] for y in range(h) for x in range(w)
                          if px(x, y)[3] == 255}
                for c in trail_colours + [black]:
                    self.assertTrue(any(near(p, c, 4) for p in opaque),
                                    'the colour %r in the icon' % (c,))

    def test_package_files_and_control_fields(self):
        r = run(['dpkg-deb', '-c', self.built.deb])
        self.assertEqual(r.returncode, 0)
        listed, dirs = [], []
        for line in r.stdout.decode().splitlines():
            mode, owner, _, _, _, name = line.split(None, 5)
            self.assertEqual(owner, 'root/root', line)
            if mode.startswith('d'):
                self.assertEqual(mode, 'drwxr-xr-x', line)
                dirs.append(name)
            else:
                listed.append(name[len('./usr/'):])
        self.assertEqual(sorted(listed), expected_files(
            'games', 'coilrunner.6.gz', 'changelog.gz'))
        self.assertNotIn('./usr/bin/', dirs)

        r = run(['dpkg-deb', '-I', self.built.deb])
        fields = {}
        for line in r.stdout.decode().splitlines():
            key, sep, value = line.strip().partition(': ')
            if sep and key[:1].isupper() and ' ' not in key:
                fields.setdefault(key, value)
        self.assertEqual(fields.get('Package'), 'coilrunner')
        self.assertEqual(fields.get('Section'), 'games')
        self.assertEqual(fields.get('Maintainer'),
                         'Coilrunner developers <team@coilrunner.example.org>')
        self.assertEqual(fields.get('Version'), '1.0')
        self.assertTrue(fields.get('Description'), fields)
        depends = fields.get('Depends', '')
        for lib in ('liballegro4.4', 'libc6', 'libstdc++6'):
            self.assertIn(lib, depends, 'shlibdeps finds %s' % lib)
        # xmessage shows the start-up errors.
        self.assertEqual(fields.get('Recommends'), 'x11-utils')
        # No placeholder address stands where a reader would follow it.
        self.assertNotIn('Homepage', fields)
        with open(os.path.join(self.built.prefix, 'share/metainfo/%s.metainfo.xml'
                               % APP_ID)) as f:
            self.assertNotIn('<url', f.read())

        # Every tag lintian has, down to the pedantic and informational
        # ones, and none is found.
        r = run(['lintian', '--pedantic', '--display-info', '--display-experimental',
                 '--tag-display-limit', '0', self.built.deb])
        tags = [l for l in r.stdout.decode().splitlines() if l[1:3] == ': ']
        self.assertEqual(tags, [], r.stdout.decode())

    def test_server_unit_runs_the_packaged_game(self):
        # The unit is written at install time with the package's own
        # prefix (cpack's /usr, not the build's), and systemd reads it
        # without a complaint once its game is found (in the unpacked root).
        game = '/usr/libexec/coilrunner/coilrunner'
        with open(os.path.join(self.built.root,
                               'usr/lib/systemd/system/coilrunner-server.service')) as f:
            unit = f.read()
        for line in ('ExecStart=%s --server --state /var/lib/coilrunner' % game,
                     'DynamicUser=yes', 'StateDirectory=coilrunner',
                     'Restart=on-failure'):
            self.assertIn('\n%s\n' % line, unit)
        if not shutil.which('systemd-analyze'):
            return
        copy = os.path.join(self.built.scratch, 'coilrunner-server.service')
        with open(copy, 'w') as f:
            f.write(unit.replace(game, os.path.join(self.built.root, game[1:])))
        r = run(['systemd-analyze', 'verify', '--man=no', copy])
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, b''))


class InstalledGame(Game):
    """The unpacked package's command started with HOME and XDG_DATA_HOME
    in scratch folders, from a folder of its own, and no allegro.cfg
    anywhere."""

    def __init__(self, case, xserver, workdir):
        Game.__init__(self, case, xserver, workdir)
        os.remove(os.path.join(workdir, 'allegro.cfg'))
        self.home = os.path.join(workdir, 'home')
        self.xdg = os.path.join(workdir, 'xdg')
        self.started_in = os.path.join(workdir, 'elsewhere')
        for d in (self.home, self.xdg, self.started_in):
            os.makedirs(d)
        self.dir = os.path.join(self.xdg, 'coilrunner')

    def command(self):
        return [Built.command]

    def cwd(self):
        return self.started_in

    def env(self):
        env = Game.env(self)
        env.pop('ALLEGRO', None)
        env['HOME'] = self.home
        if self.xdg:
            env['XDG_DATA_HOME'] = self.xdg
        else:
            env.pop('XDG_DATA_HOME', None)
        return env


class Installed(EditorTestCase):

    def setUp(self):
        self.built = Built.make()
        if os.path.exists('/etc/allegrorc'):
            self.skipTest('/etc/allegrorc would choose the driver')
        EditorTestCase.setUp(self)

    def installed(self):
        g = InstalledGame(self, self.xserver, os.path.join(
            self.workdir, 'run%d' % len(self.games)))
        self.games.append(g)
        return g

    def test_data_folder_roster_and_windowed_without_configuration(self):
        g = self.installed()
        before, installed = tree(g.root), tree(Built.root)
        g.start('--windowed')
        g.find_window()
        self.assertEqual(g.geometry()[2:], (640, 480),
                         '--windowed: a 640 x 480 window of its own')
        self.wait_menu(g)
        self.open_editor(g, 'a')
        g.click(*centre(EDIT_OK))
        self.assertRows(g, self.wait_menu(g), ['*Player -- Wins: 0 Losses: 0'])
        self.assertEqual(self.quit_game(g), 0)
        self.assertNotIn('fullscreen', g.output('stderr'))

        made = sorted(set(tree(g.root)) - set(before))
        self.assertEqual(made, ['stderr.txt', 'stdout.txt',
                                'xdg/coilrunner/config.dat',
                                'xdg/coilrunner/sounds'])
        self.assertEqual(sorted(set(before) - set(tree(g.root))),
                         ['xdg/'], 'the folder it was started in stays empty')
        self.assertEqual(os.readlink(os.path.join(g.dir, 'sounds')),
                         os.path.join(Built.root,
                                      'usr/share/games/coilrunner/sounds'))
        [player] = g.config().players
        self.assertEqual(player.name, 'Player')

        # A second start from another folder finds the roster again.
        g.stdout.close()
        g.stderr.close()
        g.started_in = g.home
        g.start('--windowed')
        g.window = None
        self.assertRows(g, self.wait_menu(g), ['*Player -- Wins: 0 Losses: 0'])
        self.assertEqual(self.quit_game(g), 0)
        self.assertEqual(os.listdir(g.home), [])
        self.assertEqual(tree(Built.root), installed,
                         'nothing written into the installed tree')

    def test_fullscreen_wins_over_a_windowed_configuration(self):
        # The build's program with the harness's allegro.cfg, which asks
        # for a window: --fullscreen puts the menu in the middle of the
        # whole X screen instead, which Xvfb cannot switch to 640 x 480.
        g = self.game(Config(5, 480, 360, 0, 100, [
            Player('Ann'), Player('Bob', key_up=23, key_left=1, key_right=4,
                                  key_down=19)]), start=False)
        g.start('--fullscreen')
        left = MENU_X + (1024 - 640) // 2
        top = MENU_Y + (768 - 480) // 2

        def menu_centred(shot):
            return find_text(shot, 'Coilrunner', WHITE, NAVY,
                             (left + 4, top + 5, left + 4, top + 5))

        def wait_root(what, test):
            deadline = time.time() + 30
            while not test(self.root_shot(g)):
                if time.time() > deadline or not g.running():
                    g.fail(what, self.root_shot(g) if g.running() else None)
                time.sleep(0.2)
        wait_root('the menu in the middle of the 1024 x 768 screen',
                  menu_centred)
        # The titled window that a windowed run would show stays unmapped.
        shown = g.xdotool('search', '--onlyvisible', '--name', 'oilrunner',
                          check=False).split()
        self.assertEqual(shown, [], 'no visible window of its own')
        # Play sets a mode again, and the menu a third one; the display
        # that keeps its size is told of once.
        g.xdotool('key', 'p')
        wait_root('the start prompt', lambda s: find_text(
            s, START_PROMPT, WHITE, None, (0, 0, 1024, 768)))
        g.xdotool('key', 'Escape')
        wait_root('the menu back in the middle', menu_centred)
        told = [l for l in g.output('stderr').splitlines()
                if 'fullscreen' in l]
        g.stop()
        self.assertEqual(told, [
            'coilrunner: the display cannot switch to 640 x 480 for '
            'fullscreen, so the game shows in the middle of the screen; '
            '--windowed plays in a window'])

    def root_shot(self, g):
        xwd = run(['xwd', '-root', '-silent'], env=g.env())
        ppm = run(['convert', 'xwd:-', 'ppm:-'], input=xwd.stdout)
        return Shot(*parse_ppm(ppm.stdout))

    def test_a_replay_file_is_taken_from_the_folder_started_in(self):
        # The game runs in the data folder; the file named relative to the
        # folder the command started in is still the one read (a damaged
        # one, so that the answer comes before any window).
        g = self.installed()
        os.makedirs(os.path.join(g.started_in, 'saved'))
        path = os.path.join(g.started_in, 'saved', 'bad.replay')
        with open(path, 'wb') as f:
            f.write(b'not a replay')
        r = run([Built.command, '--windowed', '--replay', 'saved/bad.replay'],
                env=g.env(), cwd=g.cwd())
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), (
            'coilrunner: cannot play the replay %s: not a replay file (no '
            'replay magic at its start)\n') % path)
        self.assertFalse(os.path.exists(os.path.join(g.dir, 'config.dat')))

    def test_command_line_answers_and_an_unusable_data_folder(self):
        g = self.installed()
        before = tree(g.root)
        cases = [(['--help'], 0, 'Usage: coilrunner', ''),
                 (['--version'], 0, 'coilrunner 1.0\n', ''),
                 (['--bogus'], 2, '', "coilrunner: unrecognised option "
                  "'--bogus'\nUsage: coilrunner"),
                 (['--windowed', 'extra'], 2, '', 'coilrunner: unexpected '
                  "argument 'extra'\n")]
        for args, code, out, err in cases:
            with self.subTest(args=args):
                r = run([Built.command] + args, env=g.env(), cwd=g.cwd())
                self.assertEqual(r.returncode, code)
                self.assertTrue(r.stdout.decode().startswith(out), r.stdout)
                self.assertTrue(r.stderr.decode().startswith(err), r.stderr)
                self.assertEqual(tree(g.root), before, 'nothing written')

        # A data folder that cannot be made, as a user who may not write
        # into the folder that should hold it.
        if os.getuid() != 0:
            self.skipTest('needs root to run the command as nobody')
        os.chmod(Built.scratch, 0o755)
        os.chmod(self.workdir, 0o755)
        os.chmod(g.root, 0o755)
        os.chmod(g.xdg, 0o755)
        os.chmod(g.started_in, 0o777)
        r = run(['setpriv', '--reuid=nobody', '--regid=nogroup',
                 '--clear-groups', Built.command, '--windowed'],
                env=g.env(), cwd=g.cwd())
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.decode(), (
            'coilrunner: cannot use the data folder %s\n'
            '  %s: cannot be created: Permission denied\n') % (g.dir, g.dir))
        self.assertFalse(os.path.exists(g.dir))


    def test_server_runs_where_it_is_started(self):
        # The command leaves a server in the folder it was started in (its
        # files are its own, not a player's): a configuration named there
        # is read there, and no data folder is made.
        g = self.installed()
        with open(os.path.join(g.cwd(), 'bad.cfg'), 'w') as f:
            f.write('[server]\nspeed = 0\n')
        r = run([Built.command, '--server', '--server-config', 'bad.cfg'],
                env=g.env(), cwd=g.cwd())
        self.assertEqual((r.returncode, r.stdout, r.stderr.decode()),
                         (2, b'', 'coilrunner: bad.cfg: speed is "0", not 1 to 100\n'))
        self.assertFalse(os.path.exists(g.dir))


class ReadmeInstall(EditorTestCase):
    """The README's install commands as written, in a fresh copy of the
    sources that only ./play.sh has built, with HOME in a scratch folder."""

    def setUp(self):
        if os.path.exists('/etc/allegrorc'):
            self.skipTest('/etc/allegrorc would choose the driver')
        EditorTestCase.setUp(self)
        listed = run(['git', '-C', SOURCE_DIR, 'ls-files', '-z', '--cached',
                      '--others', '--exclude-standard'])
        if listed.returncode != 0:
            self.skipTest('the sources are not a git checkout')
        self.src = os.path.join(self.workdir, 'src')
        for name in listed.stdout.decode().split('\0'):
            if name and os.path.isfile(os.path.join(SOURCE_DIR, name)):
                os.makedirs(os.path.dirname(os.path.join(self.src, name)),
                            exist_ok=True)
                shutil.copy2(os.path.join(SOURCE_DIR, name),
                             os.path.join(self.src, name))
        self.home = os.path.join(self.workdir, 'readme-home')
        os.makedirs(self.home)
        self.env = dict(os.environ, HOME=self.home)
        self.env.pop('XDG_DATA_HOME', None)

    def sh(self, script):
        r = run(['sh', '-ec', script], cwd=self.src, env=self.env,
                timeout=300)
        self.assertEqual(r.returncode, 0, '%s\n%s%s' % (
            script, r.stdout.decode(), r.stderr.decode()))
        return r

    def test_install_commands_after_play_sh(self):
        r = run(['./play.sh', '--version'], cwd=self.src, env=self.env,
                timeout=900)
        self.assertEqual((r.returncode, r.stdout.decode()[-15:]),
                         (0, 'coilrunner 1.0\n'), r.stderr.decode())
        # ./play.sh alone has built what the install copies.
        for made in ['launcher/coilrunner'] + [
                'icons/coilrunner-%d.png' % n for n in ICON_SIZES]:
            self.assertTrue(os.path.isfile(os.path.join(self.src, 'build',
                                                        made)), made)

        self.sh(block_with('cmake --install'))
        local = os.path.join(self.home, '.local')
        self.assertEqual(tree(local), expected_files(
            'bin', 'coilrunner.6', 'changelog'))
        # The package way, with the root's install only simulated.
        r = self.sh('sudo() { "$@" --simulate; }\n' + block_with('cpack'))
        self.assertIn('Inst coilrunner (1.0 ', r.stdout.decode())

        # The installed game plays from the player's data folder; its
        # samples stay in the installed tree beside it.
        g = InstalledGame(self, self.xserver, os.path.join(self.workdir,
                                                           'run'))
        self.games.append(g)
        g.home, g.xdg, g.dir = self.home, None, os.path.join(
            local, 'share/coilrunner')
        g.command = lambda: [os.path.join(local, 'bin/coilrunner')]
        g.start('--windowed')
        g.find_window()
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)
        self.assertEqual(sorted(os.listdir(g.dir)), ['config.dat', 'sounds'])
        self.assertEqual(os.readlink(os.path.join(g.dir, 'sounds')),
                         os.path.join(local, 'share/games/coilrunner/sounds'))


if __name__ == '__main__':
    main()
