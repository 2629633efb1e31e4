"""Faults tried from outside on the real program: a second end signal
during the orderly end, a replay file that is a FIFO or too large for the
memory there is, an empty replay name, standard output and error on a
closed pipe, a play size whose memory cannot be had, two folders whose
config.dat is one file, a replay write killed before the start, and Quit
letting go of the folder before its goodbye."""

import fcntl
import os
import signal
import subprocess
import time

import harness
import test_play
from harness import Config, GameTestCase, Player, main
from test_play import RED, PlayTestCase, player
from test_replay import replay_bytes

CONTROL_HARD = 11


def asan_binary():
    with open(harness.ARGS.binary, 'rb') as f:
        return b'__asan_init' in f.read()


def by_name(players):
    return sorted(players, key=lambda p: (p.name, p.wins, p.losses))


def stderr_of(g):
    with open(os.path.join(g.root, 'stderr.txt')) as f:
        return f.read()


class SecondSignal(GameTestCase):

    # Enough players that the save takes a while: the second signal comes
    # 10 ms after the first, while the end runs or the file is written.
    ROSTER = Config(5, 800, 600, 1, 100, [
        Player('Player number %d' % i, wins=i % 7, losses=i % 5,
               active=i % 2) for i in range(20000)])

    def test_a_second_sigint_never_cuts_the_save_short(self):
        fixture = self.ROSTER.encode()
        g = self.game(fixture, start=False)
        # What one signal's orderly end saves, as Quit would.
        g.start()
        g.find_window()
        time.sleep(0.3)
        g.proc.send_signal(signal.SIGINT)
        self.assertEqual(g.wait_exit(30), 130)
        g.stop()
        # Each load and save turns the file's order round; the players and
        # settings are what count.
        saved = g.config()
        expected = (saved.settings(), by_name(saved.players))
        self.assertEqual(len(saved.players), 20000)
        tries, lost = 50, []
        started = time.time()
        for n in range(tries):
            g.start()
            g.find_window()
            # Spread over the start: in the menu's first passes and later.
            time.sleep(0.02 * (n % 10))
            g.proc.send_signal(signal.SIGINT)
            time.sleep(0.01)
            g.proc.send_signal(signal.SIGINT)
            rc = g.wait_exit(30)
            g.stop()
            left = sorted(os.listdir(g.dir))
            saved = g.config()
            if rc != 130 or (saved.settings(), by_name(saved.players)) != \
                    expected or left != ['config.dat', 'sounds']:
                lost.append((n, rc, left, saved.settings(),
                             len(saved.players)))
        print('%d tries of two SIGINTs 10 ms apart: %d lost (%.1f s)' % (
            tries, len(lost), time.time() - started))
        self.assertEqual(lost, [])
        self.assertEqual(g.messages(), [])


