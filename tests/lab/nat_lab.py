"""The NAT lab: network namespaces that stand for the internet and the
routers of homes, made for one test and removed after it, whatever happens.

Nothing here touches the machine's own network: no namespace of the lab
has a link to the one it was started from, so its addresses (203.0.113.0/24
and one public-looking /24 for the routers that map ports, both only inside
the lab; private ranges behind the routers) never reach a real interface.

    with Lab() as lab:
        inet = lab.internet()
        joiner = lab.public_machine("far", delay_ms=(20, 5))
        home = lab.home("upnp")
        proc = lab.spawn(home.host, ["build/net_machine", ...])

Every name carries the run's own tag (its process and a random part),
every command has a time limit, and close() ends every process the lab
started and deletes every namespace it made. A run killed before its
close() (a test's time-out) leaves its namespaces behind: the next lab
removes those of runs whose process is gone.
"""
import os
import random
import re
import shutil
import signal
import subprocess
import tempfile
import time

# The internet's addresses; routers that map ports get theirs from
# MAPPING_NET, since a router refuses to map a port on an address it takes
# for a private or reserved one.
INTERNET_NET = "203.0.113"
MAPPING_NET = "44.31.7"
COMMAND_TIMEOUT_S = 10

# The kinds of home network, as the router in front of the host behaves.
HOME_KINDS = ("cone", "symmetric", "full_cone", "double", "udp_blocked", "upnp", "natpmp",
              "both", "silent")
# The kinds whose router maps ports (miniupnpd), and the ways each speaks.
MAPPING_WAYS = {"upnp": ("upnp",), "natpmp": ("natpmp",), "both": ("upnp", "natpmp")}


def missing():
    """Why the lab cannot run here ("" when it can)."""
    if os.geteuid() != 0:
        return "the NAT lab makes network namespaces, which needs root"
    for tool in ("ip", "nft", "miniupnpd", "vde_switch", "wirefilter"):
        if not shutil.which(tool):
            return "the NAT lab needs %s (tools/setup-deps.sh installs it)" % tool
    probe = "crprobe%d" % os.getpid()
    made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True,
                          timeout=COMMAND_TIMEOUT_S)
    if made.returncode != 0:
        return "cannot make a network namespace: " + made.stderr.strip()
    subprocess.run(["ip", "netns", "del", probe], timeout=COMMAND_TIMEOUT_S)
    return ""


class Site:
    """A machine of the lab: its namespace, its address as it knows it, and
    the address the internet reaches it by (its router's, behind one)."""

    def __init__(self, kind, host, address, public, router=None):
        self.kind = kind
        self.host = host
        self.address = address
        self.public = public
        self.router = router


# A lab's namespaces: "cr" PID "x" RANDOM "-" ROLE.
LAB_NAME = re.compile(r"^cr(\d+)x[0-9a-f]+-")


def end_namespace(ns):
    """Ends what runs in namespace ns (all of it started by a lab) and
    deletes it."""
    pids = subprocess.run(["ip", "netns", "pids", ns], capture_output=True, text=True,
                          timeout=COMMAND_TIMEOUT_S).stdout.split()
    for pid in pids:
        try:
            os.kill(int(pid), signal.SIGKILL)
        except (ProcessLookupError, ValueError):
            pass
    subprocess.run(["ip", "netns", "del", ns], capture_output=True, timeout=COMMAND_TIMEOUT_S)


def sweep_orphans():
    """Deletes the namespaces of labs whose process has ended."""
    listed = subprocess.run(["ip", "netns", "list"], capture_output=True, text=True,
                            timeout=COMMAND_TIMEOUT_S).stdout.split("\n")
    for line in listed:
        name = line.split(" ")[0]
        found = LAB_NAME.match(name)
        if not found:
            continue
        try:
            os.kill(int(found.group(1)), 0)
        except ProcessLookupError:
            end_namespace(name)
        except PermissionError:
            pass  # alive, someone else's


