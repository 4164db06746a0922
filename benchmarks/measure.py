#!/usr/bin/env python3
"""Measures the service jobs against the simulated radio on a line-rate
pseudo-terminal, and the S-record reader beside objcopy and srec_cat.

Run through benchmarks/measure.sh, which builds what this needs. Prints figures;
asserts nothing. Sections (all by default): upgrade, codeplug, info, memory,
srec; and, when asked, adapters: the upgrade at 115,200 Bd and the codeplug
write through a plain UART and a USB adapter with a 16 ms and a 1 ms latency
timer; wine: the codeplug write and the radio info of the
Windows build (--win-build, default build-win) under wine, COM1 mapped to the
same radiosim, beside the same jobs of the Linux build; several: a codeplug
write and an upgrade on --radios radios at once (a radiosim pty each) against
the same job on one radio alone (--several-jobs write or upgrade: that one alone).

The limit of a job is what the line and the radio's pauses allow:

    limit = bytes on the wire x 10 bits / rate + prescribed pauses

Bytes on the wire are the bytes the program sent (their echo on the one-wire
line is the same signal) plus the bytes the radio sent; radiosim --line-rate
counts them as the bytes it delivered to the program, echo included. The
pauses are the ones the radio protocol prescribes: 5000 ms before the erase
reply, 100 ms after every command but a flash write and after every 30-byte
EEPROM piece, 1000 ms after a reset acknowledgement.
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Pauses (ms) a request brings with it, by opcode; a flash write (0x17) in
# the upgrade has none, an EEPROM piece in the codeplug write is followed by
# the 100 ms gap of the chunked write.
ERASE, WRITE, RESET, READ, SETTING, INFO = 0x15, 0x17, 0x10, 0x11, 0x18, 0x23
PAUSE_MS = {ERASE: 5000 + 100, RESET: 1000, READ: 100, SETTING: 100, INFO: 100}
PIECE_GAP_MS = 100
FLASH_WINDOW = 0x400000  # firmware addresses the flash takes (bit 22 is added on the way)

# The server stands in for the cable and the radio, which do not wait for a
# processor: where the user may (root, CAP_SYS_NICE), it runs at a real-time
# priority so that a busy machine delays only the program measured.
REALTIME_LINE = shutil.which("chrt") is not None and subprocess.call(
    ["chrt", "-f", "20", "true"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0

REPEAT = 1

SESSION = re.compile(r"line-rate: (\d+) Bd, from-program (\d+) B, to-program (\d+) B, wire (\d+) us, requests(.*)")


class RadioSim:
    """radiosim on a pseudo-terminal; collects its per-session reports."""

    def __init__(self, build, settings, line_rate=True, link=None):
        self.err = tempfile.TemporaryFile(mode="w+")
        cmd = [os.path.join(build, "simradio", "radiosim"), "--set", settings]
        if link:
            cmd += ["--link", link]
        if line_rate:
            cmd.append("--line-rate")
            if REALTIME_LINE:
                cmd = ["chrt", "-f", "20"] + cmd
        self.proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=self.err, text=True)
        self.path = self.proc.stdout.readline().strip()
        if not self.path:
            raise RuntimeError("radiosim did not start")

    def cpu(self):
        """The server's CPU time so far (user + system), in seconds."""
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        """Stops the server once it has reported the sessions of a job that
        has ended (it reports when the program closes the port); returns them."""
        deadline = time.monotonic() + 2
        seen = -1
        while time.monotonic() < deadline:
            found = len(self._sessions())
            if found > 0 and found == seen:
                break
            seen = found
            time.sleep(0.1)
        self.proc.send_signal(signal.SIGTERM)
        self.proc.wait()
        return self._sessions()

    def _sessions(self):
        self.err.seek(0)
        found = []
        for line in self.err.read().splitlines():
            m = SESSION.match(line)
            if m:
                requests = {}
                for item in m.group(5).split():
                    op, count = item.split(":")
                    requests[int(op, 16)] = int(count)
                found.append(dict(baud=int(m.group(1)), sent=int(m.group(2)), delivered=int(m.group(3)),
                                  wire_us=int(m.group(4)), requests=requests))
        return found


