#!/usr/bin/python3
"""The relay's live floor view in a real browser (headless Chromium through Selenium).

Two synthetic trackers send to the relay in room mode; the page is opened while they send. Checked:
each person's dot is where the relay puts them, in the page's own state and in the pixels of a
screenshot; births and a death show in the log; a sensor that stops mid-run is shown as quiet while
the other is not; the server gives nothing but its own files and the feed.

Usage: view_test.py RELAY_EXECUTABLE OUTPUT_DIRECTORY   (exit 77: skipped, no browser)
"""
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
        shot = driver.get_screenshot_as_png()
        with open(os.path.join(out_dir, "relay-view.png"), "wb") as f:
            f.write(shot)
        pixel = read_png(shot)
        for room_slot, (_, _, x, z) in zip(slot_of, PEOPLE):
            at = driver.execute_script("return corvaneView.toPage(arguments[0], arguments[1])", x, z)
            seen = pixel(int(round(at["x"])), int(round(at["y"])))
            want = COLOURS[(room_slot - 1) % 6]
            check(all(abs(a - b) <= 8 for a, b in zip(seen, want)),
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


if __name__ == "__main__":
    sys.exit(main())
