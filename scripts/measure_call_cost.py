#!/usr/bin/env python3
"""What a call, a share and a watched stream cost, next to other programs doing
the same work on this machine, printed as one table.

1. A voice call: two Kestrune clients against the loopback demo service, and two
   Mumble clients against a local murmurd, each client on its own Xvfb display
   with its own PulseAudio (a null sink to play into, a null sink whose monitor
   is the microphone). The two speak in turn (3 s each) for 60 s; the table
   shows each client's CPU (and how much of it the GL driver's threads and the
   main thread took) and its private dirty memory at the end.
2. A 1080p30 share of a moving screen: Kestrune's sharer (its frames counted
   as its watcher takes them) against `ffmpeg -f x11grab ... -c:v libopenh264
   -b:v 6M` (x264 at its "veryfast" real-time preset when this ffmpeg lacks
   OpenH264; the table says which), CPU per delivered frame.
3. The watcher of that share against ffplay of the same kind of stream (H.264,
   1080p30, 6 Mbit/s), CPU per shown frame.

Run it on an otherwise quiet machine: `python3 scripts/measure_call_cost.py`
(KESTRUNE_BUILD selects the build folder, --client another kestrune program to
measure, e.g. an older build; --only call|share picks one part). Mumble
(`mumble`, `murmurd`) is a yardstick only: the script measures it when it is
installed and says so when it is not.
"""
import argparse
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import wave

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("KESTRUNE_BUILD", os.path.join(HERE, "build"))
TICKS = os.sysconf("SC_CLK_TCK")
SECONDS = int(os.environ.get("KESTRUNE_COST_SECONDS", "60"))
TURN = 3.0  # each speaker talks this long, then listens as long
RATE = 48000
WINDOW_W, WINDOW_H = 1380, 842
# The voice room of the demo community and where its row sits in the side bar
# (its height depends on the rows above it, which differ for the owner).
VOICE_ROW_X = 156
VOICE_ROW_YS = range(150, 420, 12)
# The call toolbar's share button and the share dialog's rows, window points.
SHARE_BUTTON = (772, 795)
SCREENS_TAB = (525, 115)
FIRST_SCREEN = (300, 164)
START_SHARE = (929, 543)


def log(*args):
    print(*args, file=sys.stderr, flush=True)


class Processes:
    """Children that end with the run, whatever way it ends."""

    def __init__(self):
        self.children = []

    def start(self, argv, env=None, out=None):
        p = subprocess.Popen(argv, env=env, stdout=out or subprocess.DEVNULL, stderr=subprocess.STDOUT,
                             stdin=subprocess.DEVNULL, start_new_session=True)
        self.children.append(p)
        return p

    def stop(self, p):
        if p.poll() is None:
            p.send_signal(signal.SIGTERM)
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()

    def stop_all(self):
        for p in reversed(self.children):
            self.stop(p)
        self.children.clear()


def free_display():
    for n in range(120, 130):
        if not os.path.exists("/tmp/.X11-unix/X%d" % n) and not os.path.exists("/tmp/.X%d-lock" % n):
            return ":%d" % n
    raise SystemExit("no free display between :120 and :129")


