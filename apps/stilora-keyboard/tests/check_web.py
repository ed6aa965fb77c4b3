#!/usr/bin/env python3
"""The simulator in a web browser.

  check_web.py PROGRAM WORKDIR protocol
    over HTTP with urllib: the refused hosts, origins and inputs, the single
    session, the address bound, then keys tapped by touches on the picture,
    a prediction, keys typed, an option picked by sliding, another device,
    host field and services, the dark appearance; each frame a valid PNG that differs from the one before;
    SIGINT ends the program with status 0.
  check_web.py PROGRAM WORKDIR browser
    the same steps through the page in headless chromium (selenium), with
    the touch-to-frame time of key taps printed; the setup controls start the
    keyboard again on another device in a secure field.
  check_web.py PROGRAM WORKDIR latency
    a benchmark: 60 clicks on letter keys in headless chromium, the time
    from each press to the load of the next picture; exits 1 when the p95
    exceeds 100 ms.
"""
import json
import os
import queue
import shutil
import signal
import socket
import struct
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request
import zlib

TIMEOUT = 120


def start(program, work, name, extra=()):
    home = os.path.join(work, name)
    shutil.rmtree(home, ignore_errors=True)
    os.makedirs(home)
    process = subprocess.Popen([program, "--web", "--home", home, *extra], stdout=subprocess.PIPE, text=True)
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(l) for l in process.stdout], daemon=True).start()
    line = lines.get(timeout=TIMEOUT)
    assert line.startswith("open http://127.0.0.1:"), line
    url = line.split()[1]
    return process, url, int(url.rsplit(":", 1)[1].strip("/"))


def stop(process):
    process.send_signal(signal.SIGINT)
    status = process.wait(timeout=TIMEOUT)
    assert status == 0, f"status {status} after SIGINT"


def request(url, data=None, headers=None):
    """(status, headers, body) without raising on HTTP errors."""
    req = urllib.request.Request(url, data=data, headers=headers or {})
    try:
        with urllib.request.urlopen(req, timeout=TIMEOUT) as response:
            return response.status, response.headers, response.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


def check_png(data, what):
    """A whole PNG: signature, then chunks with good CRCs up to IEND."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", f"{what}: no PNG signature"
    at, names = 8, []
    while at < len(data):
        length, name = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(name + body) == crc, f"{what}: bad CRC in {name}"
        names.append(name)
        at += 12 + length
    assert names[0] == b"IHDR" and names[-1] == b"IEND", f"{what}: chunks {names}"


def centre(frame):
    return frame["x"] + frame["width"] / 2, frame["y"] + frame["height"] / 2


def key_frame(layout, identifier):
    for key in layout["keys"]:
        if key["identifier"] == identifier:
            return key["frame"]
    raise AssertionError(f"no key {identifier!r} in {[k['identifier'] for k in layout['keys']]}")


class Client:
    """The server's own protocol, as the page speaks it."""

    def __init__(self, url):
        self.url = url
        status, _, page = request(url)
        assert status == 200, status
        marker = b'const session = "'
        at = page.index(marker) + len(marker)
        self.session = page[at:page.index(b'"', at)].decode()

    def send(self, **input):
        status, _, body = request(self.url + "input", json.dumps(input).encode(),
                                  {"X-Session": self.session, "Content-Type": "application/json"})
        assert status == 202, (status, body)

    def snapshot(self):
        status, _, body = request(self.url + "state")
        assert status == 200
        return json.loads(body)

    def wait(self, condition, what):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            snapshot = self.snapshot()
            if condition(snapshot):
                return snapshot
            time.sleep(0.05)
        raise AssertionError(f"timed out waiting for {what}; last state {snapshot['state']}")

    def frame(self):
        status, headers, body = request(self.url + "frame.png")
        assert status == 200 and headers["Content-Type"] == "image/png"
        return body


GOOD_HOST = {"keyboardType": "default", "secure": False, "fullAccess": True, "lagTurns": 0,
             "emptyEdges": False, "replacementCharacter": False}


def configure(profile="390x844@3", services="none", host=GOOD_HOST, **fields):
    """A configure input's body, with `fields` over the good host."""
    if host is not None:
        host = dict(host, **fields)
    body = {"kind": "configure", "profile": profile, "services": services}
    if host is not None:
        body["host"] = {k: v for k, v in host.items() if v is not None}
    return json.dumps(body).encode()


