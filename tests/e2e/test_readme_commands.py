"""Every command of the README and of docs/ as a reader copies it from the
rendered page: each line of each sh block (run from the project folder, a
cd carrying over to the block's next lines) and each command in inline
code. A command is checked by what it names: the tests a ctest selects
exist, the targets and programs of the build are there, the scripts are in
the tree, the options are the program's own, and the tools are on the PATH.
The install commands are run as written by test_install.py. The tables keep
one number of cells in every row, and no code holds a backslash before a
bar, which renderers show differently.

Needs COILRUNNER_BUILD_DIR, a complete build (set by the test command);
every build folder a command names (build/asan, build-release, build-bench)
is taken to hold what that build holds."""

import glob
import os
import re
import shlex
import shutil
import subprocess
import unittest

from harness import main
from readme_blocks import SOURCE_DIR, sh_blocks

DOCUMENTS = ['README.md', 'HACKING.md', 'NEWS.md'] + sorted(
    os.path.relpath(p, SOURCE_DIR)
    for p in glob.glob(os.path.join(SOURCE_DIR, 'docs', '*.md')) +
    glob.glob(os.path.join(SOURCE_DIR, 'docs', 'lab', '*.md')))

# Commands whose first word is one of these are checked in inline code too.
COMMAND_WORDS = {'sh', 'ctest', 'cmake', 'cpack', 'cd', 'sudo', 'coilrunner',
                 'convert', 'git', 'rm', 'man', 'systemctl'}
# Run as written by test_install.py.
INSTALL_COMMANDS = {'cpack'}
# Tools of the system that a command may use as they are.
SYSTEM_TOOLS = {'convert', 'git', 'xargs', 'clang-format', 'rm', 'man',
                'mkfifo', 'timeout', 'taskset', 'redis-server'}


def run(cmd, cwd=None):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          cwd=cwd, timeout=60).stdout.decode()


def code_spans(text):
    """The inline code spans of markdown text outside fenced blocks."""
    spans, fenced = [], False
    for line in text.splitlines():
        if line.strip().startswith('```'):
            fenced = not fenced
            continue
        if not fenced:
            spans += re.findall(r'`([^`]+)`', line)
    return spans