def free_port():
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_until(check, timeout, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(step)
    return False


class Desk:
    """An X display with a window manager and a PulseAudio of its own."""

    def __init__(self, procs, folder):
        self.procs = procs
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.display = free_display()
        self.x = procs.start(["Xvfb", self.display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"])
        if not wait_until(lambda: subprocess.run(["xdpyinfo", "-display", self.display], capture_output=True)
                          .returncode == 0, 10):
            raise SystemExit("Xvfb %s did not start" % self.display)
        self.procs.start(["openbox"], env=self.env())
        pulse = os.path.join(folder, "pulse")
        os.makedirs(pulse, exist_ok=True)
        self.pulse_socket = os.path.join(pulse, "native")
        self.pulse = procs.start(
            ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--system=no",
             "-L", "module-native-protocol-unix socket=%s auth-anonymous=1" % self.pulse_socket,
             "-L", "module-null-sink sink_name=speaker rate=%d" % RATE,
             "-L", "module-null-sink sink_name=voice rate=%d" % RATE],
            env=self.env(), out=open(os.path.join(folder, "pulse.log"), "w"))
        if not wait_until(lambda: subprocess.run(["pactl", "info"], env=self.env(), capture_output=True)
                          .returncode == 0, 10):
            raise SystemExit("PulseAudio for %s did not start (see %s)" % (self.display, folder))
        subprocess.run(["pactl", "set-default-sink", "speaker"], env=self.env(), check=True)
        # SDL offers no monitor as a microphone: a virtual source over the
        # monitor stands for one.
        subprocess.run(["pactl", "load-module", "module-virtual-source", "source_name=mic", "master=voice.monitor",
                        "channels=1"], env=self.env(), check=True, capture_output=True)
        subprocess.run(["pactl", "set-default-source", "mic"], env=self.env(), check=True)
        time.sleep(0.3)

    def env(self, extra=None):
        e = dict(os.environ)
        e.update({"DISPLAY": self.display, "NO_AT_BRIDGE": "1", "PULSE_RUNTIME_PATH": os.path.join(self.folder, "pulse"),
                  "PULSE_SERVER": "unix:" + os.path.join(self.folder, "pulse", "native"),
                  "PULSE_STATE_PATH": os.path.join(self.folder, "pulse"), "PULSE_COOKIE": os.path.join(self.folder, "cookie")})
        if extra:
            e.update(extra)
        return e

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env(), capture_output=True, text=True, timeout=20).stdout

    def window(self, name, timeout=30):
        found = []

        def look():
            out = self.xdotool("search", "--onlyvisible", "--name", name).split()
            found[:] = out
            return bool(out)

        return found[0] if wait_until(look, timeout, 0.3) else None

    def origin(self, window):
        """Where the window's content starts on the screen (inside the frame)."""
        out = subprocess.run(["xwininfo", "-id", window], env=self.env(), capture_output=True, text=True).stdout
        x = re.search(r"Absolute upper-left X:\s+(-?\d+)", out)
        y = re.search(r"Absolute upper-left Y:\s+(-?\d+)", out)
        return (int(x.group(1)) if x else 0), (int(y.group(1)) if y else 0)

    def click(self, x, y):
        # The client keeps the old hover place until a relative motion arrives.
        self.xdotool("mousemove", str(x), str(y), "mousemove_relative", "1", "0", "mousemove_relative", "--", "-1",
                     "0", "click", "1")

    def find_color(self, rgb, left, top, right, bottom, tolerance=6):
        """The first screen point in the box whose colour is `rgb`, row by row."""
        shot = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env(), capture_output=True).stdout
        # The header is four words, each ended by one whitespace byte; the
        # pixels right after it may start with bytes that read as whitespace.
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+(\d+)\s", shot)
        if not header:
            return None
        width, pixels = int(header.group(1)), shot[header.end():]
        for y in range(top, bottom):
            for x in range(left, right):
                i = 3 * (y * width + x)
                if all(abs(pixels[i + k] - rgb[k]) < tolerance for k in range(3)):
                    return x, y
        return None

    def speak(self, wav):
        return self.procs.start(["paplay", "--device=voice", wav], env=self.env())


def write_voice(path, first):
    """A voiced sound (harmonics of 130 Hz, in syllables of 4 a second) while
    this speaker's turn lasts, silence in the other's turns."""
    if os.path.exists(path):
        return
    frames = bytearray()
    total = int((SECONDS + 10) * RATE)
    for i in range(total):
        t = i / RATE
        turn = int(t / TURN) % 2
        if (turn == 0) == first:
            syllable = 0.5 - 0.5 * math.cos(2 * math.pi * 4 * t)
            s = sum(math.sin(2 * math.pi * 130 * k * t) / k for k in range(1, 8))
            v = int(9000 * syllable * s / 2.6)
        else:
            v = 0
        frames += struct.pack("<h", max(-32767, min(32767, v)))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


# ---- what a process costs ----

def cpu_seconds(pid):
    """(whole process, GL driver threads, main thread) CPU seconds so far."""
    total = gl = main = 0.0
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return (0.0, 0.0, 0.0)
    for tid in tasks:
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                stat = f.read()
        except FileNotFoundError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        used = (int(fields[11]) + int(fields[12])) / TICKS
        total += used
        if name.startswith("llvmpipe") or name.startswith("gallium") or name.startswith("gdrv"):
            gl += used
        if int(tid) == pid:
            main += used
    return (total, gl, main)


