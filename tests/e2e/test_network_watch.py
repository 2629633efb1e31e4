"""A watcher that joins a game across machines while its round is played,
on the real program: the host plays two computer players of its own; once
their round runs, a machine with no active player joins it from the
command line. It catches up with the round, shows the same result as the
host, and keeps the same replay file, byte for byte. The host's ENTER in
the lobby opens the play mode with the start prompt, and only its ENTER
there starts the round."""

import os
import socket

from harness import FACE, TEXT, Config, XServer, main
from test_play import BLUE, GREEN, RED, START_PROMPT, PlayTestCase, player

CONTROL_EASY, CONTROL_HARD = 9, 11


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class NetworkWatch(PlayTestCase):

    def test_a_watcher_joins_a_round_in_play(self):
        port = free_udp_port()
        hanna = player('Hanna', RED, control=CONTROL_HARD)
        ivo = player('Ivo', GREEN, control=CONTROL_EASY)
        host = self.game(Config(2, 480, 360, 1, 40, [hanna, ivo]), start=False)
        host.start('--host', str(port))
        host.find_window()
        host.wait_text('Hosting on UDP port %d' % port, TEXT, FACE)
        host.hold_key('Return', 0.05)
        shot = host.wait_for('the start prompt', lambda s: self.centred_at(
            s, START_PROMPT, s.height // 2))
        self.start_round(host, shot, [RED, GREEN])

        other = XServer(os.path.join(self.workdir, 'xvfb-watcher.log'))
        self.addCleanup(other.stop)
        watcher = self.game(Config(5, 640, 480, 0, 75,
                                   [player('Wes', BLUE, active=0)]),
                            start=False)
        watcher.xserver = other
        watcher.start('--join', '127.0.0.1:%d' % port)
        watcher.find_window()

        players = [hanna, ivo]
        winner, _ = self.wait_result(host, players, timeout=120)
        seen, _ = self.wait_result(watcher, players, timeout=60)
        # Come in while the round was played, it shows that round's end
        # (a machine given only the next round would show none).
        self.assertEqual(winner, seen)
        host.hold_key('Escape', 0.2)
        self.wait_menu(host)
        watcher.wait_text('The host ended the game', TEXT)
        watcher.key('o')
        self.wait_menu(watcher)
        self.assertEqual(self.quit_game(host), 0)
        self.assertEqual(self.quit_game(watcher), 0)

        replays = []
        for game in (host, watcher):
            folder = os.path.join(game.dir, 'replays')
            names = sorted(os.listdir(folder))
            self.assertEqual(len(names), 1, names)
            replays.append(open(os.path.join(folder, names[0]), 'rb').read())
        self.assertEqual(replays[0], replays[1])


if __name__ == '__main__':
    main()
