"""A game across machines on the real program: a host and a joiner, each on
its own X server with one player of its own, on 127.0.0.1. From the command
line: the joiner shows in the host's lobby, the host's ENTER opens the
play mode on both with the start prompt, its ENTER there starts the round,
both show the same result, the host's ESC ends the game for the joiner
("The host ended the game"), each config.dat scores only its own
player, and the two replay files are the same bytes. From the menu's key n:
the Network dialog hosts, and on the other machine lists the host found by
the local network query (kept on loopback), which Join joins; ESC in the
lobby leaves."""

import os
import socket

from harness import FACE, FIELD, TEXT, WHITE, Config, XServer, main
from test_play import GREEN, RED, START_PROMPT, PlayTestCase, player

CONTROL_HARD = 11
NETWORK_X, NETWORK_Y = 160, 147   # the 320 x 186 Network dialog centred


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class Network(PlayTestCase):

    def host_and_joiner(self, port, host_config, joiner_players, *args,
                        env_changes=None):
        """The host on port, in its lobby; the other machine on an X server
        of its own, started with args."""
        host = self.game(host_config, start=False)
        host.start('--host', str(port))
        host.find_window()
        host.wait_text('Hosting on UDP port %d' % port, TEXT, FACE)
        other = XServer(os.path.join(self.workdir, 'xvfb-joiner.log'))
        self.addCleanup(other.stop)
        joiner = self.game(Config(5, 640, 480, 0, 75, joiner_players),
                           start=False)
        joiner.xserver = other
        joiner.start(*args, env_changes=env_changes)
        joiner.find_window()
        return host, joiner

    def test_a_host_and_a_joiner_play_a_round(self):
        port = free_udp_port()
        hanna = player('Hanna', RED, control=CONTROL_HARD)
        # Jo's keys are never pressed: the round ends once Jo's worm meets
        # the border or a trail, and the computer steers on both machines.
        jo = player('Jo', GREEN)
        host, joiner = self.host_and_joiner(
            port, Config(2, 480, 360, 1, 40, [hanna]), [jo],
            '--join', '127.0.0.1:%d' % port)
        host.wait_text('Machine 1', TEXT, FIELD)
        # The joiner shows the host's settings, and plays its play size.
        joiner.wait_text('Play size 480 x 360, 2 ms a step, mortar on', TEXT,
                         FACE)

        host.hold_key('Return', 0.05)
        # The play mode opens on both with the start prompt; the host's
        # ENTER there starts the round.
        for game in (host, joiner):
            game.wait_text(START_PROMPT, WHITE)
        joiner.wait_text('The host starts the round', WHITE)
        host.hold_key('Return', 0.05)
        players = [hanna, jo]
        winners = []
        for _ in range(2):
            winner, shot = self.wait_result(host, players, timeout=120)
            joiner_winner, _ = self.wait_result(joiner, players, timeout=60)
            self.assertEqual(winner, joiner_winner)
            winners.append(winner)
            if len(winners) < 2:
                # The host's ENTER at the result starts the next round on
                # both: its trails clear the last round's.
                self.start_round(host, shot, [RED, GREEN])

        host.hold_key('Escape', 0.2)
        self.wait_menu(host)
        joiner.wait_title('Network')
        joiner.wait_text('The host ended the game', TEXT)
        joiner.key('o')
        self.wait_menu(joiner)
        self.assertEqual(self.quit_game(host), 0)
        self.assertEqual(self.quit_game(joiner), 0)

        # Each machine scores its own player only, in its own file.
        for game, own in ((host, hanna), (joiner, jo)):
            saved = game.config().players
            self.assertEqual([p.name for p in saved], [own.name])
            won = winners.count(own.name)
            self.assertEqual((saved[0].wins, saved[0].losses), (won, 2 - won))
        replays = []
        for game in (host, joiner):
            folder = os.path.join(game.dir, 'replays')
            names = sorted(os.listdir(folder))
            self.assertEqual(len(names), 2, names)
            replays.append([open(os.path.join(folder, n), 'rb').read()
                            for n in names])
        self.assertEqual(replays[0], replays[1])

    def test_the_network_dialog_hosts_finds_the_host_and_joins(self):
        port = free_udp_port()
        query = {'COILRUNNER_LAN_QUERY': '127.255.255.255:%d' % port}
        hanna = player('Hanna', RED)
        jo = player('Jo', GREEN)
        host, joiner = self.host_and_joiner(
            port, Config(5, 480, 360, 1, 75, [hanna]), [jo], env_changes=query)
        self.wait_menu(joiner)
        joiner.key('n')
        joiner.wait_title('Network')
        # The first host found is picked while no address is typed.
        joiner.wait_text('127.0.0.1:%d' % port, TEXT, FIELD)
        joiner.wait_text('Hanna  127.0.0.1:%d (1 in)' % port, WHITE)
        joiner.click(NETWORK_X + 8 + 49, NETWORK_Y + 162 + 8)
        joiner.wait_text('Joined 127.0.0.1:%d' % port, TEXT, FACE)
        host.wait_text('Machine 1', TEXT, FIELD)

        # ESC in the joiner's lobby leaves: back to its menu, and the host
        # plays on alone.
        joiner.key('Escape')
        self.wait_menu(joiner)
        self.assertEqual(self.quit_game(joiner), 0)
        host.key('Escape')
        self.wait_menu(host)
        self.assertEqual(self.quit_game(host), 0)

    def test_the_menus_key_n_hosts(self):
        g, _ = self.start_menu(Config(5, 480, 360, 1, 75,
                                      [player('Hanna', RED)]))
        g.key('n')
        g.wait_title('Network')
        g.key('h')
        g.wait_text('Hosting on UDP port 7310', TEXT, FACE)
        g.wait_text('Hanna', RED, FIELD)
        g.key('Escape')
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)


if __name__ == '__main__':
    main()