class Lab:
    def __init__(self):
        sweep_orphans()
        self.tag = "cr%dx%03x" % (os.getpid(), random.randrange(1 << 12))
        self.namespaces = []
        self.procs = []
        self.folder = tempfile.mkdtemp(prefix="natlab-")
        self.inet = None
        self.next_internet = 10
        self.next_mapping = 10
        self.next_home = 1
        self.next_port = 0

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    # -- commands ---------------------------------------------------------

    def sh(self, ns, *command, check=True):
        """Runs command in namespace ns (None: where the lab runs)."""
        full = (["ip", "netns", "exec", ns] if ns else []) + list(command)
        done = subprocess.run(full, capture_output=True, text=True, timeout=COMMAND_TIMEOUT_S)
        if check and done.returncode != 0:
            raise RuntimeError("%s: %s" % (" ".join(full), done.stderr.strip()))
        return done.stdout

    def nft(self, ns, rules):
        path = os.path.join(self.folder, "%s.nft" % ns)
        with open(path, "w") as f:
            f.write(rules)
        self.sh(ns, "nft", "-f", path)

    def spawn(self, ns, command, **kwargs):
        """A process in namespace ns, ended by close() if still running."""
        kwargs.setdefault("stdout", subprocess.PIPE)
        kwargs.setdefault("stderr", subprocess.STDOUT)
        kwargs.setdefault("text", True)
        proc = subprocess.Popen(["ip", "netns", "exec", ns] + list(command), **kwargs)
        self.procs.append(proc)
        return proc

    # -- namespaces and links ---------------------------------------------

    def namespace(self, role):
        ns = "%s-%s" % (self.tag, role)
        self.sh(None, "ip", "netns", "add", ns)
        self.namespaces.append(ns)
        self.sh(ns, "ip", "link", "set", "lo", "up")
        return ns

    def veth(self, ns_a, name_a, ns_b, name_b):
        self.sh(None, "ip", "-n", ns_a, "link", "add", name_a, "type", "veth", "peer", "name",
                name_b, "netns", ns_b)
        self.sh(ns_a, "ip", "link", "set", name_a, "up")
        self.sh(ns_b, "ip", "link", "set", name_b, "up")

    def addr(self, ns, dev, cidr):
        self.sh(ns, "ip", "addr", "add", cidr, "dev", dev)

    def internet(self):
        """The internet: a bridge in a namespace of its own."""
        if self.inet:
            return self.inet
        self.inet = self.namespace("inet")
        self.sh(self.inet, "ip", "link", "add", "br0", "type", "bridge")
        self.sh(self.inet, "ip", "link", "set", "br0", "up")
        return self.inet

    def plug(self, ns, dev, cidr, delay_ms=None):
        """ns's interface dev on the internet at cidr; with delay_ms = (MS,
        JITTER) every packet of the link waits MS +- JITTER ms each way, in
        a hub (vde_switch) and a wirefilter between the link and the
        bridge."""
        inet = self.internet()
        self.next_port += 1
        port = "p%d" % self.next_port
        self.veth(ns, dev, inet, port)
        self.addr(ns, dev, cidr)
        if not delay_ms:
            self.sh(inet, "ip", "link", "set", port, "master", "br0")
            return
        tap_a, tap_b, bridge = "ta%d" % self.next_port, "tb%d" % self.next_port, \
            "bd%d" % self.next_port
        for tap in (tap_a, tap_b):
            self.sh(inet, "ip", "tuntap", "add", "dev", tap, "mode", "tap")
            self.sh(inet, "ip", "link", "set", tap, "up")
        self.sh(inet, "ip", "link", "add", bridge, "type", "bridge")
        self.sh(inet, "ip", "link", "set", bridge, "up")
        self.sh(inet, "ip", "link", "set", port, "master", bridge)
        self.sh(inet, "ip", "link", "set", tap_a, "master", bridge)
        self.sh(inet, "ip", "link", "set", tap_b, "master", "br0")
        sock = os.path.join(self.folder, "vde%d" % self.next_port)
        log = open(os.path.join(self.folder, "vde%d.log" % self.next_port), "w")
        # Both read commands on standard input: a pipe kept open holds them.
        self.spawn(inet, ["vde_switch", "--hub", "--tap", tap_a, "--sock", sock],
                   stdin=subprocess.PIPE, stdout=log, stderr=log)
        for _ in range(100):
            if os.path.exists(os.path.join(sock, "ctl")):
                break
            time.sleep(0.05)
        self.spawn(inet, ["wirefilter", "-v", "%s:tap://%s" % (sock, tap_b),
                          "-d", "%d+%d" % delay_ms], stdin=subprocess.PIPE, stdout=log,
                   stderr=log)

    def internet_address(self, mapping=False):
        if mapping:
            self.next_mapping += 1
            return "%s.%d" % (MAPPING_NET, self.next_mapping)
        self.next_internet += 1
        return "%s.%d" % (INTERNET_NET, self.next_internet)

    def on_link(self, ns, dev):
        """Both of the internet's /24s reach ns on dev without a router."""
        for net in (INTERNET_NET, MAPPING_NET):
            self.sh(ns, "ip", "route", "replace", net + ".0/24", "dev", dev)

    # -- sites ------------------------------------------------------------

    def public_machine(self, role, delay_ms=None):
        """A machine with an address of its own on the internet."""
        ns = self.namespace(role)
        address = self.internet_address()
        self.plug(ns, "eth0", address + "/32", delay_ms)
        self.on_link(ns, "eth0")
        return Site("public", ns, address, address)

    def router(self, role, wan_address, upstream=None, delay_ms=None):
        """A router namespace: wan on the internet, or on upstream's LAN
        (upstream = (namespace, gateway))."""
        ns = self.namespace(role)
        self.sh(ns, "sysctl", "-qw", "net.ipv4.ip_forward=1")
        if upstream:
            up_ns, gateway = upstream
            self.veth(ns, "wan", up_ns, "lan")
            self.addr(ns, "wan", wan_address + "/24")
            self.sh(ns, "ip", "route", "add", "default", "via", gateway)
        else:
            self.plug(ns, "wan", wan_address + "/32", delay_ms)
            self.on_link(ns, "wan")
        return ns

    def home(self, kind, delay_ms=None):
        """A host behind a home router of kind (HOME_KINDS); delay_ms as
        plug() for the router's link to the internet."""
        assert kind in HOME_KINDS, kind
        n = self.next_home
        self.next_home += 1
        lan = "10.%d.0" % n
        role = "%s%d" % (kind.replace("_", ""), n)
        mapping = kind in MAPPING_WAYS
        public = self.internet_address(mapping)
        if kind == "double":
            # The carrier's router in front, the home's behind it on the
            # carrier's shared range.
            carrier = self.router("cgn%d" % n, public, delay_ms=delay_ms)
            self.nft(carrier, masquerade("wan"))
            router = self.router(role, "100.64.%d.2" % n, upstream=(carrier, "100.64.%d.1" % n))
            self.addr(carrier, "lan", "100.64.%d.1/24" % n)
        else:
            router = self.router(role, public, delay_ms=delay_ms)
        host = self.namespace("h" + role)
        self.veth(router, "lan0", host, "eth0")
        self.addr(router, "lan0", lan + ".1/24")
        self.addr(host, "eth0", lan + ".2/24")
        self.sh(host, "ip", "route", "add", "default", "via", lan + ".1")
        self.nft(router, ROUTER_RULES[kind](lan + ".2"))
        if mapping:
            self.start_miniupnpd(router, kind, lan)
        return Site(kind, host, lan + ".2", public, router)

    def start_miniupnpd(self, router, kind, lan):
        self.nft(router, MINIUPNPD_TABLES)
        conf = os.path.join(self.folder, router + ".conf")
        with open(conf, "w") as f:
            f.write(MINIUPNPD_CONF.format(
                upnp="yes" if "upnp" in MAPPING_WAYS[kind] else "no",
                natpmp="yes" if "natpmp" in MAPPING_WAYS[kind] else "no",
                lan=lan, uuid="%08x-0000-4000-8000-%012x" % (random.getrandbits(32),
                                                            random.getrandbits(48))))
        log = open(os.path.join(self.folder, router + ".log"), "w")
        self.spawn(router, ["miniupnpd", "-d", "-f", conf, "-P",
                            os.path.join(self.folder, router + ".pid")],
                   stdout=log, stderr=log)
        # Up once it listens: SSDP's port for UPnP, NAT-PMP's for NAT-PMP.
        ports = [{"upnp": ":1900", "natpmp": ":5351"}[way] for way in MAPPING_WAYS[kind]]
        for _ in range(100):
            listening = self.sh(router, "ss", "-uln", check=False)
            if all(port in listening for port in ports):
                return
            time.sleep(0.05)
        raise RuntimeError("miniupnpd did not start in %s:\n%s" % (router, self.log(router)))

    def log(self, router):
        path = os.path.join(self.folder, router + ".log")
        return open(path).read() if os.path.exists(path) else ""

    def ruleset(self, ns):
        return self.sh(ns, "nft", "list", "ruleset")

    # -- the end ----------------------------------------------------------

    def close(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
        end = time.monotonic() + 3
        for proc in self.procs:
            try:
                proc.wait(timeout=max(0.1, end - time.monotonic()))
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait(timeout=5)
        # Anything still inside a namespace of the lab was started in it by
        # the lab (a child of a process above): it goes with the namespace.
        for ns in reversed(self.namespaces):
            end_namespace(ns)
        self.namespaces = []
        shutil.rmtree(self.folder, ignore_errors=True)


def masquerade(wan, how=""):
    # As a home router, it drops what the internet sends to the router
    # itself unasked. (Taken in, such a datagram would hold its pair of
    # addresses in the router's connection table, and a later datagram of
    # the host to that sender would leave from another port.)
    return """
table ip nat {
    chain postrouting {
        type nat hook postrouting priority srcnat; policy accept;
        oifname "%s" masquerade %s
    }
}
table ip wall {
    chain input {
        type filter hook input priority filter; policy accept;
        iifname "%s" ct state new drop
    }
}
""" % (wan, how, wan)


def full_cone(host):
    # Every port the router hands out is its host's port as well (masquerade
    # keeps ports), and every datagram to any port comes through: a map of
    # the whole unprivileged range to the one host.
    return masquerade("wan") + """
table ip cone {
    chain prerouting {
        type nat hook prerouting priority dstnat; policy accept;
        iifname "wan" dnat to udp dport map { 1024-65535 : %s }
    }
}
""" % host


def udp_blocked(_host):
    return masquerade("wan") + """
table ip guard {
    chain forward {
        type filter hook forward priority filter; policy accept;
        meta l4proto udp drop
    }
}
"""


def silent(_host):
    # A cone whose own UDP ports say nothing, not even that they are closed:
    # a router that never answers UPnP or NAT-PMP.
    return masquerade("wan") + """
table ip quiet {
    chain input {
        type filter hook input priority filter; policy accept;
        iifname "lan0" meta l4proto udp drop
    }
}
"""


ROUTER_RULES = {
    "cone": lambda host: masquerade("wan"),             # port-restricted cone
    "symmetric": lambda host: masquerade("wan", "random"),  # a new port for every far end
    "full_cone": full_cone,
    "double": lambda host: masquerade("wan"),
    "udp_blocked": udp_blocked,
    "upnp": lambda host: masquerade("wan"),
    "natpmp": lambda host: masquerade("wan"),
    "both": lambda host: masquerade("wan"),
    "silent": silent,
}

# The chains miniupnpd adds its rules to (its own nft_init.sh makes the
# same, with a forward policy of drop that this lab does not want).
MINIUPNPD_TABLES = """
table inet miniupnpd {
    chain forward {
        type filter hook forward priority filter; policy accept;
        jump miniupnpd
    }
    chain miniupnpd {
    }
    chain prerouting {
        type nat hook prerouting priority dstnat; policy accept;
        jump prerouting_miniupnpd
    }
    chain postrouting {
        type nat hook postrouting priority srcnat; policy accept;
        jump postrouting_miniupnpd
    }
    chain prerouting_miniupnpd {
    }
    chain postrouting_miniupnpd {
    }
}
"""

MINIUPNPD_CONF = """ext_ifname=wan
listening_ip=lan0
http_port=0
enable_upnp={upnp}
enable_natpmp={natpmp}
secure_mode=yes
system_uptime=yes
notify_interval=60
clean_ruleset_interval=600
uuid={uuid}
upnp_table_name=miniupnpd
upnp_nat_table_name=miniupnpd
upnp_forward_chain=miniupnpd
upnp_nat_chain=prerouting_miniupnpd
upnp_nat_postrouting_chain=postrouting_miniupnpd
allow 1024-65535 {lan}.0/24 1024-65535
deny 0-65535 0.0.0.0/0 0-65535
"""
