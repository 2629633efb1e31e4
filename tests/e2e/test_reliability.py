"""Bad input from outside, seen as a player sees it: damaged or unreadable
samples, a config.dat that is cut short, garbage, too short, not a file at
all, a link, or a file the player may not read or write, a second game in
the same folder, and a play size typed as text. Every time the program either tells
why it stops (and leaves the files as they were) or goes on with what it
could keep, and what it saves at quit is a whole, well-formed config.dat."""

import os
import random
import signal
import stat
import subprocess
import unittest

import harness

from harness import (FACE, MENU_X, MENU_Y, TEXT, Config, GameTestCase,
                     Player, find_text, main, read_line, row_text,
                     roster_rows, window_width)

ROOT_ONLY = 'permissions do not stop root; run as root to drop to nobody'


ONE_PLAYER = Config(5, 800, 600, 1, 75, [Player('Keeper', colour=0x1234,
                                                wins=4, losses=2)])

# What one pass through the menu gives the defaults: the delay control
# cannot hold less than 500 ms, which is 100 ticks at speed 5.
MENU_DEFAULTS = (5, 800, 600, 1, 100)


class DamagedSample(GameTestCase):

    def test_unreadable_samples_end_start_up(self):
        fixture = ONE_PLAYER.encode()
        cases = [
            ('beep', 'garbage', b'RIFF\x10\x00\x00\x00WAVEjunkjunkjunk'),
            ('zinga', 'empty', b''),
            ('exp2', 'folder', None),
            ('beep', 'FIFO', 'fifo'),
        ]
        for name, kind, content in cases:
            with self.subTest(sample=name, kind=kind):
                g = self.game(fixture, missing_sounds=(name,), start=False)
                path = os.path.join(g.dir, 'sounds', name + '.wav')
                if content is None:
                    os.mkdir(path)
                elif content == 'fifo':
                    os.mkfifo(path)
                else:
                    with open(path, 'wb') as f:
                        f.write(content)
                before = sorted(os.listdir(g.dir))
                g.start()
                self.assert_failed_start(g, name, fixture, before,
                                         'a %s %s.wav' % (kind, name))


class DamagedConfig(GameTestCase):

    def quit_to_exit_code(self, g):
        g.key('q')
        g.wait_title('Quit Coilrunner')
        g.key('o')
        return g.wait_exit()

    def test_truncated_file_keeps_the_cut_record_with_what_was_read(self):
        # Only the third record's last ten bytes are gone: the top byte of
        # its down key, its active byte, wins and losses. Those take a new
        # player's values (85 has no top byte to lose): active, no score.
        ann = Player('Ann Andersen', colour=0x00F8, wins=3, losses=1)
        bob = Player('Bob Bergmann', colour=0x07E0, turn_sound=2, wins=1,
                     losses=5)
        cut = Player('Cut Carlsson', colour=0xF800, turn_sound=3,
                     key_up=23, active=2, wins=9, losses=9)
        data = Config(7, 640, 480, 0, 80, [ann, bob, cut]).encode()[:-10]
        kept = Player(**dict(vars(cut), active=1, wins=0, losses=0))
        g, shot = self.start_menu(data)
        # The reader pushes each record to the front: the cut one shows
        # first.
        self.assertRows(g, shot, [row_text(kept), row_text(bob),
                                  row_text(ann), ''])
        self.assertEqual(self.quit_to_exit_code(g), 0)
        saved = g.config()           # strict: a whole file, nothing after
        self.assertEqual(saved.players, [kept, bob, ann])
        self.assertEqual(saved.settings()[1:4], (640, 480, 0))

    def test_garbage_and_too_short_files_start_like_they_can(self):
        noise = bytes(random.Random(6).getrandbits(8) for _ in range(300))
        cases = [
            ('garbage', noise),
            ('too short', Config().encode()[:10]),
            ('empty', b''),
        ]
        for kind, data in cases:
            with self.subTest(kind=kind):
                g, shot = self.start_menu(data)
                if kind != 'garbage':
                    self.assertRows(g, shot, [''] * 9)
                self.assertEqual(self.quit_to_exit_code(g), 0)
                saved = g.config()
                if kind != 'garbage':
                    self.assertEqual(saved.settings(), MENU_DEFAULTS)
                    self.assertEqual(saved.players, [])
                else:
                    # Whatever the menu made of the noise is sane again.
                    self.assertGreaterEqual(saved.speed, 1)
                    self.assertIn(saved.mortar_fire, (0, 1))

    def test_config_that_cannot_be_read_or_replaced(self):
        # A folder named config.dat: unreadable, and the save cannot put a
        # file in its place. Permissions would not stop root; this does.
        g = self.game(start=False)
        os.mkdir(g.config_path())
        keep = os.path.join(g.config_path(), 'keep.txt')
        with open(keep, 'w') as f:
            f.write('mine')
        g.start()
        g.find_window()
        shot = self.wait_menu(g)
        self.assertRows(g, shot, [''] * 9)
        g.key('q')
        g.wait_title('Quit Coilrunner')
        g.key('o')
        (x, y), shot = g.wait_title('Save error')
        for text in ('Cannot save config.dat:', 'Is a directory'):
            if find_text(shot, text, TEXT, FACE) is None:
                g.fail('the alert to say %r' % text, shot)
        g.key('o')
        self.assertEqual(g.wait_exit(), 1)
        self.assertTrue(os.path.isdir(g.config_path()))
        self.assertEqual(os.listdir(g.config_path()), ['keep.txt'])
        with open(keep) as f:
            self.assertEqual(f.read(), 'mine')
        self.assertEqual(sorted(os.listdir(g.dir)), ['config.dat', 'sounds'],
                         'no temporary file may be left')


