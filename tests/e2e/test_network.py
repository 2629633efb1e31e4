"""A game across machines on the real program: a host and a joiner, each on
its own X server with one player of its own, on 127.0.0.1. The joiner shows
in the host's lobby, the host's ENTER starts the round on both, both show
the same result, the host's ESC ends the game for the joiner ("The host
ended the game"), each config.dat scores only its own player, and the two
replay files are the same bytes."""

import os
import socket

from harness import WHITE, Config, GameTestCase, XServer, main
from test_play import GREEN, RED, PlayTestCase, player

CONTROL_EASY, CONTROL_HARD = 9, 11
GREY = (160, 160, 160)


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Network(PlayTestCase):

    def test_a_host_and_a_joiner_play_a_round(self):
        port = free_udp_port()
        hanna = player('Hanna', RED, control=CONTROL_HARD)
        jo = player('Jo', GREEN, control=CONTROL_EASY)
        host = self.game(Config(2, 480, 360, 1, 40, [hanna]), start=False)
        host.start('--host', str(port))
        host.find_window()
        host.wait_text('Network game: hosting on UDP port %d' % port, WHITE)

        other = XServer(os.path.join(self.workdir, 'xvfb-joiner.log'))
        self.addCleanup(other.stop)
        joiner = self.game(Config(5, 640, 480, 0, 75, [jo]), start=False)
        joiner.xserver = other
        joiner.start('--join', '127.0.0.1:%d' % port)
        joiner.find_window()
        host.wait_text('Machine 1: ', GREY)
        # The joiner plays the host's play size and shows the same lobby.
        joiner.wait_text('Play size 480 x 360, 2 ms a step, mortar on', WHITE)

        host.hold_key('Return', 0.05)
        players = [hanna, jo]
        winner, _ = self.wait_result(host, players, timeout=120)
        joiner_winner, _ = self.wait_result(joiner, players, timeout=60)
        self.assertEqual(winner, joiner_winner)

        host.hold_key('Escape', 0.2)
        self.wait_menu(host)
        joiner.wait_title('Network')
        joiner.wait_text('The host ended the game', (0x1E, 0x1E, 0x1E))
        joiner.key('o')
        self.wait_menu(joiner)
        self.assertEqual(self.quit_game(host), 0)
        self.assertEqual(self.quit_game(joiner), 0)

        # Each machine scores its own player only, in its own file.
        for game, own in ((host, hanna), (joiner, jo)):
            saved = game.config().players
            self.assertEqual([p.name for p in saved], [own.name])
            won = own.name == winner
            self.assertEqual((saved[0].wins, saved[0].losses),
                             (int(won), int(not won)))
        replays = []
        for game in (host, joiner):
            folder = os.path.join(game.dir, 'replays')
            names = sorted(os.listdir(folder))
            self.assertEqual(len(names), 1, names)
            with open(os.path.join(folder, names[0]), 'rb') as f:
                replays.append(f.read())
        self.assertEqual(replays[0], replays[1])


if __name__ == '__main__':
    main()
