#!/usr/bin/python3
"""The relay's live floor view in a real browser (headless Chromium through Selenium).

Two synthetic trackers send to the relay in room mode; the page is opened while they send. Checked:
each person's dot is where the relay puts them, in the page's own state and in the pixels of a
screenshot; births and a death show in the log; a sensor that stops mid-run is shown as quiet while
the other is not; the server gives nothing but its own files and the feed.

With --scene, the same page with real trackers: two trackers on the virtual sensor play the relay
tests' room (tests/data/relay), the page's people are compared with what the relay sends at the same
moment, the crosser's birth and death show in the log, and the second tracker, killed mid-run, shows
as quiet.

Usage: view_test.py RELAY_EXECUTABLE OUTPUT_DIRECTORY
       view_test.py --scene RELAY_EXECUTABLE OUTPUT_DIRECTORY TRACKER_EXECUTABLE OPENNI_ROOT SOURCE_DIRECTORY
       (exit 77: skipped, no browser, or no display for the trackers)
"""
import json
import math
import os
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request
import zlib

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
except ImportError:
    print("skipped: python3-selenium is not installed")
    sys.exit(77)

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Sensors as the settings file places them: (name, x, z, heading, tilt).
SENSORS = [("left", -1500.0, 0.0, 15.0, 25.0), ("right", 1500.0, 0.0, -15.0, 30.0)]
# Who each sensor sees, in room millimetres: (sensor index, tracker slot, x, z).
PEOPLE = [(0, 1, -1000.0, 3000.0), (1, 4, 1500.0, 4500.0)]
# One more person, seen by the right sensor for a second and then gone.
PASSER = (1, 7, 700.0, 2200.0)
SILENCE_MS = 1500
COLOURS = [(255, 0, 0), (0, 200, 0), (0, 0, 255), (200, 175, 0), (0, 200, 255), (255, 0, 255)]

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def free_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def free_tcp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def to_tracker(sensor, x, z):
    """Room position to what that sensor's tracker reports (floor x, foreshortened floor z)."""
    _, sx, sz, heading, tilt = sensor
    h = math.radians(heading)
    dx, dz = x - sx, z - sz
    across = dx * math.cos(h) - dz * math.sin(h)
    along = dx * math.sin(h) + dz * math.cos(h)
    return across, along * math.cos(math.radians(tilt))


def osc_bundle(address, tags, *args):
    def padded(b):
        return b + b"\0" * (4 - len(b) % 4)
    body = padded(address.encode()) + padded(("," + tags).encode())
    for t, a in zip(tags, args):
        body += struct.pack(">i", a) if t == "i" else struct.pack(">f", a)
    return b"#bundle\0" + struct.pack(">Q", 1) + struct.pack(">I", len(body)) + body


class Tracker:
    """Sends like a tracker: the birth triple once, then a /track every frame for each person it sees."""

    def __init__(self, port):
        self.port = port
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.people = {}  # slot -> (floor x, floor z)
        self.running = True
        self.lock = threading.Lock()

    def send(self, data):
        self.sock.sendto(data, ("127.0.0.1", self.port))

    def add(self, slot, fx, fz):
        with self.lock:
            for a in ("/birth", "/randinit", "/start"):
                self.send(osc_bundle(a, "i", slot))
            self.people[slot] = (fx, fz)

    def remove(self, slot):
        with self.lock:
            del self.people[slot]
            self.send(osc_bundle("/death", "i", slot))

    def run(self):
        while True:
            with self.lock:
                if not self.running:
                    return
                for slot, (fx, fz) in self.people.items():
                    self.send(osc_bundle("/track", "iffiiiii", slot, fx, fz, 30000, 30000, 60000, 90000, 40000))
            time.sleep(1 / 30)


def read_png(data):
    """RGB(A) pixels of an 8-bit, non-interlaced PNG, as Chromium writes its screenshots."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            assert depth == 8 and colour in (2, 6) and interlace == 0
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b, c = prev[x], prev[x - channels] if x >= channels else 0
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return lambda x, y: tuple(rows[y][x * channels:x * channels + 3])


def square_at(driver, x, y, half):
    """The colours of the page's pixels in the square of 2 half + 1 around (x, y), from a screenshot of it."""
    import base64
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "clip": {"x": x - half, "y": y - half, "width": 2 * half + 1, "height": 2 * half + 1, "scale": 1}})
    pixel = read_png(base64.b64decode(shot["data"]))
    return [pixel(i, j) for j in range(2 * half + 1) for i in range(2 * half + 1)]