class ConfigNotOurs(GameTestCase):
    """config.dat as the user set it up: a link, a file the player may not
    read or write, something that is no file."""

    def assert_save_error(self, g, reason):
        g.key('q')
        g.wait_title('Quit Coilrunner')
        g.key('o')
        (x, y), shot = g.wait_title('Save error')
        for text in ('Cannot save config.dat:', reason):
            if find_text(shot, text, TEXT, FACE) is None:
                g.fail('the alert to say %r' % text, shot)
        g.key('o')
        self.assertEqual(g.wait_exit(), 1)

    def test_link_is_followed_and_its_target_replaced(self):
        keeper = ONE_PLAYER.players[0]
        g = self.game(start=False)
        shared = os.path.join(g.root, 'shared')
        os.mkdir(shared)
        target = os.path.join(shared, 'real.dat')
        with open(target, 'wb') as f:
            f.write(ONE_PLAYER.encode())
        os.chmod(target, 0o600)
        os.symlink('../shared/real.dat', g.config_path())
        g.start()
        g.find_window()
        shot = self.wait_menu(g)
        self.assertRows(g, shot, [row_text(keeper), ''])
        rc = self.quit_game(g)
        if rc != 0:
            g.fail('exit code 0 after the save, got %s' % rc)
        self.assertEqual(os.readlink(g.config_path()), '../shared/real.dat')
        self.assertEqual(g.config().players, [keeper])
        self.assertEqual(stat.S_IMODE(os.stat(target).st_mode), 0o600)
        self.assertEqual(os.listdir(shared), ['real.dat'])

    def test_fifo_counts_as_missing_and_is_not_replaced(self):
        g = self.game(start=False)
        os.mkfifo(g.config_path())
        g.start()
        g.find_window()
        shot = self.wait_menu(g, timeout=20)
        self.assertRows(g, shot, [''] * 9)
        self.assert_save_error(g, 'Not a regular file')
        self.assertTrue(stat.S_ISFIFO(os.lstat(g.config_path()).st_mode))
        self.assertEqual(sorted(os.listdir(g.dir)), ['config.dat', 'sounds'])

    @unittest.skipUnless(os.geteuid() == 0, ROOT_ONLY)
    def test_unreadable_file_ends_the_start_and_is_kept(self):
        fixture = ONE_PLAYER.encode()
        g = self.game(fixture, start=False)
        os.chown(g.config_path(), 65534, 65534)
        os.chmod(g.config_path(), 0)
        before = sorted(os.listdir(g.dir))
        g.start(as_nobody=True)
        rc = g.wait_exit(30)
        if rc != 1:
            g.fail('exit code 1 for an unreadable config.dat, got %s' % rc)
        self.assertEqual([m.strip() for m in g.messages()],
                         ['Cannot read config.dat: Permission denied'])
        self.assertEqual(g.config_bytes(), fixture)
        self.assertEqual(stat.S_IMODE(os.stat(g.config_path()).st_mode), 0)
        self.assertEqual(sorted(os.listdir(g.dir)), before)

    @unittest.skipUnless(os.geteuid() == 0, ROOT_ONLY)
    def test_read_only_file_is_not_replaced(self):
        fixture = ONE_PLAYER.encode()
        g = self.game(fixture, start=False)
        os.chown(g.config_path(), 65534, 65534)
        os.chmod(g.config_path(), 0o444)
        g.start(as_nobody=True)
        g.find_window()
        shot = self.wait_menu(g)
        self.assertRows(g, shot, [row_text(ONE_PLAYER.players[0]), ''])
        self.assert_save_error(g, 'Permission denied')
        self.assertEqual(g.config_bytes(), fixture)
        self.assertEqual(stat.S_IMODE(os.stat(g.config_path()).st_mode),
                         0o444)
        self.assertEqual(sorted(os.listdir(g.dir)), ['config.dat', 'sounds'])


