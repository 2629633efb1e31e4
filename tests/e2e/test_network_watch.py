"""Joining and replaying in a game across machines, on the real program.
A watcher: the host plays two computer players of its own; once their
round runs, a machine with no active player joins it from the command
line, catches up with the round, shows the same result as the host, and
keeps the same replay file, byte for byte. R at a result: a joiner replays
the round on its own screen; the host's ENTER starts the next round, and
the joiner leaves its replay at once for it. The host's ENTER in the lobby
opens the play mode with the start prompt, and only its ENTER there starts
a round."""

import os
import time

from harness import FACE, TEXT, WHITE, Config, XServer, free_udp_port, main
from network_steps import NetworkTestCase
from test_play import BLUE, GREEN, HOST_STARTS, RED, START_PROMPT, player

CONTROL_EASY, CONTROL_HARD = 9, 11


class NetworkWatch(NetworkTestCase):

    def host_in_play(self, port, config):
        """The host on port with config, its play mode opened by ENTER in
        the lobby."""
        host = self.game(config, start=False)
        host.start('--host', str(port))
        host.find_window()
        host.wait_text('Hosting on UDP port %d' % port, TEXT, FACE)
        host.hold_key('Return', 0.05)
        return host, host.wait_for('the start prompt', lambda s: self.centred_at(
            s, START_PROMPT, s.height // 2))

    def other_machine(self, players, port):
        other = XServer(os.path.join(self.workdir, 'xvfb-%d.log' % len(self.games)))
        self.addCleanup(other.stop)
        game = self.game(Config(5, 640, 480, 0, 75, players), start=False)
        game.xserver = other
        game.start('--join', '127.0.0.1:%d' % port)
        game.find_window()
        return game

    def test_r_replays_here_until_the_host_starts_the_next_round(self):
        port = free_udp_port()
        hanna = player('Hanna', RED, control=CONTROL_HARD)
        ivo = player('Ivo', GREEN, control=CONTROL_EASY)
        # Jo's keys are never pressed: Jo's worm meets the border soon.
        jo = player('Jo', BLUE)
        host, _ = self.host_in_play(port, Config(2, 320, 240, 1, 40, [hanna, ivo]))
        joiner = self.other_machine([jo], port)
        joiner.wait_for('the host\'s text', lambda s: self.centred_at(
            s, HOST_STARTS, s.height // 2))
        # The joiner's ENTER starts nothing; the host's does.
        joiner.hold_key('Return', 0.05)
        time.sleep(0.5)
        shot = joiner.shot()
        self.assertTrue(self.centred_at(shot, HOST_STARTS, shot.height // 2))
        host.hold_key('Return', 0.05)
        players = [hanna, ivo, jo]
        winner, _ = self.wait_result(host, players, timeout=120)
        seen, _ = self.wait_result(joiner, players, timeout=60)
        self.assertEqual(winner, seen)

        joiner.key('r')
        joiner.wait_title_text(lambda t: t == 'Coilrunner - Replay',
                               'of a replay')
        self.assertEqual(host.title(), 'Coilrunner')
        host.hold_key('Return', 0.05)
        joiner.wait_title_text(lambda t: t.startswith('Coilrunner - delay'),
                               'of the next round')
        winner, _ = self.wait_result(host, players, timeout=120)
        seen, _ = self.wait_result(joiner, players, timeout=60)
        self.assertEqual(winner, seen)
        self.end_game(host, joiner)
        self.assert_same_replays(host, joiner, 2)

    def test_a_watcher_joins_a_round_in_play(self):
        port = free_udp_port()
        hanna = player('Hanna', RED, control=CONTROL_HARD)
        ivo = player('Ivo', GREEN, control=CONTROL_EASY)
        host, shot = self.host_in_play(port, Config(2, 320, 240, 1, 40, [hanna, ivo]))
        self.start_round(host, shot, [RED, GREEN])
        watcher = self.other_machine([player('Wes', BLUE, active=0)], port)
        players = [hanna, ivo]
        winner, _ = self.wait_result(host, players, timeout=120)
        # Come in while the round was played, it shows that round's end
        # (a machine given only the next round would show none).
        seen, _ = self.wait_result(watcher, players, timeout=60)
        self.assertEqual(winner, seen)
        self.end_game(host, watcher)
        self.assert_same_replays(host, watcher, 1)


if __name__ == '__main__':
    main()