def png_size(data):
    return struct.unpack(">II", data[16:24])


def protocol(program, work):
    process, url, port = start(program, work, "protocol")
    try:
        # Refused: other names for the server, other ports, other origins.
        refused = [
            ({"Host": f"localhost:{port}"}, 421),
            ({"Host": f"127.0.0.1:{port + 1 if port < 65535 else port - 1}"}, 421),
            ({"Host": "attacker.example"}, 421),
            ({"Origin": "http://attacker.example"}, 403),
            ({"Origin": f"http://localhost:{port}"}, 403),
            ({"Sec-Fetch-Site": "cross-site"}, 403),
            ({"Sec-Fetch-Site": "same-site"}, 403),
        ]
        for path in ("", "state", "frame.png"):
            for headers, wanted in refused:
                status, got, _ = request(url + path, headers=headers)
                assert status == wanted, (path, headers, status)
                assert "Access-Control-Allow-Origin" not in got, (path, headers)
        # Only 127.0.0.1 answers: another loopback address and the machine's
        # own addresses do not.
        others = {"127.0.0.2"}
        try:
            others |= {a[4][0] for a in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET)}
        except socket.gaierror:
            pass
        for address in sorted(others - {"127.0.0.1"}):
            with socket.socket() as s:
                s.settimeout(10)
                assert s.connect_ex((address, port)) != 0, f"reachable on {address}"

        client = Client(url)
        # One session at a time: while the page's event stream is open a
        # second page sees "in use", and an old token sends nothing.
        events = urllib.request.urlopen(f"{url}events?session={client.session}", timeout=TIMEOUT)
        first = events.readline()
        assert first.startswith(b"data: "), first
        status, _, page = request(url)
        assert status == 409 and b"in use" in page, status
        status, _, _ = request(url + "input", b'{"kind":"key","text":"x"}', {"X-Session": "0" * 32})
        assert status == 409, status

        # Bad inputs are refused and change nothing.
        before = client.snapshot()
        for body in [b"", b"[]", b"{", b'{"kind":"key"}', b'{"kind":"key","text":"ab"}',
                     b'{"kind":"key","text":"\\u0007"}', b'{"kind":"down","x":1e300,"y":0}',
                     b'{"kind":"down","x":"1","y":0}', b'{"kind":"command","verb":"png","words":["x"]}',
                     b'{"kind":"command","verb":"quit"}', b'{"kind":"command","verb":"user-cursor","at":-1}',
                     b'{"kind":"command","verb":"user-text","text":"' + b"a" * 3000 + b'"}',
                     b'{"kind":"command","verb":"language","language":"../../etc"}',
                     b'{"kind":"run","command":"ls"}',
                     configure(profile="../../etc/passwd"), configure(profile="390x844@3" * 10),
                     configure(services="remote"), configure(keyboardType="bogus"),
                     configure(lagTurns=99), configure(lagTurns=-1), configure(secure="yes"),
                     configure(fullAccess=None), configure(host=None)]:
            status, _, _ = request(url + "input", body, {"X-Session": client.session})
            assert status == 400, (body[:60], status)
        assert client.snapshot()["state"] == before["state"]

        frames = [client.frame()]
        check_png(frames[0], "the first frame")

        def step(what, condition):
            snapshot = client.wait(lambda s: condition(s["state"]), what)
            frame = client.wait(lambda s: True, what) and client.frame()
            check_png(frame, what)
            assert frame != frames[-1], f"the frame did not change after {what}"
            frames.append(frame)
            return snapshot

        # Keys by touches on the picture, at the key centres of the layout.
        snapshot = client.snapshot()
        typed = ""
        for letter in "hello":
            x, y = centre(key_frame(snapshot["layout"], letter))
            client.send(kind="down", x=x, y=y)
            client.send(kind="up", x=x, y=y)
            typed += letter
            snapshot = step(f"tapping {letter}", lambda s, t=typed: s["text"].lower() == t)
        predictions = snapshot["state"]["predictions"]
        assert predictions, "no predictions after hello"
        # The prediction bar is tapped once the keyboard embeds its toolbar.
        if snapshot["state"]["toolbar"] != "absent":
            # The command waits until the bar has settled, so the prediction
            # taken is the one shown then, with its space.
            client.send(kind="command", verb="suggest", at=0)
            snapshot = step("the first prediction",
                            lambda s: s["text"].lower().startswith("hello") and s["text"].endswith(" "))
        else:
            print("the keyboard has no toolbar: the prediction is not tapped")
            x, y = centre(key_frame(snapshot["layout"], "space"))
            client.send(kind="down", x=x, y=y)
            client.send(kind="up", x=x, y=y)
            snapshot = step("tapping space", lambda s: s["text"] == "hello ")
        text = snapshot["state"]["text"]
        for character in "world":
            client.send(kind="key", text=character)
        snapshot = step("typing world", lambda s: s["text"] == text + "world")
        # The bar's redraw for the new word rebuilds the keys; a finger that
        # is already down then loses its long press, so the press waits.
        snapshot = client.wait(lambda s: any(p.lower().startswith("world")
                                             for p in s["state"]["predictions"]),
                               "the predictions of world")
        # A long press on "e", then a slide to "é".
        x, y = centre(key_frame(snapshot["layout"], "e"))
        client.send(kind="down", x=x, y=y)
        snapshot = client.wait(lambda s: any(o["option"] == "é" for o in s["layout"]["keyOptions"]),
                               "the options of e")
        target = next(o for o in snapshot["layout"]["keyOptions"] if o["option"] == "é")
        finger = centre(target["frame"])[0]
        client.send(kind="move", x=finger, y=y)
        snapshot = client.wait(lambda s: s["layout"]["selectedOption"] is not None, "an option selected")
        client.send(kind="up", x=finger, y=y)
        snapshot = step("picking é", lambda s: s["text"] == text + "worldé")
        # Host controls.
        client.send(kind="command", verb="user-text", text="one two")
        step("the host's new text", lambda s: s["text"] == "one two" and s["cursor"] == 7)
        client.send(kind="command", verb="user-cursor", at=3)
        client.wait(lambda s: s["state"]["cursor"] == 3, "the caret moved")
        # Another device, host field and services: the keyboard starts
        # again, the field keeps its text.
        client.send(**json.loads(configure(profile="320x568@2", services="local", keyboardType="URL",
                                           lagTurns=3, emptyEdges=True)))
        snapshot = client.wait(lambda s: s["setup"]["profile"] == "320x568@2", "the new profile")
        assert snapshot["layout"]["view"]["width"] == 320, snapshot["layout"]["view"]
        assert snapshot["setup"]["services"] == "local" and snapshot["state"]["services"] == "local stand-in"
        assert snapshot["setup"]["host"] == dict(GOOD_HOST, keyboardType="URL", lagTurns=3, emptyEdges=True)
        assert snapshot["state"]["text"] == "one two", snapshot["state"]["text"]
        assert snapshot["notice"] is None, snapshot["notice"]
        assert png_size(client.frame())[0] == 320 * 2, png_size(client.frame())
        # The configured services need --config; the rest still applies.
        version = snapshot["version"]
        client.send(**json.loads(configure(services="config", secure=True)))
        snapshot = client.wait(lambda s: s["version"] > version and s["setup"]["host"]["secure"],
                               "a secure field")
        assert snapshot["notice"] and "--config" in snapshot["notice"], snapshot["notice"]
        assert snapshot["setup"]["services"] == "local", snapshot["setup"]
        assert snapshot["setup"]["profile"] == "390x844@3"
        client.send(**json.loads(configure()))
        snapshot = client.wait(lambda s: not s["setup"]["host"]["secure"] and s["notice"] is None,
                               "the ordinary field again")
        version = snapshot["version"]
        light = client.frame()
        client.send(kind="appearance", dark=True)
        dark = client.wait(lambda s: s["dark"] and s["version"] > version,
                           "dark appearance") and client.frame()
        check_png(dark, "dark")
        assert dark != light, "the dark frame is the light one"
        events.close()
    finally:
        if process.poll() is None:
            stop(process)