class HugeConfig(GameTestCase):

    def test_name_beyond_the_memory_limit_gives_the_memory_message(self):
        # A sparse file whose one record holds a 1.5 GiB name, loaded with
        # 1 GiB of address space: the load runs out of memory.
        g = self.game(start=False)
        head = Config(5, 800, 600, 1, 75, []).encode()
        length = 0x60000000
        with open(g.config_path(), 'wb') as f:
            f.write(head[:20] + (1).to_bytes(4, 'little') +
                    length.to_bytes(4, 'little'))
            f.truncate(24 + 41 + length)
        size = os.path.getsize(g.config_path())
        with open(harness.ARGS.binary, 'rb') as f:
            if b'__asan_init' in f.read():
                self.skipTest('AddressSanitizer cannot run under an '
                              'address-space limit')
        g.start(wrapper=['prlimit', '--as=%d' % (1 << 30), '--'])
        rc = g.wait_exit(60)
        if rc != 1:
            g.fail('exit code 1 out of memory, got %s' % rc)
        msgs = [m.strip() for m in g.messages()]
        if len(msgs) != 1 or not msgs[0].startswith(
                'The program that you are running has run out of memory'):
            g.fail('the out-of-memory message, got %r' % msgs)
        self.assertEqual(os.path.getsize(g.config_path()), size)


class TwoInstances(GameTestCase):

    def test_second_game_in_one_folder_is_refused(self):
        fixture = ONE_PLAYER.encode()
        g, shot = self.start_menu(fixture)
        second = g.spawn()
        try:
            rc = second.wait(30)
        except subprocess.TimeoutExpired:
            second.kill()
            second.wait()
            g.fail('the second game to end at once')
        self.assertEqual(rc, 1)
        self.assertEqual([m.strip() for m in g.messages()],
                         ['Coilrunner is already running in this folder'])
        self.assertEqual(g.config_bytes(), fixture)
        self.assertTrue(g.running(), 'the first game must go on')

        # A game killed outright leaves no lock behind.
        os.killpg(g.proc.pid, signal.SIGKILL)
        g.proc.wait()
        after = self.game(start=False)
        after.dir = g.dir
        after.start()
        after.find_window()
        shot = self.wait_menu(after)
        self.assertRows(after, shot, [row_text(ONE_PLAYER.players[0]), ''])
        rc = self.quit_game(after)
        if rc != 0:
            after.fail('exit code 0 after the save, got %s' % rc)
        self.assertEqual(after.config().players, ONE_PLAYER.players)