def private_dirty_mb(pid):
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Private_Dirty:"):
                    return int(line.split()[1]) / 1024
    except FileNotFoundError:
        pass
    return float("nan")


def measure(pids, seconds, during=None):
    """CPU share (per cent of one core) of each process over `seconds`."""
    start = {p: cpu_seconds(p) for p in pids}
    t0 = time.monotonic()
    if during:
        during()
    time.sleep(max(0.0, seconds - (time.monotonic() - t0)))
    elapsed = time.monotonic() - t0
    out = {}
    for p in pids:
        end = cpu_seconds(p)
        out[p] = tuple(100.0 * (end[i] - start[p][i]) / elapsed for i in range(3))
    return out, elapsed


# ---- Kestrune ----

class Service:
    def __init__(self, procs, folder):
        self.port = free_port()
        self.folder = folder
        self.ca = os.path.join(folder, "ca.pem")
        os.makedirs(folder, exist_ok=True)
        procs.start([os.path.join(BUILD, "service", "kestrune-service"), "--port", str(self.port), "--state-dir",
                     os.path.join(folder, "state"), "--ca-out", self.ca, "--demo", "--fresh"],
                    out=open(os.path.join(folder, "service.log"), "w"))
        import socket

        def up():
            try:
                socket.create_connection(("127.0.0.1", self.port), 0.2).close()
                return True
            except OSError:
                return False

        if not wait_until(up, 20):
            raise SystemExit("the demo service did not start (see %s)" % folder)


class KestruneClient:
    def __init__(self, procs, desk, service, program, login, password, folder):
        self.desk, self.home = desk, folder
        os.makedirs(os.path.join(folder, "Kestrune2"), exist_ok=True)
        with open(os.path.join(folder, "Kestrune2", "settings.json"), "w") as f:
            f.write('{"space": 1, "room": 10}')
        self.events = os.path.join(folder, "events.log")
        env = desk.env({"LOCALAPPDATA": folder, "HOME": folder, "XDG_CONFIG_HOME": os.path.join(folder, "config"),
                        "XDG_DATA_HOME": os.path.join(folder, "data"), "SDL_AUDIODRIVER": "pulseaudio",
                        "KESTRUNE_TEST_SERVICE_HOST": "localhost:%d" % service.port,
                        "KESTRUNE_TEST_SERVICE_CA": service.ca, "KESTRUNE_TEST_EVENT_LOG": self.events})
        r = subprocess.run([os.path.join(BUILD, "kestrune-demo-sign-in"), login, password], env=env,
                           capture_output=True, text=True, timeout=30)
        if r.returncode != 0:
            raise SystemExit("sign-in of %s failed: %s" % (login, r.stdout + r.stderr))
        self.process = procs.start([program], env=env, out=open(os.path.join(folder, "client.log"), "w"))
        self.pid = self.process.pid
        if not wait_until(lambda: self.last_event("screen") == "main", 30):
            raise SystemExit("%s's client did not reach its main screen (see %s)" % (login, folder))
        self.window = desk.window("^Kestrune$")
        desk.xdotool("windowmove", "--sync", self.window, "0", "0")
        time.sleep(0.5)
        self.x, self.y = desk.origin(self.window)

    def last_event(self, kind):
        try:
            with open(self.events, encoding="utf-8", errors="replace") as f:
                lines = [l.rstrip("\n") for l in f if l.startswith(kind + " ")]
        except FileNotFoundError:
            return None
        return lines[-1][len(kind) + 1:] if lines else None

    def click(self, x, y):
        self.desk.click(self.x + x, self.y + y)

    def join_voice_room(self):
        for y in VOICE_ROW_YS:
            self.click(VOICE_ROW_X, y)
            if wait_until(lambda: self.last_event("call-view") == "open", 0.6):
                return
        raise SystemExit("no voice room row found in %s's side bar" % self.home)

    def share_screen(self):
        self.click(*SHARE_BUTTON)
        if not wait_until(lambda: self.last_event("dialog") == "share", 10):
            raise SystemExit("the share dialog did not open")
        time.sleep(0.5)
        self.click(*SCREENS_TAB)
        time.sleep(0.5)
        self.click(*FIRST_SCREEN)
        time.sleep(0.5)
        self.click(*START_SHARE)
        if not wait_until(lambda: self.last_event("dialog") == "none", 10):
            raise SystemExit("the share did not start")


