"""The lobby across machines on the real program: a host and a joiner on
127.0.0.1, each on its own X server, whose players wear two oranges hard
to tell apart. Both lobbies name the machines and warn, in the new colour,
that the joiner's player plays in sky blue for the session; a line the
joiner says shows in the host's lobby with the joiner's name; the joiner's
ready mark shows on the host, and the host's own mark then opens the play
on both; the joiner's screen before the round shows the host's text and no
ENTER prompt. The round plays with the sky blue trail on both machines; a
line said at its result shows at the foot of the host's field; the replays
are the same bytes, and the joiner's config.dat keeps its orange."""

import os

from harness import (BLACK, FACE, FIELD, TEXT, WHITE, Config, XServer,
                     colour_positions, free_udp_port, main)
from network_steps import NetworkTestCase
from test_play import player

CONTROL_HARD = 11
ORANGE, ORANGE_TOO = (255, 128, 0), (255, 120, 0)
# The lobby's sky blue (80, 170, 255) as a 16-bit screen shows it.
SKY_SHOWN = (82, 170, 255)


class NetworkLobby(NetworkTestCase):

    def test_a_colour_clash_is_parted_for_the_session_on_every_machine(self):
        port = free_udp_port()
        cyd = player('Cyd', ORANGE, control=CONTROL_HARD)
        kim = player('Kim', ORANGE_TOO, control=CONTROL_HARD)
        host = self.game(Config(2, 480, 360, 0, 40, [cyd]), start=False)
        host.start('--host', str(port))
        host.find_window()
        host.wait_text('Hosting on UDP port %d' % port, TEXT, FACE)
        other = XServer(os.path.join(self.workdir, 'xvfb-joiner.log'))
        self.addCleanup(other.stop)
        joiner = self.game(Config(5, 640, 480, 0, 75, [kim]), start=False)
        joiner.xserver = other
        joiner.start('--join', '127.0.0.1:%d' % port)
        joiner.find_window()

        # Both lobbies name the machines and warn in the colour Kim plays in.
        host.wait_text('[ ] Kim', TEXT, FIELD)
        warning = 'Kim plays in sky blue: too close to Cyd'
        for game in (host, joiner):
            game.wait_text('[ ] Cyd', TEXT, FIELD)
            game.wait_text(warning, SKY_SHOWN, FIELD)

        # A line said on the joiner shows on the host with its name.
        joiner.key('t')
        joiner.wait_title('Say')
        joiner.type_text('good luck')
        joiner.key('Return')
        host.wait_text('Kim: good luck', TEXT, FIELD)
        joiner.wait_text('Kim: good luck', TEXT, FIELD)

        # The joiner's ready mark shows on the host; the host's own opens
        # the play on both once every machine is ready.
        joiner.key('r')
        host.wait_text('[x] Kim', TEXT, FIELD)
        host.key('r')
        self.wait_play_opened(host, joiner)

        # The round plays with Kim in sky blue on both machines.
        self.start_round_from(host)
        players = [cyd, kim]
        winner, host_shot = self.wait_result(host, players, timeout=120)
        joiner_winner, joiner_shot = self.wait_result(joiner, players,
                                                      timeout=60)
        self.assertEqual(winner, joiner_winner)
        for name, shot in (('host', host_shot), ('joiner', joiner_shot)):
            self.assertTrue(colour_positions(shot, SKY_SHOWN),
                            'a sky blue trail on the %s' % name)
            self.assertTrue(colour_positions(shot, ORANGE),
                            'an orange trail on the %s' % name)

        # At the result a line said on the joiner shows at the foot of the
        # host's field.
        joiner.key('t')
        joiner.wait_title('Say')
        joiner.type_text('gg')
        joiner.key('Return')
        host.wait_text('Kim: gg', WHITE, BLACK)

        self.end_game(host, joiner)
        # (a short round may be followed by another the host's ENTER began)
        rounds = len(os.listdir(os.path.join(host.dir, 'replays')))
        self.assertGreaterEqual(rounds, 1)
        self.assert_same_replays(host, joiner, rounds)
        # The session's colour is never written: Kim keeps the orange.
        saved = joiner.config().players
        self.assertEqual([(p.name, p.colour) for p in saved],
                         [('Kim', kim.colour)])


if __name__ == '__main__':
    main()
