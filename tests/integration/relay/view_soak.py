#!/usr/bin/python3
"""A floor view left open: the relay with --view, two synthetic trackers whose six people walk circles
and every few seconds one leaves and comes back (so the log keeps growing), and headless Chromium on
the page. Once a minute it prints the relay's resident memory and the page's JavaScript heap; at the
end, the first and last of each and whether they stayed steady.

Usage: view_soak.py RELAY_EXECUTABLE MINUTES
"""
import math
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import view_test as vt  # noqa: E402  (the synthetic trackers and helpers)
from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402

# Steady: after the first minute's warm-up, neither grows by more than this between the second
# sample and the last.
STEADY_RATIO = 1.2


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    relay_exe, minutes = sys.argv[1], float(sys.argv[2])
    ports = [vt.free_port() for _ in vt.SENSORS]
    view_port = vt.free_tcp_port()
    settings = "/tmp/corvane-view-soak-%d.json" % os.getpid()
    with open(settings, "w") as f:
        f.write('{"listenAddress": "127.0.0.1", "sensors": [%s]}\n' % ", ".join(
            '{"name": "%s", "port": %d, "xMm": %s, "zMm": %s, "headingDeg": %s, "tiltDownDeg": %s}' % (n, p, x, z, h, t)
            for (n, x, z, h, t), p in zip(vt.SENSORS, ports)))
    relay = subprocess.Popen([relay_exe, "--room", settings, "--grace-ms", "300", "--silence-ms", "1500", "--view",
                              str(view_port), "127.0.0.1:%d" % vt.free_port()], stdout=subprocess.DEVNULL)
    trackers = [vt.Tracker(p) for p in ports]
    stop = threading.Event()

    def walk():
        t0 = time.time()
        k = 0
        away = {}  # slot -> step it may come back at
        while not stop.is_set():
            t = time.time() - t0
            for i in range(6):
                if away.get(i + 1, 0) > k:
                    continue
                sensor = i % 2
                x = (-1200 if sensor == 0 else 1200) + 500 * math.cos(0.5 * t + i)
                z = 2500 + 400 * i + 300 * math.sin(0.5 * t + i)
                fx, fz = vt.to_tracker(vt.SENSORS[sensor], x, z)
                slot = i + 1
                with trackers[sensor].lock:
                    if slot in trackers[sensor].people:
                        trackers[sensor].people[slot] = (fx, fz)
                if slot not in trackers[sensor].people:
                    trackers[sensor].add(slot, fx, fz)
            k += 1
            if k % 90 == 0:  # every 3 s one person leaves, for 1 s: longer than the grace time
                slot = ((k // 90) % 6) + 1
                sensor = (slot - 1) % 2
                if slot in trackers[sensor].people:
                    trackers[sensor].remove(slot)
                    away[slot] = k + 30
            time.sleep(1 / 30)

    threads = [threading.Thread(target=t.run) for t in trackers] + [threading.Thread(target=walk)]
    for t in threads:
        t.start()
    options = webdriver.ChromeOptions()
    options.binary_location = vt.CHROMIUM
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1300,760", "--enable-precise-memory-info"):
        options.add_argument(a)
    time.sleep(0.5)
    driver = webdriver.Chrome(service=Service(vt.CHROMEDRIVER), options=options)
    samples = []
    try:
        driver.get("http://127.0.0.1:%d/" % view_port)
        end = time.time() + minutes * 60
        while True:
            time.sleep(min(60, max(0, end - time.time())))
            driver.execute_script("if (window.gc) gc();")
            heap = driver.execute_script("return performance.memory.usedJSHeapSize")
            log = driver.execute_script("return corvaneView.state.log.length")
            samples.append((rss_kib(relay.pid), heap))
            print("minute %d: relay %d KiB resident, page heap %d KiB, log %d entries" % (len(samples), samples[-1][0],
                                                                                       heap // 1024, log), flush=True)
            if time.time() >= end:
                break
    finally:
        stop.set()
        for t in trackers:
            with t.lock:
                t.running = False
        for t in threads:
            t.join()
        driver.quit()
        relay.terminate()
        relay.wait(10)
        os.unlink(settings)
    base = samples[1] if len(samples) > 2 else samples[0]
    last = samples[-1]
    steady = last[0] <= base[0] * STEADY_RATIO and last[1] <= base[1] * STEADY_RATIO
    print("relay %d -> %d KiB, page heap %d -> %d KiB: %s" % (base[0], last[0], base[1] // 1024, last[1] // 1024,
                                                              "steady" if steady else "GROWING"))
    return 0 if steady else 1


if __name__ == "__main__":
    sys.exit(main())