def kestrune_call(procs, root, program):
    service = Service(procs, os.path.join(root, "service"))
    clients = []
    for n, (login, password) in enumerate((("alice", "alice-pass-1"), ("boris", "boris-pass-2"))):
        desk = Desk(procs, os.path.join(root, "desk-" + login))
        c = KestruneClient(procs, desk, service, program, login, password, os.path.join(root, "home-" + login))
        c.join_voice_room()
        clients.append(c)
    time.sleep(3)
    wavs = []
    for n, c in enumerate(clients):
        wavs.append(os.path.join(root, "voice-%d.wav" % n))
        write_voice(wavs[-1], n == 0)
    speakers = []
    cpu, elapsed = measure([c.pid for c in clients], SECONDS,
                           lambda: speakers.extend(c.desk.speak(w) for c, w in zip(clients, wavs)))
    dirty = [private_dirty_mb(c.pid) for c in clients]
    return [cpu[c.pid] + (dirty[i],) for i, c in enumerate(clients)]



# ---- Mumble, the yardstick of a call ----

def mumble_call(procs, root):
    if not (shutil.which("mumble") and shutil.which("murmurd")):
        return None
    folder = os.path.join(root, "murmur")
    os.makedirs(folder)
    os.chmod(folder, 0o777)  # murmurd drops to its own user
    port = free_port()
    ini = os.path.join(folder, "murmur.ini")
    with open(ini, "w") as f:
        f.write("database=%s/murmur.sqlite\nport=%d\nhost=127.0.0.1\nwelcometext=\nusers=10\nbandwidth=72000\n"
                % (folder, port))
    log_path = os.path.join(folder, "murmur.log")
    procs.start(["murmurd", "-ini", ini, "-fg"], out=open(log_path, "w"))

    def authenticated(login):
        try:
            return ("<%s(-1)> Authenticated" % login) in open(log_path, errors="replace").read() or \
                   re.search(r"<\d+:%s\(-1\)> Authenticated" % login, open(log_path, errors="replace").read())
        except FileNotFoundError:
            return False

    clients = []
    for login in ("alice", "boris"):
        desk = Desk(procs, os.path.join(root, "mdesk-" + login))
        home = os.path.join(root, "mhome-" + login)
        os.makedirs(os.path.join(home, ".config", "Mumble"))
        # Voice activation by loudness, as Kestrune's gate works: the voice
        # goes out in its turns and nothing in the silences.
        with open(os.path.join(home, ".config", "Mumble", "Mumble.conf"), "w") as f:
            f.write("[audio]\ntransmit=1\nvadsource=0\nvadmin=0.1\nvadmax=0.2\n")
        p = procs.start(["mumble", "mumble://%s@127.0.0.1:%d/" % (login, port)],
                        env=desk.env({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")}),
                        out=open(os.path.join(home, "mumble.log"), "w"))
        # A first start asks through its wizards and about the server's own
        # certificate: the defaults, and yes.
        end = time.monotonic() + 60
        while time.monotonic() < end and not authenticated(login):
            for w in desk.xdotool("search", "--onlyvisible", "--name", ".").split():
                name = desk.xdotool("getwindowname", w).strip()
                if name.startswith("Audio Tuning Wizard"):
                    desk.xdotool("windowactivate", "--sync", w, "key", "Escape")
                elif name.startswith("Certificate Management"):
                    desk.xdotool("windowactivate", "--sync", w, "key", "Return")
                elif name == "Mumble":
                    desk.xdotool("windowactivate", "--sync", w, "key", "alt+y")
            time.sleep(1)
        if not authenticated(login):
            raise SystemExit("mumble of %s did not connect (see %s)" % (login, folder))
        clients.append((desk, p))
    time.sleep(3)
    wavs = []
    for n in range(2):
        wavs.append(os.path.join(root, "voice-%d.wav" % n))
        write_voice(wavs[-1], n == 0)
    cpu, _ = measure([p.pid for _, p in clients], SECONDS,
                     lambda: [d.speak(w) for (d, _), w in zip(clients, wavs)])
    return [cpu[p.pid] + (private_dirty_mb(p.pid),) for _, p in clients]


# ---- a 1080p30 share and its watcher ----

LIVE_BADGE = (0xC4, 0x43, 0x67)
SHARE_SECONDS = int(os.environ.get("KESTRUNE_SHARE_SECONDS", "30"))


def moving_screen(procs, desk):
    """A picture that changes 30 times a second over the whole screen."""
    return procs.start(["ffplay", "-loglevel", "quiet", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
                        "-fs", "-an", "-window_title", "moving"], env=desk.env())


def watched_frames(client):
    """(frames, seconds) the watching client reported taking, summed."""
    frames = ms = 0
    try:
        with open(client.events, errors="replace") as f:
            for line in f:
                if line.startswith("watched-frames "):
                    a, b = line.split()[1:3]
                    frames += int(a)
                    ms += int(b)
    except FileNotFoundError:
        pass
    return frames, ms / 1000.0


def kestrune_share(procs, root, program):
    service = Service(procs, os.path.join(root, "sservice"))
    sharer_desk = Desk(procs, os.path.join(root, "sdesk-alice"))
    sharer = KestruneClient(procs, sharer_desk, service, program, "alice", "alice-pass-1",
                            os.path.join(root, "shome-alice"))
    sharer.join_voice_room()
    sharer.share_screen()
    moving_screen(procs, sharer_desk)
    watcher_desk = Desk(procs, os.path.join(root, "sdesk-boris"))
    watcher = KestruneClient(procs, watcher_desk, service, program, "boris", "boris-pass-2",
                             os.path.join(root, "shome-boris"))
    watcher.join_voice_room()
    # Alice's row under the voice room carries the LIVE badge: boris watches her from it.
    live = None
    end = time.monotonic() + 20
    while live is None and time.monotonic() < end:
        live = watcher_desk.find_color(LIVE_BADGE, watcher.x + 200, watcher.y + 72, watcher.x + 326, watcher.y + 800)
        time.sleep(0.5)
    if live is None:
        raise SystemExit("no LIVE row in boris's side bar (see %s)" % root)
    watcher_desk.click(live[0] - 90, live[1] + 8)
    if not wait_until(lambda: watched_frames(watcher)[0] > 0, 20):
        raise SystemExit("boris's client does not show alice's share (see %s)" % root)
    time.sleep(3)
    before = watched_frames(watcher)
    cpu, elapsed = measure([sharer.pid, watcher.pid], SHARE_SECONDS)
    after = watched_frames(watcher)
    frames = after[0] - before[0]
    fps = frames / max(after[1] - before[1], 1e-9)
    return {"sharer": cpu[sharer.pid][0], "watcher": cpu[watcher.pid][0], "frames": frames, "seconds": elapsed,
            "fps": fps}


def h264_encoder():
    """OpenH264 when this ffmpeg has it; else x264 at a real-time preset, said in the table."""
    listed = subprocess.run(["ffmpeg", "-hide_banner", "-encoders"], capture_output=True, text=True).stdout
    if "libopenh264" in listed:
        return ["-c:v", "libopenh264"], "libopenh264"
    return ["-c:v", "libx264", "-preset", "veryfast", "-tune", "zerolatency"], "libx264 veryfast (no libopenh264 here)"


def ffmpeg_share(procs, root):
    desk = Desk(procs, os.path.join(root, "fdesk"))
    moving_screen(procs, desk)
    time.sleep(2)
    out = os.path.join(root, "share.mkv")
    log_path = os.path.join(root, "ffmpeg.log")
    started = time.monotonic()
    grab = procs.start(["ffmpeg", "-nostdin", "-y", "-f", "x11grab", "-framerate", "30", "-video_size", "1920x1080",
                        "-i", desk.display, *h264_encoder()[0], "-b:v", "6M", "-pix_fmt", "yuv420p", out],
                       env=desk.env(), out=open(log_path, "w"))
    time.sleep(3)
    cpu, elapsed = measure([grab.pid], SHARE_SECONDS)
    procs.stop(grab)
    seconds = time.monotonic() - started
    frames = count_frames(out)
    return {"cpu": cpu[grab.pid][0], "frames": frames, "seconds": seconds, "fps": frames / seconds, "file": out}


def count_frames(path):
    r = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                        "stream=nb_read_frames", "-of", "csv=p=0", path], capture_output=True, text=True)
    try:
        return int(r.stdout.strip().split()[0])
    except (ValueError, IndexError):
        return 0


