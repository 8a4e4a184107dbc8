#!/usr/bin/python3
"""Reads the program through the real accessibility bus, as a screen reader does.

Run inside a session bus and an X server (atspi_check.sh makes both). Starts the AT-SPI bus
launcher, then the subject program on the xcb platform with accessibility always on, and
checks: the "Frames" list with an item per frame ("Frame 1, 100 ms", ...), and the layer
grid's cell "Row 1, column 1", whose Toggle action lights its LED (the cell becomes
checked and the LED count says 1). Exit 0 on success, 1 on failure, 77 to skip when the
accessibility packages are missing.
"""
import os
import subprocess
import sys
import time

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"
REGISTER_TIMEOUT_S = 30
STEP_TIMEOUT_S = 10

try:
    import pyatspi
except ImportError:
    print("SKIP: python3-pyatspi is not installed (scripts/install-deps.sh installs it)")
    sys.exit(77)
if not os.access(LAUNCHER, os.X_OK):
    print("SKIP: at-spi2-core is not installed (scripts/install-deps.sh installs it)")
    sys.exit(77)


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def wait_for(what, timeout_s, probe):
    """probe() until it returns something true, or fail after timeout_s."""
    deadline = time.monotonic() + timeout_s
    last_error = None
    while time.monotonic() < deadline:
        try:
            found = probe()
            if found:
                return found
        except Exception as error:  # the bus may not answer while an app starts
            last_error = error
        time.sleep(0.2)
    fail("%s not seen within %d s%s" % (what, timeout_s,
                                         " (last error: %s)" % last_error if last_error else ""))


def find(root, predicate):
    return pyatspi.findDescendant(root, predicate, True)


def main():
    subject_path = sys.argv[1]
    helpers = [subprocess.Popen([LAUNCHER, "--launch-immediately"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)]
    time.sleep(0.5)
    if os.access(REGISTRY, os.X_OK):
        helpers.append(subprocess.Popen([REGISTRY], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_ACCESSIBILITY="1")
    subject = subprocess.Popen([subject_path], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        check(subject)
    finally:
        for process in [subject] + helpers:
            process.terminate()
        for process in [subject] + helpers:
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()


def check(subject):
    if subject.stdout.readline().strip() != "ready":
        fail("the subject program did not start")

    def application():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == subject.pid:
                return app
        return None

    app = wait_for("the program on the accessibility bus", REGISTER_TIMEOUT_S, application)
    print("found the program: %r" % app.name)

    frames = wait_for("the \"Frames\" list", STEP_TIMEOUT_S, lambda: find(
        app, lambda a: a.name == "Frames" and a.getRole() == pyatspi.ROLE_LIST))
    names = wait_for("three frame items", STEP_TIMEOUT_S, lambda: [
        frames.getChildAtIndex(i).name for i in range(frames.childCount)
    ] if frames.childCount == 3 else None)
    print("frames: %s" % names)
    expected = ["Frame 1, 100 ms", "Frame 2, 200 ms", "Frame 3, 300 ms"]
    for name, want in zip(names, expected):
        if not name.startswith(want):
            fail("frame item named %r, expected %r" % (name, want))
    for i in range(frames.childCount):
        if frames.getChildAtIndex(i).getRole() != pyatspi.ROLE_LIST_ITEM:
            fail("frame item %d is no list item" % (i + 1))

    cell = wait_for("the cell \"Row 1, column 1\"", STEP_TIMEOUT_S, lambda: find(
        app, lambda a: a.name == "Row 1, column 1"))
    if cell.getRole() != pyatspi.ROLE_CHECK_BOX:
        fail("the cell's role is %s, not a check box" % cell.getRoleName())
    if cell.getState().contains(pyatspi.STATE_CHECKED):
        fail("the cell is lit before its toggle")
    action = cell.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    toggles = [i for i, n in enumerate(names) if n.lower() == "toggle"]
    if not toggles:
        fail("the cell has no Toggle action, only %s" % names)
    action.doAction(toggles[0])
    wait_for("the cell checked after Toggle", STEP_TIMEOUT_S,
             lambda: cell.getState().contains(pyatspi.STATE_CHECKED))
    wait_for("\"LED's on: 1\"", STEP_TIMEOUT_S,
             lambda: find(app, lambda a: a.name == "LED's on: 1"))
    print("PASS: frames listed, the cell toggled and its LED lit")


if __name__ == "__main__":
    main()
