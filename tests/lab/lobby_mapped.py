#!/usr/bin/env python3
"""The real game behind the lab's UPnP router: its lobby's headline names
the address the router mapped. Run inside the host's namespace by
test_nat_lab.py (case lobby_mapped), which gives the router's public
address in LAB_PUBLIC and the port to host on in LAB_PORT; the harness of
the end-to-end tests runs the game under an Xvfb of its own there.

    lobby_mapped.py --binary BUILD/coilrunner --sounds BUILD/sounds --out DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "e2e"))
from harness import FACE, TEXT, GameTestCase, main  # noqa: E402


class LobbyMapped(GameTestCase):

    def test_the_headline_names_the_mapped_address(self):
        port = int(os.environ["LAB_PORT"])
        host = self.game(start=False)
        # The harness asks no router; this game does.
        host.start("--host", str(port), env_changes={"COILRUNNER_PORT_MAP": None})
        host.find_window()
        host.wait_text("Hosting - Mapped %s:%d" % (os.environ["LAB_PUBLIC"], port), TEXT, FACE,
                       timeout=20)


if __name__ == "__main__":
    main()