def simple_commands(line):
    """The commands of one shell line, split at &&, || , ; and |, each as its
    words without leading VAR=value assignments; comments dropped."""
    lexer = shlex.shlex(line, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    lexer.commenters = '#'
    commands, words = [], []
    for token in lexer:
        if token in ('&&', '||', ';', '|'):
            commands.append(words)
            words = []
        else:
            words.append(token)
    commands.append(words)
    out = []
    for words in commands:
        while words and re.match(r'[A-Za-z_][A-Za-z0-9_]*=', words[0]):
            words = words[1:]
        out.append(words)
    return out


class Checker:
    """Checks commands against the build; a failure is a text naming the
    command and what is wrong with it."""

    def __init__(self, build):
        self.build = build
        self.targets = None
        self.usage = None

    # -- where things are --------------------------------------------------

    def build_path(self, path):
        """A path inside a build folder of the project, as it stands in the
        build of this test; None for a path outside every build folder."""
        parts = os.path.normpath(path).split(os.sep)
        if not parts[0].startswith('build'):
            return None
        parts = parts[1:]
        if parts[:1] in (['asan'], ['fuzz']):
            parts = parts[1:]
        return os.path.join(self.build, *parts)

    def real(self, cwd, path):
        path = os.path.normpath(os.path.join(cwd, os.path.expanduser(path)))
        inside = self.build_path(path)
        return inside if inside is not None else os.path.join(SOURCE_DIR,
                                                              path)

    # -- what the build has ------------------------------------------------

    def target_names(self):
        if self.targets is None:
            text = run(['cmake', '--build', self.build, '--target', 'help'])
            self.targets = set(re.findall(r'^\.\.\. (\S+)', text, re.M))
        return self.targets

    def options(self):
        if self.usage is None:
            self.usage = run([os.path.join(self.build, 'coilrunner'),
                              '--help'])
        return self.usage

    def count_tests(self, test_dir, args):
        text = run(['ctest', '--test-dir', test_dir, '-N'] + args)
        m = re.search(r'Total Tests: (\d+)', text)
        return int(m.group(1)) if m else 0

    # -- the rules ---------------------------------------------------------

    def check(self, words, cwd):
        """(error or None, the folder the next command runs in)."""
        if not words:
            return None, cwd
        name, args = words[0], words[1:]
        if name == 'cd':
            target = os.path.normpath(os.path.join(cwd, args[0]))
            if not os.path.isdir(self.real(cwd, args[0])):
                return 'no folder %s' % target, cwd
            return None, target
        if name == 'sudo':
            return self.check(args, cwd)
        if name in ('apt', 'apt-get'):
            ok = args[:1] == ['install'] and args[1:] == ['./coilrunner_*.deb']
            return (None if ok else 'an apt command other than the '
                    'package\'s install'), cwd
        if name in INSTALL_COMMANDS:
            return None, cwd
        if name == 'ctest':
            return self.check_ctest(args, cwd), cwd
        if name == 'cmake':
            return self.check_cmake(args, cwd), cwd
        if name == 'sh':
            script = self.real(cwd, args[0])
            return (None if os.path.isfile(script) else
                    'no script %s' % args[0]), cwd
        if name == 'coilrunner':
            return self.check_options(args), cwd
        if name == 'systemctl':
            # The unit named is one the package installs.
            unit = args[-1] if args else ''
            made = os.path.join(SOURCE_DIR, 'data', unit + '.service.in')
            return (None if os.path.isfile(made) else
                    'no unit %s in data/' % unit), cwd
        if name == 'xargs':
            return self.check(args, cwd)
        if name in SYSTEM_TOOLS:
            return (None if shutil.which(name) else
                    '%s is not on the PATH' % name), cwd
        if '/' in name:
            return self.check_program(name, args, cwd), cwd
        return 'no rule to check %r' % name, cwd

    def check_options(self, args):
        for arg in args:
            option = arg.split('=')[0]
            if option.startswith('-') and not re.search(
                    r'(^|[\s,\[])%s\b' % re.escape(option), self.options()):
                return 'the program has no option %s' % option
        return None

    def check_ctest(self, args, cwd):
        test_dir, selection, i = self.build_path(cwd), [], 0
        while i < len(args):
            if args[i] == '--test-dir':
                test_dir = self.build_path(args[i + 1])
                i += 2
            elif args[i] in ('-R', '-L', '-E', '-LE'):
                selection += args[i:i + 2]
                i += 2
            elif args[i] in ('-j',):
                i += 2
            elif args[i] in ('-N', '--output-on-failure', '-V'):
                i += 1
            else:
                return 'a ctest argument this test does not know: %s' % args[i]
        if test_dir is None:
            return 'ctest outside a build folder'
        if self.count_tests(test_dir, selection) == 0:
            return 'ctest %s selects no test' % ' '.join(selection)
        return None

    def check_cmake(self, args, cwd):
        if args[:1] == ['--install']:
            return None
        if args[:1] == ['--build']:
            if self.build_path(os.path.join(cwd, args[1])) is None:
                return 'cmake --build of %s, no build folder' % args[1]
            if '--target' in args:
                for target in args[args.index('--target') + 1:]:
                    if target.startswith('-'):
                        break
                    if target not in self.target_names():
                        return 'no target %s' % target
            return None
        if '-S' in args and '-B' in args:
            source = os.path.normpath(os.path.join(cwd, args[args.index('-S')
                                                              + 1]))
            build = self.build_path(os.path.join(cwd, args[args.index('-B')
                                                           + 1]))
            if source != '.' or build is None:
                return 'cmake -S must be the project, -B a build folder'
            return None
        return 'a cmake command this test does not know'

    def check_program(self, name, args, cwd):
        program = self.real(cwd, name)
        if not (os.path.isfile(program) and os.access(program, os.X_OK)):
            return 'no program %s' % name
        if os.path.basename(name) == 'play.sh':
            return self.check_options(args)
        filters = [a.split('=', 1)[1] for a in args
                   if a.startswith('--gtest_filter=')]
        for f in filters:
            listed = run([program, '--gtest_list_tests',
                          '--gtest_filter=' + f])
            if not re.search(r'^  \S', listed, re.M):
                return '%s --gtest_filter=%s selects no test' % (name, f)
        return None


class ReadmeCommands(unittest.TestCase):

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        build = os.environ.get('COILRUNNER_BUILD_DIR')
        if not build:
            raise unittest.SkipTest('COILRUNNER_BUILD_DIR is not set')
        cls.checker = Checker(os.path.abspath(build))

    def failures_of(self, lines):
        """Checks lines run one after another from the project folder."""
        failures, cwd = [], '.'
        for line in lines:
            for words in simple_commands(line):
                error, cwd = self.checker.check(words, cwd)
                if error:
                    failures.append('%s: %s' % (line.strip(), error))
        return failures

    def test_every_command_block_and_inline_command(self):
        for document in DOCUMENTS:
            path = os.path.join(SOURCE_DIR, document)
            with self.subTest(document):
                failures = []
                for heading, block in sh_blocks(path):
                    failures += ['%s, "%s": %s' % (document, heading, f)
                                 for f in self.failures_of(
                                     block.splitlines())]
                with open(path) as f:
                    text = f.read()
                for span in code_spans(text):
                    words = span.split()
                    if words and (words[0] in COMMAND_WORDS or
                                  words[0].startswith('./') or
                                  (words[0].startswith('build') and
                                   len(words) > 1)):
                        failures += ['%s: %s' % (document, f)
                                     for f in self.failures_of([span])]
                self.assertEqual(failures, [])

    def test_tables_links_and_code_render_the_same_everywhere(self):
        for document in DOCUMENTS:
            path = os.path.join(SOURCE_DIR, document)
            with open(path) as f:
                text = f.read()
            with self.subTest(document):
                self.assertEqual([s for s in code_spans(text) if '\\|' in s],
                                 [], 'code with a backslash before a bar')
                for table in re.findall(r'(?m)(?:^\|.*\n)+', text):
                    counts = [len(re.findall(r'(?<!\\)\|', row))
                              for row in table.splitlines()]
                    self.assertEqual(set(counts), {counts[0]},
                                     'a table row of another width:\n'
                                     + table)
                for link in re.findall(r'\]\(([^)#\s]+)', text):
                    if not re.match(r'[a-z]+:', link):
                        self.assertTrue(os.path.exists(os.path.join(
                            os.path.dirname(path), link)), link)


if __name__ == '__main__':
    main()