def open_page(program, work, name):
    """The program on a 375x667@2 device and its page in headless chromium:
    (process, url, driver)."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    process, url, _ = start(program, work, name, ["--profile", "375x667@2"])
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--user-data-dir={os.path.join(work, name, 'chromium')}"):
        options.add_argument(argument)
    try:
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        driver.set_window_size(1200, 1000)
        driver.get(url)
    except Exception:
        stop(process)
        raise
    return process, url, driver


def browser(program, work):
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select

    process, url, driver = open_page(program, work, "browser")
    try:
        frame = driver.find_element(By.ID, "frame")
        server = Client.__new__(Client)
        server.url = url

        def shown_version():
            return int(driver.find_element(By.TAG_NAME, "body").get_attribute("data-version") or 0)

        def settle(what, condition):
            """Waits until the server's state and the page both show the change,
            then checks the picture the page loaded."""
            snapshot = server.wait(lambda s: s["version"] > versions[-1] and condition(s), what)
            versions.append(snapshot["version"])
            deadline = time.monotonic() + TIMEOUT
            while time.monotonic() < deadline:
                if (shown_version() >= snapshot["version"] and
                        driver.execute_script("return arguments[0].complete", frame)):
                    break
                time.sleep(0.05)
            page_text = driver.find_element(By.ID, "shown").text
            assert page_text == snapshot["state"]["shown"].strip(), (what, page_text, snapshot["state"]["shown"])
            # The picture the page shows now; a newer frame may replace it
            # while an animation ends, so it is read until it differs.
            while True:
                status, _, picture = request(driver.execute_script("return arguments[0].src", frame))
                assert status == 200
                check_png(picture, what)
                if picture != pictures[-1] or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            assert picture != pictures[-1], f"the page's picture did not change after {what}"
            pictures.append(picture)
            return snapshot

        def viewport(snapshot, x, y):
            box = driver.execute_script("const r = arguments[0].getBoundingClientRect();"
                                        "return [r.left, r.top, r.width, r.height];", frame)
            view, field = snapshot["layout"]["view"], snapshot["fieldHeight"]
            return (int(box[0] + x * box[2] / view["width"]),
                    int(box[1] + (field + y) * box[3] / (field + view["height"])))

        def press(snapshot, x, y, release=True):
            actions = ActionChains(driver)
            actions.w3c_actions.pointer_action.move_to_location(*viewport(snapshot, x, y)).pointer_down()
            if release:
                actions.w3c_actions.pointer_action.pointer_up()
            actions.perform()

        snapshot = server.wait(lambda s: s["version"] > 0, "the first frame")
        server.wait(lambda s: shown_version() > 0, "the page's first frame")
        pictures = [request(url + "frame.png")[2]]
        versions = [server.snapshot()["version"]]
        typed = ""
        for letter in "hello":
            press(snapshot, *centre(key_frame(snapshot["layout"], letter)))
            typed += letter
            snapshot = settle(f"clicking {letter}", lambda s, t=typed: s["state"]["text"].lower() == t)
        if snapshot["state"]["toolbar"] != "absent":
            first = snapshot["state"]["predictions"][0]
            driver.find_element(By.CSS_SELECTOR, "[data-suggest='0']").click()
            snapshot = settle("the first prediction",
                              lambda s: s["state"]["text"].lower().startswith(first.lower())
                              and s["state"]["text"].endswith(" "))
        else:
            print("the keyboard has no toolbar: the prediction is not tapped")
        # A prediction's own space swallows the typed one.
        text = snapshot["state"]["text"].rstrip(" ")
        ActionChains(driver).send_keys(" world").perform()
        snapshot = settle("typing world", lambda s: s["state"]["text"] == text + " world")
        # A long press on "e", held until its options show, then a slide to "é".
        press(snapshot, *centre(key_frame(snapshot["layout"], "e")), release=False)
        held = server.wait(lambda s: any(o["option"] == "é" for o in s["layout"]["keyOptions"]), "e's options")
        target = next(o for o in held["layout"]["keyOptions"] if o["option"] == "é")
        actions = ActionChains(driver)
        actions.w3c_actions.pointer_action.move_to_location(
            *viewport(held, centre(target["frame"])[0], centre(key_frame(held["layout"], "e"))[1]))
        actions.perform()
        server.wait(lambda s: s["layout"]["selectedOption"] == "é", "é selected")
        actions = ActionChains(driver)
        actions.w3c_actions.pointer_action.pointer_up()
        actions.perform()
        snapshot = settle("picking é", lambda s: s["state"]["text"] == text + " worldé")
        light = pictures[-1]
        driver.find_element(By.ID, "dark").click()
        snapshot = settle("dark appearance", lambda s: s["dark"])
        assert pictures[-1] != light
        # The setup controls: another device and a secure field, the
        # keyboard started again with the page still connected.
        Select(driver.find_element(By.ID, "profile")).select_by_value("320x568@2")
        driver.find_element(By.ID, "secure").click()
        driver.find_element(By.ID, "configure").click()
        snapshot = settle("another device", lambda s: s["setup"]["profile"] == "320x568@2"
                          and s["setup"]["host"]["secure"])
        assert png_size(pictures[-1]) == (320 * 2, png_size(pictures[-1])[1]), png_size(pictures[-1])
        assert snapshot["state"]["text"] == text + " worldé", snapshot["state"]["text"]
        assert driver.find_element(By.ID, "profile").get_attribute("value") == "320x568@2"
        latencies = sorted(driver.execute_script("return window.latencies"))
        if latencies:
            p95 = latencies[min(len(latencies) - 1, int(len(latencies) * 0.95))]
            print(f"touch to frame in the browser: {len(latencies)} touches, "
                  f"median {latencies[len(latencies) // 2]:.0f} ms, p95 {p95:.0f} ms")
    finally:
        driver.quit()
        if process.poll() is None:
            stop(process)


LATENCY_TARGET_MS = 100


def latency(program, work, taps=60):
    """Clicks letter keys on the page's picture one at a time, each after the
    picture of the one before has loaded, and reports the time from the
    press to the load of the next picture; fails past the target p95."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By

    process, url, driver = open_page(program, work, "latency")
    try:
        frame = driver.find_element(By.ID, "frame")
        server = Client.__new__(Client)
        server.url = url
        snapshot = server.wait(lambda s: s["version"] > 0, "the first frame")
        # The page sizes the picture from the first frame it shows.
        deadline = time.monotonic() + TIMEOUT
        while not int(driver.find_element(By.TAG_NAME, "body").get_attribute("data-version") or 0):
            assert time.monotonic() < deadline, "the page showed no frame"
            time.sleep(0.05)
        view, field = snapshot["layout"]["view"], snapshot["fieldHeight"]
        letters = "thequickbrownfoxjumpsoverthelazydog"
        unanswered = 0
        for i in range(taps):
            x, y = centre(key_frame(snapshot["layout"], letters[i % len(letters)]))
            count = len(driver.execute_script("return window.latencies"))
            box = driver.execute_script("const r = arguments[0].getBoundingClientRect();"
                                        "return [r.left, r.top, r.width, r.height];", frame)
            actions = ActionChains(driver)
            actions.w3c_actions.pointer_action.move_to_location(
                int(box[0] + x * box[2] / view["width"]),
                int(box[1] + (field + y) * box[3] / (field + view["height"]))).pointer_down()
            actions.w3c_actions.pointer_action.pointer_up()
            actions.perform()
            deadline = time.monotonic() + 10
            while (len(driver.execute_script("return window.latencies")) == count
                   and time.monotonic() < deadline):
                time.sleep(0.005)
            if len(driver.execute_script("return window.latencies")) == count:
                unanswered += 1
                driver.execute_script("window.lastTouch = undefined")
            # The popups and animations of the tap end before the next one.
            time.sleep(0.3)
        measured = sorted(driver.execute_script("return window.latencies"))
        p50 = measured[len(measured) // 2]
        p95 = measured[min(len(measured) - 1, int(len(measured) * 0.95))]
        print(f"click to new picture: {len(measured)} taps, median {p50:.0f} ms, "
              f"p95 {p95:.0f} ms (target p95 <= {LATENCY_TARGET_MS} ms); "
              f"{unanswered} taps without a new picture within 10 s")
        return p95 <= LATENCY_TARGET_MS and unanswered == 0
    finally:
        driver.quit()
        if process.poll() is None:
            stop(process)


def main():
    program, work, mode = sys.argv[1:4]
    os.makedirs(work, exist_ok=True)
    if mode == "latency":
        sys.exit(0 if latency(program, work) else 1)
    {"protocol": protocol, "browser": browser}[mode](program, work)
    print(f"{mode}: ok")


if __name__ == "__main__":
    main()