def unused_display():
    """A display name that no X server answers at."""
    n = 990
    while os.path.exists('/tmp/.X11-unix/X%d' % n) or \
            os.path.exists('/tmp/.X%d-lock' % n):
        n += 1
    return ':%d' % n


class NoDisplay(GameTestCase):

    def test_start_without_a_display_says_so_and_ends(self):
        fixture = ONE_PLAYER.encode()
        cases = [
            ('DISPLAY unset', None, 'DISPLAY is not set'),
            ('DISPLAY empty', '', 'DISPLAY is not set'),
            ('no server there', unused_display(), 'no X server answers at'),
        ]
        for name, display, reason in cases:
            with self.subTest(name):
                g = self.game(fixture, start=False)
                before = sorted(os.listdir(g.dir))
                g.start(env_changes={'DISPLAY': display})
                rc = g.wait_exit(30)
                self.assertEqual(rc, 1, g.logs())
                want = 'Cannot open the display: ' + reason
                # Once, on standard error; nothing on standard output.
                err = g.output('stderr')
                self.assertTrue(err.startswith(want), g.logs())
                self.assertEqual(err.count('Cannot open the display'), 1,
                                 g.logs())
                self.assertEqual(g.output('stdout'), '', g.logs())
                self.assertEqual(g.config_bytes(), fixture)
                self.assertEqual(sorted(os.listdir(g.dir)), before)


class HugeName(GameTestCase):

    def test_delete_asks_about_a_ten_megabyte_name_within_the_screen(self):
        huge = Player('N' * 10000000, colour=0x07E0, wins=2, losses=1)
        ann = Player('Ann', colour=0x00F8)
        g, shot = self.start_menu(Config(5, 800, 600, 1, 100, [huge, ann]))
        g.click(MENU_X + 8 + 20, MENU_Y + 32 + 3 + 8 + 4)   # the second row
        g.key('d')
        (x, y), shot = g.wait_title('Delete Player')
        width = window_width(shot, x, y)
        self.assertGreaterEqual(x, 0)
        self.assertLessEqual(x + width, 639)
        # The name's line is cut two spaces inside the box: 75 characters.
        line = read_line(shot, x + 4, x + width - 4, y + 29, TEXT)
        self.assertEqual(line, 'N' * 75)
        g.key('Escape')                      # Cancel
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)
        saved = g.config()
        self.assertEqual(sorted(saved.players, key=lambda p: len(p.name)),
                         [ann, huge])


class TypedPlaySize(GameTestCase):

    def test_width_that_is_not_a_number(self):
        players = [Player('Ann', colour=0x00F8), Player('Bob', colour=0x07E0)]
        g, shot = self.start_menu(Config(5, 800, 600, 1, 100, players))
        g.click(MENU_X + 21 + 30, MENU_Y + 176)     # the width box
        g.key('End')
        for _ in range(4):
            g.key('BackSpace')
        g.type_text('abc')
        g.click(MENU_X + 113 + 49, MENU_Y + 136 + 8)   # Play
        (x, y), shot = g.wait_title('Graphics error', timeout=60)
        g.key('o')
        shot = self.wait_menu(g)
        # Loaded as Bob, Ann; the Play that could not start reversed the
        # active players as every Play does, and lost nobody.
        self.assertRows(g, shot, [row_text(players[0]), row_text(players[1]),
                                  ''])
        self.assertEqual(self.quit_to_exit_code(g), 0)
        saved = g.config()
        self.assertEqual(saved.settings(), (5, 0, 600, 1, 100))
        self.assertEqual(sorted(p.name for p in saved.players),
                         ['Ann', 'Bob'])

    quit_to_exit_code = DamagedConfig.quit_to_exit_code


if __name__ == '__main__':
    main()
