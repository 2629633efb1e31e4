"""A game across machines on the real program: a host and a joiner, each on
its own X server with one player of its own, on 127.0.0.1. From the command
line: the joiner shows in the host's lobby, the host's ENTER opens the
play mode on both with the start prompt, its ENTER there starts the round,
both show the same result, the host's ESC ends the game for the joiner
("The host ended the game"), each config.dat scores only its own
player, and the two replay files are the same bytes. From the menu's key n:
the Network dialog hosts, and on the other machine lists the host found by
the local network query (kept on loopback), which Join joins; ESC in the
lobby leaves. A joiner on a 15-bit X server and a host on a 16-bit one,
each with a person and a computer player, mortar on, show each other's
players in their colours and play two rounds with the same results,
replay files and scores as on servers alike."""

import os

from harness import (FACE, FIELD, TEXT, WHITE, Config, XServer, free_udp_port,
                     game_port, main, pack555)
from network_steps import NetworkTestCase
from test_play import BLUE, GREEN, RED, YELLOW, player

CONTROL_EASY, CONTROL_HARD = 9, 11
ORANGE, SKY = (255, 128, 0), (0, 200, 255)
NETWORK_X, NETWORK_Y = 160, 137   # the 320 x 206 Network dialog centred


class Network(NetworkTestCase):

    def host_and_joiner(self, port, host_config, joiner_players, *args,
                        env_changes=None, depths=(24, 24)):
        """The host on port, in its lobby; the other machine on an X server
        of its own, started with args; depths: the bits per pixel of the
        host's and the other machine's X servers."""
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
        # The row names the game, not its host's player.
        joiner.wait_text('Coilrunner  127.0.0.1:%d (1 in)' % port, WHITE)
        joiner.click(NETWORK_X + 8 + 49, NETWORK_Y + 182 + 8)
        joiner.wait_text('Joined 127.0.0.1:%d' % port, TEXT, FACE)
        host.wait_text('[ ] Jo', TEXT, FIELD)

        # ESC in the joiner's lobby leaves: back to its menu, and the host
        # plays on alone.
        joiner.key('Escape')
        self.wait_menu(joiner)
        self.assertEqual(self.quit_game(joiner), 0)
        host.key('Escape')
        self.wait_menu(host)
        self.assertEqual(self.quit_game(host), 0)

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