class RefusedReplayFiles(GameTestCase):

    def test_a_fifo_is_refused_at_once(self):
        g = self.game(start=False)
        os.mkfifo(os.path.join(g.dir, 'p.replay'))
        # An open of the fifo would wait for a writer forever: any end at
        # all is the refusal, and the limit leaves a busy machine its time.
        g.start('--replay', 'p.replay')
        rc = g.wait_exit(20)
        self.assertEqual(rc, 1)
        self.assertIn('coilrunner: cannot play the replay p.replay: '
                      'not a regular file', stderr_of(g))

    def test_an_empty_name_gives_the_usage(self):
        g = self.game(start=False)
        g.start('--replay', '')
        self.assertEqual(g.wait_exit(), 2)
        err = stderr_of(g)
        self.assertIn("option '--replay' needs a file name", err)
        self.assertIn('--replay=FILE', err)
        self.assertEqual(os.listdir(g.dir), ['sounds'], 'nothing written')

    def test_a_huge_file_under_an_address_space_limit_is_refused(self):
        if asan_binary():
            self.skipTest('AddressSanitizer cannot run under an '
                          'address-space limit')
        # 255 MiB (sparse): a header that claims every byte as commands,
        # which need more memory than the limit leaves.
        g = self.game(start=False)
        path = os.path.join(g.dir, 'huge.replay')
        size = 255 << 20
        head = b'CRRP' + (1).to_bytes(4, 'little')
        for v in (5, 320, 240, 0, 75, 12345, 75, 400, 2):
            head += v.to_bytes(4, 'little')
        for name in (b'Al', b'Bo'):
            head += len(name).to_bytes(4, 'little') + name + bytes(12)
        head += ((size - len(head) - 4) // 7).to_bytes(4, 'little')
        with open(path, 'wb') as f:
            f.write(head)
            f.truncate(size)
        g.start('--replay', 'huge.replay',
                wrapper=['prlimit', '--as=%d' % (400 << 20), '--'])
        rc = g.wait_exit(60)
        self.assertEqual(rc, 1, 'a refusal, not an abort')
        self.assertIn('cannot play the replay huge.replay: too large for '
                      'the memory there is', stderr_of(g))


class ClosedPipes(GameTestCase):

    def test_closed_standard_output_and_error_are_no_reason_to_die(self):
        g = self.game(Config(5, 800, 600, 1, 100, [Player('Ann')]),
                      start=False)
        read_end, write_end = os.pipe()
        os.close(read_end)
        g.proc = g.spawn(stdout=write_end, stderr=write_end)
        os.close(write_end)
        g.find_window()
        time.sleep(0.5)
        self.assertTrue(g.running(), 'the game to run on')
        g.proc.send_signal(signal.SIGTERM)
        self.assertEqual(g.wait_exit(), 143)
        self.assertEqual(g.config().players, [Player('Ann')])
        # --help writes its whole text into the closed pipe.
        r, w = os.pipe()
        os.close(r)
        rc = subprocess.call([os.path.abspath(harness.ARGS.binary),
                              '--help'], stdout=w, stderr=w)
        os.close(w)
        self.assertGreaterEqual(rc, 0, 'not killed by SIGPIPE')


class PlaySizeMemory(PlayTestCase):

    check_refusal = test_play.RefusedPlaySize.check_refusal
    PLAYERS = [player('Ann', RED),
               Player('Cy', colour=0x07E0, control=CONTROL_HARD)]

    def test_a_play_size_whose_memory_cannot_be_had_is_refused(self):
        if asan_binary():
            self.skipTest('AddressSanitizer cannot run under an '
                          'address-space limit')
        g = self.game(Config(5, 8000, 8000, 1, 100, self.PLAYERS),
                      start=False)
        g.start(wrapper=['prlimit', '--as=%d' % (1 << 30), '--'])
        g.find_window()
        self.wait_menu(g)
        g.key('p')
        self.check_refusal(
            g, lambda r: r == 'Not enough memory for 8000 x 8000',
            '(1191 MiB needed)')
        self.assertEqual(self.quit_game(g), 0)
        saved = g.config()
        self.assertEqual(saved.settings(), (5, 8000, 8000, 1, 100))
        self.assertEqual(saved.players, self.PLAYERS)


class OneFileTwoFolders(GameTestCase):

    def test_a_game_on_the_file_another_game_writes_is_refused(self):
        fixture = Config(5, 800, 600, 1, 100, [Player('Ann')]).encode()
        first = self.game(fixture, start=False)
        # A write of a replay killed in an earlier run, and a file of the
        # player's own of a like name.
        replays = os.path.join(first.dir, 'replays')
        os.mkdir(replays)
        stale = '2026-12-21_01-44-33.replay.tmp0123456789'
        for name in (stale, 'notes.txt.tmp0123456789'):
            with open(os.path.join(replays, name), 'w') as f:
                f.write('x')
        first.start()
        first.find_window()
        self.wait_menu(first)
        self.assertEqual(os.listdir(replays), ['notes.txt.tmp0123456789'],
                         'the killed write cleared at the start')
        # Another folder whose config.dat leads to the first one's.
        second = self.game(start=False)
        os.symlink(first.config_path(), second.config_path())
        second.start()
        self.assertEqual(second.wait_exit(), 1)
        self.assertEqual(
            [m.strip() for m in second.messages()],
            ['Coilrunner is already running with the file that config.dat '
             'leads to (%s)' % first.config_path()])
        self.assertTrue(first.running(), 'the first game goes on')
        self.assertEqual(first.config_bytes(), fixture)
        # Two folders that both lead to a third file.
        third = os.path.join(self.workdir, 'elsewhere')
        os.mkdir(third)
        target = os.path.join(third, 'real.dat')
        with open(target, 'wb') as f:
            f.write(fixture)
        fourth, fifth = self.game(start=False), self.game(start=False)
        for g in (fourth, fifth):
            os.symlink(target, g.config_path())
        fourth.start()
        fourth.find_window()
        self.wait_menu(fourth)
        fifth.start()
        self.assertEqual(fifth.wait_exit(), 1)
        self.assertTrue(fourth.running())


    def test_quit_lets_go_of_the_folder_before_its_goodbye(self):
        first = self.game(Config(players=[Player('Ann')]))
        first.find_window()
        self.wait_menu(first)
        first.key('q')
        first.wait_title('Quit Coilrunner')
        first.key('o')
        # The folder is free once the roster is saved, while the goodbye
        # (two seconds) still plays.
        folder = os.open(first.dir, os.O_RDONLY)
        try:
            deadline = time.time() + 20
            while True:
                try:
                    fcntl.flock(folder, fcntl.LOCK_EX | fcntl.LOCK_NB)
                    break
                except BlockingIOError:
                    if time.time() > deadline:
                        first.fail('the folder let go of within 20 s')
                    time.sleep(0.02)
            self.assertTrue(first.running(), 'freed before the goodbye ends')
            fcntl.flock(folder, fcntl.LOCK_UN)
        finally:
            os.close(folder)
        self.assertEqual(first.config().players[0].name, 'Ann')
        self.assertEqual(first.wait_exit(), 0)


# Runs the game inside a private mount namespace on a 200 KiB tmpfs over its
# folder, filled with what the staging folder holds and then to the last
# byte; afterwards config.dat and the names left in replays/ are copied out.
FULL_DISK = r"""
stage=$1; dir=$2; out=$3; shift 3
mount -t tmpfs -o size=200k tmpfs "$dir" || exit 90
cp -a "$stage/." "$dir/" || exit 91
dd if=/dev/zero of="$dir/filler" bs=1024 2>/dev/null
cd "$dir" || exit 92
"$@"
rc=$?
cp "$dir/config.dat" "$out/config.dat"
ls "$dir/replays" > "$out/replays.txt"
exit $rc
"""


class FullDiskAtQuit(GameTestCase):

    def test_the_oldest_replays_make_room_for_the_roster(self):
        if os.geteuid() != 0:
            self.skipTest('needs root to mount a tmpfs')
        players = [Player('Player number %d' % i) for i in range(22)]
        g = self.game(start=False)
        stage = os.path.join(self.workdir, 'stage')
        out = os.path.join(self.workdir, 'out')
        os.makedirs(os.path.join(stage, 'replays'))
        os.mkdir(out)
        for name in os.listdir(g.dir):
            os.rename(os.path.join(g.dir, name), os.path.join(stage, name))
        with open(os.path.join(stage, 'config.dat'), 'wb') as f:
            f.write(Config(5, 800, 600, 1, 100, players).encode())
        names = ['2026-12-21_01-%02d-00.replay' % i for i in range(30)]
        for i, name in enumerate(names):
            path = os.path.join(stage, 'replays', name)
            with open(path, 'wb') as f:
                f.write(replay_bytes())
            os.utime(path, (1797817473 + i, 1797817473 + i))
        g.start(wrapper=['unshare', '-m', '--propagation', 'private', 'sh',
                         '-c', FULL_DISK, 'sh', stage, g.dir, out])
        g.find_window()
        self.wait_menu(g)
        g.key('q')
        g.wait_title('Quit Coilrunner')
        g.key('o')
        g.wait_title('Disk full')
        g.key('o')
        self.assertEqual(g.wait_exit(), 0)
        with open(os.path.join(out, 'config.dat'), 'rb') as f:
            self.assertEqual(Config.decode(f.read()).players,
                             list(reversed(players)))
        with open(os.path.join(out, 'replays.txt')) as f:
            left = f.read().split()
        removed = [n for n in names if n not in left]
        self.assertGreater(len(removed), 0)
        self.assertEqual(removed, names[:len(removed)], 'oldest first')
        err = stderr_of(g)
        for name in removed:
            self.assertIn('removed the replay replays/%s to make room for '
                          'config.dat' % name, err)


if __name__ == '__main__':
    main()