def run(cmd):
    """Runs cmd; returns wall s, CPU s (user + system) and peak RSS KiB of its
    process, its status and its output. GNU time starts it and reports the
    peak: the peak resident set of a process counts its life before exec too,
    and time is a small process to fork from (about 1 MiB), where Python is
    not. The CPU time comes from wait4 on time, which includes its reaped
    child, in microseconds (time's own share is well under a millisecond)."""
    out = tempfile.TemporaryFile(mode="w+")
    usage = tempfile.NamedTemporaryFile(mode="r")
    start = time.monotonic()
    proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", usage.name] + cmd, stdout=out,
                            stderr=subprocess.STDOUT)
    _, status, rusage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    out.seek(0)
    return dict(wall=wall, cpu=rusage.ru_utime + rusage.ru_stime, rss_kib=int(usage.read().split()[-1]),
                status=proc.returncode, output=out.read())


def limit_of(sessions, piece_gap):
    wire = sum(s["delivered"] * 10 / s["baud"] for s in sessions)
    pauses_ms = 0
    for s in sessions:
        for op, count in s["requests"].items():
            pauses_ms += count * (PIECE_GAP_MS if (op == WRITE and piece_gap) else PAUSE_MS.get(op, 0))
    return wire, pauses_ms / 1000


def write_srec(path, data, start, record=32, kind=2, wrap=None):
    """data as S-records of `record` bytes (S1: 16-bit, S2: 24-bit addresses)
    with an end record; with wrap, addresses go round modulo wrap."""
    digits = {1: 4, 2: 6, 3: 8}[kind]
    end = {1: 9, 2: 8, 3: 7}[kind]
    with open(path, "w") as f:
        for at in range(0, len(data), record):
            chunk = data[at:at + record]
            address = start + (at % wrap if wrap else at)
            body = address.to_bytes(digits // 2, "big") + chunk
            count = len(body) + 1
            check = 0xFF - ((count + sum(body)) & 0xFF)
            f.write("S%d%02X%s%02X\n" % (kind, count, body.hex().upper(), check))
        body = start.to_bytes(digits // 2, "big")
        count = len(body) + 1
        f.write("S%d%02X%s%02X\n" % (end, count, body.hex().upper(), 0xFF - ((count + sum(body)) & 0xFF)))


def report(rows, title):
    print(title)
    print("  %-34s %9s %9s %7s %7s %9s" % ("job", "wall s", "limit s", "ratio", "CPU %", "peak RSS"))
    for r in rows:
        print("  %-34s %9.3f %9.3f %7.4f %7.2f %6.1f MiB" % (r["name"], r["wall"], r["limit"], r["wall"] / r["limit"],
                                                           100 * r["cpu"] / r["wall"], r["rss_kib"] / 1024))
        print("  %-34s wire %.3f s (%d B at %d Bd) + pauses %.3f s; %s; load %.1f" % (
            "", r["wire"], r["bytes"], r["baud"], r["pauses"], r["requests"], r["load"]))
        if r.get("server_cpu") is not None:
            print("  %-34s the wine server meanwhile: CPU %.2f %% (process and server together: %.2f %%)" % (
                "", 100 * r["server_cpu"] / r["wall"], 100 * (r["cpu"] + r["server_cpu"]) / r["wall"]))


def measured(name, build, settings, cmd, piece_gap, wine=None):
    runs = [measured_once(name, build, settings, cmd, piece_gap, wine) for _ in range(REPEAT)]
    return min(runs, key=lambda r: r["wall"])


def measured_once(name, build, settings, cmd, piece_gap, wine=None):
    load = os.getloadavg()[0]
    sim = RadioSim(build, settings, link=wine.link if wine else None)
    server_before = wine.server_cpu() if wine else 0
    result = run([c.replace("{PORT}", sim.path) for c in cmd])
    server_cpu = wine.server_cpu() - server_before if wine else None
    found = sim.stop()
    if result["status"] != 0:
        sys.exit("%s failed (%d):\n%s" % (name, result["status"], result["output"]))
    if not found or len({s["baud"] for s in found}) != 1:
        sys.exit("%s: radiosim reported no session, or sessions at different rates" % name)
    wire, pauses = limit_of(found, piece_gap)
    requests = {}
    for s in found:
        for op, count in s["requests"].items():
            requests[op] = requests.get(op, 0) + count
    return dict(result, name=name, wire=wire, pauses=pauses, limit=wire + pauses, load=load,
                bytes=sum(s["delivered"] for s in found), baud=found[0]["baud"], server_cpu=server_cpu,
                requests=" ".join("0x%02X x%d" % kv for kv in sorted(requests.items())))


class Wine:
    """A private wine prefix of the Windows build (as tests/wine uses it) with
    COM1 mapped to a link that each RadioSim points at its pty, and its wine
    server running for the whole measurement, so that its CPU time can be
    told apart: the server does part of every program's work under wine."""

    def __init__(self, win_build, work):
        self.win_build = os.path.abspath(win_build)
        self.link = os.path.join(work, "com1")
        os.environ.update(WINEPREFIX=os.path.join(self.win_build, "wineprefix"), WINEDEBUG="-all",
                          WINEDLLOVERRIDES="mscoree,mshtml=", WINEARCH="win64")
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.path.exists(os.path.join(os.environ["WINEPREFIX"], "system.reg")):
            subprocess.run(["wineboot", "-i"], timeout=180, **quiet)
            subprocess.run(["wineserver", "-w"], timeout=60, **quiet)
        subprocess.run(["wine", "reg", "add", r"HKLM\Software\Wine\Ports", "/v", "COM1", "/d", self.link, "/f"],
                       timeout=60, check=True, **quiet)
        subprocess.run(["wineserver", "-k"], **quiet)
        subprocess.run(["wineserver", "-w"], timeout=60, **quiet)
        subprocess.run(["wineserver", "-p"], timeout=60, stdin=subprocess.DEVNULL, **quiet)
        self.server = self._server_pid()
        # The first program of a prefix starts its services: not part of a job.
        subprocess.run(["wine", self.exe("plugsmith", "cli", "plugsmith-cli"), "--version"], timeout=120, **quiet)

    def exe(self, *parts):
        return os.path.join(self.win_build, *parts) + ".exe"

    def _server_pid(self):
        want = ("WINEPREFIX=" + os.environ["WINEPREFIX"]).encode()
        for pid in os.listdir("/proc"):
            try:
                with open("/proc/%s/comm" % pid) as f:
                    if not f.read().strip().startswith("wineserver"):
                        continue
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if want in f.read().split(b"\0"):
                        return int(pid)
            except (OSError, ValueError):
                continue
        sys.exit("wine: no wine server for %s" % os.environ["WINEPREFIX"])

    def server_cpu(self):
        """CPU seconds (user + system) the wine server has used so far."""
        with open("/proc/%d/stat" % self.server) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        subprocess.run(["wineserver", "-k"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def wine_rows(args, work):
    """The codeplug write and the radio info of both builds against the same
    radiosim: the Linux program on the pty, the Windows one under wine on COM1."""
    image = bytearray(random.Random(2).randbytes(8192))
    image[0:16] = b"MEASURE CODEPLUG"
    path = os.path.join(work, "codeplug-8k.0")
    write_srec(path, bytes(image), 0, record=30, kind=1)
    wine = Wine(args.win_build, work)
    settings = "ackdelay=0;replydelay=0"
    linux = os.path.join(args.build, "plugsmith", "cli", "plugsmith-cli")
    windows = ["wine", wine.exe("plugsmith", "cli", "plugsmith-cli")]
    jobs = [("codeplug write 8 KiB 9600 Bd", ["write", "--no-backup", "--no-verify"], True),
            ("radio info 9600 Bd", ["info"], False)]
    rows = []
    try:
        for name, job, gap in jobs:
            files = [path] if job[0] == "write" else []
            rows.append(measured("Linux " + name, args.build, settings,
                                 [linux, "--port", "{PORT}"] + job + files, piece_gap=gap))
            rows.append(measured("wine  " + name, args.build, settings,
                                 windows + ["--port", "COM1"] + job + ["Z:" + f for f in files], piece_gap=gap,
                                 wine=wine))
    finally:
        wine.stop()
    return rows


def firmware_rows(args, work):
    data = random.Random(1).randbytes(args.firmware_kib * 1024)
    path = os.path.join(work, "firmware-%dk.0" % args.firmware_kib)
    write_srec(path, data, 0x010000)
    kindlemark = os.path.join(args.build, "kindlemark", "cli", "kindlemark-cli")
    rows = []
    for baud in args.rates:
        cmd = [kindlemark, "--port", "{PORT}", "--rate", str(baud), "upgrade", "--skip-bootcode", path]
        settings = "mode=loader;flashbaud=%d;ackdelay=0;replydelay=0" % baud
        name = "upgrade %d KiB (%d KiB file) %d Bd" % (args.firmware_kib, os.path.getsize(path) // 1024, baud)
        rows.append(measured(name, args.build, settings, cmd, piece_gap=False))
    return rows


# The safe write (backup, then only the pieces that differ, then the verify of
# the ranges written) into a radio that holds what, and its goal against the
# bare write (--no-backup --no-verify).
SAFE_WRITES = [("another codeplug", "other", 2.75), ("it, 10 % differ", "tenth", 1.85),
               ("it already", "same", 0.95)]


def codeplug_rows(args, work):
    """The bare codeplug write of 8 KiB at 9600 Bd, and the safe write into a
    radio that holds another codeplug, this one with a tenth of its 30-byte
    pieces different, and this one already (radiosim eepromfile=)."""
    image = bytearray(random.Random(2).randbytes(8192))
    image[0:16] = b"MEASURE CODEPLUG"
    path = os.path.join(work, "codeplug-8k.0")
    write_srec(path, bytes(image), 0, record=30, kind=1)
    held = {"same": bytes(image), "other": random.Random(3).randbytes(8192)}
    tenth = bytearray(image)
    for piece in range(0, len(tenth) // 30, 10):
        tenth[piece * 30 + 7] ^= 0x5A
    held["tenth"] = bytes(tenth)
    plugsmith = os.path.join(args.build, "plugsmith", "cli", "plugsmith-cli")
    settings = "ackdelay=0;replydelay=0"
    backups = os.path.join(work, "backups")
    rows = [measured("codeplug write 8 KiB 9600 Bd", args.build, settings,
                     [plugsmith, "--port", "{PORT}", "write", "--no-backup", "--no-verify", path], piece_gap=True)]
    for name, key, goal in SAFE_WRITES:
        radio = os.path.join(work, "radio-%s.0" % key)
        write_srec(radio, held[key], 0, record=30, kind=1)
        row = measured("  safe write, radio holds " + name, args.build, settings + ";eepromfile=" + radio,
                       [plugsmith, "--port", "{PORT}", "write", "--backup-dir", backups, path], piece_gap=True)
        row["goal"] = goal
        rows.append(row)
    return rows


def report_safe_writes(rows):
    """Each safe write against the bare one (the first row) and its goal."""
    bare = rows[0]
    print("The safe codeplug write (backup, changed pieces only, verify) against the bare write "
          "(--no-backup --no-verify), 8 KiB at 9600 Bd:")
    print("  %-42s %9s %9s %9s %12s" % ("job", "wall s", "x bare", "goal", "x own limit"))
    for r in rows:
        print("  %-42s %9.3f %9.4f %9s %12.4f" % (r["name"].strip(), r["wall"], r["wall"] / bare["wall"],
                                                 "<= %.2f" % r["goal"] if "goal" in r else "", r["wall"] / r["limit"]))


ADAPTERS = ["direct", "ftdi", "ftdi-1ms"]


def adapter_rows(args, work):
    """The upgrade at 115,200 Bd and the codeplug write through each adapter:
    radiosim holds the bytes for the program as the adapter would (an FTDI
    chip: until 62 wait or the line has been quiet for its latency timer)."""
    data = random.Random(1).randbytes(args.firmware_kib * 1024)
    firmware = os.path.join(work, "firmware-adapters.0")
    write_srec(firmware, data, 0x010000)
    image = bytearray(random.Random(2).randbytes(8192))
    codeplug = os.path.join(work, "codeplug-adapters.0")
    write_srec(codeplug, bytes(image), 0, record=30, kind=1)
    kindlemark = os.path.join(args.build, "kindlemark", "cli", "kindlemark-cli")
    plugsmith = os.path.join(args.build, "plugsmith", "cli", "plugsmith-cli")
    rows = []
    for adapter in ADAPTERS:
        rows.append(measured("upgrade %d KiB 115200 Bd %s" % (args.firmware_kib, adapter), args.build,
                             "mode=loader;flashbaud=115200;ackdelay=0;replydelay=0;adapter=" + adapter,
                             [kindlemark, "--port", "{PORT}", "--rate", "115200", "upgrade", "--skip-bootcode",
                              firmware], piece_gap=False))
    for adapter in ADAPTERS:
        rows.append(measured("codeplug write 8 KiB 9600 Bd %s" % adapter, args.build,
                             "ackdelay=0;replydelay=0;adapter=" + adapter,
                             [plugsmith, "--port", "{PORT}", "write", "--no-backup", "--no-verify", codeplug],
                             piece_gap=True))
    return rows


def info_rows(args, work):
    plugsmith = os.path.join(args.build, "plugsmith", "cli", "plugsmith-cli")
    return [measured("plugsmith-cli info 9600 Bd", args.build, "ackdelay=0;replydelay=0",
                     [plugsmith, "--port", "{PORT}", "info"], piece_gap=False)]


def on_ports(build, settings, cmd, radios):
    """cmd with one --port per radio, each a radiosim --line-rate of its own
    (radios == 1: the single-port run a user makes for one radio)."""
    sims = []
    try:
        for _ in range(radios):
            sims.append(RadioSim(build, settings))
        ports = [arg for sim in sims for arg in ("--port", sim.path)]
        result = run(cmd[:1] + ports + cmd[1:])
        result["servers_cpu"] = sum(sim.cpu() for sim in sims)
    finally:
        for sim in sims:
            sim.stop()
    if result["status"] != 0:
        sys.exit("%d radios: failed (%d):\n%s" % (radios, result["status"], result["output"]))
    return result


def several_rows(args, work):
    """The same job on args.radios radios at once (one process, a link and a
    thread per radio) against one radio alone: the wall time of both, their
    ratio, and the CPU share of the process."""
    image = bytearray(random.Random(2).randbytes(8192))
    codeplug = os.path.join(work, "several-codeplug-8k.0")
    write_srec(codeplug, bytes(image), 0, record=30, kind=1)
    firmware = os.path.join(work, "several-firmware-%dk.0" % args.firmware_kib)
    write_srec(firmware, random.Random(1).randbytes(args.firmware_kib * 1024), 0x010000)
    plugsmith = os.path.join(args.build, "plugsmith", "cli", "plugsmith-cli")
    kindlemark = os.path.join(args.build, "kindlemark", "cli", "kindlemark-cli")
    jobs = []
    if args.several_jobs in ("write", "both"):
        jobs.append(("codeplug write 8 KiB 9600 Bd", "ackdelay=0;replydelay=0", [plugsmith, "write", codeplug]))
    if args.several_jobs in ("upgrade", "both"):
        jobs.append(("upgrade %d KiB 115200 Bd" % args.firmware_kib,
                     "mode=loader;flashbaud=115200;ackdelay=0;replydelay=0",
                     [kindlemark, "--rate", "115200", "upgrade", "--skip-bootcode", firmware]))
    rows = []
    for name, settings, cmd in jobs:
        one = min((on_ports(args.build, settings, cmd, 1) for _ in range(REPEAT)), key=lambda r: r["wall"])
        many = min((on_ports(args.build, settings, cmd, args.radios) for _ in range(REPEAT)), key=lambda r: r["wall"])
        rows.append((name, one, many))
    return rows


def memory_rows(args, work):
    """Peak RSS of the upgrade for a small and a large firmware file. The line
    runs unpaced here: 64 MiB at 115,200 Bd would take about an hour."""
    kindlemark = os.path.join(args.build, "kindlemark", "cli", "kindlemark-cli")
    rows = []
    for size in (256 * 1024, 64 * 1024 * 1024):
        path = os.path.join(work, "memory-%d.0" % size)
        # S2 records of 32 bytes, 75 characters each. The flash window is
        # 4 MiB: a larger file writes it over again, its addresses going round.
        data = random.Random(3).randbytes((size + 74) // 75 * 32)
        write_srec(path, data, 0, record=32, kind=2, wrap=FLASH_WINDOW)
        sim = RadioSim(args.build, "mode=loader;flashbaud=115200;ackdelay=0;replydelay=0;pacing=off;erasetime=0",
                       line_rate=False)
        result = run([kindlemark, "--port", sim.path, "--rate", "115200", "upgrade", "--skip-bootcode", path])
        sim.stop()
        if result["status"] != 0:
            sys.exit("memory run failed:\n" + result["output"])
        rows.append((os.path.getsize(path), result))
    return rows


def srec_rows(args, work):
    path = os.path.join(work, "reader-40mb.srec")
    binary = os.path.join(work, "reader.bin")
    with open(binary, "wb") as f:
        f.write(random.Random(4).randbytes(16_200_000))
    subprocess.run(["objcopy", "-I", "binary", "-O", "srec", "--srec-len=32", "--srec-forceS3", binary, path],
                   check=True)
    size = os.path.getsize(path)
    run = subprocess.run([os.path.join(args.build, "benchmarks", "srecord_benchmark"), path, "--benchmark_format=json",
                          "--benchmark_min_time=1"], check=True, capture_output=True, text=True)
    ours = {b["name"].split("/")[0]: b["real_time"] / 1000 for b in json.loads(run.stdout)["benchmarks"]}

    def best(cmd, runs=3):
        times = []
        for _ in range(runs):
            start = time.monotonic()
            subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
            times.append(time.monotonic() - start)
        return min(times)

    tools = {
        "objcopy -I srec -O binary": best(["objcopy", "-I", "srec", "-O", "binary", path, os.path.join(work, "o.bin")]),
        "srec_cat -o /dev/null -binary": best(["srec_cat", path, "-o", "/dev/null", "-binary"]),
    }
    return size, ours, tools


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("sections", nargs="*", default=["upgrade", "codeplug", "info", "memory", "srec"])
    parser.add_argument("--build", default=os.path.join(ROOT, "build-perf"))
    parser.add_argument("--win-build", default=os.path.join(ROOT, "build-win"),
                        help="the Windows build whose programs the wine section runs")
    parser.add_argument("--firmware-kib", type=int, default=256)
    parser.add_argument("--rates", type=int, nargs="+", default=[115200, 19200])
    parser.add_argument("--radios", type=int, default=8, help="radios of the several section")
    parser.add_argument("--several-jobs", choices=["write", "upgrade", "both"], default="both",
                        help="the jobs of the several section")
    parser.add_argument("--repeat", type=int, default=1,
                        help="run each job this many times and show the run with the least wall time")
    args = parser.parse_args()
    global REPEAT
    REPEAT = max(1, args.repeat)
    print("limit = bytes on the wire x 10 bits / rate + prescribed pauses (5000 ms before the erase reply, "
          "100 ms after commands and EEPROM pieces, 1000 ms after a reset acknowledgement);")
    print("bytes on the wire = what the program sent (its echo is the same signal) + what the radio sent")
    print("CPU % = (user + system time of the job's process) / its wall time; peak RSS = its maximum resident set")
    print("load = the machine's 1-minute load average when the job started (%d processors); the line ran at %s"
          % (os.cpu_count(), "a real-time priority" if REALTIME_LINE else "normal priority (no chrt rights)"))
    if REPEAT > 1:
        print("each job ran %d times; shown: its run with the least wall time" % REPEAT)
    print()
    work = tempfile.mkdtemp(prefix="measure-")
    try:
        rows = []
        if "upgrade" in args.sections:
            rows += firmware_rows(args, work)
        safe = []
        if "codeplug" in args.sections:
            safe = codeplug_rows(args, work)
            rows += safe
        if "info" in args.sections:
            rows += info_rows(args, work)
        if rows:
            report(rows, "Jobs through a pty against radiosim --line-rate:")
            print()
        if safe:
            report_safe_writes(safe)
            print()
        if "adapters" in args.sections:
            report(adapter_rows(args, work), "Jobs through USB serial adapters (radiosim --line-rate adapter=...):")
            print()
        if "wine" in args.sections:
            report(wine_rows(args, work), "The same jobs of the Linux and the Windows build (under wine, COM1 = the pty):")
            print()
        if "several" in args.sections:
            print("Several radios at once, each on a radiosim --line-rate pty of its own (goal: %d radios take at "
                  "most 1.05x the time of one, at under 5 %% of one core):" % args.radios)
            print("CPU % is the program's share of one core; servers CPU %, that of all the radiosims together.")
            print("  %-34s %7s %9s %9s %7s %9s" % ("job", "radios", "wall s", "ratio", "CPU %", "servers %"))
            for name, one, many in several_rows(args, work):
                for radios, r in ((1, one), (args.radios, many)):
                    print("  %-34s %7d %9.3f %9.4f %7.2f %9.1f" % (
                        name if radios == 1 else "", radios, r["wall"], r["wall"] / one["wall"],
                        100 * r["cpu"] / r["wall"], 100 * r["servers_cpu"] / r["wall"]))
            print()
        if "memory" in args.sections:
            found = memory_rows(args, work)
            print("Upgrade peak memory by firmware file size (unpaced pty, 115,200 Bd):")
            for size, r in found:
                print("  %8.2f MiB file: peak RSS %6.2f MiB, wall %6.1f s, CPU %5.1f s" % (
                    size / 2**20, r["rss_kib"] / 1024, r["wall"], r["cpu"]))
            print("  difference: %.2f MiB\n" % ((found[-1][1]["rss_kib"] - found[0][1]["rss_kib"]) / 1024))
        if "srec" in args.sections:
            size, ours, tools = srec_rows(args, work)
            print("S-record reading, %.1f MB file (MB = 10^6 bytes of the file a second):" % (size / 1e6))
            faster_tool = min(tools.values())
            for name, seconds in list(ours.items()) + list(tools.items()):
                print("  %-32s %8.1f ms %9.1f MB/s %7.2fx the faster tool" % (
                    name, seconds * 1000, size / seconds / 1e6, faster_tool / seconds))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
