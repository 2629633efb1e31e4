"""A game across machines on the real program: a host and a joiner, each on
its own X server with one player of its own, on 127.0.0.1. From the command
line: the joiner shows in the host's lobby, the host's ENTER opens the
play mode on both with the start prompt, its ENTER there starts the round,
both show the same result, the host's ESC ends the game for the joiner
("The host ended the game"), each config.dat scores only its own
player, and the two replay files are the same bytes. From the menu's key n:
the Network dialog hosts, and on the other machine lists the host found by
the local network query (kept on loopback) with its row, which ENTER
joins; ESC in the lobby leaves, and the dialog then offers the address
joined, which a double click joins again. A dedicated server's countdown
shows in a joiner's lobby and above each result. A joiner on a 15-bit X server and a host on a 16-bit one,
each with a person and a computer player, mortar on, show each other's
players in their colours and play two rounds with the same results,
replay files and scores as on servers alike."""

import os
import signal
import subprocess

from harness import (BLACK, FACE, FIELD, TEXT, WHITE, Config, XServer, free_udp_port,
                     game_port, main, pack555)
from network_steps import NetworkTestCase
from test_play import BLUE, GREEN, RED, YELLOW, player

CONTROL_EASY, CONTROL_HARD = 9, 11
ORANGE, SKY = (255, 128, 0), (0, 200, 255)
NETWORK_X, NETWORK_Y = 40, 104   # the 560 x 272 Network dialog centred
FOUND_ROW_Y = 84 + 7   # the middle of the games list's first row