def ffplay_watch(procs, root, recording):
    desk = Desk(procs, os.path.join(root, "pdesk"))
    frames = count_frames(recording)
    player = procs.start(["ffplay", "-loglevel", "quiet", "-autoexit", "-an", recording], env=desk.env())
    start = cpu_seconds(player.pid)
    t0 = time.monotonic()
    last = start
    while player.poll() is None:
        last = cpu_seconds(player.pid)
        time.sleep(0.2)
    elapsed = time.monotonic() - t0
    return {"cpu": 100.0 * (last[0] - start[0]) / elapsed, "frames": frames, "seconds": elapsed,
            "cpu_ms": 1000.0 * (last[0] - start[0]) / max(frames, 1)}


# ---- the table ----

def row(name, *cells):
    print("| %-46s | %s |" % (name, " | ".join("%14s" % c for c in cells)))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--client", default=os.path.join(BUILD, "kestrune"), help="the kestrune program to measure")
    parser.add_argument("--only", choices=["call", "share"], help="measure one part")
    parser.add_argument("--keep", action="store_true", help="keep the run's folder")
    args = parser.parse_args()
    root = tempfile.mkdtemp(prefix="kestrune-cost-")
    os.chmod(root, 0o755)  # murmurd reads its folder as its own user
    procs = Processes()
    try:
        print("client measured: %s" % args.client)
        if args.only in (None, "call"):
            k = kestrune_call(procs, root, args.client)
            procs.stop_all()
            m = mumble_call(procs, root)
            procs.stop_all()
            print("\n(1) a call, two clients speaking in turn for %d s, each on its own display and PulseAudio" % SECONDS)
            row("client", "CPU %", "GL threads %", "main thread %", "private MB")
            for n, r in enumerate(k):
                row("Kestrune client %d" % (n + 1), *("%.1f" % v for v in r))
            if m:
                for n, r in enumerate(m):
                    row("Mumble client %d" % (n + 1), "%.1f" % r[0], "-", "%.1f" % r[2], "%.1f" % r[3])
            else:
                row("Mumble", "not installed", "", "", "")
        if args.only in (None, "share"):
            ks = kestrune_share(procs, root, args.client)
            procs.stop_all()
            fs = ffmpeg_share(procs, root)
            fp = ffplay_watch(procs, root, fs["file"])
            procs.stop_all()
            per = lambda cpu, fps: 10.0 * cpu / max(fps, 1e-9)  # ms of CPU a frame
            print("\n(2) a 1080p30 share of a moving screen, 6 Mbit/s, %d s" % SHARE_SECONDS)
            row("sender", "CPU %", "frames/s", "CPU ms/frame", "")
            row("Kestrune sharer (frames its watcher took)", "%.1f" % ks["sharer"], "%.1f" % ks["fps"],
                "%.1f" % per(ks["sharer"], ks["fps"]), "")
            row("ffmpeg x11grab -> " + h264_encoder()[1][:28], "%.1f" % fs["cpu"], "%.1f" % fs["fps"],
                "%.1f" % per(fs["cpu"], fs["fps"]), "")
            print("\n(3) watching that stream")
            row("viewer", "CPU %", "frames/s", "CPU ms/frame", "")
            row("Kestrune watcher", "%.1f" % ks["watcher"], "%.1f" % ks["fps"],
                "%.1f" % per(ks["watcher"], ks["fps"]), "")
            row("ffplay of the ffmpeg recording", "%.1f" % fp["cpu"], "%.1f" % (fp["frames"] / fp["seconds"]),
                "%.1f" % fp["cpu_ms"], "")
    finally:
        procs.stop_all()
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
