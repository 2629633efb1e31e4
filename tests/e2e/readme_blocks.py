"""The README's command blocks, as a reader copies them from the rendered
page: every fenced block marked sh, with the heading it stands under."""

import os
import re

SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(__file__), '..',
                                           '..'))


def sh_blocks(path=os.path.join(SOURCE_DIR, 'README.md')):
    """[(heading, text)] of each ```sh block in the file, in order, each
    line without the fence's own indentation (a block in a list item); the
    heading is the nearest line starting with '#' above it."""
    blocks, heading, block, indent = [], '', None, 0
    with open(path) as f:
        for line in f:
            if block is not None:
                if line.strip() == '```':
                    blocks.append((heading, ''.join(block)))
                    block = None
                else:
                    block.append(line[indent:] if line[:indent].isspace()
                                 else line.lstrip())
                continue
            fence = re.match(r'( *)```sh\s*$', line)
            if fence:
                block, indent = [], len(fence.group(1))
            elif line.startswith('#'):
                heading = line.strip('# \n')
    return blocks


def block_with(text, path=os.path.join(SOURCE_DIR, 'README.md')):
    """The one sh block that holds text."""
    found = [b for _, b in sh_blocks(path) if text in b]
    if len(found) != 1:
        raise AssertionError('one README block with %r, found %d'
                             % (text, len(found)))
    return found[0]