class Network(NetworkTestCase):

    def host_and_joiner(self, port, host_config, joiner_players, *args,
                        env_changes=None, depths=(24, 24), ask_host=False):
        """The host on port, in its lobby; the other machine on an X server
        of its own, started with args; depths: the bits per pixel of the
        host's and the other machine's X servers; ask_host: the other
        machine's LAN query goes to loopback's broadcast address on the
        query port the host answers on."""
        host = self.game(host_config, start=False)
        if depths[0] != 24:
            host.xserver = XServer(os.path.join(self.workdir, 'xvfb-host.log'),
                                   depths[0])
            self.addCleanup(host.xserver.stop)
        host.start('--host', str(port))
        host.find_window()
        host.wait_text('Hosting on UDP port %d' % port, TEXT, FACE)
        other = XServer(os.path.join(self.workdir, 'xvfb-joiner.log'),
                        depths[1])
        self.addCleanup(other.stop)
        joiner = self.game(Config(5, 640, 480, 0, 75, joiner_players),
                           start=False)
        joiner.xserver = other
        if ask_host:
            env_changes = dict(env_changes or {}, COILRUNNER_LAN_QUERY='127.255.255.255:%d'
                               % host.query_port)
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
        host.wait_text('[ ] Jo', TEXT, FIELD)
        # The joiner shows the host's settings, and plays its play size.
        joiner.wait_text('Play size 480 x 360, 2 ms a step, mortar on', TEXT,
                         FACE)

        host.hold_key('Return', 0.05)
        # The play mode opens on both: the host's start prompt, the host's
        # text alone in its place on the joiner; the host's ENTER starts
        # the round.
        self.wait_play_opened(host, joiner)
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

        self.end_game(host, joiner)

        # Each machine scores its own player only, in its own file.
        for game, own in ((host, hanna), (joiner, jo)):
            saved = game.config().players
            self.assertEqual([p.name for p in saved], [own.name])
            won = winners.count(own.name)
            self.assertEqual((saved[0].wins, saved[0].losses), (won, 2 - won))
        self.assert_same_replays(host, joiner, 2)

    def test_a_joiner_on_15_bits_plays_a_host_on_16_bits(self):
        port = free_udp_port()
        # Each machine a person whose keys the test presses and an easy
        # computer player; mortar on. The joiner's colours are made on its
        # 15-bit desktop, so kept in 15 bits; orange and sky blue are colours
        # that one machine would show wrongly in the other's pixel layout
        # (and far from every other player's: the host keeps them).
        hanna = player('Hanna', ORANGE)
        hal = player('Hal', BLUE, control=CONTROL_EASY)
        jo = player('Jo', SKY)
        joy = player('Joy', YELLOW, control=CONTROL_EASY)
        for p, rgb in ((jo, SKY), (joy, YELLOW)):
            p.colour = pack555(*rgb)
        host, joiner = self.host_and_joiner(
            port, Config(2, 480, 360, 1, 20, [hanna, hal]), [jo, joy],
            '--join', '127.0.0.1:%d' % port, depths=(16, 15))
        self.assertEqual((host.window_depth(), joiner.window_depth()),
                         (16, 15))
        host.wait_text('[ ] Jo', TEXT, FIELD)
        # Each lobby shows the other machine's players in their colours.
        host.wait_text('Jo', SKY, FIELD)
        joiner.wait_text('Hanna', ORANGE, FIELD)
        joiner.wait_text('Play size 480 x 360, 2 ms a step, mortar on', TEXT,
                         FACE)
        host.hold_key('Return', 0.05)
        self.wait_play_opened(host, joiner)
        players = [hanna, hal, jo, joy]
        winners = []
        for turn in ('Left', 'Right'):
            # Each person turns a while in the round; the computer players
            # play it out.
            self.start_round_from(host)
            for game in (host, joiner):
                game.hold_key(turn, 0.15)
            winner, shot = self.wait_result(host, players, timeout=60)
            joiner_winner, _ = self.wait_result(joiner, players, timeout=30)
            self.assertEqual(winner, joiner_winner)
            winners.append(winner)

        self.end_game(host, joiner)
        # Both rounds scored on both machines, each its own players only:
        # a round that disagreed would score nothing.
        for game, own in ((host, [hanna, hal]), (joiner, [jo, joy])):
            saved = game.config().players
            self.assertEqual([p.name for p in saved], [p.name for p in own])
            for p in saved:
                won = winners.count(p.name)
                self.assertEqual((p.wins, p.losses), (won, 2 - won), p.name)
        self.assert_same_replays(host, joiner, 2)

    def test_the_network_dialog_finds_the_host_joins_and_remembers_it(self):
        # The host answers the LAN query on its query port, not the port it
        # plays on; the list's row names the game after the host's first
        # player, with its machines, ping, state and address.
        port = free_udp_port()
        hanna = player('Hanna', RED)
        jo = player('Jo', GREEN)
        host, joiner = self.host_and_joiner(
            port, Config(5, 480, 360, 1, 75, [hanna]), [jo], ask_host=True)
        self.wait_menu(joiner)
        joiner.key('n')
        joiner.wait_title('Network')
        # The first game found is picked while no address is typed.
        joiner.wait_text('127.0.0.1:%d' % port, TEXT, FIELD)
        joiner.wait_text("Hanna's game", WHITE)
        joiner.wait_text('1/8 in', WHITE)
        joiner.wait_text('waiting  127.0.0.1:%d' % port, WHITE)
        # A row picked, ENTER joins it.
        joiner.click(NETWORK_X + 8 + 40, NETWORK_Y + FOUND_ROW_Y)
        joiner.key('Return')
        joiner.wait_text('Joined 127.0.0.1:%d' % port, TEXT, FACE)
        host.wait_text('[ ] Jo', TEXT, FIELD)

        # ESC in the joiner's lobby leaves: back to its menu, and the host
        # plays on alone. The Network dialog offers the address joined, and
        # a double click on it joins again.
        joiner.key('Escape')
        self.wait_menu(joiner)
        joiner.key('n')
        joiner.wait_title('Network')
        joiner.wait_text('Joined before:', TEXT, FACE)
        # (A list shows its first row selected.)
        _, (rx, ry) = joiner.wait_text(
            '127.0.0.1:%d' % port, WHITE,
            region=(NETWORK_X, NETWORK_Y + 190, NETWORK_X + 560, NETWORK_Y + 220))
        joiner.double_click(rx + 8, ry + 3)
        joiner.wait_text('Joined 127.0.0.1:%d' % port, TEXT, FACE)
        joiner.key('Escape')
        self.wait_menu(joiner)
        self.assertEqual(self.quit_game(joiner), 0)
        with open(os.path.join(joiner.dir, 'recent_addresses.txt')) as f:
            self.assertEqual(f.read(), '127.0.0.1:%d\n' % port)
        host.key('Escape')
        self.wait_menu(host)
        self.assertEqual(self.quit_game(host), 0)

    def test_a_server_counts_down_on_the_joiners_screen(self):
        # A dedicated server (the real --server) and two joiners, this one
        # on its window and a headless one: the lobby's hint counts down to
        # the first round, the round's result to the next, with nobody at a
        # key; the server's end is told.
        port = free_udp_port()
        config = os.path.join(self.workdir, 'server.cfg')
        with open(config, 'w') as f:
            f.write('[server]\nwidth = 320\nheight = 240\nspeed = 2\npause_ms = 4000\n')
        joiner = self.game(Config(5, 640, 480, 0, 75,
                                  [player('Jo', GREEN, control=CONTROL_HARD)]), start=False)
        binary = joiner.command()[0]
        env = dict(os.environ, COILRUNNER_QUERY_PORT=str(free_udp_port()))
        server = subprocess.Popen(
            [binary, '--server', str(port), '--server-config', config, '--state',
             os.path.join(self.workdir, 'state')],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.addCleanup(lambda: server.poll() is None and server.kill())
        joiner.start('--join', '127.0.0.1:%d' % port)
        joiner.find_window()
        joiner.wait_text('Joined 127.0.0.1:%d' % port, TEXT, FACE)
        other = subprocess.Popen(
            [os.path.join(os.path.dirname(binary), 'net_machine'), '--join',
             '127.0.0.1:%d' % port, '--players', 'Ai', '--rounds', '3', '--seconds', '60'],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        self.addCleanup(lambda: other.poll() is None and other.kill())
        joiner.wait_text('Next round in ', TEXT, FACE)
        # Above the round's result, white on black as every note is.
        joiner.wait_text('Next round in ', WHITE, BLACK, timeout=60)
        server.send_signal(signal.SIGTERM)
        self.assertEqual(server.wait(timeout=10), 0)
        joiner.wait_title('Network')
        joiner.wait_text('The server closed', TEXT)
        joiner.key('o')
        self.wait_menu(joiner)
        self.assertEqual(self.quit_game(joiner), 0)

    def test_the_menus_key_n_hosts(self):
        # The dialog's Host asks for the game's own port; the preloaded
        # library binds a free port in its place (and only a bind to the
        # game's own), so the lobby names the free port only when the Host
        # asked for the game's own.
        port = free_udp_port()
        g = self.game(Config(5, 480, 360, 1, 75, [player('Hanna', RED)]),
                      start=False)
        g.start(env_changes={
            'LD_PRELOAD': os.environ['COILRUNNER_MOVE_PORT_LIBRARY'],
            'COILRUNNER_MOVE_PORT': '%d:%d' % (game_port(), port)})
        g.find_window()
        self.wait_menu(g)
        g.key('n')
        g.wait_title('Network')
        g.key('h')
        g.wait_text('Hosting on UDP port %d' % port, TEXT, FACE)
        g.wait_text('Hanna', RED, FIELD)
        g.key('Escape')
        self.wait_menu(g)
        self.assertEqual(self.quit_game(g), 0)


if __name__ == '__main__':
    main()