def pixel_at(driver, x, y):
    return square_at(driver, x, y, 5)[5 * 11 + 5]


def near(colour, want):
    return all(abs(a - b) <= 8 for a, b in zip(colour, want))


def wait_for(driver, script, timeout_s, what):
    end = time.time() + timeout_s
    while time.time() < end:
        value = driver.execute_script(script)
        if value:
            return value
        time.sleep(0.1)
    check(False, what)
    return None


def main():
    relay_exe, out_dir = sys.argv[1], sys.argv[2]
    if not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)):
        print("skipped: chromium or chromium-driver is not installed")
        return 77
    os.makedirs(out_dir, exist_ok=True)
    ports = [free_port() for _ in SENSORS]
    view_port = free_tcp_port()
    settings = os.path.join(out_dir, "room.json")
    with open(settings, "w") as f:
        sensors = ", ".join(
            '{"name": "%s", "port": %d, "xMm": %s, "zMm": %s, "headingDeg": %s, "tiltDownDeg": %s}' % (n, p, x, z, h, t)
            for (n, x, z, h, t), p in zip(SENSORS, ports))
        f.write('{"listenAddress": "127.0.0.1", "surfaceToAxisMm": 0, "sensors": [%s]}\n' % sensors)
    relay = subprocess.Popen([relay_exe, "--room", settings, "--silence-ms", str(SILENCE_MS), "--view", str(view_port),
                              "127.0.0.1:%d" % free_port()], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    trackers = [Tracker(p) for p in ports]
    threads = [threading.Thread(target=t.run) for t in trackers]
    driver = None
    try:
        line = ""
        while "Relay running." not in line:
            line = relay.stdout.readline()
            if not line:
                check(False, "the relay did not start: " + relay.stderr.read())
                return 1
        base = "http://127.0.0.1:%d" % view_port

        # The server: its own files and the feed, nothing else, and GET only.
        def status(path, method="GET"):
            try:
                return urllib.request.urlopen(urllib.request.Request(base + path, method=method), timeout=5).status
            except urllib.error.HTTPError as e:
                return e.code
        check(status("/") == 200 and status("/view.js") == 200 and status("/view.css") == 200, "the page's files are served")
        check(status("/room.json") == 404 and status("/%2e%2e/%2e%2e/etc/passwd") == 404, "nothing else is served")
        check(status("/", "POST") == 405, "a POST is refused")

        for t in threads:
            t.start()
        for sensor, slot, x, z in PEOPLE:
            trackers[sensor].add(slot, *to_tracker(SENSORS[sensor], x, z))

        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,800", "--force-device-scale-factor=1"):
            options.add_argument(a)
        driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        driver.get(base + "/")
        wait_for(driver, "return window.corvaneView && corvaneView.state.people.length == 2", 10, "both people show on the page")

        sensor, slot, x, z = PASSER
        trackers[sensor].add(slot, *to_tracker(SENSORS[sensor], x, z))
        wait_for(driver, "return corvaneView.state.people.length == 3", 5, "the passer shows")
        time.sleep(1.0)
        trackers[sensor].remove(slot)
        wait_for(driver, "return corvaneView.state.log.some(e => e.text == 'death 3')", 5, "the passer's death is logged")

        # Each person's dot where the relay puts them: the page's state, then the screenshot's pixels.
        # Which of the two got room slot 1 depends on whose first track reached the relay first.
        people = driver.execute_script("return corvaneView.state.people")
        check(sorted(p["slot"] for p in people) == [1, 2], "room slots 1 and 2 are on the floor, got %s" % people)
        slot_of = []  # room slot of each of PEOPLE
        for _, _, x, z in PEOPLE:
            p = min(people, key=lambda q: math.hypot(q["xMm"] - x, q["zMm"] - z))
            check(abs(p["xMm"] - x) <= 2 and abs(p["zMm"] - z) <= 2, "someone at (%s, %s), nearest shown %s" % (x, z, p))
            slot_of.append(p["slot"])
        check(sorted(slot_of) == [1, 2], "the two people have slots 1 and 2: %s" % slot_of)
        time.sleep(0.3)
        with open(os.path.join(out_dir, "relay-view.png"), "wb") as f:
            f.write(driver.get_screenshot_as_png())
        for room_slot, (_, _, x, z) in zip(slot_of, PEOPLE):
            at = driver.execute_script("return corvaneView.toPage(arguments[0], arguments[1])", x, z)
            seen = pixel_at(driver, at["x"], at["y"])
            want = COLOURS[(room_slot - 1) % 6]
            check(near(seen, want),
                  "slot %d's dot at page (%.0f, %.0f) is %s, not %s" % (room_slot, at["x"], at["y"], seen, want))
        log = driver.find_element("id", "log").text
        for entry in ("birth 1", "birth 2", "birth 3", "death 3"):
            check(entry in log, "the log shows %s: %r" % (entry, log))

        # The left sensor stops mid-run: shown as quiet at once, the right one not; after the silence
        # time its person dies.
        with trackers[0].lock:
            trackers[0].running = False
        quiet = wait_for(driver, "return corvaneView.isQuiet(0) && !corvaneView.isQuiet(1)", 3, "the stopped sensor shows as quiet")
        if quiet:
            rows = driver.find_elements("css selector", "#sensors tbody tr")
            check(rows[0].get_attribute("class") == "quiet" and "quiet for" in rows[0].text, "the left row says quiet: %r" % rows[0].text)
            check(rows[1].get_attribute("class") == "" and "ago" in rows[1].text, "the right row is live: %r" % rows[1].text)
        wait_for(driver, "return corvaneView.state.log.some(e => e.text == 'death %d')" % slot_of[0], 5,
                 "the quiet sensor's person dies")
        left = driver.execute_script("return corvaneView.state.people.map(p => p.slot).join()")
        check(left == str(slot_of[1]), "only the other sensor's person is left: %s" % left)
    finally:
        for t in trackers:
            with t.lock:
                t.running = False
        for t in threads:
            if t.is_alive():
                t.join()
        if driver is not None:
            driver.quit()
        relay.terminate()
        relay.wait(10)
    print("ok" if not failures else "%d failure(s)" % len(failures))
    return 1 if failures else 0


def open_browser(url):
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1400,800", "--force-device-scale-factor=1"):
        options.add_argument(a)
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.get(url)
    return driver


# What the page may lag behind the relay: a snapshot every 100 ms and the page's own reading, at a
# walking pace of 1.2 m/s.
SCENE_LAG_MM = 250


def main_scene():
    relay_exe, out_dir, tracker_exe, openni_root, source_dir = sys.argv[2:7]
    if not (os.path.exists(CHROMIUM) and os.path.exists(CHROMEDRIVER)):
        print("skipped: chromium or chromium-driver is not installed")
        return 77
    if not os.environ.get("DISPLAY"):
        print("skipped: the trackers need an X display (scripts/test starts Xvfb)")
        return 77
    os.makedirs(out_dir, exist_ok=True)
    scenes = [os.path.join(source_dir, "tests", "data", "relay", "room-sensor-%s.json" % n) for n in ("a", "b")]
    ports = [free_port() for _ in scenes]
    view_port = free_tcp_port()
    sensors = []
    for name, path, port in zip(("a", "b"), scenes, ports):
        with open(path) as f:
            pose = json.load(f)["sensor"]
        sensors.append('{"name": "%s", "port": %d, "xMm": %s, "zMm": %s, "headingDeg": %s, "tiltDownDeg": %s}' % (
            name, port, pose.get("xMm", 0), pose.get("zMm", 0), pose.get("yawDeg", 0), pose.get("tiltDownDeg", 0)))
    settings = os.path.join(out_dir, "scene-room.json")
    with open(settings, "w") as f:
        f.write('{"listenAddress": "127.0.0.1", "sensors": [%s]}\n' % ", ".join(sensors))

    # What the relay sends, as a receiver sees it: each slot's latest position.
    receiver = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    receiver.bind(("127.0.0.1", 0))
    receiver.settimeout(0.2)
    sent = {}
    stop = threading.Event()

    def receive():
        while not stop.is_set():
            try:
                d = receiver.recv(2048)
            except socket.timeout:
                continue
            if len(d) == 72 and d[20:26] == b"/track":
                slot, x, z = struct.unpack(">iff", d[40:52])
                sent[slot] = (x, z)
            elif len(d) == 36 and d[20:26] == b"/death":
                sent.pop(struct.unpack(">i", d[32:36])[0], None)

    listener = threading.Thread(target=receive)
    listener.start()
    relay = subprocess.Popen([relay_exe, "--room", settings, "--grace-ms", "500", "--silence-ms", "2000", "--view",
                              str(view_port), "127.0.0.1:%d" % receiver.getsockname()[1]], stdout=subprocess.PIPE, text=True)
    trackers, driver = [], None
    try:
        while "Relay running." not in relay.stdout.readline():
            pass
        env = dict(os.environ, OPEN_NI_INSTALL_PATH=openni_root)
        for path, port in zip(scenes, ports):
            trackers.append(subprocess.Popen([tracker_exe, "127.0.0.1", str(port), "0"], stdout=subprocess.DEVNULL,
                                             env=dict(env, CORVANE_SENSOR_SOURCE=path)))
        driver = open_browser("http://127.0.0.1:%d/" % view_port)
        wait_for(driver, "return corvaneView.state.log.some(e => e.text == 'birth 1')", 20, "the crosser's birth is logged")

        # While the crosser walks: every dot where the relay last sent that slot, and in the slot's colour.
        compared, pixel_checked = 0, False
        end = time.time() + 10
        while time.time() < end and (compared < 10 or not pixel_checked):
            people = driver.execute_script("return corvaneView.state.people")
            now_sent = dict(sent)
            for p in people:
                if p["slot"] in now_sent:
                    x, z = now_sent[p["slot"]]
                    check(math.hypot(p["xMm"] - x, p["zMm"] - z) <= SCENE_LAG_MM,
                          "slot %d shown at (%s, %s), sent at (%.0f, %.0f)" % (p["slot"], p["xMm"], p["zMm"], x, z))
                    compared += 1
            if people and not pixel_checked:
                # The dot may move on between reading its place and taking the picture: look for its
                # colour within what a walker covers in a fifth of a second.
                found = driver.execute_script(
                    "const p = corvaneView.state.people[0]; return p ? [p, corvaneView.toPage(p.xMm, p.zMm)] : null")
                if found:
                    p, at = found
                    want = COLOURS[(p["slot"] - 1) % 6]
                    check(any(near(c, want) for c in square_at(driver, at["x"], at["y"], 20)),
                          "no dot of slot %d's colour %s near page (%.0f, %.0f)" % (p["slot"], want, at["x"], at["y"]))
                    pixel_checked = True
            time.sleep(0.25)
        check(compared >= 10, "the page showed the walkers (%d comparisons)" % compared)
        check(pixel_checked, "a dot was looked at in the screenshot")
        wait_for(driver, "return corvaneView.state.log.some(e => e.text == 'death 1')", 15, "the crosser's death is logged")

        # The second tracker killed while the approacher is in both views: shown quiet at once.
        wait_for(driver, "return corvaneView.state.people.length > 0", 15, "the approacher shows")
        trackers[1].kill()
        trackers[1].wait()
        wait_for(driver, "return corvaneView.isQuiet(1) && !corvaneView.isQuiet(0)", 3, "the killed tracker's sensor shows as quiet")
        with open(os.path.join(out_dir, "relay-view-scene.png"), "wb") as f:
            f.write(driver.get_screenshot_as_png())
    finally:
        if driver is not None:
            driver.quit()
        for t in trackers:
            t.kill()
            t.wait()
        relay.terminate()
        relay.wait(10)
        stop.set()
        listener.join()
    print("ok" if not failures else "%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main_scene() if sys.argv[1:2] == ["--scene"] else main())
